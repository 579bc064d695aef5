#pragma once
// The yellow command-hint pop-up (TFormHint) and the small driver that
// connects it to a QScintilla editor (THintDriver).
//
// Main window wiring:
//   - create one THintDriver per editor with a function telling whether the
//     current document is an assembler file;
//   - resizing the editor's window hides the pop-up by itself;
//   - F1 in the editor: HelpAtCaret().
#include "cHint.h"
#include <QPointer>
#include <QWidget>
#include <functional>

class QsciScintilla;

namespace quillpad {

class TFormHint : public QWidget {
    Q_OBJECT
public:
    explicit TFormHint(QWidget *parent = nullptr);

    // Looks the word up; on success the text and width follow the entry.
    bool HintLookup(const QString &word);
    bool HelpLookup(const QString &word);
    // Sets the shown text and the width that follows from it.
    void ShowText(const QString &text);
    // Opens the remembered topic in the IDE help, or the default page.
    void OpenHelp();
    // Top-left corner at screen position (x, y), moved left by its width and
    // 8 pixels when it would pass the right edge of the screen.
    void Place(int x, int y);
    // The right edge used by Place; the screen under the point by default.
    std::function<int(int x, int y)> ScreenRight;

    QString Text() const { return m_text; }
    QString HelpTopic() const { return m_hint.HelpTopic(); }
    THint &Table() { return m_hint; }

signals:
    void HelpOpened(const QString &topic);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    void SetText(const QString &text);
    THint m_hint;
    QString m_text;
};

class THintDriver : public QObject {
    Q_OBJECT
public:
    THintDriver(QsciScintilla *editor, std::function<bool()> isAssemblerFile,
                QObject *parent = nullptr);

    TFormHint *Hint() const { return m_hint; }
    void HideHint();
    // F1: help for the word at the caret. False when nothing was opened
    // (no word on the caret line, or an assembler document).
    bool HelpAtCaret();
    // The key-release rule; public so that other key sources can use it.
    void KeyReleased(int key);
    // Screen position of the caret's top-left corner.
    QPoint CaretScreenPos() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QsciScintilla> m_editor;
    const QObject *m_editorObject = nullptr; // the editor and its window, compared by
    const QObject *m_windowObject = nullptr; // identity in the event filter
    std::function<bool()> m_isAssembler;
    TFormHint *m_hint = nullptr;
    int m_lastLines = -1;
    QPoint m_shownAt{-1, -1}; // caret (index, line) when the pop-up was shown
};

} // namespace quillpad
