/*
 * Shows a TCompileResults core's entries in a list panel under a small header bar with a menu and
 * a close button. Compile runs the core and then rebuilds the list. Each row's text, colour and
 * bold come from ParseDisplayString over ResultDisplay. Row indices stay aligned with the core's
 * Entries, so a double-click can find its item. The core's status and jump callbacks are forwarded
 * as the panel's signals.
 */
#include "UnitResults.h"
#include "cDialogs.h"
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

// Reads only the first font colour and whether a "<b>" appears anywhere. For example, "<font
// color=\"#FF0000\"><b>[ERROR] x" gives that colour, bold, and the text "[ERROR] x". The colour
// must be '#' followed by six hex digits; any other form leaves Color invalid.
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
    // Strips opening and closing font and b tags, including the unclosed ones that error lines
    // carry, before any unescaping.
    st.Text.remove(tag);
    // "&amp;" is replaced last, so an escaped "&amp;lt;" ends as the text "&lt;" and not as "<".
    st.Text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return st;
}

TFormResults::TFormResults(TCompilerOptions &options, QWidget *parent)
    : QWidget(parent), m_core(options) {
    setObjectName(QStringLiteral("FormResults"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new QWidget(this);
    auto *hl = new QHBoxLayout(m_header);
    hl->setContentsMargins(4, 0, 2, 0);
    hl->addWidget(new QLabel(QStringLiteral("Results"), m_header), 1);
    auto *menuButton = new QToolButton(m_header);
    menuButton->setText(QStringLiteral("..."));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(menuButton);
    connect(menu->addAction(QStringLiteral("Copy All")), &QAction::triggered, this,
            &TFormResults::CopyAll);
    connect(menu->addAction(QStringLiteral("Close Results")), &QAction::triggered, this,
            &TFormResults::CloseRequested);
    menuButton->setMenu(menu);
    hl->addWidget(menuButton);
    auto *close = new QToolButton(m_header);
    close->setText(QStringLiteral("x"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &TFormResults::CloseRequested);
    hl->addWidget(close);
    m_header->setFixedHeight(24);
    layout->addWidget(m_header);
    m_list = new QListWidget(this);
    m_list->setFont(QFont(QStringLiteral("Courier New"), 9));
    m_list->setFrameShape(QFrame::NoFrame);
    // Long lines (the IDE's notices) wrap at the panel's width instead of
    // running off to the right; a resize lays them out again.
    m_list->setWordWrap(true);
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { ActivateRow(m_list->row(item)); });
    layout->addWidget(m_list, 1);
    // Assigning these callbacks replaces any earlier ones, so the core reports only through this
    // panel's signals.
    m_core.OnStatus = [this](const QString &s) { emit StatusText(s); };
    m_core.OnJumpToItem = [this](TResultItem *item, bool byUser) { emit JumpToItem(item, byUser); };
}

int TFormResults::HeaderHeight() const {
    return m_header->height();
}

bool TFormResults::Compile() {
    const bool ok = m_core.Compile();
    // The list is rebuilt whether or not the compile succeeded, so errors are shown.
    ShowEntries();
    return ok;
}

void TFormResults::ShowEntries() {
    // Rows are added in Entries order and none is skipped; ActivateRow relies on this to map a row
    // to its entry.
    m_list->clear();
    for (const auto &e : m_core.Entries) {
        const TDisplayStyle st = ParseDisplayString(ResultDisplay(*e));
        auto *item = new QListWidgetItem(st.Text, m_list);
        // The colours are chosen for a white list; kept readable on any palette.
        if (st.Color.isValid())
            item->setForeground(
                velmar::ReadableColour(st.Color, m_list->palette().color(QPalette::Base)));
        if (st.Bold) {
            QFont f = m_list->font();
            f.setBold(true);
            item->setFont(f);
        }
    }
}

void TFormResults::ActivateRow(int row) {
    // Out-of-range rows, including the -1 that row() gives for an item not in the list, are
    // ignored.
    if (row >= 0 && std::size_t(row) < m_core.Entries.size())
        emit JumpToItem(m_core.Entries[std::size_t(row)].get(), true);
}

void TFormResults::CopyAll() const {
    // Copies from the core's entries through ResultPlainTexts rather than from the rows, so the
    // copied text can differ from what the list shows.
    QApplication::clipboard()->setText(ResultPlainTexts(m_core.Entries));
}

} // namespace quillpad
