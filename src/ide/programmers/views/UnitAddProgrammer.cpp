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

using namespace velmar;

namespace quillpad {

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
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("LabelTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    lay->addWidget(m_title);
    m_pages = new QStackedWidget(this);
    lay->addWidget(m_pages, 1);

    auto page = [this] {
        auto *w = new QWidget;
        m_pages->addWidget(w);
        return w;
    };
    { // 0: Available Programmers
        auto *v = new QVBoxLayout(page());
        fList = new QListWidget;
        fList->setObjectName(QStringLiteral("ListProgrammers"));
        m_install = new QRadioButton(QStringLiteral("Install selected programmer"));
        m_install->setObjectName(QStringLiteral("RadioInstall"));
        m_custom = new QRadioButton(QStringLiteral("Create a custom programmer entry"));
        m_custom->setObjectName(QStringLiteral("RadioCustom"));
        m_install->setChecked(true);
        v->addWidget(fList);
        v->addWidget(m_install);
        v->addWidget(m_custom);
    }
    { // 1: Select Options
        auto *v = new QVBoxLayout(page());
        m_maximize = new QCheckBox(QStringLiteral("Maximize MPLAB"));
        m_maximize->setObjectName(QStringLiteral("CheckMaximize"));
        m_start = new QCheckBox(QStringLiteral("Automatically start the default MPLAB programmer"));
        m_start->setObjectName(QStringLiteral("CheckStart"));
        v->addWidget(m_maximize);
        v->addWidget(m_start);
        v->addStretch();
    }
    { // 2: Development Mode
        auto *v = new QVBoxLayout(page());
        m_modes = new QListWidget;
        m_modes->setObjectName(QStringLiteral("ListModes"));
        v->addWidget(m_modes);
    }
    { // 3: Select Display Name
        auto *v = new QVBoxLayout(page());
        v->addWidget(new QLabel(QStringLiteral("Display Name")));
        m_name = new QLineEdit;
        m_name->setObjectName(QStringLiteral("EditDisplayName"));
        v->addWidget(m_name);
        v->addStretch();
    }
    { // 4: Select Programmer Executable
        auto *v = new QVBoxLayout(page());
        v->addWidget(new QLabel(QStringLiteral("Programmer Filename")));
        m_exe = new QLineEdit;
        m_exe->setObjectName(QStringLiteral("EditFilename"));
        v->addWidget(m_exe);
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
        m_params = new QLineEdit;
        m_params->setObjectName(QStringLiteral("EditParameters"));
        v->addWidget(m_params);
        m_exampleLink =
            new QLabel(QStringLiteral("<a href=\"#\">Click here to view an example</a>"));
        m_exampleLink->setObjectName(QStringLiteral("LabelExampleLink"));
        m_example = new QLabel(TAddProgrammerWizard::ExampleText);
        m_example->setObjectName(QStringLiteral("LabelExample"));
        v->addWidget(m_exampleLink);
        v->addWidget(m_example);
        v->addStretch();
        connect(m_exampleLink, &QLabel::linkActivated, this, [this] {
            fWizard.ShowExample();
            Refresh();
        });
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_back = new QPushButton(QStringLiteral("< Back"), this);
    m_back->setObjectName(QStringLiteral("ButtonBack"));
    m_next = new QPushButton(QStringLiteral("Next >"), this);
    m_next->setObjectName(QStringLiteral("ButtonNext"));
    m_next->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_cancel);
    lay->addLayout(buttons);

    connect(m_next, &QPushButton::clicked, this, &TFormAddProgrammer::ClickNext);
    connect(m_back, &QPushButton::clicked, this, &TFormAddProgrammer::ClickBack);
    connect(m_cancel, &QPushButton::clicked, this, &TFormAddProgrammer::ClickCancel);
    connect(m_install, &QRadioButton::toggled, this, [this](bool on) {
        if (m_refreshing)
            return;
        TakeFields();
        fWizard.SetInstallSelected(on);
        Refresh();
    });
    for (QLineEdit *e : {m_name, m_exe, m_params})
        connect(e, &QLineEdit::textEdited, this, [this] {
            TakeFields();
            Refresh();
        });
    for (QListWidget *l : {fList, m_modes})
        connect(l, &QListWidget::currentRowChanged, this, [this] {
            if (!m_refreshing)
                TakeFields();
        });
    for (QCheckBox *c : {m_maximize, m_start})
        connect(c, &QCheckBox::toggled, this, [this] {
            if (!m_refreshing)
                TakeFields();
        });
    SetDialogFont(this);
    resize(480, 320);
}

void TFormAddProgrammer::TakeFields() {
    fWizard.DisplayName = m_name->text();
    fWizard.Filename = m_exe->text();
    fWizard.Params = m_params->text();
    fWizard.Maximize = m_maximize->isChecked();
    fWizard.AutoStart = m_start->isChecked();
    fWizard.SelectedSection = fList->currentRow();
    fWizard.SelectedMode = m_modes->currentRow();
}

void TFormAddProgrammer::Refresh() {
    m_refreshing = true;
    const int page = fWizard.Page();
    m_pages->setCurrentIndex(page);
    m_title->setText(TAddProgrammerWizard::PageTitle(page));
    if (fList->count() != fWizard.Sections().size()) {
        fList->clear();
        fList->addItems(fWizard.Sections());
    }
    fList->setCurrentRow(fWizard.SelectedSection);
    fList->setEnabled(fWizard.ListEnabled());
    if (m_modes->count() != fWizard.Modes().size()) {
        m_modes->clear();
        m_modes->addItems(fWizard.Modes());
    }
    m_modes->setCurrentRow(fWizard.SelectedMode);
    m_install->setChecked(fWizard.InstallSelected());
    m_custom->setChecked(!fWizard.InstallSelected());
    m_maximize->setChecked(fWizard.Maximize);
    m_start->setChecked(fWizard.AutoStart);
    if (m_name->text() != fWizard.DisplayName)
        m_name->setText(fWizard.DisplayName);
    if (m_exe->text() != fWizard.Filename)
        m_exe->setText(fWizard.Filename);
    if (m_params->text() != fWizard.Params)
        m_params->setText(fWizard.Params);
    fFolder->setText(fWizard.FolderText);
    m_exampleLink->setVisible(!fWizard.ExampleShown);
    m_example->setVisible(fWizard.ExampleShown);
    m_next->setEnabled(fWizard.NextEnabled());
    m_back->setEnabled(fWizard.BackEnabled());
    m_cancel->setText(fWizard.CancelCaption());
    m_refreshing = false;
}

int TFormAddProgrammer::CurrentPage() const {
    return m_pages->currentIndex();
}
QString TFormAddProgrammer::TitleText() const {
    return m_title->text();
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
    m_modes->clear();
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

} // namespace quillpad
