/*
 * Builds and runs the "Compile and Program Options" dialog, which edits a TCompilerOptions and a
 * TProgrammer list in place. Each show copies the options into the controls. OK copies the check
 * boxes and the command line back and saves the programmer list. Some changes skip OK and go into
 * the objects at once: a folder set with Find Manually or Default Path, a click on the long-words
 * box, and a programmer picked in the list. Programmers are added and edited through one
 * TFormAddProgrammer, which finds files with TFormFolderSearch. Execute reports afterwards whether
 * the compiler folder changed.
 */
#include "UnitOptions.h"

#include "UnitAddProgrammer.h"
#include "UnitFolderSearch.h"
#include "cCompilerOptions.h"
#include "cDialogs.h"
#include "cHelp.h"
#include "cMessageBox.h"
#include "cProgrammer.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace velmar;

namespace quillpad {

TFormOptions::TFormOptions(TCompilerOptions &options, TProgrammer &programmers, QWidget *parent)
    : QDialog(parent), m_options(options), m_programmers(programmers) {
    setObjectName(QStringLiteral("FormOptions"));
    setWindowTitle(QStringLiteral("Compile and Program Options"));
    // A wait-cursor hook is installed only when the options have none. Qt's override cursors
    // stack, so every busy true needs a later busy false.
    if (!m_options.OnBusy)
        m_options.OnBusy = [](bool busy) {
            if (busy)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        };

    auto *lay = new QVBoxLayout(this);
    auto *compiler = new QGroupBox(QStringLiteral("Compiler Options"), this);
    auto *cg = new QGridLayout(compiler);
    m_folder = new QLabel(compiler);
    m_folder->setObjectName(QStringLiteral("LabelFolder"));
    m_folder->setMinimumWidth(300);
    cg->addWidget(m_folder, 0, 0, 1, 2);
    auto *findManually = new QPushButton(QStringLiteral("Find Manually..."), compiler);
    findManually->setObjectName(QStringLiteral("ButtonFindManually"));
    auto *defaultPath = new QPushButton(QStringLiteral("Default Path"), compiler);
    defaultPath->setObjectName(QStringLiteral("ButtonDefaultPath"));
    cg->addWidget(findManually, 1, 0);
    cg->addWidget(defaultPath, 1, 1);
    m_longWords =
        new QCheckBox(QStringLiteral("Use Compiler Long Words (18 Series MCU Only)"), compiler);
    m_longWords->setObjectName(QStringLiteral("CheckLongWords"));
    m_longWords->setToolTip(QStringLiteral("PBPL for PIC18 only"));
    m_coff = new QCheckBox(QStringLiteral("Generate COFF"), compiler);
    m_coff->setObjectName(QStringLiteral("CheckCOFF"));
    m_mpasmx = new QCheckBox(QStringLiteral("Use MPASMX Assembler"), compiler);
    m_mpasmx->setObjectName(QStringLiteral("CheckMPASMX"));
    cg->addWidget(m_longWords, 2, 0, 1, 2);
    cg->addWidget(m_coff, 3, 0, 1, 2);
    cg->addWidget(m_mpasmx, 4, 0, 1, 2);
    lay->addWidget(compiler);

    auto *assembler = new QGroupBox(QStringLiteral("Assembler Options"), this);
    auto *av = new QVBoxLayout(assembler);
    m_close = new QCheckBox(QStringLiteral("MPASM Close After Assemble"), assembler);
    m_close->setObjectName(QStringLiteral("CheckMPASMClose"));
    m_listing = new QCheckBox(QStringLiteral("MPASM Listing file"), assembler);
    m_listing->setObjectName(QStringLiteral("CheckMPASMListing"));
    m_macro = new QCheckBox(QStringLiteral("MPASM Macro expansion"), assembler);
    m_macro->setObjectName(QStringLiteral("CheckMPASMMacro"));
    av->addWidget(m_close);
    av->addWidget(m_listing);
    av->addWidget(m_macro);
    lay->addWidget(assembler);

    auto *user = new QGroupBox(QStringLiteral("User Command Line Options"), this);
    auto *uv = new QVBoxLayout(user);
    m_commandLine = new QLineEdit(user);
    m_commandLine->setObjectName(QStringLiteral("EditCommandLine"));
    uv->addWidget(m_commandLine);
    lay->addWidget(user);

    auto *prog = new QGroupBox(QStringLiteral("Programmer Options"), this);
    auto *pg = new QGridLayout(prog);
    m_programmerList = new QComboBox(prog);
    m_programmerList->setObjectName(QStringLiteral("ListProgrammers"));
    pg->addWidget(m_programmerList, 0, 0, 1, 3);
    auto *add = new QPushButton(QStringLiteral("Add New Programmer..."), prog);
    add->setObjectName(QStringLiteral("ButtonAddProgrammer"));
    auto *edit = new QPushButton(QStringLiteral("Edit..."), prog);
    edit->setObjectName(QStringLiteral("ButtonEditProgrammer"));
    auto *remove = new QPushButton(QStringLiteral("Remove Programmer "), prog);
    remove->setObjectName(QStringLiteral("ButtonRemoveProgrammer"));
    pg->addWidget(add, 1, 0);
    pg->addWidget(edit, 1, 1);
    pg->addWidget(remove, 1, 2);
    lay->addWidget(prog);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setDefault(true);
    auto *help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("ButtonHelp"));
    buttons->addWidget(ok);
    buttons->addWidget(help);
    lay->addLayout(buttons);

    // One wizard serves both add and edit for the dialog's whole lifetime. Its folder search has
    // no bound on the number of folders.
    m_wizard = new TFormAddProgrammer(m_programmers, this);
    m_wizard->SetFolderSearch(
        [this](const QString &caption, const QString &fileName, QString &folder) {
            return TFormFolderSearch::Search(this, caption, {fileName}, folder);
        });

    connect(findManually, &QPushButton::clicked, this, &TFormOptions::FindManually);
    connect(defaultPath, &QPushButton::clicked, this, &TFormOptions::DefaultPath);
    // A click takes effect at once, before OK; on OK, TakeControls writes the same value again.
    connect(m_longWords, &QCheckBox::clicked, this, [this](bool on) { m_options.PBPLUsed = on; });
    connect(add, &QPushButton::clicked, this, &TFormOptions::AddProgrammer);
    connect(edit, &QPushButton::clicked, this, &TFormOptions::EditProgrammer);
    connect(remove, &QPushButton::clicked, this, &TFormOptions::RemoveProgrammer);
    // Activating an entry makes it the current programmer right away, chosen by its display text.
    connect(m_programmerList, &QComboBox::activated, this,
            [this](int index) { m_programmers.Select(m_programmerList->itemText(index)); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [] { OpenIdeHelp(QStringLiteral("options.htm")); });
    SetDialogFont(this);
}

TFormOptions::~TFormOptions() = default;

// The compiler is located after the stored options are read, so LocateCompiler works with the
// loaded settings.
void TFormOptions::LoadSettings() {
    m_options.LoadSettings();
    m_programmers.Load();
    m_options.LocateCompiler();
}

void TFormOptions::SaveSettings() {
    m_options.SaveSettings(); // the compiler history too
    m_programmers.Save();
}

QString TFormOptions::FolderText() const {
    return m_folder->text();
}

void TFormOptions::ShowFolder() {
    // Shown with native separators; the tooltip holds the same text for when the label is too
    // narrow.
    const QString shown = QDir::toNativeSeparators(m_options.Path);
    m_folder->setText(shown);
    m_folder->setToolTip(shown);
}

void TFormOptions::FillProgrammers() {
    QStringList names;
    m_programmers.DisplayNames(names);
    m_programmerList->clear();
    m_programmerList->addItems(names);
    // Marks the current programmer, ignoring letter case. If none matches, the combo box keeps its
    // first entry, which Qt selects when items are added to an empty list.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(m_programmers.Current.DisplayName, Qt::CaseInsensitive) == 0)
            m_programmerList->setCurrentIndex(i);
}

void TFormOptions::FillControls() {
    ShowFolder();
    m_longWords->setChecked(m_options.PBPLUsed);
    m_coff->setChecked(m_options.COFF);
    m_mpasmx->setChecked(m_options.MPASMXUsed);
    m_close->setChecked(m_options.MPASMClose);
    m_listing->setChecked(m_options.MPASMListingFile);
    m_macro->setChecked(m_options.MPASMMacroExpansion);
    m_commandLine->setText(m_options.CommandLine);
    FillProgrammers();
}

void TFormOptions::TakeControls() {
    // The folder itself went into the settings when it was chosen.
    m_options.PBPLUsed = m_longWords->isChecked();
    m_options.COFF = m_coff->isChecked();
    m_options.MPASMXUsed = m_mpasmx->isChecked();
    m_options.MPASMClose = m_close->isChecked();
    m_options.MPASMListingFile = m_listing->isChecked();
    m_options.MPASMMacroExpansion = m_macro->isChecked();
    m_options.CommandLine = m_commandLine->text();
}

void TFormOptions::showEvent(QShowEvent *e) {
    // Runs on every show, so anything left in the controls by a cancelled session is replaced by
    // the stored values.
    FillControls();
    QDialog::showEvent(e);
}

bool TFormOptions::Execute() {
    // The folder is recorded first because Find Manually and Default Path change it directly,
    // whichever button later closes the dialog.
    m_folderBefore = m_options.Path;
    m_folderChanged = false;
    const bool ok = exec() == QDialog::Accepted;
    if (ok) {
        TakeControls();
        // Only the programmer list is saved here; the compiler options stay in memory until
        // SaveSettings is called.
        m_programmers.Save();
    }
    // Computed whether the dialog was accepted or not, since a cancelled dialog can still have
    // changed the folder.
    m_folderChanged = m_options.Path != m_folderBefore;
    return ok;
}

void TFormOptions::FindManually() {
    TFolderDlg dlg(this);
    dlg.Title = QStringLiteral(
        "Please select the folder that contains the PICBasic compiler and assembler:");
    dlg.Caption = QStringLiteral("Select Folder");
    // The folder dialog starts at the file system root. If it is cancelled, the options stay
    // unchanged.
    dlg.SetSelection(QDir::toNativeSeparators(QDir::rootPath()));
    if (!dlg.Execute())
        return;
    m_options.SetCompilerFolder(dlg.GetSelectedPath());
    ShowFolder();
}

void TFormOptions::DefaultPath() {
    // Forget the folder so that the compiler's own installer entry is used.
    m_options.Path = TCompilerOptions::NotDefined;
    m_options.LocateCompiler();
    // Whatever LocateCompiler found is passed to SetCompilerFolder as if it had been chosen by
    // hand, and then the label is refreshed.
    m_options.SetCompilerFolder(m_options.Path);
    ShowFolder();
}

void TFormOptions::AddProgrammer() {
    // The wizard starts in the compiler folder each time, but ApplicationFolder is filled only
    // while it is empty, so a value set earlier is kept.
    m_wizard->Wizard().FirstFolder = m_options.Path;
    if (m_wizard->Wizard().ApplicationFolder.isEmpty())
        m_wizard->Wizard().ApplicationFolder = m_options.ApplicationFolder;
    m_wizard->AddNew(QStringLiteral("Add New Programmer"));
    // The list is refilled afterwards, so a new or renamed programmer appears and the current one
    // is marked.
    FillProgrammers();
}

void TFormOptions::EditProgrammer() {
    m_wizard->Wizard().FirstFolder = m_options.Path;
    if (m_wizard->Wizard().ApplicationFolder.isEmpty())
        m_wizard->Wizard().ApplicationFolder = m_options.ApplicationFolder;
    m_wizard->EditCurrent();
    FillProgrammers();
}

void TFormOptions::RemoveProgrammer() {
    const QString name = m_programmerList->currentText();
    if (name.isEmpty())
        return;
    const QString title = QStringLiteral("Unable to remove...");
    // The loader entry is refused first, and removing the last programmer is refused next: with
    // one non-loader entry left, its name gets the second warning. The entry is removed only after
    // a Yes at the confirmation.
    if (name.compare(TProgrammer::LoaderName, Qt::CaseInsensitive) == 0) {
        MessageDlg(
            this, title,
            name + QStringLiteral(" is a default Velmar Studio programmer and cannot be deleted."),
            TMsgKind::Warning, mbOK);
        return;
    }
    if (m_programmers.List.size() <= 1) {
        MessageDlg(
            this, title,
            QStringLiteral("Unable to remove, at least one programmer entry must be active."),
            TMsgKind::Warning, mbOK);
        return;
    }
    if (MessageDlg(this, QStringLiteral("Remove programmer..."),
                   QStringLiteral("Are you sure you want to remove ") + name,
                   TMsgKind::Confirmation, mbYes | mbNo) != TMsgResult::Yes)
        return;
    m_programmers.Remove(name);
    FillProgrammers();
}

void TFormOptions::keyPressEvent(QKeyEvent *e) {
    // F1 opens the same help page as the Help button. Other keys, Escape and Enter among them, go
    // to QDialog.
    if (e->key() == Qt::Key_F1) {
        OpenIdeHelp(QStringLiteral("options.htm"));
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace quillpad
