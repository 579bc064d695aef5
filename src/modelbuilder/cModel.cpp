/*
 * Builds debugger model files from an MPASM include folder and a device folder. BuildCandidates
 * pairs each device's include file with its PIC<device>.dev file, reads both into a TModelItem,
 * and keeps the devices with a 14- or 16-bit core, registers, RAM banks and a UART, listing the
 * others with a reason in m_leftOut. BuildModel needs that list, because it finds the device
 * through FindCandidate. It then writes or reuses the INI description, turns it back into
 * TICDModelData with DescriptionToModel and writes the .icd file last. Every failure leaves its
 * message in m_lastError.
 */
#include "cModel.h"

#include "cICDModel.h"
#include "cIniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <map>

using namespace velmar;

namespace forgemark {

namespace {

// A lone "/" (size 1) is kept so the root is not emptied; "C:/data//" becomes "C:/data".
QString StripTrailingSeparators(QString p) {
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    return p;
}

// Files of a folder by upper-cased name (names compare without regard to case).
QHash<QString, QString> FilesByUpperName(const QString &folder) {
    QHash<QString, QString> out;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &n : names)
        out.insert(n.toUpper(), n);
    return out;
}

// 1 to 8 hexadecimal digits, nothing else.
bool StrictHex(const QString &text, int32_t &out) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 8)
        return false;
    uint32_t v = 0;
    for (QChar c : t) {
        // Digit values are taken from QChar only for ASCII, so a non-Latin digit that Qt would
        // read as 0 to 9 is refused; letters A to F in either case follow.
        const int d = c.unicode() < 128 ? QChar(c).digitValue() : -1;
        int h = d;
        if (d < 0) {
            const char u = char(c.toUpper().unicode());
            if (u >= 'A' && u <= 'F')
                h = u - 'A' + 10;
            else
                return false;
        }
        // Eight digits fit 32 bits without loss: "1F" gives 31, and "FFFFFFFF" is stored as -1
        // through the int32_t cast.
        v = v * 16 + uint32_t(h);
    }
    out = int32_t(v);
    return true;
}

bool StrictDecimal(const QString &text, int32_t &out) {
    const QString t = text.trimmed();
    // At most 9 digits keeps the value below 1,000,000,000, inside int32_t; signs and inner spaces
    // are refused by the digit check.
    if (t.isEmpty() || t.size() > 9)
        return false;
    int32_t v = 0;
    for (QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    out = v;
    return true;
}

} // namespace

TModels::TModels() {
    const QString documents = StripTrailingSeparators(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QString base = documents + QStringLiteral("/Forgemark");
    m_descriptionFolder = base + QStringLiteral("/INI");
    // The folder the debugger searches first (cICDModel).
    m_modelFolder = UserModelFolder();
    m_monitorFolder = StripTrailingSeparators(QCoreApplication::applicationDirPath()) +
                      QStringLiteral("/Monitor");
    // A failure here only sets m_lastError; BuildModel calls MakeFolders again before it writes
    // anything.
    MakeFolders();
}

TModels::TModels(const QString &descriptionFolder, const QString &modelFolder,
                 const QString &monitorFolder)
    : m_descriptionFolder(StripTrailingSeparators(descriptionFolder)),
      m_modelFolder(StripTrailingSeparators(modelFolder)),
      m_monitorFolder(StripTrailingSeparators(monitorFolder)) {
    MakeFolders();
}

bool TModels::MakeFolders() {
    // Only the two output folders are made; the monitor folder is only read from. The loop stops
    // at the first folder that fails, so the message names that one.
    for (const QString &folder : {m_descriptionFolder, m_modelFolder}) {
        // The isDir check confirms that a folder really stands at the path after mkpath.
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
            m_lastError = QStringLiteral("The folder %1 cannot be created.")
                              .arg(QDir::toNativeSeparators(folder));
            return false;
        }
    }
    return true;
}

QString TModels::MonitorFileName(const TModelItem &item) {
    // Every width other than 14 gets the 18_ monitor; BuildCandidates keeps only 14- and 16-bit
    // candidates.
    return CoreWidth(item) == 14 ? QStringLiteral("16_ICD_PBPX.bas")
                                 : QStringLiteral("18_ICD_PBPX.bas");
}

void TModels::BuildCandidates() {
    // Both lists are emptied first, so a call with a missing folder leaves nothing from an earlier
    // call.
    m_candidates.clear();
    m_leftOut.clear();
    if (m_mpasmFolder.isEmpty() || m_deviceFolder.isEmpty() || !QFileInfo(m_mpasmFolder).isDir() ||
        !QFileInfo(m_deviceFolder).isDir())
        return;

    const QHash<QString, QString> deviceFiles = FilesByUpperName(m_deviceFolder);
    // Sorted, each device once: device name -> include file name as on disk.
    std::map<QString, QString> devices;
    const QStringList incs = QDir(m_mpasmFolder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &file : incs) {
        if (!file.endsWith(QLatin1String(".inc"), Qt::CaseInsensitive))
            continue;
        // Example: "p16f877a.inc" gives base "P16F877A" and device "16F877A", which then needs a
        // file named PIC16F877A.dev in any letter case.
        const QString base = file.left(file.lastIndexOf(QLatin1Char('.'))).toUpper();
        if (!base.startsWith(QLatin1Char('P')))
            continue;
        const QString device = base.mid(1);
        // Names whose device part has no F are skipped silently, with no left-out entry.
        if (!device.contains(QLatin1Char('F')))
            continue;
        // Family-wide include files (p16f1xxx.inc, p16f5x.inc) name no device.
        if (device.contains(QLatin1Char('X')))
            continue;
        if (!deviceFiles.contains(QStringLiteral("PIC") + device + QStringLiteral(".DEV"))) {
            m_leftOut.push_back({device, QStringLiteral("no device file PIC%1.dev").arg(device)});
            continue;
        }
        // emplace keeps the first include file when two names differ only in case, so each device
        // is read once.
        devices.emplace(device, file);
    }

    // The map yields the devices in sorted order, which is the order OnCandidateFound sees them
    // in.
    for (const auto &[device, incFile] : devices) {
        TModelItem item;
        item.device = device;
        item.includePath = m_mpasmFolder + QLatin1Char('/') + incFile;
        item.devicePath =
            m_deviceFolder + QLatin1Char('/') +
            deviceFiles.value(QStringLiteral("PIC") + device + QStringLiteral(".DEV"));
        // A missing include or device file leaves that file's fields at their defaults, which the
        // checks below then report.
        item.Read();
        const int core = CoreWidth(item);
        // Only the first failing check becomes the reason: core width, then registers, then RAM
        // banks, then a TXREG or TXREG1 register.
        QString reason;
        if (core == 12)
            reason = QStringLiteral("12-bit core not supported (14- or 16-bit cores only)");
        else if (core != 14 && core != 16)
            reason = item.coreClass.isEmpty()
                         ? QStringLiteral("core not supported (14- or 16-bit cores only)")
                         : QStringLiteral("core %1 not supported (14- or 16-bit cores only)")
                               .arg(item.coreClass);
        else if (item.sfrs.isEmpty())
            reason = QStringLiteral("no registers in its include file");
        else if (item.banks.isEmpty())
            reason = QStringLiteral("no RAM banks in its device file");
        else if (!item.hasUART)
            reason = QStringLiteral("no UART for the debugger's link");
        if (!reason.isEmpty()) {
            m_leftOut.push_back({device, reason});
            continue;
        }
        m_candidates.push_back(std::move(item));
        // The reference points into m_candidates and stays valid only until the next push_back or
        // the next BuildCandidates call.
        if (OnCandidateFound)
            OnCandidateFound(m_candidates.back());
    }
    // Entries from the file scan arrive in folder-listing order and those from the checks in
    // device order; the stable sort by device merges them and keeps each device's entries in the
    // order found.
    std::stable_sort(m_leftOut.begin(), m_leftOut.end(),
                     [](const TLeftOut &a, const TLeftOut &b) { return a.device < b.device; });
}

// A linear search with case-insensitive names; the returned pointer is into m_candidates and is
// invalidated when BuildCandidates runs again.
const TModelItem *TModels::FindCandidate(const QString &device) const {
    for (const TModelItem &m : m_candidates)
        if (m.device.compare(device, Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

bool TModels::ReadLines(const QString &path, QStringList &lines) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    // The list is cleared only after the file has opened; on failure it keeps its old content.
    lines.clear();
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype nl = data.indexOf('\n', pos);
        if (nl < 0)
            nl = data.size();
        QByteArray line = data.mid(pos, nl - pos);
        // A CR before the LF is dropped so CRLF files give the same lines: "a\r\nb\n" gives "a"
        // and "b", with no empty line after the final newline, while "a\n\n" gives "a" and "".
        if (line.endsWith('\r'))
            line.chop(1);
        // Each byte becomes one Latin-1 character, so the text round-trips byte for byte whatever
        // its encoding.
        lines.append(QString::fromLatin1(line));
        pos = nl + 1;
    }
    return true;
}

bool TModels::DescriptionToModel(const QString &descriptionPath, const QString &device,
                                 const QStringList &monitor, TICDModelData &out, QString &error) {
    const QString file = QFileInfo(descriptionPath).fileName();
    if (!QFileInfo(descriptionPath).isFile()) {
        error = QStringLiteral("The model description %1 cannot be read.").arg(descriptionPath);
        return false;
    }
    const TIniFile ini(descriptionPath);
    // A missing key reads as "0" and so gives 0; only a value that is present but not hexadecimal
    // fails, with a message naming the file, the key and the section.
    auto hexValue = [&](const QString &section, const QString &key, int32_t &v) {
        const QString text = ini.ReadString(section, key, QStringLiteral("0"));
        if (StrictHex(text, v))
            return true;
        error =
            QStringLiteral(
                "%1: the value \"%2\" of key \"%3\" in section [%4] is not a hexadecimal number.")
                .arg(file, text, key, section);
        return false;
    };

    // out is reset first; after a later failure it holds the values read up to that point.
    out = TICDModelData();
    out.version = kModelCurrentVersion;
    out.identity = device + QStringLiteral(".icd");
    for (const auto &[name, value] : ini.ReadSectionValues(QStringLiteral("sfr"))) {
        int32_t address = 0;
        if (!StrictHex(value, address))
            address = 0; // an unreadable SFR address is kept as 0
        out.sfrs.append(TSFRItem{name.toUpper(), address});
    }
    if (!hexValue(QStringLiteral("map"), QStringLiteral("start"), out.ramStart) ||
        !hexValue(QStringLiteral("map"), QStringLiteral("end"), out.ramEnd) ||
        !hexValue(QStringLiteral("map"), QStringLiteral("extended"), out.extended) ||
        !hexValue(QStringLiteral("eeprom"), QStringLiteral("start"), out.eepromStart) ||
        !hexValue(QStringLiteral("eeprom"), QStringLiteral("end"), out.eepromEnd))
        return false;
    // Each entry is a "first = last" pair, both hexadecimal, as ModelDescriptionText writes them.
    for (const auto &[first, last] : ini.ReadSectionValues(QStringLiteral("unimplemented"))) {
        TICDRange r;
        if (!StrictHex(first, r.first) || !StrictHex(last, r.last)) {
            error = QStringLiteral(
                        "%1: the range \"%2 = %3\" in section [unimplemented] is not hexadecimal.")
                        .arg(file, first, last);
            return false;
        }
        out.unimplemented.append(r);
    }
    const QString countText =
        ini.ReadString(QStringLiteral("banks"), QStringLiteral("count"), QStringLiteral("0"));
    int32_t count = 0;
    // The count is decimal, as ModelDescriptionText writes it with QString::number, and must lie
    // from 0 to kMaxRamWindows, since it sets how many [bankN] sections are read.
    if (!StrictDecimal(countText, count) || count > kMaxRamWindows) {
        error = QStringLiteral(
                    "%1: the bank count \"%2\" in section [banks] is not a number from 0 to %3.")
                    .arg(file, countText)
                    .arg(kMaxRamWindows);
        return false;
    }
    // Sections are named bank0 to bank<count-1>; a missing section reads as all zeros through the
    // "0" default.
    for (int n = 0; n < count; ++n) {
        const QString section = QStringLiteral("bank%1").arg(n);
        TBankItem b;
        if (!hexValue(section, QStringLiteral("start"), b.start) ||
            !hexValue(section, QStringLiteral("end"), b.end) ||
            !hexValue(section, QStringLiteral("IRP"), b.IRP))
            return false;
        out.banks.append(b);
    }
    out.monitor = monitor;
    return true;
}

TModels::TBuildResult TModels::BuildModel(const QString &monitorPath, const QString &device) {
    // The monitor path is recorded and the old error cleared even when the call ends early.
    m_lastError.clear();
    m_monitorPath = monitorPath;
    const TModelItem *item = FindCandidate(device);
    if (!item)
        return TBuildResult::NothingToDo;
    // The output folders may have gone since start-up (or never been made):
    // made again here, or the failure names the folder.
    if (!MakeFolders())
        return TBuildResult::Failed;

    const QString text = ModelDescriptionText(*item);
    QString descriptionPath;
    const QHash<QString, QString> existing = FilesByUpperName(m_descriptionFolder);
    // The override name is matched in upper case against the folder listing, so my.16f877a.ini and
    // MY.16F877A.INI both count; an override is read as it is and never rewritten.
    const QString myName = QStringLiteral("MY.") + item->device.toUpper() + QStringLiteral(".INI");
    if (existing.contains(myName)) {
        descriptionPath = m_descriptionFolder + QLatin1Char('/') + existing.value(myName);
    } else {
        // Without an override the generated <device>.ini is rewritten on every build; QSaveFile
        // replaces the old file only on commit, so a failed write leaves it in place.
        descriptionPath =
            m_descriptionFolder + QLatin1Char('/') + item->device + QStringLiteral(".ini");
        QSaveFile f(descriptionPath);
        // toLatin1 maps each character back to one byte, the inverse of the fromLatin1 reads in
        // cModelItem.cpp.
        const QByteArray bytes = text.toLatin1();
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
            m_lastError = QStringLiteral("The model description %1 cannot be written: %2")
                              .arg(descriptionPath, f.errorString());
            return TBuildResult::Failed;
        }
    }

    QStringList monitor;
    // A monitor file that does not exist gives an empty monitor and is not an error; only an
    // existing file that cannot be opened fails.
    if (QFileInfo(monitorPath).isFile() && !ReadLines(monitorPath, monitor)) {
        m_lastError = QStringLiteral("The monitor file %1 cannot be read.").arg(monitorPath);
        return TBuildResult::Failed;
    }

    TICDModelData data;
    // The description is read back from disk, so an override or a hand-edited value is what
    // reaches the model.
    if (!DescriptionToModel(descriptionPath, item->device, monitor, data, m_lastError))
        return TBuildResult::Failed;
    QString error;
    // The model file is written last, so every earlier failure leaves any existing .icd untouched.
    if (!WriteICDModelFile(ModelPath(item->device), data, &error)) {
        m_lastError = QStringLiteral("The model file %1 cannot be written: %2")
                          .arg(ModelPath(item->device), error);
        return TBuildResult::Failed;
    }
    return TBuildResult::Built;
}

} // namespace forgemark
