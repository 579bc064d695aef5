#include "UnitHint.h"

#include "cHelp.h"
#include "cHintRules.h"
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <Qsci/qsciscintilla.h>

namespace {
const QColor kHintColour(0xFF, 0xFF, 0xF0); // colour number 0xF0FFFF
QFont HintFont() {
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(11);
    return f;
}
} // namespace

TFormHint::TFormHint(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FormHint"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::WhatsThisCursor);
    setFont(HintFont());
    setFixedHeight(16);
    SetText(QString());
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
    fText = text;
    setFixedWidth(QFontMetrics(font()).horizontalAdvance(text) + 8);
    update();
}

bool TFormHint::HintLookup(const QString &word) {
    if (!fHint.HintLookup(word))
        return false;
    SetText(fHint.HintText());
    return true;
}

bool TFormHint::HelpLookup(const QString &word) {
    return fHint.HelpLookup(word);
}

void TFormHint::OpenHelp() {
    const QString topic = fHint.HelpTopic();
    OpenIdeHelp(topic);
    emit HelpOpened(topic);
}

void TFormHint::Place(int x, int y) {
    move(PlaceHint(x, y, width(), ScreenRight ? ScreenRight(x, y) : 1 << 20));
}

void TFormHint::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kHintColour);
    p.setPen(Qt::black);
    p.setFont(font());
    p.drawText(QRect(4, 0, width() - 4, height()), Qt::AlignLeft | Qt::AlignVCenter, fText);
}

void TFormHint::mousePressEvent(QMouseEvent *) {
    OpenHelp();
    hide();
}

// ---------------------------------------------------------------------------------

THintDriver::THintDriver(QsciScintilla *editor, std::function<bool()> isAssemblerFile,
                         QObject *parent)
    : QObject(parent), fEditor(editor), fIsAssembler(std::move(isAssemblerFile)) {
    fHint = new TFormHint(editor ? editor->window() : nullptr);
    if (!editor)
        return;
    fLastLines = editor->lines();
    fEditorObject = editor;
    fWindowObject = editor->window();
    editor->installEventFilter(this);
    if (QWidget *top = editor->window(); top && top != editor)
        top->installEventFilter(this); // resizing the main window hides the pop-up
    // Any move of the caret or scroll of the view hides the pop-up.
    // The editor reports caret moves late (when it updates its view), so the
    // report of the very move that typed the blank must not hide the pop-up.
    connect(editor, &QsciScintilla::cursorPositionChanged, this, [this](int line, int index) {
        if (QPoint(index, line) != fShownAt)
            HideHint();
    });
    connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { HideHint(); });
    connect(editor->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { HideHint(); });
}

void THintDriver::HideHint() {
    if (fHint->isVisible())
        fHint->hide();
}

QPoint THintDriver::CaretScreenPos() const {
    if (!fEditor)
        return QPoint();
    const long pos = fEditor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const int x = int(fEditor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = int(fEditor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
    return fEditor->viewport()->mapToGlobal(QPoint(x, y));
}

void THintDriver::KeyReleased(int key) {
    if (!fEditor)
        return;
    const int lines = fEditor->lines();
    const bool linesChanged = lines != fLastLines;
    fLastLines = lines;
    if (linesChanged && fHint->isVisible()) {
        fHint->hide();
        return;
    }
    if (key != Qt::Key_Space)
        return;
    int line = 0, index = 0;
    fEditor->getCursorPosition(&line, &index);
    QString text = fEditor->text(line);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    const bool assembler = fIsAssembler && fIsAssembler();
    switch (DecideHintOnSpace(text, index, assembler, fHint->Table())) {
    case THintAction::Keep:
        return;
    case THintAction::Hide:
        HideHint();
        return;
    case THintAction::Show:
        break;
    }
    // The look-up above set the table's text and topic; show them under the caret.
    fHint->ShowText(fHint->Table().HintText());
    fShownAt = QPoint(index, line);
    const QPoint caret = CaretScreenPos();
    fHint->Place(caret.x(), caret.y() + kHintOffsetY);
    fHint->show();
    fHint->raise();
    fEditor->setFocus();
}

bool THintDriver::HelpAtCaret() {
    if (!fEditor || (fIsAssembler && fIsAssembler()))
        return false;
    int line = 0, index = 0;
    fEditor->getCursorPosition(&line, &index);
    const QString text = fEditor->text(line);
    int start = 0;
    QString word;
    if (!WordAtOrBefore(text, index, start, word))
        return false;
    fHint->HelpLookup(word.toLower());
    fHint->OpenHelp();
    return true;
}

bool THintDriver::eventFilter(QObject *watched, QEvent *event) {
    // Identities only: the editor sends events from its destructor, when it is
    // no longer a QsciScintilla.
    if (event->type() == QEvent::Resize && watched == fWindowObject)
        HideHint();
    if (event->type() == QEvent::KeyRelease && watched == fEditorObject) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (!ke->isAutoRepeat())
            KeyReleased(ke->key());
    }
    return QObject::eventFilter(watched, event);
}
