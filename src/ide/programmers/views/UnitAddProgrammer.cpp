#include "UnitAddProgrammer.h"

#include "cDialogs.h"
#include "cMessageBox.h"
#include "cProgrammer.h"
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TFormAddProgrammer::TFormAddProgrammer(TProgrammer &programmers, QWidget *parent)
    : QDialog(parent), fProgrammers(programmers), fWizard(programmers) {
    setObjectName(QStringLiteral("FormAddProgrammer"));
    fWizard.ApplicationFolder = programmers.ApplicationFolder;
    fWizard.OnMessage = [this](const QString &title, const QString &text) {
        MessageDlg(this, title, text, TMsgKind::Warning, mbOK);
    };
    fWizard.OnBrowseFolder = [this](const QString &title, const QString &selection,
                                    const QString &caption, QString &folder) {
        TFolderDlg dlg(this);
        dlg.Title = title;
        dlg.Caption = caption;
        dlg.SetSelection(selection);
        if (!dlg.Execute())
            return false;
        folder = dlg.GetSelectedPath();
        return true;
    };

    auto *lay = new QVBoxLayout(this);
    fTitle = new QLabel(this);
    fTitle->setObjectName(QStringLiteral("LabelTitle"));
    QFont bold = fTitle->font();
    bold.setBold(true);
    fTitle->setFont(bold);
    lay->addWidget(fTitle);
    fPages = new QStackedWidget(this);
    lay->addWidget(fPages, 1);

    auto page = [this] {
        auto *w = new QWidget;
        fPages->addWidget(w);
        return w;
    };
    { // 0: Available Programmers
        auto *v = new QVBoxLayout(page());
        fList = new QListWidget;
        fList->setObjectName(QStringLiteral("ListProgrammers"));
        fInstall = new QRadioButton(QStringLiteral("Install selected programmer"));
        fInstall->setObjectName(QStringLiteral("RadioInstall"));
        fCustom = new QRadioButton(QStringLiteral("Create a custom programmer entry"));
        fCustom->setObjectName(QStringLiteral("RadioCustom"));
        fInstall->setChecked(true);
        v->addWidget(fList);
        v->addWidget(fInstall);
        v->addWidget(fCustom);
    }
    { // 1: Select Options
        auto *v = new QVBoxLayout(page());
        fMaximize = new QCheckBox(QStringLiteral("Maximize MPLAB"));
        fMaximize->setObjectName(QStringLiteral("CheckMaximize"));
        fStart = new QCheckBox(QStringLiteral("Automatically start the default MPLAB programmer"));
        fStart->setObjectName(QStringLiteral("CheckStart"));
        v->addWidget(fMaximize);
        v->addWidget(fStart);
        v->addStretch();
    }
    { // 2: Development Mode
        auto *v = new QVBoxLayout(page());
        fModes = new QListWidget;
        fModes->setObjectName(QStringLiteral("ListModes"));
        v->addWidget(fModes);
    }
    { // 3: Select Display Name
        auto *v = new QVBoxLayout(page());
        v->addWidget(new QLabel(QStringLiteral("Display Name")));
        fName = new QLineEdit;
        fName->setObjectName(QStringLiteral("EditDisplayName"));
        v->addWidget(fName);
        v->addStretch();
    }
    { // 4: Select Programmer Executable
        auto *v = new QVBoxLayout(page());
        v->addWidget(new QLabel(QStringLiteral("Programmer Filename")));
        fExe = new QLineEdit;
        fExe->setObjectName(QStringLiteral("EditFilename"));
        v->addWidget(fExe);
        v->addStretch();
    }
    { // 5: Select Programmer Path
        auto *v = new QVBoxLayout(page());
        fFolder = new QLabel(QStringLiteral("Programmer Path..."));
        fFolder->setObjectName(QStringLiteral("LabelFolder"));
        fFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->addWidget(fFolder);
        auto *h = new QHBoxLayout;
        auto *automatic = new QPushButton(QStringLiteral("Find Automatically"));
        automatic->setObjectName(QStringLiteral("ButtonFindAutomatically"));
        auto *manual = new QPushButton(QStringLiteral("Find Manually..."));
        manual->setObjectName(QStringLiteral("ButtonFindManually"));
        h->addWidget(automatic);
        h->addWidget(manual);
        h->addStretch();
        v->addLayout(h);
        v->addStretch();
        connect(automatic, &QPushButton::clicked, this, [this] {
            TakeFields();
            fWizard.FindAutomatically();
            Refresh();
        });
        connect(manual, &QPushButton::clicked, this, [this] {
            TakeFields();
            fWizard.FindManually();
            Refresh();
        });
    }
    { // 6: Select Parameters
        auto *v = new QVBoxLayout(page());
        v->addWidget(new QLabel(QStringLiteral("Parameters")));
        fParams = new QLineEdit;
        fParams->setObjectName(QStringLiteral("EditParameters"));
        v->addWidget(fParams);
        fExampleLink =
            new QLabel(QStringLiteral("<a href=\"#\">Click here to view an example</a>"));
        fExampleLink->setObjectName(QStringLiteral("LabelExampleLink"));
        fExample = new QLabel(TAddProgrammerWizard::ExampleText);
        fExample->setObjectName(QStringLiteral("LabelExample"));
        v->addWidget(fExampleLink);
        v->addWidget(fExample);
        v->addStretch();
        connect(fExampleLink, &QLabel::linkActivated, this, [this] {
            fWizard.ShowExample();
            Refresh();
        });
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    fBack = new QPushButton(QStringLiteral("< Back"), this);
    fBack->setObjectName(QStringLiteral("ButtonBack"));
    fNext = new QPushButton(QStringLiteral("Next >"), this);
    fNext->setObjectName(QStringLiteral("ButtonNext"));
    fNext->setDefault(true);
    fCancel = new QPushButton(QStringLiteral("Cancel"), this);
    fCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(fBack);
    buttons->addWidget(fNext);
    buttons->addWidget(fCancel);
    lay->addLayout(buttons);

    connect(fNext, &QPushButton::clicked, this, &TFormAddProgrammer::ClickNext);
    connect(fBack, &QPushButton::clicked, this, &TFormAddProgrammer::ClickBack);
    connect(fCancel, &QPushButton::clicked, this, &TFormAddProgrammer::ClickCancel);
    connect(fInstall, &QRadioButton::toggled, this, [this](bool on) {
        if (fRefreshing)
            return;
        TakeFields();
        fWizard.SetInstallSelected(on);
        Refresh();
    });
    for (QLineEdit *e : {fName, fExe, fParams})
        connect(e, &QLineEdit::textEdited, this, [this] {
            TakeFields();
            Refresh();
        });
    for (QListWidget *l : {fList, fModes})
        connect(l, &QListWidget::currentRowChanged, this, [this] {
            if (!fRefreshing)
                TakeFields();
        });
    for (QCheckBox *c : {fMaximize, fStart})
        connect(c, &QCheckBox::toggled, this, [this] {
            if (!fRefreshing)
                TakeFields();
        });
    SetDialogFont(this);
    resize(480, 320);
}

void TFormAddProgrammer::TakeFields() {
    fWizard.DisplayName = fName->text();
    fWizard.Filename = fExe->text();
    fWizard.Params = fParams->text();
    fWizard.Maximize = fMaximize->isChecked();
    fWizard.AutoStart = fStart->isChecked();
    fWizard.SelectedSection = fList->currentRow();
    fWizard.SelectedMode = fModes->currentRow();
}

void TFormAddProgrammer::Refresh() {
    fRefreshing = true;
    const int page = fWizard.Page();
    fPages->setCurrentIndex(page);
    fTitle->setText(TAddProgrammerWizard::PageTitle(page));
    if (fList->count() != fWizard.Sections().size()) {
        fList->clear();
        fList->addItems(fWizard.Sections());
    }
    fList->setCurrentRow(fWizard.SelectedSection);
    fList->setEnabled(fWizard.ListEnabled());
    if (fModes->count() != fWizard.Modes().size()) {
        fModes->clear();
        fModes->addItems(fWizard.Modes());
    }
    fModes->setCurrentRow(fWizard.SelectedMode);
    fInstall->setChecked(fWizard.InstallSelected());
    fCustom->setChecked(!fWizard.InstallSelected());
    fMaximize->setChecked(fWizard.Maximize);
    fStart->setChecked(fWizard.AutoStart);
    if (fName->text() != fWizard.DisplayName)
        fName->setText(fWizard.DisplayName);
    if (fExe->text() != fWizard.Filename)
        fExe->setText(fWizard.Filename);
    if (fParams->text() != fWizard.Params)
        fParams->setText(fWizard.Params);
    fFolder->setText(fWizard.FolderText);
    fExampleLink->setVisible(!fWizard.ExampleShown);
    fExample->setVisible(fWizard.ExampleShown);
    fNext->setEnabled(fWizard.NextEnabled());
    fBack->setEnabled(fWizard.BackEnabled());
    fCancel->setText(fWizard.CancelCaption());
    fRefreshing = false;
}

int TFormAddProgrammer::CurrentPage() const {
    return fPages->currentIndex();
}
QString TFormAddProgrammer::TitleText() const {
    return fTitle->text();
}

void TFormAddProgrammer::ClickNext() {
    TakeFields();
    const bool finished = fWizard.Next();
    Refresh();
    if (finished)
        accept();
}

void TFormAddProgrammer::ClickBack() {
    TakeFields();
    fWizard.Back();
    Refresh();
}

void TFormAddProgrammer::ClickCancel() {
    TakeFields();
    if (fWizard.CancelButton())
        accept();
    else
        reject();
}

bool TFormAddProgrammer::Open(int startPage, const QString &caption) {
    setWindowTitle(caption);
    fList->clear();
    fModes->clear();
    fWizard.Open(startPage);
    Refresh();
    return exec() == QDialog::Accepted;
}

bool TFormAddProgrammer::AddNew(const QString &caption) {
    if (fWizard.ApplicationFolder.isEmpty())
        fWizard.ApplicationFolder = fProgrammers.ApplicationFolder;
    if (!Open(TAddProgrammerWizard::pgAvailable, caption))
        return false;
    return fWizard.StoreNew(fProgrammers);
}

bool TFormAddProgrammer::EditCurrent() {
    if (fWizard.ApplicationFolder.isEmpty())
        fWizard.ApplicationFolder = fProgrammers.ApplicationFolder;
    fWizard.DisplayName = fProgrammers.Current.DisplayName;
    fWizard.Filename = fProgrammers.Current.Filename;
    fWizard.FolderText = fProgrammers.Current.Path;
    fWizard.Params = fProgrammers.Current.Params;
    if (!Open(TAddProgrammerWizard::pgExecutable,
              QStringLiteral("Editing ") + fProgrammers.Current.DisplayName))
        return false;
    return fWizard.StoreEdit(fProgrammers);
}
