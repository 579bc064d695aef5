/*
 * Holds the code explorer's tree: category nodes own declaration nodes through unique_ptr, and
 * each declaration carries an image index and a duplicate flag. A parser item goes through AddItem
 * to an AddX wrapper and then AddDeclaration. That method picks the category from the node kind,
 * appends the node and runs CheckDuplicate against three name maps keyed by lower-cased name.
 * Categories must be added first, by AddStandardCategories or CreateWithCategories, since a
 * declaration whose category index is missing is dropped. ResetDeclarations and Clear empty the
 * maps together with the nodes they point into.
 */
#include "cExplorer.h"

#include <algorithm>

namespace quillpad {

// IsCategory and IsInclude are derived from kind once; Image starts as the normal image, and only
// MarkDuplicate changes it.
TExplorerNode::TExplorerNode(TExplorerNodeKind kind, QString name, int line,
                             std::uint32_t normalImage)
    : Kind(kind), Name(std::move(name)), IsCategory(kind == TExplorerNodeKind::Category),
      IsInclude(kind == TExplorerNodeKind::Include), Image(normalImage), NormalImage(normalImage),
      Line(line) {
    if (IsCategory)
        m_children.reserve(32);
}

// Takes ownership; the returned pointer stays valid when the vector grows, since only the
// unique_ptr moves, and it lasts until ClearChildren.
TExplorerNode *TExplorerNode::AddChild(std::unique_ptr<TExplorerNode> node) {
    m_children.push_back(std::move(node));
    return m_children.back().get();
}

// The order must match CategoryIndexOf: index 0 is Includes and 6 is Labels.
const QStringList &TExplorer::CategoryTitles() {
    static const QStringList t = {QStringLiteral("Includes"),
                                  QStringLiteral("Defines"),
                                  QStringLiteral("Constants"),
                                  QStringLiteral("Variables"),
                                  QStringLiteral("Alias and Modifiers"),
                                  QStringLiteral("Symbols"),
                                  QStringLiteral("Labels")};
    return t;
}

int TExplorer::CategoryIndexOf(TExplorerNodeKind kind) {
    switch (kind) {
    case TExplorerNodeKind::Include:
        return 0;
    case TExplorerNodeKind::Define:
        return 1;
    case TExplorerNodeKind::Constant:
        return 2;
    case TExplorerNodeKind::Variable:
        return 3;
    case TExplorerNodeKind::Alias:
        return 4;
    case TExplorerNodeKind::Symbol:
        return 5;
    case TExplorerNodeKind::Label:
        return 6;
    case TExplorerNodeKind::Category:
        break;
    }
    return -1;
}

// Declaration images follow the category order starting at 3: Include gets 3 and Label gets 3 + 6
// = 9, while a category node gets kCategoryExpandedImage.
std::uint32_t TExplorer::NormalImageOf(TExplorerNodeKind kind) {
    const int c = CategoryIndexOf(kind);
    return c < 0 ? kCategoryExpandedImage : std::uint32_t(3 + c);
}

// Built once: the six byte words plus Bit0..Bit31, 38 words in all.
const QStringList &TExplorer::ModifierWords() {
    static const QStringList words = [] {
        QStringList w = {QStringLiteral("LowByte"), QStringLiteral("HighByte"),
                         QStringLiteral("Byte0"),   QStringLiteral("Byte1"),
                         QStringLiteral("Byte2"),   QStringLiteral("Byte3")};
        for (int i = 0; i < 32; ++i)
            w << QStringLiteral("Bit%1").arg(i);
        return w;
    }();
    return words;
}

std::unique_ptr<TExplorer> TExplorer::CreateWithCategories() {
    auto e = std::make_unique<TExplorer>();
    e->AddStandardCategories();
    return e;
}

TExplorerNode *TExplorer::AddCategory(const QString &title) {
    m_categories.push_back(std::make_unique<TExplorerNode>(TExplorerNodeKind::Category, title, 0,
                                                           kCategoryExpandedImage));
    return m_categories.back().get();
}

void TExplorer::AddStandardCategories() {
    for (const QString &t : CategoryTitles())
        AddCategory(t);
}

// Returns nullptr and adds nothing for the Category kind or when too few categories exist, as on
// an explorer with none. The duplicate check runs after the node is in place so it can mark it.
TExplorerNode *TExplorer::AddDeclaration(TExplorerNodeKind kind, const QString &name, int line) {
    const int c = CategoryIndexOf(kind);
    if (c < 0 || c >= CategoryCount())
        return nullptr;
    TExplorerNode *node = m_categories[std::size_t(c)]->AddChild(
        std::make_unique<TExplorerNode>(kind, name, line, NormalImageOf(kind)));
    CheckDuplicate(node);
    return node;
}

TExplorerNode *TExplorer::AddItem(const TPicBasicItem &item) {
    // Only Name, converted from UTF-8, and Line are used; a None item adds nothing and gives
    // nullptr.
    const QString name = QString::fromUtf8(item.Name.data(), qsizetype(item.Name.size()));
    switch (item.Kind) {
    case TPicBasicItemKind::Label:
        return AddLabel(name, item.Line);
    case TPicBasicItemKind::Variable:
        return AddVariable(name, item.Line);
    case TPicBasicItemKind::Constant:
        return AddConstant(name, item.Line);
    case TPicBasicItemKind::Alias:
        return AddAlias(name, item.Line);
    case TPicBasicItemKind::Include:
        return AddInclude(name, item.Line);
    case TPicBasicItemKind::Define:
        return AddDefine(name, item.Line);
    case TPicBasicItemKind::Symbol:
        return AddSymbol(name, item.Line);
    case TPicBasicItemKind::None:
        break;
    }
    return nullptr;
}

// Names are compared lower-cased, so "Led" and "LED" clash. Includes clash only with includes. A
// define clashes with an earlier non-define but never with another define, since every define of a
// name is kept. Any other kind clashes with the earlier non-define of that name, whatever its
// kind, or else with every define of it. Both sides are marked, and a clashing node is not added
// to m_included or m_others.
void TExplorer::CheckDuplicate(TExplorerNode *node) {
    const QString key = node->Name.toLower();
    switch (node->Kind) {
    case TExplorerNodeKind::Include: {
        auto it = m_included.find(key);
        if (it != m_included.end()) {
            Mark(it->second);
            Mark(node);
        } else {
            m_included.emplace(key, node);
        }
        return;
    }
    case TExplorerNodeKind::Define: {
        auto it = m_others.find(key);
        if (it != m_others.end()) {
            Mark(it->second);
            Mark(node);
        }
        m_defines[key].push_back(node);
        return;
    }
    default: {
        auto it = m_others.find(key);
        if (it != m_others.end()) {
            Mark(it->second);
            Mark(node);
            return;
        }
        auto d = m_defines.find(key);
        if (d != m_defines.end()) {
            for (TExplorerNode *def : d->second)
                Mark(def);
            Mark(node);
            return;
        }
        m_others.emplace(key, node);
        return;
    }
    }
}

// The self check matters because Clear would otherwise destroy the source first. Nodes are rebuilt
// with their normal image, then Image and the duplicate fields are copied over, so marked nodes
// keep the duplicate image.
void TExplorer::Assign(const TExplorer &other) {
    if (&other == this)
        return;
    Clear();
    for (const auto &cat : other.m_categories) {
        TExplorerNode *c = AddCategory(cat->Name);
        c->Image = cat->Image;
        c->NormalImage = cat->NormalImage;
        c->Line = cat->Line;
        for (const auto &n : cat->m_children) {
            auto copy = std::make_unique<TExplorerNode>(n->Kind, n->Name, n->Line, n->NormalImage);
            copy->Image = n->Image;
            copy->DuplicateImage = n->DuplicateImage;
            copy->Duplicate = n->Duplicate;
            c->AddChild(std::move(copy));
        }
    }
    m_hasDuplicates = other.m_hasDuplicates;
}

// The maps hold raw pointers into the cleared children, so they are emptied along with them.
void TExplorer::ResetDeclarations() {
    for (auto &c : m_categories)
        c->ClearChildren();
    m_included.clear();
    m_defines.clear();
    m_others.clear();
    m_hasDuplicates = false;
}

void TExplorer::Clear() {
    // Runs first so no map keeps pointers into the categories destroyed next.
    ResetDeclarations();
    m_categories.clear();
}

// Returns borrowed pointers; stable_sort keeps model order among names that differ only in letter
// case.
std::vector<TExplorerNode *> TExplorer::ChildrenInViewOrder(int category, bool sorted) const {
    std::vector<TExplorerNode *> out;
    if (category < 0 || category >= CategoryCount())
        return out;
    const TExplorerNode *cat = Category(category);
    out.reserve(std::size_t(cat->ChildCount()));
    for (int i = 0; i < cat->ChildCount(); ++i)
        out.push_back(cat->Child(i));
    if (sorted)
        std::stable_sort(out.begin(), out.end(),
                         [](const TExplorerNode *a, const TExplorerNode *b) {
                             return QString::compare(a->Name, b->Name, Qt::CaseInsensitive) < 0;
                         });
    return out;
}

void TExplorer::FillDeclaredNames(THashTable &table) const {
    table.Clear();
    for (const QString &w : ModifierWords())
        table.Add(w);
    // Includes and defines are left out of the table.
    for (const auto &cat : m_categories)
        for (const auto &n : cat->m_children)
            switch (n->Kind) {
            case TExplorerNodeKind::Constant:
            case TExplorerNodeKind::Variable:
            case TExplorerNodeKind::Alias:
            case TExplorerNodeKind::Symbol:
            case TExplorerNodeKind::Label:
                table.Add(n->Name);
                break;
            default:
                break;
            }
}

std::vector<const TExplorerNode *> TExplorer::DuplicateNodes() const {
    std::vector<const TExplorerNode *> out;
    // The flag lets a tree without duplicates skip the walk.
    if (!m_hasDuplicates)
        return out;
    for (const auto &cat : m_categories)
        for (const auto &n : cat->m_children)
            if (n->Duplicate)
                out.push_back(n.get());
    return out;
}

QStringList TExplorer::Includes(bool sorted) const {
    QStringList out;
    // Relies on category 0 being Includes, as AddStandardCategories lays the categories out.
    if (CategoryCount() == 0)
        return out;
    for (const TExplorerNode *n : ChildrenInViewOrder(0, sorted))
        out << n->Name;
    return out;
}

} // namespace quillpad
