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
    : QDialog(parent), fOptions(options), fProgrammers(programmers) {
    setObjectName(QStringLiteral("FormOptions"));
    setWindowTitle(QStringLiteral("Compile and Program Options"));
    if (!fOptions.OnBusy)
        fOptions.OnBusy = [](bool busy) {
            if (busy)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        };

    auto *lay = new QVBoxLayout(this);
    auto *compiler = new QGroupBox(QStringLiteral("Compiler Options"), this);
    auto *cg = new QGridLayout(compiler);
    fFolder = new QLabel(compiler);
    fFolder->setObjectName(QStringLiteral("LabelFolder"));
    fFolder->setMinimumWidth(300);
    cg->addWidget(fFolder, 0, 0, 1, 2);
    auto *findManually = new QPushButton(QStringLiteral("Find Manually..."), compiler);
    findManually->setObjectName(QStringLiteral("ButtonFindManually"));
    auto *defaultPath = new QPushButton(QStringLiteral("Default Path"), compiler);
    defaultPath->setObjectName(QStringLiteral("ButtonDefaultPath"));
    cg->addWidget(findManually, 1, 0);
    cg->addWidget(defaultPath, 1, 1);
    fLongWords =
        new QCheckBox(QStringLiteral("Use Compiler Long Words (18 Series MCU Only)"), compiler);
    fLongWords->setObjectName(QStringLiteral("CheckLongWords"));
    fLongWords->setToolTip(QStringLiteral("PBPL for PIC18 only"));
    fCoff = new QCheckBox(QStringLiteral("Generate COFF"), compiler);
    fCoff->setObjectName(QStringLiteral("CheckCOFF"));
    fMpasmx = new QCheckBox(QStringLiteral("Use MPASMX Assembler"), compiler);
    fMpasmx->setObjectName(QStringLiteral("CheckMPASMX"));
    cg->addWidget(fLongWords, 2, 0, 1, 2);
    cg->addWidget(fCoff, 3, 0, 1, 2);
    cg->addWidget(fMpasmx, 4, 0, 1, 2);
    lay->addWidget(compiler);

    auto *assembler = new QGroupBox(QStringLiteral("Assembler Options"), this);
    auto *av = new QVBoxLayout(assembler);
    fClose = new QCheckBox(QStringLiteral("MPASM Close After Assemble"), assembler);
    fClose->setObjectName(QStringLiteral("CheckMPASMClose"));
    fListing = new QCheckBox(QStringLiteral("MPASM Listing file"), assembler);
    fListing->setObjectName(QStringLiteral("CheckMPASMListing"));
    fMacro = new QCheckBox(QStringLiteral("MPASM Macro expansion"), assembler);
    fMacro->setObjectName(QStringLiteral("CheckMPASMMacro"));
    av->addWidget(fClose);
    av->addWidget(fListing);
    av->addWidget(fMacro);
    lay->addWidget(assembler);

    auto *user = new QGroupBox(QStringLiteral("User Command Line Options"), this);
    auto *uv = new QVBoxLayout(user);
    fCommandLine = new QLineEdit(user);
    fCommandLine->setObjectName(QStringLiteral("EditCommandLine"));
    uv->addWidget(fCommandLine);
    lay->addWidget(user);

    auto *prog = new QGroupBox(QStringLiteral("Programmer Options"), this);
    auto *pg = new QGridLayout(prog);
    fProgrammerList = new QComboBox(prog);
    fProgrammerList->setObjectName(QStringLiteral("ListProgrammers"));
    pg->addWidget(fProgrammerList, 0, 0, 1, 3);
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

    fWizard = new TFormAddProgrammer(fProgrammers, this);
    fWizard->SetFolderSearch(
        [this](const QString &caption, const QString &fileName, QString &folder) {
            return TFormFolderSearch::Search(this, caption, {fileName}, folder);
        });

    connect(findManually, &QPushButton::clicked, this, &TFormOptions::FindManually);
    connect(defaultPath, &QPushButton::clicked, this, &TFormOptions::DefaultPath);
    connect(fLongWords, &QCheckBox::clicked, this, [this](bool on) { fOptions.PBPLUsed = on; });
    connect(add, &QPushButton::clicked, this, &TFormOptions::AddProgrammer);
    connect(edit, &QPushButton::clicked, this, &TFormOptions::EditProgrammer);
    connect(remove, &QPushButton::clicked, this, &TFormOptions::RemoveProgrammer);
    connect(fProgrammerList, &QComboBox::activated, this,
            [this](int index) { fProgrammers.Select(fProgrammerList->itemText(index)); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [] { OpenIdeHelp(QStringLiteral("options.htm")); });
    SetDialogFont(this);
}

TFormOptions::~TFormOptions() = default;

void TFormOptions::LoadSettings() {
    fOptions.LoadSettings();
    fProgrammers.Load();
    fOptions.LocateCompiler();
}

void TFormOptions::SaveSettings() {
    fOptions.SaveSettings(); // the compiler history too
    fProgrammers.Save();
}

QString TFormOptions::FolderText() const {
    return fFolder->text();
}

void TFormOptions::ShowFolder() {
    const QString shown = QDir::toNativeSeparators(fOptions.Path);
    fFolder->setText(shown);
    fFolder->setToolTip(shown);
}

void TFormOptions::FillProgrammers() {
    QStringList names;
    fProgrammers.DisplayNames(names);
    fProgrammerList->clear();
    fProgrammerList->addItems(names);
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(fProgrammers.Current.DisplayName, Qt::CaseInsensitive) == 0)
            fProgrammerList->setCurrentIndex(i);
}

void TFormOptions::FillControls() {
    ShowFolder();
    fLongWords->setChecked(fOptions.PBPLUsed);
    fCoff->setChecked(fOptions.COFF);
    fMpasmx->setChecked(fOptions.MPASMXUsed);
    fClose->setChecked(fOptions.MPASMClose);
    fListing->setChecked(fOptions.MPASMListingFile);
    fMacro->setChecked(fOptions.MPASMMacroExpansion);
    fCommandLine->setText(fOptions.CommandLine);
    FillProgrammers();
}

void TFormOptions::TakeControls() {
    // The folder itself went into the settings when it was chosen.
    fOptions.PBPLUsed = fLongWords->isChecked();
    fOptions.COFF = fCoff->isChecked();
    fOptions.MPASMXUsed = fMpasmx->isChecked();
    fOptions.MPASMClose = fClose->isChecked();
    fOptions.MPASMListingFile = fListing->isChecked();
    fOptions.MPASMMacroExpansion = fMacro->isChecked();
    fOptions.CommandLine = fCommandLine->text();
}

void TFormOptions::showEvent(QShowEvent *e) {
    FillControls();
    QDialog::showEvent(e);
}

bool TFormOptions::Execute() {
    fFolderBefore = fOptions.Path;
    fFolderChanged = false;
    const bool ok = exec() == QDialog::Accepted;
    if (ok) {
        TakeControls();
        fProgrammers.Save();
    }
    fFolderChanged = fOptions.Path != fFolderBefore;
    return ok;
}

void TFormOptions::FindManually() {
    TFolderDlg dlg(this);
    dlg.Title = QStringLiteral(
        "Please select the folder that contains the PICBasic compiler and assembler:");
    dlg.Caption = QStringLiteral("Select Folder");
    dlg.SetSelection(QDir::toNativeSeparators(QDir::rootPath()));
    if (!dlg.Execute())
        return;
    fOptions.SetCompilerFolder(dlg.GetSelectedPath());
    ShowFolder();
}

void TFormOptions::DefaultPath() {
    // Forget the folder so that the compiler's own installer entry is used.
    fOptions.Path = TCompilerOptions::NotDefined;
    fOptions.LocateCompiler();
    fOptions.SetCompilerFolder(fOptions.Path);
    ShowFolder();
}

void TFormOptions::AddProgrammer() {
    fWizard->Wizard().FirstFolder = fOptions.Path;
    if (fWizard->Wizard().ApplicationFolder.isEmpty())
        fWizard->Wizard().ApplicationFolder = fOptions.ApplicationFolder;
    fWizard->AddNew(QStringLiteral("Add New Programmer"));
    FillProgrammers();
}

void TFormOptions::EditProgrammer() {
    fWizard->Wizard().FirstFolder = fOptions.Path;
    if (fWizard->Wizard().ApplicationFolder.isEmpty())
        fWizard->Wizard().ApplicationFolder = fOptions.ApplicationFolder;
    fWizard->EditCurrent();
    FillProgrammers();
}

void TFormOptions::RemoveProgrammer() {
    const QString name = fProgrammerList->currentText();
    if (name.isEmpty())
        return;
    const QString title = QStringLiteral("Unable to remove...");
    if (name.compare(TProgrammer::LoaderName, Qt::CaseInsensitive) == 0) {
        MessageDlg(
            this, title,
            name + QStringLiteral(" is a default Velmar Studio programmer and cannot be deleted."),
            TMsgKind::Warning, mbOK);
        return;
    }
    if (fProgrammers.List.size() <= 1) {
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
    fProgrammers.Remove(name);
    FillProgrammers();
}

void TFormOptions::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_F1) {
        OpenIdeHelp(QStringLiteral("options.htm"));
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace quillpad
