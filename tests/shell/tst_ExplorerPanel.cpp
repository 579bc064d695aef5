// The "Code Explorer" panel over its model: node order, the declared-name
// table, duplicate reports and the settings under "CodeEx".
#include "ShellTestUtil.h"
#include "UnitExplorer.h"

#include <QTreeWidget>
#include <gtest/gtest.h>
using namespace quillpad;

namespace {
// Precondition: category must be a valid top-level index, since the item is used without a null
// check. Returns the children's first-column texts in tree order.
QStringList Children(const TFormExplorer &p, int category) {
    QStringList out;
    const QTreeWidgetItem *cat = p.Tree()->topLevelItem(category);
    for (int i = 0; i < cat->childCount(); ++i)
        out << cat->child(i)->text(0);
    return out;
}
} // namespace

TEST(ExplorerPanel, SortsLooksUpAndReportsDuplicates) {
    // Cleared here and again at the end, so a stored sort flag or width from another run cannot
    // leak into the checks that read settings back.
    shelltest::ClearSettings();
    TFormExplorer panel;
    TExplorer &m = panel.Model();
    m.AddLabel("Zeta", 1);
    m.AddLabel("alpha", 2);
    m.AddLabel("Beta", 3);
    m.AddVariable("MyVar", 4);
    m.AddVariable("x", 5);
    m.AddVariable("X", 6);
    m.AddInclude("lib.bas", 7);
    QList<int> marks;
    int before = 0, after = 0;
    QObject::connect(&panel, &TFormExplorer::BeforeReport, [&] { ++before; });
    QObject::connect(&panel, &TFormExplorer::Duplicate, [&](int image, int line) {
        EXPECT_EQ(image, 12);
        marks << line;
    });
    QObject::connect(&panel, &TFormExplorer::AfterReport, [&] { ++after; });
    panel.Refresh(QByteArray());
    // Category 6 lists labels in the order they were added. After SetSortNodes it sorts them
    // ignoring case: alpha, Beta, Zeta.
    EXPECT_EQ(Children(panel, 6), (QStringList{"Zeta", "alpha", "Beta"}));
    EXPECT_EQ(marks, (QList<int>{5, 6}));
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    panel.SetSortNodes(true);
    panel.Refresh(QByteArray());
    EXPECT_EQ(Children(panel, 6), (QStringList{"alpha", "Beta", "Zeta"}));

    struct {
        const char *name, *spelling;
    } lookups[] = {{"HIGHBYTE", "HighByte"},
                   {"MYVAR", "MyVar"},
                   {"bit31", "Bit31"},
                   {"lib.bas", nullptr},
                   {"zeta", "Zeta"}};
    // Lookups ignore case and return the declared spelling. HIGHBYTE and bit31 resolve without
    // being added, while an include's file name gives no spelling.
    for (const auto &l : lookups) {
        const std::string *s = panel.LookupSpelling(l.name);
        if (l.spelling) {
            ASSERT_NE(s, nullptr) << l.name;
            EXPECT_EQ(*s, l.spelling);
        } else {
            EXPECT_EQ(s, nullptr) << l.name;
        }
    }
    // Collapsed categories stay collapsed through a refresh.
    QByteArray states(7, 1);
    // One byte per category. The value 2 collapses category 6 while 1 leaves category 0 expanded,
    // and SaveExpansion gives back the same bytes.
    states[6] = 2;
    panel.Refresh(states);
    EXPECT_FALSE(panel.Tree()->topLevelItem(6)->isExpanded());
    EXPECT_TRUE(panel.Tree()->topLevelItem(0)->isExpanded());
    QByteArray saved;
    panel.SaveExpansion(saved);
    EXPECT_EQ(saved, states);

    // A fresh panel reads back the saved width and visibility, plus the sort flag set earlier.
    panel.SaveSettings(300, false);
    TFormExplorer again;
    EXPECT_EQ(again.StoredWidth(), 300);
    EXPECT_FALSE(again.StoredVisible());
    EXPECT_TRUE(again.SortNodes());
    shelltest::ClearSettings();
}
