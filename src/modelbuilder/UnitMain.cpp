#include "UnitMain.h"

#include "UnitHelp.h"
#include "cMessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
TForm1::TOpenDialog g_openDialog;

const char *kGreen = "color: #008000; font-weight: bold;";
const char *kRed = "color: #FF0000; font-weight: bold;";

QLabel *Title(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QLabel *Text(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}
} // namespace

void TForm1::SetOpenDialogHook(TOpenDialog hook) { g_openDialog = std::move(hook); }

TForm1::TForm1(const QString &mpasmFolder, const QString &deviceFolder, std::unique_ptr<TModels> models, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_models(std::move(models)) {
    setWindowTitle(QStringLiteral("Forge Mark"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    m_models->SetMPASMFolder(mpasmFolder);
    m_models->SetDeviceFolder(deviceFolder);
    // Runs on the UI thread inside BuildCandidates: list the device and repaint.
    m_models->OnCandidateFound = [this](const TModelItem &item) { CandidateFound(item); };

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    auto *page0 = new QWidget;
    auto *l0 = new QVBoxLayout(page0);
    l0->addWidget(Title(QStringLiteral("Tenbury Forge Mark"), page0));
    l0->addWidget(Text(QStringLiteral("The Forge Mark needs to obtain a list of candidate microcontrollers from the "
                                      "current MPLAB installation.  These are located at the following locations:"),
                       page0));
    LabelMPASM = new QLabel(page0);
    LabelMPASM->setObjectName(QStringLiteral("LabelMPASM"));
    LabelDevice = new QLabel(page0);
    LabelDevice->setObjectName(QStringLiteral("LabelDevice"));
    l0->addWidget(LabelMPASM);
    l0->addWidget(LabelDevice);
    LabelStart = Text(QStringLiteral("Press the 'Next' button to start building a candidate list."), page0);
    LabelStart->setObjectName(QStringLiteral("LabelStart"));
    l0->addWidget(LabelStart);
    l0->addStretch();

    auto *page1 = new QWidget;
    auto *l1 = new QVBoxLayout(page1);
    l1->addWidget(Title(QStringLiteral("Candidate List"), page1));
    ListBox1 = new QListWidget(page1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    l1->addWidget(ListBox1);
    LabelStatus = new QLabel(page1);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    l1->addWidget(LabelStatus);

    auto *page2 = new QWidget;
    auto *l2 = new QVBoxLayout(page2);
    l2->addWidget(Title(QStringLiteral("ICD Monitor File"), page2));
    l2->addWidget(Text(QStringLiteral("An ICD model requires a monitor file. This is simply a PICBasic source file that "
                                      "controls how the underlying commands are executed. "),
                       page2));
    l2->addWidget(Text(QStringLiteral("This software comes with a default monitor file that covers many PIC18 "
                                      "configurations.  If you edit this file, please make a backup first."),
                       page2));
    LabelMonitor = new QLabel(page2);
    LabelMonitor->setObjectName(QStringLiteral("LabelMonitor"));
    l2->addWidget(LabelMonitor);
    ButtonChange = new QPushButton(QStringLiteral("Change..."), page2);
    ButtonChange->setObjectName(QStringLiteral("ButtonChange"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ButtonChange);
    l2->addLayout(row);
    l2->addStretch();

    auto *page3 = new QWidget;
    auto *l3 = new QVBoxLayout(page3);
    l3->addWidget(Title(QStringLiteral("Finished"), page3));
    l3->addWidget(Text(QStringLiteral("Your ICD model file has been created."), page3));
    LabelModel = new QLabel(page3);
    LabelModel->setObjectName(QStringLiteral("LabelModel"));
    l3->addWidget(LabelModel);
    l3->addWidget(Text(QStringLiteral("You should make sure that any model files you have created are placed in the "
                                      "correct VLX sub-folder. This is normally the VLX installation folder directory "
                                      "called 'ICDModels'."),
                       page3));
    l3->addStretch();

    for (QWidget *p : {page0, page1, page2, page3})
        PageControl1->addWidget(p);

    ButtonNext = new QPushButton(QStringLiteral("Next >"), this);
    ButtonNext->setObjectName(QStringLiteral("ButtonNext"));
    ButtonNext->setDefault(true);
    ButtonClose = new QPushButton(QStringLiteral("Close"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonNext);
    buttons->addWidget(ButtonClose);

    auto *main = new QVBoxLayout(this);
    main->addWidget(PageControl1);
    main->addLayout(buttons);

    // F1: the manual's page of this program.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this,
            [] { ShowHelpTopic(QStringLiteral("Forgemark.chm"), QString()); });
    connect(ButtonNext, &QPushButton::clicked, this, &TForm1::ButtonNextClick);
    connect(ButtonClose, &QPushButton::clicked, this, &TForm1::ButtonCloseClick);
    connect(ButtonChange, &QPushButton::clicked, this, &TForm1::ButtonChangeClick);

    resize(460, 320);
    setFixedSize(size());
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    FormShow();
}

TForm1::~TForm1() = default;

int TForm1::PageIndex() const { return PageControl1->currentIndex(); }

void TForm1::SetPathLabel(QLabel *label, const QString &path) {
    label->setStyleSheet(QString::fromLatin1(kGreen));
    label->setToolTip(path);
    const int width = std::max(100, PageControl1->width() - 24);
    label->setText(label->fontMetrics().elidedText(path, Qt::ElideMiddle, width));
}

void TForm1::SetError(QLabel *label, const QString &text) {
    label->setStyleSheet(QString::fromLatin1(kRed));
    label->setToolTip(QString());
    label->setText(text);
}

void TForm1::FormShow() {
    PageControl1->setCurrentIndex(0);
    LabelMPASM->setStyleSheet(QString::fromLatin1(kGreen));
    LabelMPASM->setText(m_models->MPASMFolder());
    LabelDevice->setStyleSheet(QString::fromLatin1(kGreen));
    LabelDevice->setText(m_models->DeviceFolder());
    const bool mpasm = !m_models->MPASMFolder().isEmpty() && QFileInfo(m_models->MPASMFolder()).isDir();
    const bool device = !m_models->DeviceFolder().isEmpty() && QFileInfo(m_models->DeviceFolder()).isDir();
    if (!mpasm) {
        LabelStart->setText(QStringLiteral("Unable to proceed - path(s) not found."));
        SetError(LabelMPASM, QStringLiteral("CANNOT LOCATE MPASM"));
        ButtonNext->setEnabled(false);
    }
    if (!device) {
        LabelStart->setText(QStringLiteral("Unable to proceed - path(s) not found."));
        SetError(LabelDevice, QStringLiteral("CANNOT LOCATE MPLAB"));
        ButtonNext->setEnabled(false);
    }
}

void TForm1::CandidateFound(const TModelItem &item) {
    ListBox1->addItem(item.device);
    if (!ListBox1->currentItem())
        ListBox1->setCurrentRow(0);
    ListBox1->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::ButtonNextClick() {
    switch (PageControl1->currentIndex()) {
    case 0: {
        ListBox1->clear();
        ListBox1->setEnabled(true);
        PageControl1->setCurrentIndex(1);
        ButtonNext->setEnabled(false);
        LabelStatus->setStyleSheet(QString());
        LabelStatus->setText(QStringLiteral("Building a candidate list, please wait..."));
        LabelStatus->repaint();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_models->BuildCandidates();
        QApplication::restoreOverrideCursor();
        if (m_models->CandidateCount() > 0) {
            ButtonNext->setEnabled(true);
            LabelStatus->setText(QStringLiteral("Select the model device name, then press the 'Next' button"));
        } else {
            ListBox1->clear();
            ListBox1->addItem(QStringLiteral("NO CANDIDATES"));
            ListBox1->setEnabled(false);
            ButtonNext->setEnabled(false);
            SetError(LabelStatus, QStringLiteral("No candidate models found"));
        }
        break;
    }
    case 1: {
        m_dialogFolder = m_models->MonitorFolder();
        const QListWidgetItem *item = ListBox1->currentItem();
        const bool family16 = item && item->text().startsWith(QLatin1String("16"));
        m_monitorPath = m_models->MonitorFolder() + QLatin1Char('/') +
                        (family16 ? QStringLiteral("16_ICD_PBPX.bas") : QStringLiteral("18_ICD_PBPX.bas"));
        if (QFileInfo(m_monitorPath).isFile())
            SetPathLabel(LabelMonitor, m_monitorPath);
        else
            SetError(LabelMonitor, QStringLiteral("NO FILE SELECTED"));
        PageControl1->setCurrentIndex(2);
        break;
    }
    case 2: {
        if (!QFileInfo(m_monitorPath).isFile()) {
            SetError(LabelMonitor, QStringLiteral("FILE NOT FOUND"));
            return;
        }
        if (!ListBox1->currentItem() && ListBox1->count() > 0)
            ListBox1->setCurrentRow(ListBox1->count() - 1);
        const QString device = ListBox1->currentItem() ? ListBox1->currentItem()->text() : QString();
        const TModels::TBuildResult r = m_models->BuildModel(m_monitorPath, device);
        if (r != TModels::TBuildResult::Built) {
            // Never claim a model that was not written.
            const QString why = r == TModels::TBuildResult::Failed
                                    ? m_models->LastError()
                                    : QStringLiteral("No model can be built for \"%1\".").arg(device);
            MessageDlg(this, QStringLiteral("The model file was not created"), why, TMsgKind::Error, mbOK);
            return;
        }
        m_modelPath = m_models->ModelPath(m_models->FindCandidate(device)->device);
        SetPathLabel(LabelModel, m_modelPath);
        PageControl1->setCurrentIndex(3);
        ButtonNext->setEnabled(false);
        ButtonClose->setText(QStringLiteral("Finished"));
        break;
    }
    default: break;
    }
}

void TForm1::ButtonChangeClick() {
    const QString filter = QStringLiteral("All PICBASIC Files (*.bas *.pbp);;BASIC Files (*.bas);;PICBASIC PRO Files (*.pbp)");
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
    m_dialogFolder = QFileInfo(chosen).absolutePath();
    SetPathLabel(LabelMonitor, m_monitorPath);
}

void TForm1::ButtonCloseClick() { close(); }
