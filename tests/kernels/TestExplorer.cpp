/*
 * Tests TExplorer, a tree of seven category nodes that receives declarations by kind and marks
 * names that clash, ignoring case. It also covers deep copy, reset, clear, and sorted child views.
 * FillDeclaredNames fills a THashTable with modifier words and declared names. Fill builds an
 * explorer from a list of Decl values. DuplicateLines collects the lines of the nodes flagged as
 * duplicates. The last test checks THashTable's ELF hash and its bucket layout directly.
 */
#include "cExplorer.h"

#include <gtest/gtest.h>
using namespace quillpad;

namespace {

// One declaration for Fill: its kind, a Latin-1 name and its source line.
struct Decl {
    TExplorerNodeKind kind;
    const char *name;
    int line;
};

// Categories must exist before AddDeclaration can place a node; on an explorer without them it
// returns null, as the Clear test shows.
std::unique_ptr<TExplorer> Fill(std::initializer_list<Decl> decls) {
    auto e = TExplorer::CreateWithCategories();
    for (const Decl &d : decls)
        e->AddDeclaration(d.kind, QString::fromLatin1(d.name), d.line);
    return e;
}

std::vector<int> DuplicateLines(const TExplorer &e) {
    std::vector<int> lines;
    // Each node DuplicateNodes returns must also have switched its Image to kDuplicateImage.
    // Callers sort the lines, so the order of the nodes is not relied on.
    for (const TExplorerNode *n : e.DuplicateNodes()) {
        EXPECT_EQ(n->Image, TExplorerNode::kDuplicateImage);
        lines.push_back(n->Line);
    }
    return lines;
}

using K = TExplorerNodeKind;

TEST(Explorer, Categories) {
    auto e = TExplorer::CreateWithCategories();
    // Category index i matches the kinds in this order. A node's NormalImage is 3 plus that index
    // (a Label, index 6, gets 9), every kind shares DuplicateImage 12, and only Include nodes have
    // IsInclude.
    ASSERT_EQ(e->CategoryCount(), 7);
    const char *titles[] = {"Includes", "Defines", "Constants", "Variables", "Alias and Modifiers",
                            "Symbols",  "Labels"};
    const K kinds[] = {K::Include, K::Define, K::Constant, K::Variable,
                       K::Alias,   K::Symbol, K::Label};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(e->Category(i)->Name, QString::fromLatin1(titles[i]));
        EXPECT_TRUE(e->Category(i)->IsCategory);
        TExplorerNode *n = e->AddDeclaration(kinds[i], QStringLiteral("n%1").arg(i), i + 1);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(e->Category(i)->Child(0), n);
        EXPECT_EQ(n->NormalImage, std::uint32_t(3 + i));
        EXPECT_EQ(n->Image, n->NormalImage);
        EXPECT_EQ(n->DuplicateImage, 12u);
        EXPECT_EQ(n->IsInclude, i == 0);
        EXPECT_FALSE(n->IsCategory);
    }
    EXPECT_FALSE(e->HasDuplicates());
}

TEST(Explorer, DuplicateRules) {
    struct Case {
        const char *what;
        std::initializer_list<Decl> decls;
        std::vector<int> duplicates;
    };
    // Names clash ignoring case, and a clash marks every node of the name, the first included.
    // Defines may repeat among themselves, but a constant of the same name marks the defines as
    // well. An include and a label of one name don't clash, while an alias and a symbol do.
    const Case cases[] = {
        {"same variable in two cases", {{K::Variable, "x", 1}, {K::Variable, "X", 2}}, {1, 2}},
        {"define twice", {{K::Define, "OSC", 1}, {K::Define, "osc", 2}}, {}},
        {"define then constant",
         {{K::Define, "OSC", 1}, {K::Define, "OSC", 2}, {K::Constant, "osc", 3}},
         {1, 2, 3}},
        {"constant then define", {{K::Constant, "OSC", 1}, {K::Define, "OSC", 2}}, {1, 2}},
        {"include twice", {{K::Include, "a.bas", 1}, {K::Include, "A.BAS", 2}}, {1, 2}},
        {"include and label of one name", {{K::Include, "main", 1}, {K::Label, "main", 2}}, {}},
        {"three labels", {{K::Label, "a", 1}, {K::Label, "a", 2}, {K::Label, "a", 3}}, {1, 2, 3}},
        {"alias and symbol",
         {{K::Alias, "LED", 1}, {K::Symbol, "led", 2}, {K::Label, "other", 3}},
         {1, 2}},
        {"distinct names", {{K::Variable, "a", 1}, {K::Constant, "b", 2}, {K::Label, "c", 3}}, {}},
    };
    for (const Case &c : cases) {
        auto e = Fill(c.decls);
        auto dup = DuplicateLines(*e);
        // Sorted, because DuplicateNodes gives no order the test compares.
        std::sort(dup.begin(), dup.end());
        EXPECT_EQ(dup, c.duplicates) << c.what;
        EXPECT_EQ(e->HasDuplicates(), !c.duplicates.empty()) << c.what;
    }
}

TEST(Explorer, ResetAssignAndClear) {
    auto e = Fill({{K::Variable, "x", 1}, {K::Variable, "x", 2}, {K::Include, "f.bas", 3}});
    ASSERT_TRUE(e->HasDuplicates());

    TExplorer copy;
    // Assign copies every node, duplicate flags included, into new objects, but not the name maps
    // behind the clash check.
    copy.Assign(*e);
    ASSERT_EQ(copy.CategoryCount(), 7);
    EXPECT_TRUE(copy.HasDuplicates());
    ASSERT_EQ(copy.Category(3)->ChildCount(), 2);
    EXPECT_NE(copy.Category(3)->Child(0), e->Category(3)->Child(0)) << "a deep copy";
    EXPECT_TRUE(copy.Category(3)->Child(1)->Duplicate);
    EXPECT_EQ(copy.Category(3)->Child(1)->Line, 2);
    EXPECT_EQ(copy.Includes(false), QStringList{"f.bas"});
    // The name maps are not copied: a new x in the copy is not a duplicate.
    EXPECT_FALSE(copy.AddVariable(QStringLiteral("x"), 9)->Duplicate);

    // ResetDeclarations empties each category and clears the name maps but keeps the seven
    // categories. The copy is unaffected and still has the x added to it.
    e->ResetDeclarations();
    EXPECT_EQ(e->CategoryCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(e->Category(i)->ChildCount(), 0);
    EXPECT_FALSE(e->HasDuplicates());
    EXPECT_FALSE(e->AddVariable(QStringLiteral("X"), 1)->Duplicate) << "name maps were cleared";
    // The copy kept its nodes.
    EXPECT_EQ(copy.Category(3)->ChildCount(), 3);

    // Clear removes the categories too, so AddLabel has nowhere to put the node and returns null.
    e->Clear();
    EXPECT_EQ(e->CategoryCount(), 0);
    EXPECT_EQ(e->AddLabel(QStringLiteral("a"), 1), nullptr);
}

TEST(Explorer, ChildOrder) {
    auto e = Fill({{K::Label, "Zeta", 1},
                   {K::Label, "alpha", 2},
                   {K::Label, "Beta", 3},
                   {K::Label, "beta", 4}});
    // The first argument is a category index (6 is Labels). Unsorted gives insertion order; sorted
    // orders by name ignoring case, with Beta still ahead of beta. Index 7 is past the last
    // category and gives an empty list.
    auto names = [&](bool sorted) {
        QStringList out;
        for (const TExplorerNode *n : e->ChildrenInViewOrder(6, sorted))
            out << n->Name;
        return out;
    };
    EXPECT_EQ(names(false), (QStringList{"Zeta", "alpha", "Beta", "beta"}));
    EXPECT_EQ(names(true), (QStringList{"alpha", "Beta", "beta", "Zeta"}));
    EXPECT_TRUE(e->ChildrenInViewOrder(7, true).empty());
}

TEST(Explorer, DeclaredNameTable) {
    auto e = Fill({{K::Include, "modedefs.bas", 1},
                   {K::Define, "OSC", 2},
                   {K::Variable, "MyVar", 3},
                   {K::Alias, "myvar", 4},
                   {K::Label, "Main", 5},
                   {K::Constant, "Limit", 6},
                   {K::Symbol, "Pin7", 7},
                   {K::Variable, "lowbyte_copy", 8}});
    // Of the eight declarations, the include and the define are not added, and the alias "myvar"
    // finds MyVar already present. That leaves 5 names on top of the 38 modifier words. Lookups
    // ignore case and return the spelling stored first, so "MYVAR" gives "MyVar".
    THashTable t;
    e->FillDeclaredNames(t);
    EXPECT_EQ(TExplorer::ModifierWords().size(), 38);
    EXPECT_EQ(t.Count(), 38 + 5);
    const std::pair<const char *, const char *> cases[] = {
        {"HIGHBYTE", "HighByte"},
        {"bit31", "Bit31"},
        {"BYTE3", "Byte3"},
        {"MYVAR", "MyVar"},
        {"main", "Main"},
        {"LIMIT", "Limit"},
        {"pin7", "Pin7"},
        {"modedefs.bas", nullptr},
        {"osc", nullptr},
        {"bit32", nullptr},
        {"Lowbyte_Copy", "lowbyte_copy"},
    };
    for (auto [name, spelling] : cases) {
        const std::string *s = t.Find(name);
        if (spelling) {
            ASSERT_NE(s, nullptr) << name;
            EXPECT_EQ(*s, spelling);
        } else {
            EXPECT_EQ(s, nullptr) << name;
        }
    }
    // A fresh fill starts from scratch.
    e->ResetDeclarations();
    // After a reset, a new fill leaves only the modifier words, so the table was emptied and not
    // added to.
    e->FillDeclaredNames(t);
    EXPECT_EQ(t.Count(), 38);
    EXPECT_EQ(t.Find("myvar"), nullptr);
}

// AddItem puts each parser item kind in its category, in the same index order as the kinds. An
// item of kind None gives no node.
TEST(Explorer, AddsParserItemsByKind) {
    auto e = TExplorer::CreateWithCategories();
    TPicBasicItem item;
    const std::pair<TPicBasicItemKind, int> cases[] = {
        {TPicBasicItemKind::Include, 0},  {TPicBasicItemKind::Define, 1},
        {TPicBasicItemKind::Constant, 2}, {TPicBasicItemKind::Variable, 3},
        {TPicBasicItemKind::Alias, 4},    {TPicBasicItemKind::Symbol, 5},
        {TPicBasicItemKind::Label, 6},
    };
    int line = 1;
    for (auto [kind, cat] : cases) {
        item.Kind = kind;
        item.Name = "n" + std::to_string(line);
        item.Line = line;
        TExplorerNode *n = e->AddItem(item);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(e->Category(cat)->ChildCount(), 1);
        EXPECT_EQ(n->Line, line);
        ++line;
    }
    item.Kind = TPicBasicItemKind::None;
    EXPECT_EQ(e->AddItem(item), nullptr);
}

TEST(HashTable, FirstSpellingWinsAndBucketsAppend) {
    THashTable t;
    // By default the table has 769 buckets and ignores case. Add returns false when the name is
    // already present in any case and keeps the first spelling. FindText gives an empty string for
    // a missing name.
    EXPECT_EQ(t.BucketCount(), 769);
    EXPECT_FALSE(t.CaseSensitive());
    EXPECT_TRUE(t.Add(std::string_view("MyVar")));
    EXPECT_FALSE(t.Add(std::string_view("MYVAR")));
    EXPECT_EQ(*t.Find("myvar"), "MyVar");
    EXPECT_EQ(t.FindText(QStringLiteral("MYVAR")), "MyVar");
    EXPECT_TRUE(t.FindText(QStringLiteral("other")).isEmpty());

    // ELF hash: values small enough not to fold, then one that folds.
    EXPECT_EQ(THashTable::ElfHash("a", true), 0x61u);
    // With no folding, each character is added after shifting the hash four bits left:
    // ((0x61<<4)+0x62)<<4 + 0x63 for "abc". True lowercases the text first and false keeps it, so
    // "ABC" hashes to 0x41... under false.
    EXPECT_EQ(THashTable::ElfHash("ABC", true), 0x61u * 256 + 0x62 * 16 + 0x63);
    EXPECT_EQ(THashTable::ElfHash("ABC", false), 0x41u * 256 + 0x42 * 16 + 0x43);
    // By the eighth character bits reach the top nibble. The ELF step xors those bits back in four
    // bits from the bottom and clears them, so any length stays below 0x10000000.
    EXPECT_EQ(THashTable::ElfHash("aaaaaaaa", true),
              0x7777101u); // eight characters: the top bits fold
    EXPECT_LT(THashTable::ElfHash(std::string(100, 'z'), true), 0x10000000u);

    // Find two names in one bucket: the first added is the head.
    std::string first, second;
    // Searches n1, n2 and so on for a name that lands in the same bucket as "n0".
    const std::uint32_t target = THashTable::ElfHash("n0", true) % 769;
    for (int i = 1; i < 100000 && second.empty(); ++i) {
        const std::string n = "n" + std::to_string(i);
        if (THashTable::ElfHash(n, true) % 769 == target)
            second = n;
    }
    ASSERT_FALSE(second.empty());
    first = "n0";
    THashTable u;
    u.Add(std::string_view(second));
    u.Add(std::string_view(first));
    // The name added first is the head, and the later one follows it through Next.
    const THashBucket *b = u.Bucket(int(target));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Count(), 2);
    EXPECT_EQ(b->Head()->Data.Name, second);
    EXPECT_EQ(b->Head()->Next->Data.Name, first);
    EXPECT_EQ(u.Bucket(int((target + 1) % 769)), nullptr) << "buckets are created on first use";

    // Changing the bucket count drops every entry, so the earlier name is gone.
    u.SetBucketCount(7);
    EXPECT_EQ(u.BucketCount(), 7);
    EXPECT_EQ(u.Count(), 0);
    EXPECT_EQ(u.Find(first), nullptr);

    // The constructor takes the bucket count and a case-sensitive flag; with true, "abc" no longer
    // finds "Abc".
    THashTable cs(769, true);
    cs.Add(std::string_view("Abc"));
    EXPECT_EQ(cs.Find("abc"), nullptr);
    EXPECT_NE(cs.Find("Abc"), nullptr);
}

} // namespace
