/*
 * A wizard dialog that adds a programmer entry or edits the current one. Its state and page logic
 * live in a TAddProgrammerWizard, and the widgets only show and collect that state. Every user
 * action takes the same path: TakeFields copies the widgets into the wizard, a wizard method acts,
 * and Refresh copies the wizard back into the widgets and picks the page. m_refreshing marks the
 * time Refresh writes widgets, so the change signals this raises are not fed back into the wizard.
 */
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

// The wizard is given the same TProgrammer that the form later stores into.
TFormAddProgrammer::TFormAddProgrammer(TProgrammer &programmers, QWidget *parent)
    : QDialog(parent), m_programmers(programmers), m_wizard(programmers) {
    setObjectName(QStringLiteral("FormAddProgrammer"));
    m_wizard.ApplicationFolder = programmers.ApplicationFolder;
    // Wizard messages appear as modal warning boxes with only an OK button.
    m_wizard.OnMessage = [this](const QString &title, const QString &text) {
        MessageDlg(this, title, text, TMsgKind::Warning, mbOK);
    };
    // Returns false when the folder dialog is cancelled, leaving folder untouched; otherwise
    // folder gets the chosen path.
    m_wizard.OnBrowseFolder = [this](const QString &title, const QString &selection,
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

    // Refresh uses the wizard's page number directly as the stack index, so the blocks below must
    // add their pages in that order.
    auto page = [this] {
        auto *w = new QWidget;
        m_pages->addWidget(w);
        return w;
    };
    { // 0: Available Programmers
        auto *v = new QVBoxLayout(page());
        m_list = new QListWidget;
        m_list->setObjectName(QStringLiteral("ListProgrammers"));
        m_install = new QRadioButton(QStringLiteral("Install selected programmer"));
        m_install->setObjectName(QStringLiteral("RadioInstall"));
        m_custom = new QRadioButton(QStringLiteral("Create a custom programmer entry"));
        m_custom->setObjectName(QStringLiteral("RadioCustom"));
        m_install->setChecked(true);
        v->addWidget(m_list);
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
        m_folder = new QLabel(QStringLiteral("Programmer Path..."));
        m_folder->setObjectName(QStringLiteral("LabelFolder"));
        m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->addWidget(m_folder);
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
        // Calls TakeFields first, so the wizard searches with the current field values.
        connect(automatic, &QPushButton::clicked, this, [this] {
            TakeFields();
            m_wizard.FindAutomatically();
            Refresh();
        });
        connect(manual, &QPushButton::clicked, this, [this] {
            TakeFields();
            m_wizard.FindManually();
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
        // Refresh hides the link and shows the example text once the wizard marks the example
        // shown.
        connect(m_exampleLink, &QLabel::linkActivated, this, [this] {
            m_wizard.ShowExample();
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
    // Only m_install is connected: the two radio buttons share a parent and are exclusive, so
    // choosing the custom entry toggles m_install off. The guard stops Refresh's own setChecked
    // calls from starting another round.
    connect(m_install, &QRadioButton::toggled, this, [this](bool on) {
        if (m_refreshing)
            return;
        TakeFields();
        m_wizard.SetInstallSelected(on);
        Refresh();
    });
    // textEdited fires only on user edits, not on Refresh's setText, so typing updates the wizard
    // and the button states without a loop.
    for (QLineEdit *e : {m_name, m_exe, m_params})
        connect(e, &QLineEdit::textEdited, this, [this] {
            TakeFields();
            Refresh();
        });
    // Selection and check changes only record the value; they do not re-run Refresh.
    for (QListWidget *l : {m_list, m_modes})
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

// Reads every widget whatever page is shown; a list with no current row gives -1.
void TFormAddProgrammer::TakeFields() {
    m_wizard.DisplayName = m_name->text();
    m_wizard.Filename = m_exe->text();
    m_wizard.Params = m_params->text();
    m_wizard.Maximize = m_maximize->isChecked();
    m_wizard.AutoStart = m_start->isChecked();
    m_wizard.SelectedSection = m_list->currentRow();
    m_wizard.SelectedMode = m_modes->currentRow();
}

// Lists are refilled only when their item count differs from the wizard's. Text fields are set
// only when they differ, because setText moves the cursor to the end and the textEdited handler
// calls this after each keystroke.
void TFormAddProgrammer::Refresh() {
    m_refreshing = true;
    const int page = m_wizard.Page();
    m_pages->setCurrentIndex(page);
    m_title->setText(TAddProgrammerWizard::PageTitle(page));
    if (m_list->count() != m_wizard.Sections().size()) {
        m_list->clear();
        m_list->addItems(m_wizard.Sections());
    }
    m_list->setCurrentRow(m_wizard.SelectedSection);
    m_list->setEnabled(m_wizard.ListEnabled());
    if (m_modes->count() != m_wizard.Modes().size()) {
        m_modes->clear();
        m_modes->addItems(m_wizard.Modes());
    }
    m_modes->setCurrentRow(m_wizard.SelectedMode);
    m_install->setChecked(m_wizard.InstallSelected());
    m_custom->setChecked(!m_wizard.InstallSelected());
    m_maximize->setChecked(m_wizard.Maximize);
    m_start->setChecked(m_wizard.AutoStart);
    if (m_name->text() != m_wizard.DisplayName)
        m_name->setText(m_wizard.DisplayName);
    if (m_exe->text() != m_wizard.Filename)
        m_exe->setText(m_wizard.Filename);
    if (m_params->text() != m_wizard.Params)
        m_params->setText(m_wizard.Params);
    m_folder->setText(m_wizard.FolderText);
    m_exampleLink->setVisible(!m_wizard.ExampleShown);
    m_example->setVisible(m_wizard.ExampleShown);
    m_next->setEnabled(m_wizard.NextEnabled());
    m_back->setEnabled(m_wizard.BackEnabled());
    m_cancel->setText(m_wizard.CancelCaption());
    m_refreshing = false;
}

int TFormAddProgrammer::CurrentPage() const {
    return m_pages->currentIndex();
}
QString TFormAddProgrammer::TitleText() const {
    return m_title->text();
}

// Refresh runs even when the wizard reports it finished, and the dialog then closes as accepted.
void TFormAddProgrammer::ClickNext() {
    TakeFields();
    const bool finished = m_wizard.Next();
    Refresh();
    if (finished)
        accept();
}

void TFormAddProgrammer::ClickBack() {
    TakeFields();
    m_wizard.Back();
    Refresh();
}

// The wizard decides what this button means: true closes the dialog as accepted, so AddNew or
// EditCurrent go on to store, and false rejects it.
void TFormAddProgrammer::ClickCancel() {
    TakeFields();
    if (m_wizard.CancelButton())
        accept();
    else
        reject();
}

// Both lists are emptied so that Refresh refills them from the wizard for this run. Returns true
// only when the dialog was accepted.
bool TFormAddProgrammer::Open(int startPage, const QString &caption) {
    setWindowTitle(caption);
    m_list->clear();
    m_modes->clear();
    m_wizard.Open(startPage);
    Refresh();
    return exec() == QDialog::Accepted;
}

// Starts at the first page; the new entry is stored only after an accepted dialog, and StoreNew's
// result is returned.
bool TFormAddProgrammer::AddNew(const QString &caption) {
    if (m_wizard.ApplicationFolder.isEmpty())
        m_wizard.ApplicationFolder = m_programmers.ApplicationFolder;
    if (!Open(TAddProgrammerWizard::pgAvailable, caption))
        return false;
    return m_wizard.StoreNew(m_programmers);
}

// Preloads the wizard from the current entry, with its folder as FolderText, and starts at the
// executable page. Nothing is stored when the dialog is cancelled.
bool TFormAddProgrammer::EditCurrent() {
    if (m_wizard.ApplicationFolder.isEmpty())
        m_wizard.ApplicationFolder = m_programmers.ApplicationFolder;
    m_wizard.DisplayName = m_programmers.Current.DisplayName;
    m_wizard.Filename = m_programmers.Current.Filename;
    m_wizard.FolderText = m_programmers.Current.Path;
    m_wizard.Params = m_programmers.Current.Params;
    if (!Open(TAddProgrammerWizard::pgExecutable,
              QStringLiteral("Editing ") + m_programmers.Current.DisplayName))
        return false;
    return m_wizard.StoreEdit(m_programmers);
}

} // namespace quillpad
