#pragma once
// Every compiler the IDE has used, keyed by its version text, so that the
// "Compile" drop-down can switch between side-by-side installations.
#include <QString>
#include <QStringList>

namespace quillpad {

class TCompilerHistory {
public:
    static const QString KeyPath; // "\Software\TenburyUK\VLXQ_5000\CompilerHistory"

    // Clears both lists and reads "Name_<i>"/"Filename_<i>" for i = 0, 1, ...
    // while "Name_<i>" exists; an unreadable pair is skipped.
    void Load();
    // Recreates the key with the entries whose executable still exists,
    // renumbered from 0.
    void Save() const;
    // Appends the pair unless the version is already listed (case ignored),
    // empty after trimming, or the file does not exist.
    bool Record(const QString &version, const QString &fileName);
    QString FileNameOf(const QString &version) const;
    // Appends every version whose executable exists, in list order.
    void Versions(QStringList &list) const;

    int Count() const { return int(Names.size()); }
    QStringList Names;     // version texts
    QStringList FileNames; // full executable names, parallel to Names
};

} // namespace quillpad
