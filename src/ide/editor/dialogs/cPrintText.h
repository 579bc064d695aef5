#pragma once
// Texts of printed pages and of the print preview: the header of a document,
// the footer's page line and the preview's status text.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace quillpad {

// Header lines: the document's full file name and an empty line; none when
// the header and footer are switched off.
QStringList PrintHeaderLines(const QString &fullFileName, bool headerAndFooter);
// "Page " + n + " of " + total (the footer's left text and the status text).
QString PageOfText(int page, int total);
// The date and time of printing as the footer's right text.
QString PrintDateTimeText(const QDateTime &when);
// Zoom list entries: "Page Width" (factor 0) and the fixed percentages.
QStringList PreviewZoomCaptions();
// The scale of a zoom entry: 0 for "Page Width", else percent / 100.
double PreviewZoomFactor(const QString &caption);

} // namespace quillpad
