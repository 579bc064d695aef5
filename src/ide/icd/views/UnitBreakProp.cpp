/*
 * Builds the breakpoint Properties dialog over a breakpoint item held by reference. The fields
 * start from the item's pass count and count-again flag. Only OK writes them back, through the
 * accept override, so Cancel leaves the item as it was.
 */
#include "UnitBreakProp.h"

#include "cMessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace velmar;

namespace quillpad {

TFormBreakProp::TFormBreakProp(TBreakpointItem &item, QWidget *parent)
    : QDialog(parent), m_item(item) {
    setObjectName(QStringLiteral("FormBreakProp"));
    setWindowTitle(QStringLiteral("Properties"));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_pass = new QLineEdit(QString::number(item.passCount), this);
    // Digits only; nine of them always fit the counter.
    m_pass->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_pass));
    form->addRow(new QLabel(QStringLiteral("Pass Count"), this), m_pass);
    root->addLayout(form);
    m_again = new QCheckBox(QStringLiteral("Count again when breakpoint reached"), this);
    m_again->setChecked(item.countAgain);
    root->addWidget(m_again);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // accept is virtual, so the OK button reaches the override below that stores the values.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);
    SetDialogFont(this);
}

void TFormBreakProp::accept() {
    // The validator also accepts an empty box, which is stored as 0 rather than parsed.
    m_item.passCount = m_pass->text().isEmpty() ? 0 : m_pass->text().toInt();
    m_item.countAgain = m_again->isChecked();
    // The hit counter restarts on every OK, even when neither field changed.
    m_item.hitCounter = 0;
    QDialog::accept();
}

} // namespace quillpad
