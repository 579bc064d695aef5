#include "UnitResults.h"
#include "cResultsFormat.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillpad {

TDisplayStyle ParseDisplayString(const QString &display) {
    TDisplayStyle st;
    static const QRegularExpression font(
        QStringLiteral(R"re(<font\s+color\s*=\s*"?(#[0-9A-Fa-f]{6})"?\s*>)re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral(R"(</?(font|b)(\s[^>]*)?>)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = font.match(display);
    if (m.hasMatch())
        st.Color = QColor(m.captured(1));
    st.Bold = display.contains(QStringLiteral("<b>"), Qt::CaseInsensitive);
    st.Text = display;
    st.Text.remove(tag);
    st.Text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return st;
}

TFormResults::TFormResults(TCompilerOptions &options, QWidget *parent)
    : QWidget(parent), fCore(options) {
    setObjectName(QStringLiteral("FormResults"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fHeader = new QWidget(this);
    auto *hl = new QHBoxLayout(fHeader);
    hl->setContentsMargins(4, 0, 2, 0);
    hl->addWidget(new QLabel(QStringLiteral("Results"), fHeader), 1);
    auto *menuButton = new QToolButton(fHeader);
    menuButton->setText(QStringLiteral("..."));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(menuButton);
    connect(menu->addAction(QStringLiteral("Copy All")), &QAction::triggered, this,
            &TFormResults::CopyAll);
    connect(menu->addAction(QStringLiteral("Close Results")), &QAction::triggered, this,
            &TFormResults::CloseRequested);
    menuButton->setMenu(menu);
    hl->addWidget(menuButton);
    auto *close = new QToolButton(fHeader);
    close->setText(QStringLiteral("x"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &TFormResults::CloseRequested);
    hl->addWidget(close);
    fHeader->setFixedHeight(24);
    layout->addWidget(fHeader);
    fList = new QListWidget(this);
    fList->setFont(QFont(QStringLiteral("Courier New"), 9));
    fList->setFrameShape(QFrame::NoFrame);
    connect(fList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { ActivateRow(fList->row(item)); });
    layout->addWidget(fList, 1);
    fCore.OnStatus = [this](const QString &s) { emit StatusText(s); };
    fCore.OnJumpToItem = [this](TResultItem *item, bool byUser) { emit JumpToItem(item, byUser); };
}

int TFormResults::HeaderHeight() const {
    return fHeader->height();
}

bool TFormResults::Compile() {
    const bool ok = fCore.Compile();
    ShowEntries();
    return ok;
}

void TFormResults::ShowEntries() {
    fList->clear();
    for (const auto &e : fCore.Entries) {
        const TDisplayStyle st = ParseDisplayString(ResultDisplay(*e));
        auto *item = new QListWidgetItem(st.Text, fList);
        if (st.Color.isValid())
            item->setForeground(st.Color);
        if (st.Bold) {
            QFont f = fList->font();
            f.setBold(true);
            item->setFont(f);
        }
    }
}

void TFormResults::ActivateRow(int row) {
    if (row >= 0 && std::size_t(row) < fCore.Entries.size())
        emit JumpToItem(fCore.Entries[std::size_t(row)].get(), true);
}

void TFormResults::CopyAll() const {
    QApplication::clipboard()->setText(ResultPlainTexts(fCore.Entries));
}

} // namespace quillpad
