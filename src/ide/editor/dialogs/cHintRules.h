#pragma once
// The rules of the command-hint pop-up that need no window: which word a
// key release looks at, when the word is inside a string or a comment, and
// where the pop-up goes on the screen.
#include <QPoint>
#include <QString>

namespace quillpad {

class THint;

// Letters, digits, "_" and "#" form words.
bool IsHintWordChar(QChar c);

// The word at the nearest word start at or before the caret column of a
// line. False when the line holds no word start at or before the caret.
bool WordAtOrBefore(const QString &line, int caretColumn, int &start, QString &word);

// An odd number of double quotes before the word start: inside a string.
bool InsideString(const QString &line, int wordStart);

// The line before the caret (lower case) holds "'" or ";", or "rem " at its
// start or right after a blank: the caret is in a comment.
bool InsideComment(const QString &line, int caretColumn);

enum class THintAction {
    Keep, // leave the pop-up as it is
    Hide, // hide it
    Show  // show it with the looked-up text
};

// What a released space key does (the steps after the line-count check):
// the word before the caret, the string rule, the look-up (which sets the
// hint's text and topic) and the comment rule.
THintAction DecideHintOnSpace(const QString &line, int caretColumn, bool assemblerFile,
                              THint &hint);

// The pop-up's top-left corner for a wanted position: when it would pass
// the right edge of the screen, it moves left by its width and 8 pixels.
QPoint PlaceHint(int x, int y, int width, int screenRight);

// The pop-up sits this far below the caret's top.
inline constexpr int kHintOffsetY = 16;

} // namespace quillpad
