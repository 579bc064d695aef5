/*
 * Shows the loader's program and verify flags as a column of check boxes and writes them back into
 * the caller's TLoaderOptions only when OK is pressed. The constructor builds each box from a
 * table that pairs a caption with a pointer to a bool member. It keeps each box with its pointer
 * in m_items, so accept can copy the box's state back through the same pointer. In external mode
 * every box is disabled and accept writes back just the two program flags. Cancel leaves the
 * options untouched.
 */
#include "UnitOptions.h"

#include "UnitHelp.h"
#include "cFolders.h"
#include "cMessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

using namespace velmar;

namespace vxloader {

TFormOptions::TFormOptions(TLoaderOptions &options, bool external, QWidget *parent)
    : QDialog(parent), m_opt(options), m_external(external) {
    setWindowTitle(QStringLiteral("Options"));
    setObjectName(QStringLiteral("TFormOptions"));
    auto *lay = new QVBoxLayout(this);
    // Each row pairs a caption with a member pointer, so one loop both reads the current value
    // here and writes it back in accept; a further option needs only a further row.
    const std::pair<const char *, bool TLoaderOptions::*> table[] = {
        {"Program Code", &TLoaderOptions::ProgramCode},
        {"Program Data", &TLoaderOptions::ProgramData},
        {"Verify Code When Programming", &TLoaderOptions::ProgramVerifyCode},
        {"Verify Data When Programming", &TLoaderOptions::ProgramVerifyData},
        {"Verify Code", &TLoaderOptions::VerifyCode},
        {"Verify Data", &TLoaderOptions::VerifyData},
        {"Verify After Programming", &TLoaderOptions::VerifyAfterProgram},
        {"Run User Code After Programming", &TLoaderOptions::RunAfterProgram},
        {"Load File Before Programming", &TLoaderOptions::LoadBeforeProgram},
    };
    for (const auto &row : table) {
        auto *box = new QCheckBox(QString::fromLatin1(row.first), this);
        box->setChecked(m_opt.*(row.second));
        box->setEnabled(!external);
        lay->addWidget(box);
        m_items.push_back({box, row.second});
    }
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *help = buttons->addButton(QStringLiteral("Help..."), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] {
        ShowHelpTopic(QStringLiteral("vxloader.chm"), QStringLiteral("vxl_MenuOptionsDialog.html"));
    });
    lay->addWidget(buttons);
    SetDialogFont(this);
}

// Linear search by exact caption text, e.g. Box("Verify Code") returns the fifth box; a caption
// that matches no box gives nullptr.
QCheckBox *TFormOptions::Box(const QString &caption) const {
    for (const Item &i : m_items)
        if (i.box->text() == caption)
            return i.box;
    return nullptr;
}

void TFormOptions::accept() {
    for (const Item &i : m_items) {
        // In external mode only these two members are copied back; every other flag keeps its
        // previous value even though its box is shown.
        const bool only =
            i.value == &TLoaderOptions::ProgramCode || i.value == &TLoaderOptions::ProgramData;
        if (!m_external || only)
            m_opt.*(i.value) = i.box->isChecked();
    }
    QDialog::accept();
}

} // namespace vxloader
