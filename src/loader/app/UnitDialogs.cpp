/*
 * Builds the Qt windows that the loader engine drives through TProgramView. TFormLoaderDialog
 * turns a TLoaderDialog into a modal dialog whose links end it with their index plus one, so Ask
 * can map Escape's 0 to -1. TFormStatus and TFormReset are shown by Begin and hidden by End; while
 * one is running, its close box calls the engine's Cancel and records the cancellation for the
 * main window to read. TWindowView forwards each view call to these windows, counts every message
 * it shows, and parents each message on whichever window is visible, checking the reset dialog
 * first.
 */
#include "UnitDialogs.h"
#include "cIconProvider.h"

#include "cLoaderCodes.h"
#include "cMessageBox.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

using namespace velmar;

namespace vxloader {

using namespace LoaderCodes;

// ------------------------------------------------------------------ message dialog

TFormLoaderDialog::TFormLoaderDialog(const TLoaderDialog &d, QWidget *parent) : QDialog(parent) {
    setWindowTitle(d.caption);
    setModal(true);
    auto *lay = new QVBoxLayout(this);
    auto *heading = new QLabel(d.heading, this);
    heading->setObjectName(QStringLiteral("heading"));
    QFont hf = heading->font();
    hf.setBold(true);
    // Bold and a quarter larger than the dialog font; TFormReset styles its heading the same way
    // so both windows read alike.
    hf.setPointSizeF(hf.pointSizeF() * 1.25);
    heading->setFont(hf);
    lay->addWidget(heading);
    // Empty text, details, prompt and links are each skipped, so a dialog holding only a heading
    // shows just that one label.
    if (!d.text.isEmpty()) {
        auto *text = new QLabel(d.text, this);
        text->setObjectName(QStringLiteral("text"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lay->addWidget(text);
    }
    if (!d.details.empty()) {
        auto *grid = new QGridLayout;
        // Values use the fixed-width system font so addresses and numbers in the second column
        // line up from row to row.
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        int row = 0;
        for (const auto &line : d.details) {
            auto *l = new QLabel(line.first, this);
            auto *v = new QLabel(line.second, this);
            // Each value gets a numbered object name (detail0, detail1, ...), as the heading,
            // text, prompt and links do, so code can find them with findChild.
            v->setObjectName(QStringLiteral("detail%1").arg(row));
            v->setFont(fixed);
            v->setTextInteractionFlags(Qt::TextSelectableByMouse);
            grid->addWidget(l, row, 0);
            grid->addWidget(v, row, 1);
            ++row;
        }
        // Only the value column stretches, so labels keep their width and the values take any
        // spare room.
        grid->setColumnStretch(1, 1);
        lay->addLayout(grid);
    }
    if (!d.prompt.isEmpty()) {
        auto *prompt = new QLabel(d.prompt, this);
        prompt->setObjectName(QStringLiteral("prompt"));
        lay->addSpacing(6);
        lay->addWidget(prompt);
    }
    for (int i = 0; i < d.links.size(); ++i) {
        // Links look like links (underlined, hand cursor) and take the keyboard like buttons.
        auto *link = new QPushButton(d.links[i], this);
        link->setObjectName(QStringLiteral("link%1").arg(i));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        // With autoDefault off, a link that has focus does not turn into the dialog's default
        // button.
        link->setAutoDefault(false);
        QFont lf = link->font();
        lf.setUnderline(true);
        link->setFont(lf);
        link->setStyleSheet(
            QStringLiteral("QPushButton { color: palette(link); text-align: left; border: none; "
                           "padding: 2px 12px; }"));
        // done(i + 1) keeps 0 for reject(), which QDialog uses for Escape and the close box: the
        // first link returns 1, the third returns 3.
        connect(link, &QPushButton::clicked, this, [this, i] { done(i + 1); });
        lay->addWidget(link);
        // The first link takes focus so the keyboard works at once without a click.
        if (i == 0)
            link->setFocus();
    }
    SetDialogFont(this);
    setMinimumWidth(380);
}

int TFormLoaderDialog::Ask(const TLoaderDialog &dialog, QWidget *parent) {
    TFormLoaderDialog dlg(dialog, parent);
    // Placed before exec() so the dialog opens already centred instead of moving after it appears.
    CentreDialog(&dlg);
    // Undoes the +1 from the links: the first link gives 1 - 1 = 0, Escape gives 0 - 1 = -1.
    return dlg.exec() - 1;
}

void CentreDialog(QWidget *dialog) {
    // Sizes the dialog to its contents first, so the centring below uses its real size.
    dialog->adjustSize();
    // Takes the parent's top-level window, so a dialog parented to a child widget centres on the
    // whole window.
    QWidget *parent = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QRect area;
    // A hidden parent has no useful frame, so its screen is used; with no parent at all, the
    // primary screen.
    if (parent && parent->isVisible()) {
        area = parent->frameGeometry();
    } else {
        const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        // With no screen available the dialog keeps whatever position Qt gives it.
        if (!screen)
            return;
        area = screen->availableGeometry();
    }
    // Before the first show the frame can be no bigger than the client area, so the larger of each
    // dimension is used: a 400x200 frame and a 380x210 size give 400x210.
    QRect r(QPoint(0, 0), dialog->frameGeometry().size().expandedTo(dialog->size()));
    r.moveCenter(area.center());
    dialog->move(r.topLeft());
}

// ------------------------------------------------------------------ status window

TFormStatus::TFormStatus(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Loader Status"));
    setObjectName(QStringLiteral("TFormStatus"));
    auto *lay = new QHBoxLayout(this);
    m_icon = new QLabel(this);
    lay->addWidget(m_icon);
    auto *col = new QVBoxLayout;
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("caption"));
    m_bar = new QProgressBar(this);
    // The range 0..100 matches the percent that TProgramView::StatusProgress passes through
    // unchanged.
    m_bar->setRange(0, 100);
    col->addWidget(m_caption);
    col->addWidget(m_bar);
    lay->addLayout(col, 1);
    setMinimumWidth(320);
    SetDialogFont(this);
}

// Program's icon is the default; read, verify and erase get their own, and every other operation
// keeps the program icon.
void TFormStatus::Begin(int operation, const QString &caption) {
    QIcon icon = VelmarIcon(QStringLiteral("velmar-program"));
    switch (operation) {
    case OP_READ:
        icon = VelmarIcon(QStringLiteral("velmar-read-chip"));
        break;
    case OP_VERIFY:
        icon = VelmarIcon(QStringLiteral("velmar-verify"));
        break;
    case OP_ERASE:
        icon = VelmarIcon(QStringLiteral("velmar-erase"));
        break;
    default:
        break;
    }
    m_icon->setPixmap(icon.pixmap(32, 32));
    m_caption->setText(caption);
    m_bar->setValue(0);
    // reject() only cancels the engine while this flag is set.
    m_running = true;
    setWindowModality(Qt::ApplicationModal);
    // Centres only when first shown, so a second Begin while the window is up leaves it where the
    // user moved it.
    if (!isVisible())
        CentreDialog(this);
    show();
    raise();
    // Lets the window paint before the engine goes on with its work on this same thread.
    QCoreApplication::processEvents();
}

void TFormStatus::SetCaption(const QString &caption) {
    m_caption->setText(caption);
}
void TFormStatus::SetProgress(int percent) {
    m_bar->setValue(percent);
}
QString TFormStatus::Caption() const {
    return m_caption->text();
}
int TFormStatus::Progress() const {
    return m_bar->value();
}

void TFormStatus::End() {
    m_running = false;
    hide();
    // Hides directly instead of going through reject(), so a normal end never cancels the engine
    // or sets m_cancelled.
    setResult(QDialog::Accepted);
}

void TFormStatus::reject() {
    // The close box stops the operation at its next check; no message follows.
    if (m_running && m_engine) {
        m_engine->Cancel();
        m_cancelled = true;
    }
    m_running = false;
    hide();
}

// ------------------------------------------------------------------ reset dialog

TFormReset::TFormReset(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFormReset"));
    auto *lay = new QVBoxLayout(this);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("heading"));
    QFont hf = m_heading->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() * 1.25);
    m_heading->setFont(hf);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setWordWrap(true);
    lay->addWidget(m_heading);
    lay->addWidget(m_text);
    setMinimumWidth(380);
    SetDialogFont(this);
}

// Unlike the status window, Begin does not process events here; the dialog paints once the
// engine's polling calls ProcessMessages.
void TFormReset::Begin(const TLoaderDialog &d) {
    setWindowTitle(d.caption);
    m_heading->setText(d.heading);
    m_text->setText(d.text);
    m_running = true;
    setWindowModality(Qt::ApplicationModal);
    if (!isVisible())
        CentreDialog(this);
    show();
    raise();
}

void TFormReset::End() {
    m_running = false;
    hide();
}

void TFormReset::reject() {
    if (m_running && m_engine) {
        m_engine->Cancel();
        m_cancelled = true;
    }
    m_running = false;
    hide();
}

// ------------------------------------------------------------------ the engine's view

TWindowView::TWindowView(QWidget *owner)
    : m_owner(owner), m_status(new TFormStatus(owner)), m_reset(new TFormReset(owner)) {}

TWindowView::~TWindowView() = default; // the dialogs belong to the owner window

// Both windows need the engine so that their close boxes can call Cancel; until this call, closing
// them only hides them.
void TWindowView::SetEngine(TLoaderEngine *engine) {
    m_status->SetEngine(engine);
    m_reset->SetEngine(engine);
}

void TWindowView::StatusShow(int operation, const QString &caption) {
    m_status->Begin(operation, caption);
}
void TWindowView::StatusCaption(const QString &caption) {
    m_status->SetCaption(caption);
}
void TWindowView::StatusProgress(int percent) {
    m_status->SetProgress(percent);
}
void TWindowView::StatusClose() {
    m_status->End();
}

// A message sits over the reset dialog first, then the status window, then the owner; with none
// visible it gets no parent and CentreDialog puts it in the middle of the primary screen.
QWidget *TWindowView::dialogParent() const {
    if (m_reset->isVisible())
        return m_reset;
    if (m_status->isVisible())
        return m_status;
    if (m_owner && m_owner->isVisible())
        return m_owner;
    return nullptr;
}

int TWindowView::ShowDialog(const TLoaderDialog &dialog) {
    // Counted before it is shown, whatever the answer; the main window compares this count before
    // and after an operation.
    ++m_dialogs;
    return TFormLoaderDialog::Ask(dialog, dialogParent());
}

void TWindowView::ResetDialogShow(const TLoaderDialog &dialog) {
    m_reset->Begin(dialog);
}
void TWindowView::ResetDialogClose() {
    m_reset->End();
}

void TWindowView::ProcessMessages() {
    // Pending events may include a close box, whose reject() calls the engine's Cancel during this
    // call.
    QCoreApplication::processEvents();
}

} // namespace vxloader
