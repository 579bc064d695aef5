/*
 * Builds the plain texts of printing and the preview: the header lines, the page line, the
 * footer's date and the zoom list with its parsed factor.
 */
#include "cPrintText.h"

#include <QLocale>

namespace quillpad {

QStringList PrintHeaderLines(const QString &fullFileName, bool headerAndFooter) {
    if (!headerAndFooter)
        return {};
    return {fullFileName, QString()};
}

QString PageOfText(int page, int total) {
    return QStringLiteral("Page %1 of %2").arg(page).arg(total);
}

QString PrintDateTimeText(const QDateTime &when) {
    return QLocale::system().toString(when, QLocale::ShortFormat);
}

QStringList PreviewZoomCaptions() {
    return {QStringLiteral("Page Width"), QStringLiteral("25 %"),  QStringLiteral("50 %"),
            QStringLiteral("75 %"),       QStringLiteral("100 %"), QStringLiteral("150 %"),
            QStringLiteral("200 %")};
}

double PreviewZoomFactor(const QString &caption) {
    QString t = caption;
    t.remove(QLatin1Char('%'));
    bool ok = false;
    const int pct = t.trimmed().toInt(&ok);
    // Any caption without a positive integer, such as "Page Width", gives 0. For example, "150 %"
    // gives 1.5.
    return ok && pct > 0 ? pct / 100.0 : 0.0;
}

} // namespace quillpad
