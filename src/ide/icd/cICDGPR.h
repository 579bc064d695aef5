#pragma once
// The debugger's symbols: the program's declarations (scanned with the code
// explorer's parser, includes followed along a search path), the ".sym" file
// of an ICD build and the listing's "#define" lines, combined into the
// variable list, the constants and the program's OSC.
#include "cICDError.h"
#include "cICDTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace quillpad {

struct TPicBasicItem;

struct TAliasNode {
    QString name;
    QString target;
    int32_t bit = -1;
    int32_t offset = 0;
};

// Scans a program and the files it includes, in the order they are found.
class TPicBasicParse {
public:
    using TOnItem = std::function<void(const TPicBasicItem &item, bool &stop)>;
    // The search path is the program's folder followed directly by extraSearchPath
    // (which begins with ";" when not empty). False when the program does not exist.
    bool Scan(const QString &programPath, const QString &extraSearchPath, const TOnItem &onItem);
    // A name looked up along a ";"-separated folder list; a name with a folder is
    // taken as it is when that file exists. "" when not found.
    static QString Locate(const QString &name, const QString &searchPath);
    QStringList ScannedFiles() const { return m_files; }

private:
    bool ParseFile(const QString &path, const TOnItem &onItem, QStringList &queue, bool &stop);
    QStringList m_files;
};

class TICDGPR {
public:
    void Clear();
    // Reads one listing "#define" line into an alias node.
    void AddDefine(const QString &listingLine);
    // 0, 165, 167 or 168.
    int Load(const QString &extraSearchPath, const QString &programPath);

    int VariableCount() const { return int(m_vars.size()); }
    const velmar::TGPRItem *Variable(int index) const;
    const velmar::TGPRItem *VariableByName(const QString &name) const;
    const velmar::TConstantItem *ConstantByName(const QString &name) const;
    int OSC() const { return m_osc; }

    // Loading steps, public for the controller and the tests.
    int LoadSymbols(const QString &symPath);
    bool Symbol(const QString &name, int32_t &value) const;
    const TAliasNode *Alias(const QString &name) const;
    int32_t AddressThroughAliases(const QString &name) const;
    int32_t BitThroughAliases(const QString &name) const;
    int AliasCount() const { return int(m_aliases.size()); }

private:
    void OnItem(const TPicBasicItem &item);
    void ResolveTypes();
    velmar::TGPRItem *FindVariable(const QString &name);

    std::vector<std::unique_ptr<velmar::TGPRItem>> m_vars;
    QHash<QString, int> m_varByName; // lower-cased -> first index
    QHash<QString, velmar::TConstantItem> m_constants;
    QHash<QString, TAliasNode> m_aliases; // lower-cased name
    QHash<QString, int32_t> m_symbols;    // lower-cased name
    int m_osc = 4;
};

} // namespace quillpad
