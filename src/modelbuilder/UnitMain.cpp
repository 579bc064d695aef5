/*
 * A four-page wizard over a QStackedWidget: page 0 checks the two folders, page 1 lists and
 * filters the candidates TModels builds, page 2 picks a monitor file, and page 3 shows the written
 * model. ButtonNextClick switches on the current page index and runs each step; ButtonBackClick
 * only steps from page 2 to 1 or from 1 to 0. During BuildCandidates, TModels calls CandidateFound
 * for each device, so the list fills as it goes. One shared hook can replace the file picker for
 * every window.
 */
#include "UnitMain.h"
#include "cDialogs.h"

#include "UnitHelp.h"
#include "cMessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace velmar;

namespace forgemark {

namespace {
// Shared by every window; while it is empty, ButtonChangeClick shows a real QFileDialog.
TModelBuilderWindow::TOpenDialog g_openDialog;

// Good and bad news in green and red, kept readable on dark windows.
QString Coloured(const QWidget *label, const QColor &colour) {
    // The wanted colour goes through ReadableColour with the label's window colour, and the result
    // becomes an upper-case #RRGGBB in a bold stylesheet that replaces whatever style the label
    // had.
    return QStringLiteral("color: %1; font-weight: bold;")
        .arg(ReadableColour(colour, label->palette().color(QPalette::Window)).name().toUpper());
}
// Colours before that adjustment: green for a found path, red for an error.
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);

// A bold label owned by parent, used as each page's heading.
QLabel *Title(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A word-wrapped label owned by parent, for paragraphs that must fit the fixed width.
QLabel *Text(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}
} // namespace

// Takes effect for every window, including ones already open; an empty hook brings back the real
// dialog.
void TModelBuilderWindow::SetOpenDialogHook(TOpenDialog hook) {
    g_openDialog = std::move(hook);
}

// Hands both folders to TModels first, since FormShow reads them back from there; then it builds
// the four pages and the button row, wires the signals, fixes the size and ends with FormShow,
// which needs every widget to exist.
TModelBuilderWindow::TModelBuilderWindow(const QString &mpasmFolder, const QString &deviceFolder,
                                         std::unique_ptr<TModels> models, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_models(std::move(models)) {
    setWindowTitle(QStringLiteral("Forge Mark"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    m_models->SetMPASMFolder(mpasmFolder);
    m_models->SetDeviceFolder(deviceFolder);
    // Runs on the UI thread inside BuildCandidates: list the device and repaint.
    m_models->OnCandidateFound = [this](const TModelItem &item) { CandidateFound(item); };

    m_pageControl1 = new QStackedWidget(this);
    m_pageControl1->setObjectName(QStringLiteral("PageControl1"));

    auto *page0 = new QWidget;
    auto *l0 = new QVBoxLayout(page0);
    l0->addWidget(Title(QStringLiteral("Tenbury Forge Mark"), page0));
    l0->addWidget(
        Text(QStringLiteral(
                 "The Forge Mark needs to obtain a list of candidate microcontrollers from the "
                 "current MPLAB installation.  These are located at the following locations:"),
             page0));
    // Filled by FormShow with each folder, or with an error when it is missing.
    m_labelMPASM = new QLabel(page0);
    m_labelMPASM->setObjectName(QStringLiteral("LabelMPASM"));
    m_labelDevice = new QLabel(page0);
    m_labelDevice->setObjectName(QStringLiteral("LabelDevice"));
    l0->addWidget(m_labelMPASM);
    l0->addWidget(m_labelDevice);
    m_labelStart =
        Text(QStringLiteral("Press the 'Next' button to start building a candidate list."), page0);
    m_labelStart->setObjectName(QStringLiteral("LabelStart"));
    l0->addWidget(m_labelStart);
    l0->addStretch();

    auto *page1 = new QWidget;
    auto *l1 = new QVBoxLayout(page1);
    auto *head1 = new QHBoxLayout;
    head1->addWidget(Title(QStringLiteral("Candidate List"), page1));
    head1->addStretch();
    m_editFilter = new QLineEdit(page1);
    m_editFilter->setObjectName(QStringLiteral("EditFilter"));
    m_editFilter->setPlaceholderText(QStringLiteral("Filter, e.g. 18F45"));
    m_editFilter->setClearButtonEnabled(true);
    head1->addWidget(m_editFilter);
    l1->addLayout(head1);
    m_listBox1 = new QListWidget(page1);
    m_listBox1->setObjectName(QStringLiteral("ListBox1"));
    l1->addWidget(m_listBox1);
    auto *foot1 = new QHBoxLayout;
    m_labelStatus = new QLabel(page1);
    m_labelStatus->setObjectName(QStringLiteral("LabelStatus"));
    m_labelStatus->setWordWrap(true);
    foot1->addWidget(m_labelStatus, 1);
    // Hidden until a build leaves devices out; then it shows how many.
    m_buttonLeftOut = new QPushButton(page1);
    m_buttonLeftOut->setObjectName(QStringLiteral("ButtonLeftOut"));
    m_buttonLeftOut->setVisible(false);
    foot1->addWidget(m_buttonLeftOut);
    l1->addLayout(foot1);

    auto *page2 = new QWidget;
    auto *l2 = new QVBoxLayout(page2);
    l2->addWidget(Title(QStringLiteral("ICD Monitor File"), page2));
    l2->addWidget(
        Text(QStringLiteral(
                 "An ICD model requires a monitor file. This is simply a PICBasic source file that "
                 "controls how the underlying commands are executed. "),
             page2));
    l2->addWidget(Text(
        QStringLiteral("This software comes with a default monitor file that covers many PIC18 "
                       "configurations.  If you edit this file, please make a backup first."),
        page2));
    // Shows the chosen monitor path, or why there is none.
    m_labelMonitor = new QLabel(page2);
    m_labelMonitor->setObjectName(QStringLiteral("LabelMonitor"));
    l2->addWidget(m_labelMonitor);
    m_buttonChange = new QPushButton(QStringLiteral("Change..."), page2);
    m_buttonChange->setObjectName(QStringLiteral("ButtonChange"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_buttonChange);
    l2->addLayout(row);
    l2->addStretch();

    auto *page3 = new QWidget;
    auto *l3 = new QVBoxLayout(page3);
    l3->addWidget(Title(QStringLiteral("Finished"), page3));
    l3->addWidget(Text(QStringLiteral("Your ICD model file has been created."), page3));
    m_labelModel = new QLabel(page3);
    m_labelModel->setObjectName(QStringLiteral("LabelModel"));
    l3->addWidget(m_labelModel);
    l3->addWidget(
        Text(QStringLiteral("Quillpad's debugger finds it there; a model in this folder is used in "
                            "place of a shipped model of the same device."),
             page3));
    l3->addStretch();

    // Pages go in as indices 0 to 3; ButtonNextClick and ButtonBackClick rely on exactly those
    // indices.
    for (QWidget *p : {page0, page1, page2, page3})
        m_pageControl1->addWidget(p);

    m_buttonBack = new QPushButton(QStringLiteral("< Back"), this);
    m_buttonBack->setObjectName(QStringLiteral("ButtonBack"));
    m_buttonNext = new QPushButton(QStringLiteral("Next >"), this);
    m_buttonNext->setObjectName(QStringLiteral("ButtonNext"));
    m_buttonNext->setDefault(true);
    m_buttonClose = new QPushButton(QStringLiteral("Close"), this);
    m_buttonClose->setObjectName(QStringLiteral("ButtonClose"));
    auto *help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("ButtonHelp"));
    // Enter always means Next: a button that merely has the focus (Close after
    // Next was disabled for a moment) never takes the default over.
    for (QPushButton *b : {m_buttonBack, m_buttonClose, help})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(m_buttonBack);
    buttons->addWidget(m_buttonNext);
    buttons->addWidget(m_buttonClose);

    auto *main = new QVBoxLayout(this);
    main->addWidget(m_pageControl1);
    main->addLayout(buttons);

    // F1: the manual's page of this program.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this,
            [] { ShowHelpTopic(QStringLiteral("Forgemark.chm"), QString()); });
    connect(help, &QPushButton::clicked, this,
            [] { ShowHelpTopic(QStringLiteral("Forgemark.chm"), QString()); });
    connect(m_buttonNext, &QPushButton::clicked, this, &TModelBuilderWindow::ButtonNextClick);
    connect(m_buttonClose, &QPushButton::clicked, this, &TModelBuilderWindow::ButtonCloseClick);
    connect(m_buttonChange, &QPushButton::clicked, this, &TModelBuilderWindow::ButtonChangeClick);
    connect(m_buttonBack, &QPushButton::clicked, this, &TModelBuilderWindow::ButtonBackClick);
    connect(m_buttonLeftOut, &QPushButton::clicked, this, &TModelBuilderWindow::ButtonLeftOutClick);
    connect(m_editFilter, &QLineEdit::textChanged, this, &TModelBuilderWindow::FilterChange);
    connect(m_listBox1, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });

    // The size is frozen at 460 by 320 and the dialog is centred on the primary screen's free
    // area; with no screen it stays where Qt put it.
    resize(460, 320);
    setFixedSize(size());
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    FormShow();
}

TModelBuilderWindow::~TModelBuilderWindow() = default;

int TModelBuilderWindow::PageIndex() const {
    return m_pageControl1->currentIndex();
}

// The whole path goes into the tooltip, while the text is cut in the middle to the page width less
// 24, never under 100 pixels: a page 436 wide allows 412.
void TModelBuilderWindow::SetPathLabel(QLabel *label, const QString &path) {
    label->setStyleSheet(Coloured(label, kGreen));
    label->setToolTip(path);
    const int width = std::max(100, m_pageControl1->width() - 24);
    label->setText(label->fontMetrics().elidedText(path, Qt::ElideMiddle, width));
}

// The tooltip is cleared so a path left from an earlier success does not linger behind the error.
void TModelBuilderWindow::SetError(QLabel *label, const QString &text) {
    label->setStyleSheet(Coloured(label, kRed));
    label->setToolTip(QString());
    label->setText(text);
}

// Each folder counts only when it is non-empty and an existing directory; a missing one turns its
// label red, shows the shared start message and disables Next. Nothing here enables Next again,
// and focus goes to it only when it stayed enabled.
void TModelBuilderWindow::FormShow() {
    m_pageControl1->setCurrentIndex(0);
    m_buttonBack->setEnabled(false);
    m_labelMPASM->setStyleSheet(Coloured(m_labelMPASM, kGreen));
    m_labelMPASM->setText(m_models->MPASMFolder());
    m_labelDevice->setStyleSheet(Coloured(m_labelDevice, kGreen));
    m_labelDevice->setText(m_models->DeviceFolder());
    const bool mpasm =
        !m_models->MPASMFolder().isEmpty() && QFileInfo(m_models->MPASMFolder()).isDir();
    const bool device =
        !m_models->DeviceFolder().isEmpty() && QFileInfo(m_models->DeviceFolder()).isDir();
    if (!mpasm) {
        m_labelStart->setText(QStringLiteral("Unable to proceed - path(s) not found."));
        SetError(m_labelMPASM, QStringLiteral("CANNOT LOCATE MPASM"));
        m_buttonNext->setEnabled(false);
    }
    if (!device) {
        m_labelStart->setText(QStringLiteral("Unable to proceed - path(s) not found."));
        SetError(m_labelDevice, QStringLiteral("CANNOT LOCATE MPLAB"));
        m_buttonNext->setEnabled(false);
    }
    if (m_buttonNext->isEnabled())
        m_buttonNext->setFocus();
}

// The first device found becomes the current row. processEvents repaints while BuildCandidates
// runs on this thread, but it excludes user input so no click can act mid-build.
void TModelBuilderWindow::CandidateFound(const TModelItem &item) {
    m_listBox1->addItem(item.device);
    if (!m_listBox1->currentItem())
        m_listBox1->setCurrentRow(0);
    m_listBox1->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Runs the step of the current page and moves forward, setting the buttons and labels of the page
// it lands on.
void TModelBuilderWindow::ButtonNextClick() {
    switch (m_pageControl1->currentIndex()) {
    case 0: {
        // Each time page 0 is left the build starts afresh: the list is emptied and re-enabled
        // after an earlier NO CANDIDATES run, and Next stays off until the build shows there is
        // something to pick.
        m_listBox1->clear();
        m_listBox1->setEnabled(true);
        m_pageControl1->setCurrentIndex(1);
        m_buttonNext->setEnabled(false);
        m_labelStatus->setStyleSheet(QString());
        m_labelStatus->setText(QStringLiteral("Building a candidate list, please wait..."));
        m_labelStatus->repaint();
        // BuildCandidates runs synchronously, so the wait cursor is restored as soon as it
        // returns.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_models->BuildCandidates();
        QApplication::restoreOverrideCursor();
        m_buttonBack->setEnabled(true);
        // Clearing the filter shows every new row; the filter is enabled only when there are
        // candidates.
        m_editFilter->clear();
        m_editFilter->setEnabled(m_models->CandidateCount() > 0);
        // With three left-out devices the button reads Left out (3)...; it stays hidden when there
        // are none.
        m_buttonLeftOut->setText(
            QStringLiteral("Left out (%1)...").arg(m_models->LeftOut().size()));
        m_buttonLeftOut->setVisible(!m_models->LeftOut().empty());
        if (m_models->CandidateCount() > 0) {
            m_buttonNext->setEnabled(true);
            m_labelStatus->setText(
                QStringLiteral("Select the model device name, then press the 'Next' button"));
            m_listBox1->setFocus();
        } else {
            // A disabled list makes SelectedDevice return empty, so Next can never pick up the
            // placeholder row.
            m_listBox1->clear();
            m_listBox1->addItem(QStringLiteral("NO CANDIDATES"));
            m_listBox1->setEnabled(false);
            m_buttonNext->setEnabled(false);
            SetError(m_labelStatus, QStringLiteral("No candidate models found"));
        }
        break;
    }
    case 1: {
        // The candidate is looked up by the selected row's text; a hidden or missing selection
        // gives empty text.
        const TModelItem *chosen = m_models->FindCandidate(SelectedDevice());
        if (!chosen)
            return; // nothing shown is selected
        // The file dialog restarts in the monitor folder each time a device is picked, dropping
        // the folder of an earlier choice.
        m_dialogFolder = m_models->MonitorFolder();
        // The monitor follows the core (gputils' class), not the name: a 12F1822
        // has the 14-bit core.
        m_monitorPath =
            m_models->MonitorFolder() + QLatin1Char('/') + TModels::MonitorFileName(*chosen);
        // A missing default file only marks the label red; Next stays enabled and page 2 checks
        // again before building.
        if (QFileInfo(m_monitorPath).isFile())
            SetPathLabel(m_labelMonitor, m_monitorPath);
        else
            SetError(m_labelMonitor, QStringLiteral("NO FILE SELECTED"));
        m_pageControl1->setCurrentIndex(2);
        m_buttonNext->setEnabled(true);
        m_buttonNext->setFocus();
        break;
    }
    case 2: {
        // Checked again here, because the default may never have existed or the chosen file may
        // have gone since it was picked.
        if (!QFileInfo(m_monitorPath).isFile()) {
            SetError(m_labelMonitor, QStringLiteral("FILE NOT FOUND"));
            return;
        }
        const QString device = SelectedDevice();
        const TModels::TBuildResult r = m_models->BuildModel(m_monitorPath, device);
        if (r != TModels::TBuildResult::Built) {
            // Never claim a model that was not written.
            const QString why =
                r == TModels::TBuildResult::Failed
                    ? m_models->LastError()
                    : QStringLiteral("No model can be built for \"%1\".").arg(device);
            MessageDlg(this, QStringLiteral("The model file was not created"), why, TMsgKind::Error,
                       mbOK);
            return;
        }
        // The path is made from the candidate's stored device name, not from the list text.
        m_modelPath = m_models->ModelPath(m_models->FindCandidate(device)->device);
        SetPathLabel(m_labelModel, m_modelPath);
        m_pageControl1->setCurrentIndex(3);
        // From here only Close acts; Back stays off, so the finished page cannot be left for the
        // earlier steps.
        m_buttonNext->setEnabled(false);
        m_buttonBack->setEnabled(false);
        m_buttonClose->setText(QStringLiteral("Finished"));
        // Nothing comes next: Enter finishes.
        m_buttonClose->setDefault(true);
        m_buttonClose->setFocus();
        break;
    }
    default:
        break;
    }
}

// The dialog starts where the last file was picked, else in the monitor folder; when the hook is
// set it answers instead of a dialog. A cancel leaves the current monitor path unchanged.
void TModelBuilderWindow::ButtonChangeClick() {
    const QString filter = QStringLiteral(
        "All PICBASIC Files (*.bas *.pbp);;BASIC Files (*.bas);;PICBASIC PRO Files (*.pbp)");
    const QString start = m_dialogFolder.isEmpty() ? m_models->MonitorFolder() : m_dialogFolder;
    QString chosen;
    if (g_openDialog) {
        chosen = g_openDialog(this, start, filter);
    } else {
        QFileDialog dlg(this, QString(), start, filter);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setDefaultSuffix(QStringLiteral("bas"));
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            chosen = dlg.selectedFiles().first();
    }
    if (chosen.isEmpty())
        return;
    m_monitorPath = chosen;
    // Remembered so the next Change... opens in this folder, until a new device is picked on page
    // 1.
    m_dialogFolder = QFileInfo(chosen).absolutePath();
    SetPathLabel(m_labelMonitor, m_monitorPath);
}

void TModelBuilderWindow::ButtonCloseClick() {
    close();
}

// The list is disabled only in the NO CANDIDATES state, so its placeholder row never counts as a
// device.
QString TModelBuilderWindow::SelectedDevice() const {
    const QListWidgetItem *item = m_listBox1->currentItem();
    if (!item || item->isHidden() || !m_listBox1->isEnabled())
        return QString();
    return item->text();
}

// Only page 1 ties Next to the selection; the other pages set Next themselves in ButtonNextClick
// and ButtonBackClick.
void TModelBuilderWindow::UpdateButtons() {
    if (m_pageControl1->currentIndex() == 1)
        m_buttonNext->setEnabled(!SelectedDevice().isEmpty());
}

// The trimmed text is matched as a case-insensitive substring: 18f45 keeps 18F452 and 18F4550 and
// hides 16F877A, and empty text shows every row.
void TModelBuilderWindow::FilterChange(const QString &text) {
    const QString want = text.trimmed();
    QListWidgetItem *firstShown = nullptr;
    for (int i = 0; i < m_listBox1->count(); ++i) {
        QListWidgetItem *item = m_listBox1->item(i);
        const bool show = want.isEmpty() || item->text().contains(want, Qt::CaseInsensitive);
        item->setHidden(!show);
        if (show && !firstShown)
            firstShown = item;
    }
    // The selection stays on a shown row (or on none).
    if (!m_listBox1->currentItem() || m_listBox1->currentItem()->isHidden())
        m_listBox1->setCurrentItem(firstShown);
    // Next follows the new selection, so it goes off when no row is left shown.
    UpdateButtons();
}

// Only pages 1 and 2 step back; page 3 has Back disabled and page 0 has nowhere to go.
void TModelBuilderWindow::ButtonBackClick() {
    const int page = m_pageControl1->currentIndex();
    if (page != 1 && page != 2)
        return;
    m_pageControl1->setCurrentIndex(page - 1);
    // Back stays on after stepping from 2 to 1 and goes off at page 0.
    m_buttonBack->setEnabled(page - 1 > 0);
    if (page - 1 == 0)
        m_buttonNext->setEnabled(true); // the folders were found, or page 1 was never reached
    else
        UpdateButtons();
    if (m_buttonNext->isEnabled())
        m_buttonNext->setFocus();
}

// Lists each left-out device as device: reason, one per line without wrapping, in a modal dialog
// that lives only for this call.
void TModelBuilderWindow::ButtonLeftOutClick() {
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Devices left out"));
    auto *layout = new QVBoxLayout(&dlg);
    layout->addWidget(
        Text(QStringLiteral("These devices of the include folder get no model:"), &dlg));
    auto *list = new QPlainTextEdit(&dlg);
    list->setObjectName(QStringLiteral("TextLeftOut"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList lines;
    for (const TModels::TLeftOut &l : m_models->LeftOut())
        lines << l.device + QStringLiteral(": ") + l.reason;
    list->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(list);
    auto *close = new QPushButton(QStringLiteral("Close"), &dlg);
    connect(close, &QPushButton::clicked, &dlg, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    dlg.resize(560, 340);
    dlg.exec();
}

} // namespace forgemark
