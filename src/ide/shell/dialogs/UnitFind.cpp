/*
 * Builds the non-modal Find dialog and, through the protected constructor with withReplace set,
 * the Replace dialog that derives from it. Build lays out every widget once and stores the
 * pointers that Options, FindText and the replace accessors read later; the replace field and
 * buttons exist only when withReplace was true and stay null otherwise. The dialogs do no
 * searching themselves: Find Next, Replace and Replace All only emit signals, and the options are
 * read back from the widgets on each call.
 */
#include "UnitFind.h"

#include "cMessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace velmar;

namespace quillpad {

// Delegates to the protected constructor, so a plain TFormFind never creates the replace field or
// buttons.
TFormFind::TFormFind(QWidget *parent) : TFormFind(parent, false) {}

TFormFind::TFormFind(QWidget *parent, bool withReplace) : QDialog(parent) {
    // Non-modal, so the user can keep editing in the main window while the dialog is open.
    setModal(false);
    setWindowTitle(withReplace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    Build(withReplace);
    SetDialogFont(this);
}

void TFormFind::Build(bool withReplace) {
    auto *fields = new QGridLayout;
    EditFind = new QLineEdit;
    auto *findLabel = new QLabel(QStringLiteral("Fi&nd what:"));
    // The buddy makes the label's Alt+N mnemonic move focus into the search field.
    findLabel->setBuddy(EditFind);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(EditFind, 0, 1);
    if (withReplace) {
        m_editReplace = new QLineEdit;
        auto *replaceLabel = new QLabel(QStringLiteral("Re&place with:"));
        replaceLabel->setBuddy(m_editReplace);
        fields->addWidget(replaceLabel, 1, 0);
        fields->addWidget(m_editReplace, 1, 1);
    }

    CheckWholeWord = new QCheckBox(QStringLiteral("Match &whole word only"));
    CheckCase = new QCheckBox(QStringLiteral("Match &case"));
    auto *checks = new QVBoxLayout;
    checks->addWidget(CheckWholeWord);
    checks->addWidget(CheckCase);
    checks->addStretch();

    auto *direction = new QGroupBox(QStringLiteral("Direction"));
    RadioUp = new QRadioButton(QStringLiteral("&Up"));
    RadioDown = new QRadioButton(QStringLiteral("&Down"));
    // Down starts checked, the same as the TSearchOptions default.
    RadioDown->setChecked(true);
    auto *dirLayout = new QHBoxLayout(direction);
    dirLayout->addWidget(RadioUp);
    dirLayout->addWidget(RadioDown);

    auto *options = new QHBoxLayout;
    options->addLayout(checks);
    options->addWidget(direction);

    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(options);

    auto *buttons = new QVBoxLayout;
    ButtonFindNext = new QPushButton(QStringLiteral("&Find Next"));
    // As the default button, Find Next is triggered by Enter while the search field has focus.
    ButtonFindNext->setDefault(true);
    buttons->addWidget(ButtonFindNext);
    if (withReplace) {
        m_buttonReplace = new QPushButton(QStringLiteral("&Replace"));
        m_buttonReplaceAll = new QPushButton(QStringLiteral("Replace &All"));
        buttons->addWidget(m_buttonReplace);
        buttons->addWidget(m_buttonReplaceAll);
    }
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(ButtonCancel);
    buttons->addStretch();

    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(buttons);

    connect(EditFind, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(ButtonFindNext, &QPushButton::clicked, this, &TFormFind::FindNextClicked);
    // Cancel only hides the dialog, so the same object is shown again later with its text and
    // options unchanged.
    connect(ButtonCancel, &QPushButton::clicked, this, &QWidget::hide);
    // Run once here so Find Next starts disabled while the search field is still empty.
    UpdateButtons();
}

// Nothing to search for: only Cancel works.
void TFormFind::UpdateButtons() {
    const bool any = !EditFind->text().isEmpty();
    ButtonFindNext->setEnabled(any);
    // These buttons are null in the plain find dialog; the replace buttons were created together,
    // so checking one covers both.
    if (m_buttonReplace) {
        m_buttonReplace->setEnabled(any);
        m_buttonReplaceAll->setEnabled(any);
    }
}

QString TFormFind::FindText() const {
    return EditFind->text();
}

void TFormFind::SetFindText(const QString &text) {
    EditFind->setText(text);
    // Selecting all means the next keystroke replaces the suggested text instead of appending to
    // it.
    EditFind->selectAll();
}

TSearchOptions TFormFind::Options() const {
    TSearchOptions o;
    o.MatchCase = CheckCase->isChecked();
    o.WholeWord = CheckWholeWord->isChecked();
    // Down is derived from Up not being checked, so the two radio buttons always yield exactly one
    // direction.
    o.Down = !RadioUp->isChecked();
    return o;
}

void TFormFind::SetOptions(const TSearchOptions &options) {
    CheckCase->setChecked(options.MatchCase);
    CheckWholeWord->setChecked(options.WholeWord);
    (options.Down ? RadioDown : RadioUp)->setChecked(true);
}

TFormReplace::TFormReplace(QWidget *parent) : TFormFind(parent, true) {
    // The base constructor's Build(true) has already created these buttons, so they are non-null
    // here.
    connect(m_buttonReplace, &QPushButton::clicked, this, &TFormReplace::ReplaceClicked);
    connect(m_buttonReplaceAll, &QPushButton::clicked, this, &TFormReplace::ReplaceAllClicked);
}

QString TFormReplace::ReplaceText() const {
    return m_editReplace->text();
}
void TFormReplace::SetReplaceText(const QString &text) {
    m_editReplace->setText(text);
}

} // namespace quillpad
