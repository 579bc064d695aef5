/*
 * Builds a modal message dialog from a TICDMessageSpec and returns the result tied to the link the
 * user activates. The constructor lays out the spec's bold title, its text, emphasis and code
 * blocks, then one clickable label per link whose href is that link's index. Activating a label
 * calls ChooseLink, which stores the link's result and ends the dialog, while reject stores
 * Cancel. Execute is the single entry used by the Show functions: when a hook is installed it
 * returns the hook's answer and builds no widgets. ShowICDError opens the help topic itself only
 * when no hook is set.
 */
#include "UnitICDDialogs.h"
#include "cDialogs.h"

#include "UnitHelp.h"
#include "cICDIcons.h"
#include "cMessageBox.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace velmar;

namespace quillpad {

using namespace icdview;

namespace {
// A function-local static, so the hook exists from first use; an empty std::function tests false,
// and then dialogs are really shown.
TFormICDMessage::THook &Hook() {
    static TFormICDMessage::THook hook;
    return hook;
}
} // namespace

TFormICDMessage::TFormICDMessage(const TICDMessageSpec &spec, QWidget *parent)
    : QDialog(parent), m_spec(spec) {
    setObjectName(spec.form);
    setWindowTitle(QStringLiteral("ICD Message"));
    auto *root = new QVBoxLayout(this);
    auto *title = new QLabel(spec.title, this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    title->setObjectName(QStringLiteral("Title"));
    root->addWidget(title);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QGridLayout *code = nullptr;
    QList<QLabel *> fixedLabels;
    for (const TICDBlock &b : spec.blocks) {
        if (b.kind == TICDBlock::Code) {
            // Consecutive Code blocks share one grid, one row per block and one column per part,
            // so their columns line up; any other block resets code to null below, and the next
            // Code block starts a new grid.
            if (!code) {
                code = new QGridLayout;
                code->setHorizontalSpacing(12);
                root->addLayout(code);
            }
            const int row = code->rowCount();
            for (int c = 0; c < b.parts.size(); ++c) {
                auto *l = new QLabel(b.parts[c], this);
                fixedLabels << l;
                code->addWidget(l, row, c);
            }
            continue;
        }
        code = nullptr;
        auto *l = new QLabel(b.parts.value(0), this);
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
        if (b.kind == TICDBlock::Emphasis) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
            // Blue, lifted on a dark window.
            const QColor blue = velmar::ReadableColour(Qt::blue, palette().color(QPalette::Window));
            // When ReadableColour leaves blue unchanged the named colour is used, otherwise the
            // lifted colour's hex name.
            l->setStyleSheet(blue == QColor(Qt::blue)
                                 ? QStringLiteral("color: blue")
                                 : QStringLiteral("color: %1").arg(blue.name()));
        }
        root->addWidget(l);
    }
    auto *question = new QLabel(QStringLiteral("What do you want to do?"), this);
    root->addSpacing(8);
    root->addWidget(question);
    for (int i = 0; i < spec.links.size(); ++i) {
        auto *row = new QHBoxLayout;
        auto *arrow = new QLabel(this);
        arrow->setPixmap(icdicons::LinkArrow());
        auto *link = new QLabel(
            QStringLiteral("<a href=\"%1\">%2</a>").arg(i).arg(spec.links[i].text.toHtmlEscaped()),
            this);
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(link, &QLabel::linkActivated, this,
                [this](const QString &href) { ChooseLink(href.toInt()); });
        row->addWidget(arrow);
        row->addWidget(link, 1);
        root->addLayout(row);
        m_links << link;
    }
    setMinimumWidth(420);
    SetDialogFont(this);
    // The example lines keep their fixed-pitch font over the dialog font.
    for (QLabel *l : fixedLabels)
        l->setFont(fixed);
}

void TFormICDMessage::ChooseLink(int index) {
    // An index outside spec.links is ignored and the dialog stays open.
    if (index < 0 || index >= m_spec.links.size())
        return;
    m_result = m_spec.links[index].result;
    // exec returns this code, but Execute reads Result() instead.
    done(int(m_result));
}

// Escape and the close button both end here, so leaving any way other than a link yields Cancel.
void TFormICDMessage::reject() {
    m_result = TICDDlgResult::Cancel;
    QDialog::reject();
}

TICDDlgResult TFormICDMessage::Execute(QWidget *parent, const TICDMessageSpec &spec) {
    if (Hook())
        return Hook()(spec);
    TFormICDMessage dlg(spec, parent);
    dlg.exec();
    return dlg.Result();
}

void TFormICDMessage::SetHook(THook hook) {
    Hook() = std::move(hook);
}

TICDDlgResult ShowICDError(QWidget *parent, int code) {
    const TICDDlgResult r = TFormICDMessage::Execute(parent, ErrorMessage(code));
    // With a hook installed the help topic is not opened, so a test that answers Help opens no
    // help window.
    if (r == TICDDlgResult::Help && !Hook())
        OpenICDHelpTopic();
    return r;
}

TICDDlgResult ShowICDShutdown(QWidget *parent) {
    return TFormICDMessage::Execute(parent, ShutdownMessage());
}

void ShowICDSerialSettings(QWidget *parent, const TOscItem &osc) {
    TFormICDMessage::Execute(parent, SerialSettingsMessage(osc));
}

bool OpenICDHelpTopic() {
    return ShowHelpTopic(HelpFile(QCoreApplication::applicationDirPath()), HelpTopic());
}

} // namespace quillpad
