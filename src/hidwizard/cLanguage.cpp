/*
 * Finds generator descriptors by walking a CodeGenerators folder depth first and turns each one
 * into a TLanguageItem. FindDescriptors gathers candidate .ini paths through collect, and
 * LoadFromFile reads one file's LANGUAGE and DEVICE_LIST sections through TIniFile. LoadFolder
 * keeps only the items IsValid accepts, in discovery order, and every lookup scans that list from
 * the front, so the first match wins.
 */
#include "cLanguage.h"
#include "cIniFile.h"
#include <QDir>
#include <QFileInfo>

using namespace velmar;

namespace quintor {

QString CodeGeneratorsFolder(const QString &programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("CodeGenerators"));
}

// Recurses into each subdirectory as soon as it is met in the name-sorted listing, so files and
// subfolders come out interleaved by name rather than files first.
static void collect(const QString &folder, QStringList &out) {
    QDir dir(folder);
    // A name-sorted listing keeps discovery stable across file systems.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &fi : entries) {
        if (fi.isDir()) {
            if (!fi.isSymLink()) // a link back up the tree must not loop forever
                collect(fi.filePath(), out);
        } else if (fi.suffix().compare(QLatin1String("ini"), Qt::CaseInsensitive) == 0 &&
                   fi.fileName().size() > 4) {
            // The size check drops a file named just ".ini", while "a.ini" (5 characters) is kept;
            // the suffix test ignores case, so "X.INI" counts too.
            out << fi.filePath();
        }
    }
}

QStringList TLanguage::FindDescriptors(const QString &folder) {
    QStringList out;
    if (QFileInfo(folder).isDir())
        collect(folder, out);
    return out;
}

bool TLanguageItem::LoadFromFile(const QString &fileName) {
    *this = TLanguageItem();
    // The reset above clears fields from any earlier load, and FileName is set before the checks
    // so even a rejected item names the file it came from.
    FileName = fileName;
    if (!QFileInfo(fileName).isFile())
        return false;
    TIniFile ini(fileName);
    const QString section = QStringLiteral("LANGUAGE");
    const QString type = ini.ReadString(section, QStringLiteral("Type"), QString());
    // A Type other than these two, or none at all, leaves Kind as None, which IsValid rejects.
    if (type.compare(QLatin1String("usbdevice"), Qt::CaseInsensitive) == 0)
        Kind = TLanguageKind::UsbDevice;
    else if (type.compare(QLatin1String("host"), Qt::CaseInsensitive) == 0)
        Kind = TLanguageKind::Host;
    DisplayName = ini.ReadString(section, QStringLiteral("DisplayName"), QString());
    ExeName = ini.ReadString(section, QStringLiteral("ExeName"), QString());
    TargetFolder = ini.ReadString(section, QStringLiteral("TargetFolder"), QString());
    if (Kind == TLanguageKind::UsbDevice) {
        ServiceInterrupt = ini.ReadBool(section, QStringLiteral("ServiceInterrupt"), false);
        // Every key of DEVICE_LIST becomes a device; the first one whose value is "defaultitem"
        // (any case) becomes the default, and later ones are ignored.
        for (const auto &kv : ini.ReadSectionValues(QStringLiteral("DEVICE_LIST"))) {
            Devices << kv.first;
            if (DefaultDevice.isEmpty() &&
                kv.second.compare(QLatin1String("defaultitem"), Qt::CaseInsensitive) == 0)
                DefaultDevice = kv.first;
        }
    } else if (Kind == TLanguageKind::Host) {
        TrayApplication = ini.ReadBool(section, QStringLiteral("TrayApplication"), false);
    }
    return IsValid();
}

bool TLanguageItem::IsValid() const {
    const bool texts = !DisplayName.isEmpty() && !ExeName.isEmpty() && !TargetFolder.isEmpty();
    if (Kind == TLanguageKind::UsbDevice)
        return texts && !Devices.isEmpty();
    return Kind == TLanguageKind::Host && texts;
}

void TLanguage::Load(const QString &programFolder) {
    LoadFolder(CodeGeneratorsFolder(programFolder));
}

void TLanguage::LoadFolder(const QString &codeGeneratorsFolder) {
    // Clearing destroys the items, so pointers from FindByDisplayName and references from Item do
    // not outlive the next load.
    m_items.clear();
    for (const QString &file : FindDescriptors(codeGeneratorsFolder)) {
        auto item = std::make_unique<TLanguageItem>();
        if (item->LoadFromFile(file))
            m_items.push_back(std::move(item));
    }
}

void TLanguage::Names(TLanguageKind kind, QStringList &list) const {
    list.clear();
    for (const auto &item : m_items)
        if (item->Kind == kind)
            list << item->DisplayName;
}

QString TLanguage::DisplayNameForExe(const QString &exeName) const {
    for (const auto &item : m_items)
        if (item->ExeName.compare(exeName, Qt::CaseInsensitive) == 0)
            return item->DisplayName;
    return QString();
}

// Names compare without case, so two descriptors differing only in case resolve to the first one
// loaded; null when nothing matches.
const TLanguageItem *TLanguage::FindByDisplayName(const QString &name) const {
    for (const auto &item : m_items)
        if (item->DisplayName.compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

} // namespace quintor
