/*
 * Builds the QScintilla editor that every edit test starts from, and reads or sets its anchor and
 * caret as document positions through Scintilla messages. PrintTo lets gtest print a failing
 * QString in quotes.
 */
#pragma once
// An editor with a text, the caret and the selection given as positions.
#include <QString>
#include <Qsci/qsciscintilla.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace edittest {

using Sci = QsciScintillaBase;

inline std::unique_ptr<QsciScintilla> MakeEditor(const QString &text) {
    auto e = std::make_unique<QsciScintilla>();
    e->setUtf8(true);
    e->setEolMode(QsciScintilla::EolUnix);
    e->setText(text);
    // With these two settings, one indent step is four spaces, which the indent tests count on.
    e->setTabWidth(4);
    e->setIndentationsUseTabs(false);
    return e;
}

inline long Anchor(QsciScintilla *e) {
    return e->SendScintilla(Sci::SCI_GETANCHOR);
}
inline long Caret(QsciScintilla *e) {
    return e->SendScintilla(Sci::SCI_GETCURRENTPOS);
}
inline void Select(QsciScintilla *e, long anchor, long caret) {
    // SCI_SETSEL takes the anchor first and the caret second. An anchor past the caret gives a
    // backward selection.
    e->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
}
inline void Put(QsciScintilla *e, long pos) {
    Select(e, pos, pos);
}

} // namespace edittest
