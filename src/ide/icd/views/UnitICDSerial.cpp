/*
 * Provides the two serial windows of the debugger. TFormICDSerialOut is a read-only log: Append
 * turns received bytes into display text with DisplayText, adds them as a new line and scrolls to
 * the end, and its context menu clears the log or emits ShowSerialIn. TFormICDSerialIn is a view
 * over a TICDSerialInTerminal that it does not own: toolbar actions, menu items and keys in the
 * message editor call into the terminal, and Refresh pulls all shown state (message text, checked
 * buttons, status, history, LED, colours) back out of it. The terminal's change and show callbacks
 * may fire on a worker thread, so they only queue Refresh or show onto this window's thread.
 */
#include "UnitICDSerial.h"
#include "cDialogs.h"

#include "cICDIcons.h"
#include "cIconProvider.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace quillpad {

namespace {
// Asks for Courier New at the base font's point size; the TypeWriter style hint lets font matching
// fall back to another fixed-pitch face when it is absent.
QFont TerminalFont(const QFont &base) {
    QFont f(QStringLiteral("Courier New"), base.pointSize());
    f.setStyleHint(QFont::TypeWriter);
    return f;
}
} // namespace

// --- ICD Serial Out -------------------------------------------------------------------

TFormICDSerialOut::TFormICDSerialOut(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormICDSerialOut"));
    setWindowTitle(QStringLiteral("ICD Serial Out"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_memo = new QPlainTextEdit(this);
    m_memo->setReadOnly(true);
    m_memo->setFont(TerminalFont(m_memo->font()));
    m_memo->setContextMenuPolicy(Qt::CustomContextMenu);
    root->addWidget(m_memo);
    m_menu = new QMenu(this);
    // The menu actions are parented to this form, so they live as long as it does.
    m_menu->addAction(QStringLiteral("&Clear"), this, [this] { Clear(); });
    m_menu->addAction(QStringLiteral("ICD Serial &In..."), this, [this] { emit ShowSerialIn(); });
    connect(m_memo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { m_menu->popup(m_memo->viewport()->mapToGlobal(p)); });
}

// Maps one received chunk byte by byte: a CR or a CR LF pair becomes one newline, LF and tab pass
// through, NUL bytes vanish, and other control or non-ASCII bytes become dots. For example the
// bytes A B CR LF C 01 00 give "AB\nC.". Trailing newlines are then removed, because Append
// already starts a new line for each chunk.
QString TFormICDSerialOut::DisplayText(const QByteArray &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uchar c = uchar(text[i]);
        if (c == '\r') {
            out += QLatin1Char('\n');
            // Skipping the LF after a CR keeps CR LF from producing an empty line.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n' || c == '\t') {
            out += QLatin1Char(char(c));
        } else if (c == 0) {
            // string terminators are not shown
        } else if (c < 32 || c >= 127) {
            out += QLatin1Char('.');
        } else {
            out += QLatin1Char(char(c));
        }
    }
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

void TFormICDSerialOut::Append(const QByteArray &text) {
    m_memo->appendPlainText(DisplayText(text));
    // Moving the cursor and then forcing the scroll bar to its maximum keeps the newest text
    // visible even when the user had scrolled up.
    m_memo->moveCursor(QTextCursor::End);
    m_memo->verticalScrollBar()->setValue(m_memo->verticalScrollBar()->maximum());
}

void TFormICDSerialOut::Clear() {
    m_memo->clear();
}

QString TFormICDSerialOut::Text() const {
    return m_memo->toPlainText();
}

// --- ICD Serial In ----------------------------------------------------------------------

TFormICDSerialIn::TFormICDSerialIn(TICDSerialInTerminal &terminal, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_terminal(terminal) {
    setObjectName(QStringLiteral("FormICDSerialIn"));
    setWindowTitle(QStringLiteral("ICD Serial In"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Builds a toolbar action with an icon only; the tooltip carries the caption plus the key,
    // e.g. "Send Message (F5)", or the bare caption when key is empty as for Loop. The keys are
    // acted on only by eventFilter on the message editor, so they work while it has focus.
    auto add = [this](const QString &text, const QIcon &icon, bool checkable, const QString &key) {
        QAction *a = m_toolbar->addAction(icon, text);
        a->setCheckable(checkable);
        a->setToolTip(key.isEmpty() ? text : text + QStringLiteral(" (") + key + QLatin1Char(')'));
        return a;
    };
    m_send = add(QStringLiteral("Send Message"), velmar::VelmarIcon(QStringLiteral("velmar-send")),
                 true, QStringLiteral("F5"));
    m_stop = add(QStringLiteral("Stop"), velmar::VelmarIcon(QStringLiteral("media-playback-stop")),
                 false, QStringLiteral("F6"));
    m_pause =
        add(QStringLiteral("Pause"), velmar::VelmarIcon(QStringLiteral("media-playback-pause")),
            true, QStringLiteral("F7"));
    m_step = add(QStringLiteral("Step"), velmar::VelmarIcon(QStringLiteral("velmar-step")), false,
                 QStringLiteral("F8"));
    m_toolbar->addSeparator();
    m_loop = add(QStringLiteral("Loop Message"), velmar::VelmarIcon(QStringLiteral("velmar-loop")),
                 true, QString());
    m_toolbar->addSeparator();
    m_back = add(QStringLiteral("History Back"), velmar::VelmarIcon(QStringLiteral("go-previous")),
                 false, QStringLiteral("Page Up"));
    m_forward =
        add(QStringLiteral("History Forward"), velmar::VelmarIcon(QStringLiteral("go-next")), false,
            QStringLiteral("Page Down"));
    root->addWidget(m_toolbar);

    m_message = new QTextEdit(this);
    m_message->setAcceptRichText(false);
    m_message->setFont(TerminalFont(m_message->font()));
    m_message->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter turns Return, F5 to F8 and Page Up/Down into terminal commands before the editor
    // sees them.
    m_message->installEventFilter(this);
    root->addWidget(m_message, 1);

    auto *bar = new QStatusBar(this);
    bar->setSizeGripEnabled(false);
    // A fixed-width panel holds the LED and the status text, so the history label beside it takes
    // the rest of the bar.
    auto *panel = new QWidget(bar);
    panel->setFixedWidth(140);
    auto *pl = new QHBoxLayout(panel);
    pl->setContentsMargins(2, 0, 2, 0);
    pl->setSpacing(4);
    m_led = new QLabel(panel);
    m_led->setPixmap(icdicons::Led(false));
    m_status = new QLabel(QStringLiteral(" Ready"), panel);
    pl->addWidget(m_led);
    pl->addWidget(m_status, 1);
    m_history = new QLabel(bar);
    bar->addWidget(panel);
    bar->addWidget(m_history, 1);
    root->addWidget(bar);

    // While the terminal reports blinking, the timer flips the LED image every 500 ms.
    m_blink = new QTimer(this);
    m_blink->setInterval(500);
    connect(m_blink, &QTimer::timeout, this, [this] {
        m_ledOn = !m_ledOn;
        m_led->setPixmap(icdicons::Led(m_ledOn));
    });

    m_menu = new QMenu(this);
    // Cut and Paste change the message, so like a typed key they first cancel a send in progress
    // through EditKey.
    m_cut = m_menu->addAction(QStringLiteral("&Cut"), this, [this] {
        if (m_terminal.SendDown())
            m_terminal.EditKey();
        m_message->cut();
    });
    m_copy = m_menu->addAction(QStringLiteral("C&opy"), this, [this] { m_message->copy(); });
    m_paste = m_menu->addAction(QStringLiteral("&Paste"), this, [this] {
        if (m_terminal.SendDown())
            m_terminal.EditKey();
        m_message->paste();
    });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("&Delete History Item"), this,
                      [this] { m_terminal.DeleteHistoryItem(); });
    m_menu->addAction(QStringLiteral("&Clear All"), this, [this] { m_terminal.ClearAll(); });
    m_menu->addAction(QStringLiteral("&Import..."), this, [this] { Import(); });
    connect(m_message, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        UpdateMenu();
        m_menu->popup(m_message->viewport()->mapToGlobal(p));
    });

    // Send is checkable: checking it sends, unchecking it stops the terminal.
    connect(m_send, &QAction::triggered, this, [this](bool on) {
        if (on)
            SendMessage();
        else
            m_terminal.Stop();
    });
    connect(m_stop, &QAction::triggered, this, [this] { m_terminal.Stop(); });
    connect(m_pause, &QAction::triggered, this, [this](bool on) { m_terminal.SetPaused(on); });
    connect(m_step, &QAction::triggered, this, [this] { m_terminal.StepChar(); });
    connect(m_loop, &QAction::triggered, this, [this](bool on) { m_terminal.SetLoop(on); });
    connect(m_back, &QAction::triggered, this, [this] { m_terminal.HistoryBack(); });
    connect(m_forward, &QAction::triggered, this, [this] { m_terminal.HistoryForward(); });
    // Skipped while Refresh writes the text and when the text already matches, so the terminal is
    // not told about its own message.
    connect(m_message, &QTextEdit::textChanged, this, [this] {
        if (!m_updating && m_message->toPlainText() != m_terminal.Message())
            m_terminal.SetMessage(m_message->toPlainText());
    });

    // The worker thread changes the terminal: what it shows is redrawn on
    // this window's thread.
    m_terminal.OnChanged = [this] {
        QMetaObject::invokeMethod(
            this, [this] { Refresh(); }, Qt::QueuedConnection);
    };
    m_terminal.OnShowRequest = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                show();
                raise();
            },
            Qt::QueuedConnection);
    };
    resize(420, 200);
    Refresh();
}

// Clearing the callbacks stops the terminal from queuing calls to this window once it is gone, and
// SetVisible(false) reports it as no longer shown.
TFormICDSerialIn::~TFormICDSerialIn() {
    m_terminal.OnChanged = nullptr;
    m_terminal.OnShowRequest = nullptr;
    m_terminal.SetVisible(false);
}

QString TFormICDSerialIn::StatusText() const {
    return m_status->text();
}
QString TFormICDSerialIn::HistoryStatusText() const {
    return m_history->text();
}
// Reports the local blink timer, which Refresh starts and stops from the terminal's state.
bool TFormICDSerialIn::LedBlinking() const {
    return m_blink->isActive();
}

void TFormICDSerialIn::Reset() {
    // Refreshes directly rather than waiting for a queued OnChanged, so the reset state shows at
    // once.
    m_terminal.Reset();
    Refresh();
}

// Rebuilds each action's icon from the name of its current icon in the requested look; separators
// carry no icon and are skipped.
void TFormICDSerialIn::SetGreyIcons(bool grey) {
    m_grey = grey;
    for (QAction *a : m_toolbar->actions())
        if (!a->isSeparator())
            a->setIcon(velmar::VelmarIcon(a->icon().name(), grey ? velmar::TIconLook::Grey
                                                                 : velmar::TIconLook::Colour));
}

bool TFormICDSerialIn::ImportFile(const QString &path) {
    // A failed import leaves the window as it was and returns false.
    if (!m_terminal.Import(path))
        return false;
    Refresh();
    return true;
}

void TFormICDSerialIn::Import() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("ICD Import"), QString(),
                                     QStringLiteral("Text files (*.txt);;All files (*)"));
    if (!path.isEmpty())
        ImportFile(path);
}

void TFormICDSerialIn::SendMessage() {
    // The editor text is pushed first so that characters typed since the last textChanged sync are
    // part of what is sent.
    m_terminal.SetMessage(m_message->toPlainText());
    m_terminal.Send();
    Refresh();
}

void TFormICDSerialIn::Refresh() {
    // m_updating stays true through the whole refresh so setPlainText below does not echo back
    // into the terminal.
    m_updating = true;
    const QString msg = m_terminal.Message();
    bool textChanged = false;
    if (m_message->toPlainText() != msg) {
        m_message->setPlainText(msg);
        // The cursor goes to the end only when the text was replaced, so ordinary refreshes do not
        // move the user's caret.
        m_message->moveCursor(QTextCursor::End);
        textChanged = true;
    }
    for (auto [a, on] :
         {std::pair{m_send, m_terminal.SendDown()}, std::pair{m_pause, m_terminal.PauseDown()},
          std::pair{m_loop, m_terminal.LoopDown()}}) {
        // Blocks the action's signals while its check state is set from the terminal, so no
        // handler reacts to the programmatic change.
        const QSignalBlocker block(a);
        a->setChecked(on);
    }
    m_status->setText(m_terminal.StatusText());
    m_history->setText(m_terminal.HistoryText());
    if (m_terminal.LedBlinking()) {
        // The timer is started only when idle, so repeated refreshes during blinking do not
        // restart its phase; it starts with the LED lit.
        if (!m_blink->isActive()) {
            m_ledOn = true;
            m_led->setPixmap(icdicons::Led(true));
            m_blink->start();
        }
    } else {
        m_blink->stop();
        m_ledOn = false;
        m_led->setPixmap(icdicons::Led(false));
    }
    // Recolouring is done only when the text or the sent position changed, because it rewrites the
    // format of the whole document.
    if (textChanged || m_terminal.SentUpTo() != m_shownSentUpTo)
        ApplyColours();
    UpdateMenu();
    m_updating = false;
}

void TFormICDSerialIn::ApplyColours() {
    // SentUpTo below zero means no send is running: all text takes the normal text colour.
    // Otherwise all text is first set to blue lifted for the editor background, then the sent
    // prefix is greyed. For example sent = 3 on "HELLO" greys "HEL" and leaves "LO" blue; sent is
    // capped at the text length.
    const int sent = m_terminal.SentUpTo();
    const int length = int(m_message->toPlainText().size());
    QTextCursor c(m_message->document());
    QTextCharFormat f;
    c.select(QTextCursor::Document);
    f.setForeground(
        sent < 0 ? palette().color(QPalette::Text)
                 : velmar::ReadableColour(Qt::blue, m_message->palette().color(QPalette::Base)));
    c.mergeCharFormat(f);
    if (sent > 0) {
        c.setPosition(0);
        c.setPosition(std::min(sent, length), QTextCursor::KeepAnchor);
        f.setForeground(QColor(192, 192, 192));
        c.mergeCharFormat(f);
    }
    // Remembered so Refresh can tell whether the sent position moved since the last colouring.
    m_shownSentUpTo = sent;
}

void TFormICDSerialIn::UpdateMenu() {
    const bool selection = m_message->textCursor().hasSelection();
    m_cut->setEnabled(selection);
    m_copy->setEnabled(selection);
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    // Paste is offered only when the clipboard holds non-empty text; mimeData may be null.
    m_paste->setEnabled(mime && mime->hasText() && !mime->text().isEmpty());
}

bool TFormICDSerialIn::eventFilter(QObject *watched, QEvent *event) {
    // Only key presses in the message editor are handled; everything else takes the normal path.
    if (watched != m_message || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *k = static_cast<QKeyEvent *>(event);
    switch (k->key()) {
    // Return and Enter send instead of inserting a line break; returning true consumes the key.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F5:
        SendMessage();
        return true;
    case Qt::Key_F6:
        m_terminal.Stop();
        return true;
    case Qt::Key_F7:
        // F7 toggles pause from the terminal's current state, not from the action's check mark.
        m_terminal.SetPaused(!m_terminal.PauseDown());
        return true;
    case Qt::Key_F8:
        m_terminal.StepChar();
        return true;
    case Qt::Key_PageUp:
        m_terminal.HistoryBack();
        return true;
    case Qt::Key_PageDown:
        m_terminal.HistoryForward();
        return true;
    // Modifier keys alone pass through without cancelling a send, so starting a shortcut such as
    // Ctrl+C leaves sending alone.
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return false;
    default:
        // Editing the message cancels sending it.
        if (m_terminal.SendDown())
            m_terminal.EditKey();
        return false;
    }
}

void TFormICDSerialIn::showEvent(QShowEvent *e) {
    // Shown and hidden states are reported to the terminal here, so every way of showing or hiding
    // the window is covered.
    m_terminal.SetVisible(true);
    QWidget::showEvent(e);
}

void TFormICDSerialIn::hideEvent(QHideEvent *e) {
    m_terminal.SetVisible(false);
    QWidget::hideEvent(e);
}

} // namespace quillpad
