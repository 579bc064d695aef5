#pragma once
// Code generator descriptors: every "*.ini" below the CodeGenerators folder that
// names a usable generator becomes one TLanguageItem.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace quintor {

enum class TLanguageKind { None = 0, UsbDevice = 1, Host = 2 };

struct TLanguageItem {
    TLanguageKind Kind = TLanguageKind::None;
    QString DisplayName;
    QString DefaultDevice;
    QString ExeName;      // relative to the CodeGenerators folder
    QString TargetFolder; // project sub-folder the generator writes into
    bool ServiceInterrupt = false;
    bool TrayApplication = false;
    QStringList Devices;
    QString FileName; // the descriptor it came from

    // Reads one descriptor; false when it is missing or not a usable generator.
    bool LoadFromFile(const QString &fileName);
    bool IsValid() const;
};

class TLanguage {
public:
    // Searches <programFolder>/CodeGenerators depth first and keeps the valid
    // descriptors in discovery order. Replaces whatever was loaded before.
    void Load(const QString &programFolder);
    // Same, for a CodeGenerators folder given directly.
    void LoadFolder(const QString &codeGeneratorsFolder);

    void Names(TLanguageKind kind, QStringList &list) const;
    QString DisplayNameForExe(const QString &exeName) const;
    const TLanguageItem *FindByDisplayName(const QString &name) const;

    int Count() const { return int(m_items.size()); }
    const TLanguageItem &Item(int i) const { return *m_items[size_t(i)]; }

    // Candidate descriptor files in discovery order (directories first visited
    // as met in a name-sorted listing).
    static QStringList FindDescriptors(const QString &folder);

private:
    std::vector<std::unique_ptr<TLanguageItem>> m_items;
};

QString CodeGeneratorsFolder(const QString &programFolder);

} // namespace quintor
