#pragma once
// The code explorer's model: seven fixed categories of declaration nodes,
// filled from the BASIC parser's items, with the duplicate-name rules; and the
// helpers the panel uses to rebuild its view (child order, declared-name table,
// duplicate report). Plain classes, no widgets; a parse thread fills its own
// copy, the main thread takes it over with Assign().
#include "PicBasic.h"
#include "cHashTable.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace quillpad {

enum class TExplorerNodeKind : std::uint8_t {
    Category,
    Include,
    Define,
    Constant,
    Variable,
    Alias,
    Symbol,
    Label
};

class TExplorerNode {
public:
    static constexpr std::uint32_t kDuplicateImage = 12;

    TExplorerNode(TExplorerNodeKind kind, QString name, int line, std::uint32_t normalImage);
    TExplorerNode(const TExplorerNode &) = delete;
    TExplorerNode &operator=(const TExplorerNode &) = delete;

    void *ViewNode = nullptr; // the view's node showing this one (not owned)
    TExplorerNodeKind Kind;
    QString Name;
    bool IsCategory;
    bool IsInclude;
    std::uint32_t Image;
    std::uint32_t NormalImage;
    std::uint32_t DuplicateImage = kDuplicateImage;
    bool Duplicate = false;
    int Line;

    int ChildCount() const { return int(m_children.size()); }
    TExplorerNode *Child(int i) const { return m_children[std::size_t(i)].get(); }
    TExplorerNode *AddChild(std::unique_ptr<TExplorerNode> node);
    void ClearChildren() { m_children.clear(); }

    void MarkDuplicate() {
        Duplicate = true;
        Image = DuplicateImage;
    }

private:
    friend class TExplorer;
    std::vector<std::unique_ptr<TExplorerNode>> m_children;
};

class TExplorer {
public:
    // Category titles in their fixed order, with the image of their nodes.
    static const QStringList &CategoryTitles();
    static std::uint32_t NormalImageOf(TExplorerNodeKind kind);
    static int CategoryIndexOf(TExplorerNodeKind kind); // -1 for Category
    // Images of a category node.
    static constexpr std::uint32_t kCategoryCollapsedImage = 0;
    static constexpr std::uint32_t kCategoryExpandedImage = 1;

    TExplorer() = default;
    TExplorer(const TExplorer &) = delete;
    TExplorer &operator=(const TExplorer &) = delete;

    // An explorer with the seven categories.
    static std::unique_ptr<TExplorer> CreateWithCategories();

    TExplorerNode *AddCategory(const QString &title);
    void AddStandardCategories();

    TExplorerNode *AddInclude(const QString &name, int line) {
        return AddDeclaration(TExplorerNodeKind::Include, name, line);
    }
    TExplorerNode *AddDefine(const QString &name, int line) {
        return AddDeclaration(TExplorerNodeKind::Define, name, line);
    }
    TExplorerNode *AddConstant(const QString &name, int line) {
        return AddDeclaration(TExplorerNodeKind::Constant, name, line);
    }
    TExplorerNode *AddVariable(const QString &name, int line) {
        return AddDeclaration(TExplorerNodeKind::Variable, name, line);
    }
    TExplorerNode *AddAlias(const QString &name, int line) {
        return AddDeclaration(TExplorerNodeKind::Alias, name, line);
    }
    TExplorerNode *AddSymbol(const QString &name, int line) {
        return AddDeclaration(TExplorerNodeKind::Symbol, name, line);
    }
    TExplorerNode *AddLabel(const QString &name, int line) {
        return AddDeclaration(TExplorerNodeKind::Label, name, line);
    }
    // Node of the given kind in its category, with the duplicate check.
    // Nullptr when that category does not exist.
    TExplorerNode *AddDeclaration(TExplorerNodeKind kind, const QString &name, int line);
    // The parse thread's dispatch of a reported item by its kind.
    TExplorerNode *AddItem(const TPicBasicItem &item);

    // Deep copy of categories, nodes and the has-duplicates flag; the name
    // maps are not copied (view node references are not either).
    void Assign(const TExplorer &other);
    // Removes every declaration node and the name maps; the categories stay.
    void ResetDeclarations();
    // Removes everything, categories included.
    void Clear();

    int CategoryCount() const { return int(m_categories.size()); }
    TExplorerNode *Category(int i) const { return m_categories[std::size_t(i)].get(); }
    bool HasDuplicates() const { return m_hasDuplicates; }

    // --- Helpers for the panel's Refresh -------------------------------------
    // A category's children in view order: model order, or sorted by name
    // (letter case ignored, ascending, stable) when sorted is set.
    std::vector<TExplorerNode *> ChildrenInViewOrder(int category, bool sorted) const;
    // Clears the table, adds the 38 modifier words, then the names of every
    // constant, variable, alias, symbol and label node, categories in order.
    void FillDeclaredNames(THashTable &table) const;
    // Every duplicate declaration node, categories in order, nodes in model order.
    std::vector<const TExplorerNode *> DuplicateNodes() const;
    // The names under "Includes", in view order.
    QStringList Includes(bool sorted) const;

    // The fixed modifier words ("LowByte", "HighByte", "Byte0".."Byte3", "Bit0".."Bit31").
    static const QStringList &ModifierWords();

private:
    void CheckDuplicate(TExplorerNode *node);
    void Mark(TExplorerNode *node) {
        node->MarkDuplicate();
        m_hasDuplicates = true;
    }

    std::vector<std::unique_ptr<TExplorerNode>> m_categories;
    bool m_hasDuplicates = false;
    // Duplicate detection, keyed by lower-cased name.
    std::map<QString, TExplorerNode *> m_included;
    std::map<QString, std::vector<TExplorerNode *>> m_defines;
    std::map<QString, TExplorerNode *> m_others;
};

} // namespace quillpad
