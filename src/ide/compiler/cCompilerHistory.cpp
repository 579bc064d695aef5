/*
 * Keeps compiler versions and their file names in two parallel lists, stored in the registry as
 * Name_<n> and Filename_<n> values under KeyPath. Load replaces both lists from the registry,
 * Record adds a pair in memory, and Save rewrites the whole key.
 */
#include "cCompilerHistory.h"
#include "cSettings.h"
#include <QFileInfo>

using namespace velmar;

namespace quillpad {

const QString TCompilerHistory::KeyPath =
    QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000\\CompilerHistory");

static bool IsFile(const QString &path) {
    if (path.isEmpty())
        return false;
    const QFileInfo fi(path);
    return fi.exists() && fi.isFile();
}

void TCompilerHistory::Load() {
    Names.clear();
    FileNames.clear();
    TRegistry reg;
    if (!reg.OpenKey(KeyPath, false))
        return;
    // Reading stops at the first missing Name_<n>, so the stored numbering must have no gaps; Save
    // always writes it that way.
    for (int i = 0;; ++i) {
        const QString nameKey = QStringLiteral("Name_%1").arg(i);
        if (!reg.ValueExists(nameKey))
            break;
        QString name, file;
        if (reg.ReadString(nameKey, name) != TReadResult::Ok ||
            reg.ReadString(QStringLiteral("Filename_%1").arg(i), file) != TReadResult::Ok)
            continue; // an unreadable pair is skipped, reading goes on
        Names << name;
        FileNames << file;
    }
}

void TCompilerHistory::Save() const {
    TRegistry reg;
    // The key is deleted first so entries beyond the new count cannot remain. Pairs whose file is
    // gone are dropped and the rest renumbered: with three pairs and the middle file missing, Save
    // writes _0 and _1.
    reg.DeleteKey(KeyPath);
    if (!reg.OpenKey(KeyPath, true))
        return;
    int n = 0;
    for (int i = 0; i < Names.size(); ++i) {
        if (!IsFile(FileNames.value(i)))
            continue;
        reg.WriteString(QStringLiteral("Name_%1").arg(n), Names[i]);
        reg.WriteString(QStringLiteral("Filename_%1").arg(n), FileNames[i]);
        ++n;
    }
    reg.Sync();
}

bool TCompilerHistory::Record(const QString &version, const QString &fileName) {
    if (version.trimmed().isEmpty() || !IsFile(fileName))
        return false;
    // Versions are unique regardless of case, so "GCC" is refused when "gcc" is already stored.
    for (const QString &n : Names)
        if (n.compare(version, Qt::CaseInsensitive) == 0)
            return false;
    Names << version;
    FileNames << fileName;
    return true;
}

QString TCompilerHistory::FileNameOf(const QString &version) const {
    for (int i = 0; i < Names.size(); ++i)
        if (Names[i].compare(version, Qt::CaseInsensitive) == 0)
            return FileNames.value(i);
    return QString();
}

// Appends to list without clearing it, and skips versions whose file is gone.
void TCompilerHistory::Versions(QStringList &list) const {
    for (int i = 0; i < Names.size(); ++i)
        if (IsFile(FileNames.value(i)))
            list << Names[i];
}

} // namespace quillpad
