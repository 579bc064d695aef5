/*
 * Builds and drives a five-page dialog that collects a USB HID device description and checks each
 * page before moving on. On reaching the last page it runs the project generation in place. The
 * constructor builds every page up front in a QStackedWidget, so all field pointers exist before
 * event filters, generator lists and the first page are set up. Next validates the current page
 * through ValidatePage and marks the offending field in red; any key typed into a watched field
 * clears the marks. Generation runs synchronously inside the Next click, with TGenerationRun
 * calling back into this window's TGenerationUi overrides. Meanwhile m_generating blocks
 * navigation and turns Cancel, Escape and closing into cancel requests.
 */
#include "UnitMain.h"
#include "UnitHelp.h"
#include "cDialogs.h"
#include "cIconProvider.h"
#include "cIniFile.h"
#include "cMessageBox.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

using namespace velmar;

namespace quintor {

namespace {
// Page heading: the label's default font made bold and scaled to 1.2 times its point size.
QLabel *heading(const QString &text) {
    auto *l = new QLabel(text);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    l->setFont(f);
    return l;
}
// Explanatory text that wraps, instead of forcing the page to the full width of the text.
QLabel *note(const QString &text) {
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    return l;
}
} // namespace

// m_language is loaded before the run is created, because TGenerationRun is constructed with the
// loaded language and looks generators up in it.
TWizardWindow::TWizardWindow(const QString &programFolder, QWidget *parent)
    : QDialog(parent), m_programFolder(programFolder) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quintor Wizard"));
    m_language.Load(programFolder);
    m_run = std::make_unique<TGenerationRun>(programFolder, m_language);
    // The run polls this through stopping(), so a close attempted during generation ends its waits
    // and kills a running generator.
    m_run->ShuttingDown = [this] { return m_closeRequested; };

    // Page indices follow this order everywhere else: setPage, ValidatePage, the help topics, and
    // page 4 as the generation page.
    m_pages = new QStackedWidget;
    m_pages->addWidget(makePage0());
    m_pages->addWidget(makePage1());
    m_pages->addWidget(makePage2());
    m_pages->addWidget(makePage3());
    m_pages->addWidget(makePage4());

    m_buttonBack = new QPushButton(QStringLiteral("< Back"));
    m_buttonBack->setObjectName(QStringLiteral("ButtonBack"));
    m_buttonNext = new QPushButton(QStringLiteral("Next >"));
    m_buttonNext->setObjectName(QStringLiteral("ButtonNext"));
    // Default button, so Enter goes forward; ButtonBackClick and startGeneration move the focus so
    // that Enter keeps this meaning.
    m_buttonNext->setDefault(true);
    m_buttonCancel = new QPushButton(QStringLiteral("Cancel"));
    m_buttonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    m_buttonHelp = new QPushButton(QStringLiteral("Help"));
    m_buttonHelp->setObjectName(QStringLiteral("ButtonHelp"));
    connect(m_buttonBack, &QPushButton::clicked, this, &TWizardWindow::ButtonBackClick);
    connect(m_buttonNext, &QPushButton::clicked, this, &TWizardWindow::ButtonNextClick);
    connect(m_buttonCancel, &QPushButton::clicked, this, &TWizardWindow::ButtonCancelClick);
    connect(m_buttonHelp, &QPushButton::clicked, this, &TWizardWindow::ButtonHelpClick);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_buttonHelp);
    buttons->addStretch();
    buttons->addWidget(m_buttonBack);
    buttons->addWidget(m_buttonNext);
    buttons->addWidget(m_buttonCancel);
    auto *top = new QVBoxLayout(this);
    top->addWidget(m_pages, 1);
    top->addLayout(buttons);

    // A red field turns black again with the next key typed into any field.
    for (QWidget *w :
         {static_cast<QWidget *>(m_editCompanyName), static_cast<QWidget *>(m_editProductName),
          static_cast<QWidget *>(m_editSerialNumber), static_cast<QWidget *>(m_editVendorID),
          static_cast<QWidget *>(m_comboProductID),
          static_cast<QWidget *>(m_comboProductID->lineEdit()),
          static_cast<QWidget *>(m_editPollingInput), static_cast<QWidget *>(m_editPollingOutput),
          static_cast<QWidget *>(m_editBusPower), static_cast<QWidget *>(m_editBufferInput),
          static_cast<QWidget *>(m_editBufferOutput), static_cast<QWidget *>(m_editProjectName),
          static_cast<QWidget *>(m_comboDeviceCompiler),
          static_cast<QWidget *>(m_comboMicrocontroller),
          static_cast<QWidget *>(m_comboHostCompiler)})
        w->installEventFilter(this);

    // Must run after the pages exist, since it fills and disables combos built in makePage3.
    // UpdateUsbIds is called once here because its signals fire only on later edits.
    fillGenerators();
    UpdateUsbIds();
    // Disables Back and sets the Next caption for the first page.
    setPage(0);
    resize(560, 420);
}

TWizardWindow::~TWizardWindow() = default;

// Creates a named line edit as a labelled form row and returns it, so the caller can keep the
// pointer; the object name lets the widget be looked up by name.
QLineEdit *TWizardWindow::addEdit(QFormLayout *form, const QString &name, const QString &label,
                                  const QString &text) {
    auto *e = new QLineEdit(text);
    e->setObjectName(name);
    form->addRow(label, e);
    return e;
}

QWidget *TWizardWindow::makePage0() {
    // A default-constructed TWizardFields supplies the initial text of each field;
    // ButtonDefaultsClick uses the same source for page 2.
    const TWizardFields d;
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->addWidget(heading(QStringLiteral("Introduction")));
    v->addWidget(note(QStringLiteral(
        "This wizard describes a USB HID device and generates two projects from it: the firmware "
        "for the PIC microcontroller and a PC application that talks to the device.")));
    auto *group = new QGroupBox(QStringLiteral("Device Information"));
    auto *form = new QFormLayout(group);
    m_editCompanyName = addEdit(form, QStringLiteral("EditCompanyName"),
                                QStringLiteral("Company Name"), d.CompanyName);
    m_editProductName = addEdit(form, QStringLiteral("EditProductName"),
                                QStringLiteral("Product Name"), d.ProductName);
    m_editSerialNumber = addEdit(form, QStringLiteral("EditSerialNumber"),
                                 QStringLiteral("Serial Number"), d.SerialNumber);
    v->addWidget(group);
    v->addStretch();
    return page;
}

QWidget *TWizardWindow::makePage1() {
    const TWizardFields d;
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->addWidget(heading(QStringLiteral("Vendor and Product ID")));
    auto *form = new QFormLayout;
    m_editVendorID =
        addEdit(form, QStringLiteral("EditVendorID"), QStringLiteral("Vendor ID"), d.VendorID);
    // Editable, so a product ID that is not in ProductIDList can be typed; Fields reads
    // currentText, not the selected item.
    m_comboProductID = new QComboBox;
    m_comboProductID->setObjectName(QStringLiteral("ComboProductID"));
    m_comboProductID->setEditable(true);
    m_comboProductID->addItems(ProductIDList());
    m_comboProductID->setCurrentText(d.ProductID);
    form->addRow(QStringLiteral("Product ID"), m_comboProductID);
    // Users know their IDs from lsusb: four hex digits each, vendor first.
    m_labelUsbIds = new QLabel;
    m_labelUsbIds->setObjectName(QStringLiteral("LabelUsbIds"));
    form->addRow(QString(), m_labelUsbIds);
    // Both signals fire on every keystroke, which keeps the lsusb line in step with the two ID
    // fields.
    connect(m_editVendorID, &QLineEdit::textChanged, this, &TWizardWindow::UpdateUsbIds);
    connect(m_comboProductID, &QComboBox::currentTextChanged, this, &TWizardWindow::UpdateUsbIds);
    v->addLayout(form);
    v->addWidget(
        note(QStringLiteral("IDs are decimal, or hexadecimal written as $04D8 or 0x04D8.")));
    v->addWidget(note(QStringLiteral("The default vendor ID and the product IDs 2000 to 2009 "
                                     "belong to Velmar Studio. They are for "
                                     "testing only and must not be used in a real application.")));
    v->addWidget(note(QStringLiteral("A device that you ship needs its own vendor ID, obtained "
                                     "from the USB Implementers Forum.")));
    // setOpenExternalLinks makes Qt open the link in the system browser; no slot handles the
    // click.
    auto *link =
        new QLabel(QStringLiteral("<a href=\"https://www.usb.org/\">USB Implementers Forum</a>"));
    link->setObjectName(QStringLiteral("LabelUSBLink"));
    link->setOpenExternalLinks(true);
    v->addWidget(link);
    v->addStretch();
    return page;
}

QWidget *TWizardWindow::makePage2() {
    const TWizardFields d;
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->addWidget(heading(QStringLiteral("Configuration Details")));
    auto *form = new QFormLayout;
    m_editPollingInput = addEdit(form, QStringLiteral("EditPollingInput"),
                                 QStringLiteral("Polling (Input)"), d.PollingInput);
    m_editPollingOutput = addEdit(form, QStringLiteral("EditPollingOutput"),
                                  QStringLiteral("Polling (Output)"), d.PollingOutput);
    m_editBusPower =
        addEdit(form, QStringLiteral("EditBusPower"), QStringLiteral("Bus Power"), d.BusPower);
    m_editBufferInput = addEdit(form, QStringLiteral("EditBufferInput"),
                                QStringLiteral("Buffer (Input)"), d.BufferInput);
    m_editBufferOutput = addEdit(form, QStringLiteral("EditBufferOutput"),
                                 QStringLiteral("Buffer (Output)"), d.BufferOutput);
    v->addLayout(form);
    v->addWidget(
        note(QStringLiteral("Polling intervals are in milliseconds, bus power in units of 2 mA "
                            "and buffer sizes in bytes.")));
    // Resets only the five fields on this page, leaving the other pages untouched.
    auto *defaults = new QPushButton(QStringLiteral("Defaults"));
    defaults->setObjectName(QStringLiteral("ButtonDefaults"));
    connect(defaults, &QPushButton::clicked, this, &TWizardWindow::ButtonDefaultsClick);
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(defaults);
    v->addLayout(h);
    v->addStretch();
    return page;
}

QWidget *TWizardWindow::makePage3() {
    const TWizardFields d;
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->addWidget(heading(QStringLiteral("Project Name and Location")));
    auto *form = new QFormLayout;
    m_editProjectName = addEdit(form, QStringLiteral("EditProjectName"),
                                QStringLiteral("Project Name"), d.ProjectName);
    // Read-only: the location starts at DefaultProjectFolder and changes only through the folder
    // dialog in ButtonEditClick.
    m_editLocation = new QLineEdit(DefaultProjectFolder(m_programFolder));
    m_editLocation->setObjectName(QStringLiteral("EditLocation"));
    m_editLocation->setReadOnly(true);
    auto *edit = new QPushButton(QStringLiteral("Edit..."));
    edit->setObjectName(QStringLiteral("ButtonEdit"));
    connect(edit, &QPushButton::clicked, this, &TWizardWindow::ButtonEditClick);
    auto *loc = new QHBoxLayout;
    loc->addWidget(m_editLocation, 1);
    loc->addWidget(edit);
    form->addRow(QStringLiteral("Location"), loc);
    v->addLayout(form);

    auto *device = new QGroupBox(QStringLiteral("USB Device Compiler"));
    auto *df = new QFormLayout(device);
    m_comboDeviceCompiler = new QComboBox;
    m_comboDeviceCompiler->setObjectName(QStringLiteral("ComboDeviceCompiler"));
    df->addRow(QStringLiteral("Compiler"), m_comboDeviceCompiler);
    m_comboMicrocontroller = new QComboBox;
    m_comboMicrocontroller->setObjectName(QStringLiteral("ComboMicrocontroller"));
    // Filled here so that fillGenerators can later select the generator's DefaultDevice among
    // these entries.
    m_comboMicrocontroller->addItems(MicrocontrollerList());
    df->addRow(QStringLiteral("Microcontroller"), m_comboMicrocontroller);
    // Its enabled and checked state come from the selected device generator in CompilerChange.
    m_checkInterrupt = new QCheckBox(QStringLiteral("Use interrupts for USB servicing"));
    m_checkInterrupt->setObjectName(QStringLiteral("CheckInterrupt"));
    df->addRow(m_checkInterrupt);
    v->addWidget(device);

    auto *host = new QGroupBox(QStringLiteral("Application Compiler"));
    auto *hf = new QFormLayout(host);
    m_comboHostCompiler = new QComboBox;
    m_comboHostCompiler->setObjectName(QStringLiteral("ComboHostCompiler"));
    hf->addRow(QStringLiteral("Compiler"), m_comboHostCompiler);
    m_checkTray = new QCheckBox(QStringLiteral("Create a tray application"));
    m_checkTray->setObjectName(QStringLiteral("CheckTray"));
    hf->addRow(m_checkTray);
    // Hidden, so the user cannot tick it, yet CompilerChange still updates its state and Fields
    // still reports it as TrayApplication.
    m_checkTray->setVisible(false);
    v->addWidget(host);
    v->addStretch();
    return page;
}

QWidget *TWizardWindow::makePage4() {
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->addWidget(heading(QStringLiteral("Project Generation")));
    // Four rows, indexed 0 to 3 like the steps the run highlights: device project, host project,
    // checking, completion. Their text is set later by resetSteps.
    for (int i = 0; i < 4; ++i) {
        auto *row = new QHBoxLayout;
        m_stepIcon[i] = new QLabel;
        m_stepIcon[i]->setObjectName(QStringLiteral("LabelStepIcon%1").arg(i));
        m_stepIcon[i]->setFixedSize(32, 32);
        m_stepTitle[i] = new QLabel;
        m_stepTitle[i]->setObjectName(QStringLiteral("LabelStepTitle%1").arg(i));
        QFont f = m_stepTitle[i]->font();
        f.setBold(true);
        m_stepTitle[i]->setFont(f);
        m_stepDetail[i] = new QLabel;
        m_stepDetail[i]->setObjectName(QStringLiteral("LabelStepDetail%1").arg(i));
        m_stepDetail[i]->setWordWrap(true);
        auto *texts = new QVBoxLayout;
        texts->addWidget(m_stepTitle[i]);
        texts->addWidget(m_stepDetail[i]);
        row->addWidget(m_stepIcon[i]);
        row->addLayout(texts, 1);
        v->addLayout(row);
    }
    v->addStretch();
    return page;
}

// Lists the device and host generators from the loaded language and preselects the ones named in
// default.ini, falling back to the first entry. It then picks the matching microcontroller and
// disables any group that has no generator.
void TWizardWindow::fillGenerators() {
    QStringList names;
    m_language.Names(TLanguageKind::UsbDevice, names);
    m_comboDeviceCompiler->addItems(names);
    m_language.Names(TLanguageKind::Host, names);
    m_comboHostCompiler->addItems(names);

    QString wantDevice, wantHost;
    // The [LANGUAGE] entries hold generator program names; DisplayNameForExe turns them into the
    // display names the combos list.
    const QString iniName = QDir(m_programFolder).filePath(QStringLiteral("default.ini"));
    if (QFileInfo(iniName).isFile()) {
        TIniFile ini(iniName);
        wantDevice = m_language.DisplayNameForExe(
            ini.ReadString(QStringLiteral("LANGUAGE"), QStringLiteral("USBDevice"), QString()));
        wantHost = m_language.DisplayNameForExe(
            ini.ReadString(QStringLiteral("LANGUAGE"), QStringLiteral("Host"), QString()));
    }
    // MatchFixedString compares case-insensitively. A wanted name that is empty or not listed
    // selects entry 0; an empty combo gets index -1.
    auto preselect = [](QComboBox *combo, const QString &name) {
        const int i = name.isEmpty() ? -1 : combo->findText(name, Qt::MatchFixedString);
        combo->setCurrentIndex(i >= 0 ? i : (combo->count() > 0 ? 0 : -1));
    };
    preselect(m_comboDeviceCompiler, wantDevice);
    preselect(m_comboHostCompiler, wantHost);

    // The microcontroller follows the chosen device generator's DefaultDevice. If that text is not
    // in MicrocontrollerList, findText gives -1 and nothing is selected, which Fields reports as
    // an empty Microcontroller.
    if (const TLanguageItem *device =
            m_language.FindByDisplayName(m_comboDeviceCompiler->currentText()))
        m_comboMicrocontroller->setCurrentIndex(
            m_comboMicrocontroller->findText(device->DefaultDevice, Qt::MatchFixedString));
    else
        m_comboMicrocontroller->setCurrentIndex(0);

    // Without any device generator the device group cannot be used, so its controls are disabled
    // and the interrupt option is cleared.
    if (m_comboDeviceCompiler->count() == 0) {
        m_comboDeviceCompiler->setEnabled(false);
        m_comboMicrocontroller->setEnabled(false);
        m_checkInterrupt->setChecked(false);
        m_checkInterrupt->setEnabled(false);
    }
    if (m_comboHostCompiler->count() == 0) {
        m_comboHostCompiler->setEnabled(false);
        m_checkTray->setEnabled(false);
    }
    // Connected only after preselection, so the setCurrentIndex calls above do not trigger
    // CompilerChange during construction.
    connect(m_comboDeviceCompiler, &QComboBox::currentIndexChanged, this,
            &TWizardWindow::CompilerChange);
    connect(m_comboHostCompiler, &QComboBox::currentIndexChanged, this,
            &TWizardWindow::CompilerChange);
}

// Refreshes the two option boxes from the capabilities of the selected generators. Both generators
// must be found; if either lookup fails, both options are disabled and cleared. The interrupt box
// is reset to the device default each time, so a user's change is undone whenever a compiler
// changes or page 3 is entered again.
void TWizardWindow::CompilerChange() {
    const TLanguageItem *device =
        m_language.FindByDisplayName(m_comboDeviceCompiler->currentText());
    const TLanguageItem *host = m_language.FindByDisplayName(m_comboHostCompiler->currentText());
    if (device && host) {
        m_checkInterrupt->setEnabled(device->ServiceInterrupt);
        m_checkInterrupt->setChecked(device->ServiceInterrupt);
        m_checkTray->setEnabled(host->TrayApplication);
        if (!host->TrayApplication)
            m_checkTray->setChecked(false);
    } else {
        m_checkInterrupt->setEnabled(false);
        m_checkInterrupt->setChecked(false);
        m_checkTray->setEnabled(false);
        m_checkTray->setChecked(false);
    }
}

int TWizardWindow::CurrentPage() const {
    return m_pages->currentIndex();
}

// Plain-text snapshot of the form; no parsing or checking happens here, which is left to
// ValidatePage and the run.
TWizardFields TWizardWindow::Fields() const {
    TWizardFields f;
    f.CompanyName = m_editCompanyName->text();
    f.ProductName = m_editProductName->text();
    f.SerialNumber = m_editSerialNumber->text();
    f.VendorID = m_editVendorID->text();
    f.ProductID = m_comboProductID->currentText();
    f.PollingInput = m_editPollingInput->text();
    f.PollingOutput = m_editPollingOutput->text();
    f.BusPower = m_editBusPower->text();
    f.BufferInput = m_editBufferInput->text();
    f.BufferOutput = m_editBufferOutput->text();
    f.ProjectName = m_editProjectName->text();
    f.ProjectFolder = m_editLocation->text();
    f.DeviceGenerator = m_comboDeviceCompiler->currentText();
    // Gives an empty string when no microcontroller entry is selected.
    f.Microcontroller = m_comboMicrocontroller->currentIndex() >= 0
                            ? m_comboMicrocontroller->currentText()
                            : QString();
    f.ServiceInterrupt = m_checkInterrupt->isChecked();
    f.HostGenerator = m_comboHostCompiler->currentText();
    f.TrayApplication = m_checkTray->isChecked();
    return f;
}

// Every page change goes through here, so that Back, the Next/Finish caption and, on page 3, the
// compiler-dependent checkboxes match the page shown.
void TWizardWindow::setPage(int page) {
    m_pages->setCurrentIndex(page);
    m_buttonBack->setEnabled(page > 0);
    m_buttonNext->setText(page == 4 ? QStringLiteral("Finish") : QStringLiteral("Next >"));
    if (page == 3)
        CompilerChange();
}

// Maps a validation result to its widget. TWizardField::None and any unlisted value give nullptr,
// which markField ignores.
QWidget *TWizardWindow::fieldWidget(TWizardField field) const {
    switch (field) {
    case TWizardField::CompanyName:
        return m_editCompanyName;
    case TWizardField::ProductName:
        return m_editProductName;
    case TWizardField::VendorID:
        return m_editVendorID;
    case TWizardField::ProductID:
        return m_comboProductID;
    case TWizardField::PollingInput:
        return m_editPollingInput;
    case TWizardField::PollingOutput:
        return m_editPollingOutput;
    case TWizardField::BusPower:
        return m_editBusPower;
    case TWizardField::BufferInput:
        return m_editBufferInput;
    case TWizardField::BufferOutput:
        return m_editBufferOutput;
    case TWizardField::ProjectName:
        return m_editProjectName;
    case TWizardField::None:
        break;
    }
    return nullptr;
}

// Colours the field's text red, remembers the widget in m_marked and focuses it, so the user types
// straight into the offending field and the first key clears the mark.
void TWizardWindow::markField(TWizardField field) {
    QWidget *w = fieldWidget(field);
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::Text, Qt::red);
    w->setPalette(p);
    // An editable combo draws its text in its own line edit, so that palette is set too;
    // clearMarks undoes both.
    if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
        combo->lineEdit()->setPalette(p);
    m_marked << w;
    w->setFocus();
}

void TWizardWindow::clearMarks() {
    for (QWidget *w : std::as_const(m_marked)) {
        // A default-constructed palette returns the widget to the application's normal colours.
        w->setPalette(QPalette());
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
            combo->lineEdit()->setPalette(QPalette());
    }
    m_marked.clear();
}

// Watches the field widgets registered in the constructor. A key press in any of them clears every
// mark, not only the one on that field. The event is still passed on, so the key is typed as
// usual.
bool TWizardWindow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && !m_marked.isEmpty())
        clearMarks();
    return QDialog::eventFilter(watched, event);
}

// On page 4 the button reads Finish and closes the dialog with accept. On other pages the page is
// validated first; on failure the field is marked, a message is shown and the page stays. Moving
// from page 3 to 4 starts generation inside this click handler, which returns only when the run
// has ended.
void TWizardWindow::ButtonNextClick() {
    // The run pumps events, so a click can be delivered while it is still going; this keeps such a
    // click from navigating or starting a second run.
    if (m_generating)
        return;
    const int page = CurrentPage();
    if (page == 4) {
        accept();
        return;
    }
    const TValidation v = ValidatePage(page, Fields());
    if (!v.Ok) {
        markField(v.Field);
        MessageDlg(this, QStringLiteral("Information"), v.Message, TMsgKind::Information, mbOK);
        return;
    }
    setPage(page + 1);
    if (page + 1 == 4)
        startGeneration();
}

// Ignored during a run and on the first page.
void TWizardWindow::ButtonBackClick() {
    if (m_generating || CurrentPage() == 0)
        return;
    setPage(CurrentPage() - 1);
    // A clicked Back keeps the focus and would stay the default button, so the
    // next Enter would go back again; the page's first field takes it instead.
    QWidget *page = m_pages->currentWidget();
    // Walks the focus chain to the page's first enabled, visible child that takes Tab focus.
    // Arriving back at the page itself means there is none, and Next gets the focus.
    QWidget *w = page->nextInFocusChain();
    while (w != page && !(page->isAncestorOf(w) && w->isEnabled() && w->isVisible() &&
                          (w->focusPolicy() & Qt::TabFocus)))
        w = w->nextInFocusChain();
    if (w != page)
        w->setFocus();
    else
        m_buttonNext->setFocus();
}

void TWizardWindow::ButtonCancelClick() {
    // During a run Cancel ends it (the running generator is stopped); the
    // wizard stays open on the last page with the outcome.
    if (m_generating)
        m_run->RequestCancel();
    else
        reject();
}

// If LsusbId gives an empty result for either ID, the dotted placeholder is shown instead of a
// half-filled pair.
void TWizardWindow::UpdateUsbIds() {
    const QString vid = LsusbId(m_editVendorID->text().trimmed());
    const QString pid = LsusbId(m_comboProductID->currentText().trimmed());
    m_labelUsbIds->setText(vid.isEmpty() || pid.isEmpty()
                               ? QStringLiteral("lsusb shows this device as ....:....")
                               : QStringLiteral("lsusb shows this device as ") + vid +
                                     QLatin1Char(':') + pid);
}

// Called by the run when staged files would replace files changed by hand. At most 10 names are
// listed: with 13 files the list shows 10 and "... and 3 more". Yes maps to Overwrite, No to
// KeepMine, and any other result, including a closed box, to Cancel.
TConflictAnswer TWizardWindow::AskConflict(const QStringList &files) {
    QStringList shown = files.mid(0, 10);
    if (files.size() > shown.size())
        shown << QStringLiteral("... and %1 more").arg(files.size() - shown.size());
    const TMsgResult r = MessageDlg(
        this, QStringLiteral("Project files changed"),
        QStringLiteral("These files were changed since Quintor generated them:\n\n") +
            shown.join(QLatin1Char('\n')) +
            QStringLiteral(
                "\n\nYes: overwrite them; each old file is kept beside it as a .bak copy.\n"
                "No: keep your files; each new file is written beside it as a .new file.\n"
                "Cancel: write nothing."),
        TMsgKind::Confirmation, mbYes | mbNo | mbCancel);
    if (r == TMsgResult::Yes)
        return TConflictAnswer::Overwrite;
    if (r == TMsgResult::No)
        return TConflictAnswer::KeepMine;
    return TConflictAnswer::Cancel;
}

// One topic per page, in page order; page 4 uses the plain index. A page number outside 0 to 4
// also takes the first entry, so the array is never read out of range.
void TWizardWindow::ButtonHelpClick() {
    static const char *const kTopics[] = {"index.html", "index.html#VendorAndProductIDs",
                                          "index.html#ConfigurationDetails",
                                          "index.html#ProjectInformation", "index.html"};
    const int page = CurrentPage();
    ShowHelpTopic(QDir(m_programFolder).filePath(QStringLiteral("Quintor.chm")),
                  QString::fromLatin1(kTopics[page >= 0 && page < 5 ? page : 0]));
}

void TWizardWindow::ButtonDefaultsClick() {
    const TWizardFields d;
    m_editPollingInput->setText(d.PollingInput);
    m_editPollingOutput->setText(d.PollingOutput);
    m_editBusPower->setText(d.BusPower);
    m_editBufferInput->setText(d.BufferInput);
    m_editBufferOutput->setText(d.BufferOutput);
}

// Starts from the current location. A cancelled dialog or an empty selection leaves it unchanged;
// a chosen folder is stored with a trailing separator.
void TWizardWindow::ButtonEditClick() {
    TFolderDlg dlg(this);
    dlg.Title = QStringLiteral("Please select the destination folder that will hold your USB "
                               "device project and PC application project");
    dlg.SetCaption(QStringLiteral("Project Folder"));
    dlg.SetSelection(m_editLocation->text());
    if (dlg.Execute()) {
        const QString chosen = dlg.GetSelectedPath();
        if (!chosen.isEmpty())
            m_editLocation->setText(WithTrailingSeparator(chosen));
    }
}

// Prepares the four rows for a new run: texts built from m_stepFields, the same arrow icon, and
// every row disabled (greyed) until HighlightStep enables it.
void TWizardWindow::resetSteps() {
    for (int i = 0; i < 4; ++i) {
        m_stepTitle[i]->setText(StepTitle(i, m_stepFields));
        m_stepDetail[i]->setText(StepDetail(i, m_stepFields));
        m_stepIcon[i]->setPixmap(VelmarIcon(QStringLiteral("go-next")).pixmap(24, 24));
        m_stepIcon[i]->setEnabled(false);
        m_stepTitle[i]->setEnabled(false);
        m_stepDetail[i]->setEnabled(false);
    }
}

// Enables exactly the row for step and greys the rest; a step outside 0 to 3 greys all four.
// repaint draws at once rather than on a later event pass, so the row shows before the run
// continues.
void TWizardWindow::HighlightStep(int step) {
    for (int i = 0; i < 4; ++i) {
        const bool on = i == step;
        m_stepIcon[i]->setEnabled(on);
        m_stepTitle[i]->setEnabled(on);
        m_stepDetail[i]->setEnabled(on);
    }
    repaint();
}

// Out-of-range steps are ignored.
void TWizardWindow::SetStepTitle(int step, const QString &title) {
    if (step >= 0 && step < 4)
        m_stepTitle[step]->setText(title);
}

// A failure reuses the last row, whatever step the run had reached: it is highlighted, retitled
// and given the error icon.
void TWizardWindow::ShowFailure(const QString &text) {
    HighlightStep(3);
    m_stepTitle[3]->setText(QStringLiteral("Generation Errors"));
    m_stepDetail[3]->setText(text);
    m_stepIcon[3]->setPixmap(VelmarIcon(QStringLiteral("dialog-error")).pixmap(24, 24));
}

// The detail text adds which files were written beside changed ones and which were backed up; the
// run passes these relative to the project folder.
void TWizardWindow::ShowComplete(const QStringList &writtenBeside, const QStringList &backups) {
    HighlightStep(3);
    m_stepTitle[3]->setText(StepTitle(3, m_stepFields));
    m_stepDetail[3]->setText(CompleteDetail(m_stepFields, writtenBeside, backups));
    m_stepIcon[3]->setPixmap(VelmarIcon(QStringLiteral("velmar-done")).pixmap(24, 24));
}

// Runs one generation synchronously. The fields are copied into m_stepFields first, so the step
// texts describe exactly what the run received. Every button but Cancel is disabled while the run
// pumps events. Afterwards all four are enabled again, so the user can go Back to change the
// description, or Finish.
void TWizardWindow::startGeneration() {
    m_generating = true;
    m_stepFields = Fields();
    resetSteps();
    for (QPushButton *b : {m_buttonBack, m_buttonNext, m_buttonHelp})
        b->setEnabled(false);
    m_buttonCancel->setEnabled(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_run->Execute(m_stepFields, *this);
    QApplication::restoreOverrideCursor();
    for (QPushButton *b : {m_buttonBack, m_buttonNext, m_buttonCancel, m_buttonHelp})
        b->setEnabled(true);
    m_generating = false;
    // Cancel held the focus through the run; Enter now finishes, as on every
    // other page Enter goes forward.
    m_buttonNext->setFocus();
    // A close attempted during the run was deferred by closeEvent; it is carried out now that the
    // run has wound up.
    if (m_closeRequested)
        close();
}

// m_closeRequested feeds the ShuttingDown callback set in the constructor, and startGeneration
// calls close again once Execute returns.
void TWizardWindow::closeEvent(QCloseEvent *event) {
    // A run is not torn down under its own feet: the waits end, the run winds up
    // (generate.ini deleted) and the window closes afterwards.
    if (m_generating) {
        m_closeRequested = true;
        event->ignore();
    } else
        QDialog::closeEvent(event);
}

// Same rule as ButtonCancelClick: outside a run, the dialog closes as rejected.
void TWizardWindow::reject() {
    if (m_generating)
        m_run->RequestCancel(); // Escape during a run ends the run, not the window
    else
        QDialog::reject();
}

} // namespace quintor
