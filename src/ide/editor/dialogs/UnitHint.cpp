/*
 * Shows a one-line command hint in a frameless tool-tip window next to the caret of a
 * QsciScintilla editor, and opens the IDE help when it is clicked or F1 is pressed. TFormHint
 * draws the text in a fixed monospace font and sizes its width to that text. THintDriver watches
 * key releases on the editor and resizes of its top-level window. On each space it passes the
 * caret line to DecideHintOnSpace, which decides whether to keep, hide or show the pop-up. Once
 * shown, the pop-up is hidden by a caret move, a scroll, a change in line count or a window
 * resize.
 */
#include "UnitHint.h"

#include "cHelp.h"
#include "cHintRules.h"
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <Qsci/qsciscintilla.h>

namespace quillpad {

namespace {
const QColor kHintColour(0xFF, 0xFF, 0xF0); // colour number 0xF0FFFF
QFont HintFont() {
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(11);
    return f;
}
} // namespace

// The ToolTip flag and WA_ShowWithoutActivating let the pop-up appear without taking focus or
// activation from the editor.
TFormHint::TFormHint(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FormHint"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::WhatsThisCursor);
    setFont(HintFont());
    setFixedHeight(16);
    // Starts empty, which gives a width of just the 8 pixels of padding.
    SetText(QString());
    // The default right edge is x plus the width of the screen under the point, or of the primary
    // screen; with no screen at all, 1 << 20 is used.
    ScreenRight = [](int x, int y) {
        QScreen *s = QGuiApplication::screenAt(QPoint(x, y));
        if (!s)
            s = QGuiApplication::primaryScreen();
        return s ? s->geometry().x() + s->geometry().width() : 1 << 20;
    };
}

void TFormHint::ShowText(const QString &text) {
    SetText(text);
}

void TFormHint::SetText(const QString &text) {
    m_text = text;
    // Adds 4 pixels on each side, and paintEvent starts its text at x = 4; a text 60 pixels wide
    // gives a width of 68.
    setFixedWidth(QFontMetrics(font()).horizontalAdvance(text) + 8);
    update();
}

bool TFormHint::HintLookup(const QString &word) {
    // After a failed look-up the shown text and width stay as they were.
    if (!m_hint.HintLookup(word))
        return false;
    SetText(m_hint.HintText());
    return true;
}

bool TFormHint::HelpLookup(const QString &word) {
    return m_hint.HelpLookup(word);
}

void TFormHint::OpenHelp() {
    const QString topic = m_hint.HelpTopic();
    OpenIdeHelp(topic);
    emit HelpOpened(topic);
}

void TFormHint::Place(int x, int y) {
    // If ScreenRight has been set to an empty function, 1 << 20 is used as the right edge.
    move(PlaceHint(x, y, width(), ScreenRight ? ScreenRight(x, y) : 1 << 20));
}

void TFormHint::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kHintColour);
    p.setPen(Qt::black);
    p.setFont(font());
    p.drawText(QRect(4, 0, width() - 4, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

// Any click opens the topic from the last look-up and then closes the pop-up.
void TFormHint::mousePressEvent(QMouseEvent *) {
    OpenHelp();
    hide();
}

// ---------------------------------------------------------------------------------

THintDriver::THintDriver(QsciScintilla *editor, std::function<bool()> isAssemblerFile,
                         QObject *parent)
    : QObject(parent), m_editor(editor), m_isAssembler(std::move(isAssemblerFile)) {
    // The pop-up is created even without an editor; in that case every other method of the driver
    // returns early.
    m_hint = new TFormHint(editor ? editor->window() : nullptr);
    if (!editor)
        return;
    // This is the baseline for the line-count check in KeyReleased, so the first key release is
    // not taken as a change.
    m_lastLines = editor->lines();
    m_editorObject = editor;
    m_windowObject = editor->window();
    editor->installEventFilter(this);
    if (QWidget *top = editor->window(); top && top != editor)
        top->installEventFilter(this); // resizing the main window hides the pop-up
    // Any move of the caret or scroll of the view hides the pop-up.
    // The editor reports caret moves late (when it updates its view), so the
    // report of the very move that typed the blank must not hide the pop-up.
    connect(editor, &QsciScintilla::cursorPositionChanged, this, [this](int line, int index) {
        // The signal gives (line, index), and it is compared as (index, line) to match m_shownAt.
        if (QPoint(index, line) != m_shownAt)
            HideHint();
    });
    connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { HideHint(); });
    connect(editor->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { HideHint(); });
}

void THintDriver::HideHint() {
    if (m_hint->isVisible())
        m_hint->hide();
}

QPoint THintDriver::CaretScreenPos() const {
    if (!m_editor)
        return QPoint();
    // The Scintilla point queries return viewport pixel coordinates of the caret, which
    // mapToGlobal turns into screen coordinates.
    const long pos = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const int x = int(m_editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = int(m_editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
    return m_editor->viewport()->mapToGlobal(QPoint(x, y));
}

void THintDriver::KeyReleased(int key) {
    if (!m_editor)
        return;
    const int lines = m_editor->lines();
    // Enter, deleting a line break or pasting lines changes the count; while the pop-up is visible
    // this hides it and stops, even when the key was a space.
    const bool linesChanged = lines != m_lastLines;
    m_lastLines = lines;
    if (linesChanged && m_hint->isVisible()) {
        m_hint->hide();
        return;
    }
    if (key != Qt::Key_Space)
        return;
    int line = 0, index = 0;
    m_editor->getCursorPosition(&line, &index);
    QString text = m_editor->text(line);
    // text(line) keeps the line ending, which is stripped so the rule sees only the line's
    // content.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    // When no assembler test was given, the document counts as not assembler.
    const bool assembler = m_isAssembler && m_isAssembler();
    switch (DecideHintOnSpace(text, index, assembler, m_hint->Table())) {
    case THintAction::Keep:
        return;
    case THintAction::Hide:
        HideHint();
        return;
    case THintAction::Show:
        break;
    }
    // The look-up above set the table's text and topic; show them under the caret.
    m_hint->ShowText(m_hint->Table().HintText());
    m_shownAt = QPoint(index, line);
    const QPoint caret = CaretScreenPos();
    m_hint->Place(caret.x(), caret.y() + kHintOffsetY);
    m_hint->show();
    m_hint->raise();
    // Gives keyboard focus back to the editor so that typing continues there after the pop-up
    // appears.
    m_editor->setFocus();
}

bool THintDriver::HelpAtCaret() {
    if (!m_editor || (m_isAssembler && m_isAssembler()))
        return false;
    int line = 0, index = 0;
    m_editor->getCursorPosition(&line, &index);
    const QString text = m_editor->text(line);
    int start = 0;
    QString word;
    if (!WordAtOrBefore(text, index, start, word))
        return false;
    // The result of the look-up is not checked; OpenHelp opens whatever topic the table now holds.
    m_hint->HelpLookup(word.toLower());
    m_hint->OpenHelp();
    return true;
}

bool THintDriver::eventFilter(QObject *watched, QEvent *event) {
    // Identities only: the editor sends events from its destructor, when it is
    // no longer a QsciScintilla.
    if (event->type() == QEvent::Resize && watched == m_windowObject)
        HideHint();
    if (event->type() == QEvent::KeyRelease && watched == m_editorObject) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Auto-repeat releases are skipped, so a held key runs the rule only once.
        if (!ke->isAutoRepeat())
            KeyReleased(ke->key());
    }
    // The base filter returns false, so every event still reaches the editor.
    return QObject::eventFilter(watched, event);
}

} // namespace quillpad
