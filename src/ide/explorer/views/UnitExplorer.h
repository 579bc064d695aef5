#pragma once
// TFormExplorer: the "Code Explorer" panel. Shows the model's seven categories
// and their declarations, keeps the declared-name table the editor asks for
// identifier spellings, reports duplicate declarations and forwards clicks.
// Main thread only.
#include "cExplorer.h"
#include "cHashTable.h"
#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QWidget>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;
class QLabel;
class QToolButton;
class QAction;

namespace quillpad {

class TFormExplorer : public QWidget {
    Q_OBJECT
public:
    static const QString SettingsKey; // "\Software\TenburyUK\VLXQ_5000\CodeEx"
    static constexpr int kDesignedWidth = 225;

    explicit TFormExplorer(QWidget *parent = nullptr);
    ~TFormExplorer() override;

    TExplorer &Model() { return *m_model; }
    const TExplorer &Model() const { return *m_model; }
    const THashTable &Table() const { return m_table; }
    QTreeWidget *Tree() const { return m_tree; }

    // Rebuilds the view from the model with the document's category states
    // (0 unknown, 1 expanded, 2 collapsed; missing counts as expanded).
    void Refresh(const QByteArray &expansion);
    void SaveExpansion(QByteArray &expansion) const;
    // Empties view and model and re-creates the seven categories.
    void Reset();
    void GetIncludes(QStringList &list) const;
    bool HasDuplicates() const { return m_model->HasDuplicates(); }
    void ReportDuplicates();
    // The declared spelling of a name, or nullptr (no allocation).
    const std::string *LookupSpelling(std::string_view name) const { return m_table.Find(name); }
    void SetHeaderHeight(int pixels);
    int HeaderHeight() const;

    bool SortNodes() const { return m_sortNodes; }
    void SetSortNodes(bool on);
    // Stored width and visibility ("Width", "Visible", "SortNodes").
    int StoredWidth() const { return m_storedWidth; }
    bool StoredVisible() const { return m_storedVisible; }
    void LoadSettings();
    void SaveSettings(int width, bool visible) const;

    static QIcon Image(int index);

    // Test and main-window access to a click on a node (category toggle,
    // include open, declaration jump), as the tree's click does.
    void ClickItem(QTreeWidgetItem *item);

signals:
    void BeforeReport();
    void Duplicate(int image, int line);
    void AfterReport();
    void SortChanged();
    void Refreshed();
    void CloseRequested();
    void CategoryToggled();
    void IncludeClicked(const QString &name);
    void DeclarationClicked(int line);

private:
    std::unique_ptr<TExplorer> m_model;
    THashTable m_table{THashTable::kDefaultBuckets};
    QWidget *m_header = nullptr;
    QLabel *m_caption = nullptr;
    QTreeWidget *m_tree = nullptr;
    QAction *m_sortAction = nullptr;
    bool m_sortNodes = false;
    int m_storedWidth = kDesignedWidth;
    bool m_storedVisible = true;
};

} // namespace quillpad
