/*
 * Decides, from one line of text, what the command hint does after a space is released.
 * WordAtOrBefore finds the word, InsideString and InsideComment apply the quote and comment tests,
 * and DecideHintOnSpace combines these with the hint's look-up. PlaceHint only shifts the pop-up
 * left near the screen edge.
 */
#include "cHintRules.h"

#include "cHint.h"

namespace quillpad {

bool IsHintWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#');
}

bool WordAtOrBefore(const QString &line, int caretColumn, int &start, QString &word) {
    const int len = int(line.size());
    int p = qBound(0, caretColumn, len);
    // A caret on a word's first character takes that word. Otherwise the scan goes left past
    // non-word characters, then back to the word's start: "goto loop" with caret 9 gives start 5
    // and the word "loop".
    if (p < len && IsHintWordChar(line[p]) && (p == 0 || !IsHintWordChar(line[p - 1]))) {
        start = p;
    } else {
        int i = p - 1;
        while (i >= 0 && !IsHintWordChar(line[i]))
            --i;
        if (i < 0)
            return false; // the nearest word start lies on an earlier line
        while (i > 0 && IsHintWordChar(line[i - 1]))
            --i;
        start = i;
    }
    int end = start;
    while (end < len && IsHintWordChar(line[end]))
        ++end;
    word = line.mid(start, end - start);
    return !word.isEmpty();
}

bool InsideString(const QString &line, int wordStart) {
    return line.left(wordStart).count(QLatin1Char('"')) % 2 == 1;
}

bool InsideComment(const QString &line, int caretColumn) {
    const QString before = line.left(qMax(0, caretColumn)).toLower();
    return before.contains(QLatin1Char('\'')) || before.contains(QLatin1Char(';')) ||
           before.startsWith(QLatin1String("rem ")) || before.contains(QLatin1String(" rem "));
}

THintAction DecideHintOnSpace(const QString &line, int caretColumn, bool assemblerFile,
                              THint &hint) {
    int start = 0;
    QString word;
    if (assemblerFile || !WordAtOrBefore(line, caretColumn, start, word))
        return THintAction::Keep;
    if (InsideString(line, start))
        return THintAction::Keep;
    // The look-up runs before the comment test, so an unknown word hides the pop-up even inside a
    // comment.
    if (!hint.HintLookup(word.toLower()))
        return THintAction::Hide;
    if (InsideComment(line, caretColumn))
        return THintAction::Keep;
    return THintAction::Show;
}

QPoint PlaceHint(int x, int y, int width, int screenRight) {
    if (x + width > screenRight)
        x -= width + 8;
    return QPoint(x, y);
}

} // namespace quillpad
