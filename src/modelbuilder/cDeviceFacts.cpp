/*
 * Gathers a device's facts from two texts into one TDeviceFacts and writes them out as a device
 * file. ReadGpasmSummary reads key: value lines and ReadLinkerScript reads CODEPAGE lines; each
 * sets only the fields it finds, so where both give a value, such as the EEPROM range, the later
 * call wins.
 */
#include "cDeviceFacts.h"

#include <QRegularExpression>
#include <QStringList>

namespace forgemark {

namespace {
// Accepts decimal or 0x-prefixed hex after trimming; a negative value or one above INT32_MAX
// fails, and out is written only on success, so a bad field keeps its earlier value.
bool Number(const QString &text, int32_t &out) {
    bool ok = false;
    const QString t = text.trimmed();
    const qlonglong v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                            ? t.mid(2).toLongLong(&ok, 16)
                            : t.toLongLong(&ok, 10);
    if (!ok || v < 0 || v > INT32_MAX)
        return false;
    out = int32_t(v);
    return true;
}

// At least four upper-case hex digits: 255 gives 0x00FF, while 0x1FFFF keeps all five.
QString Hex4(int32_t v) {
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(uint32_t(v), 4, 16, QLatin1Char('0')).toUpper();
}
} // namespace

// An explicit bank count wins; otherwise the banks cover 0 to maxRAM: maxRAM 0x1FF with 128-byte
// banks gives (511 + 128) / 128 = 4. Returns 0 when neither is known.
int TDeviceFacts::NumBanks() const {
    if (bankNumber > 0)
        return bankNumber;
    if (bankSize > 0 && maxRAM >= 0)
        return (maxRAM + bankSize) / bankSize;
    return 0;
}

void ReadGpasmSummary(const QString &text, TDeviceFacts &f) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const qsizetype colon = raw.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = raw.left(colon).trimmed();
        const QString value = raw.mid(colon + 1).trimmed();
        // Numeric fields read only the first word of the value, so anything after it on the line
        // is ignored.
        const QString first = value.section(QLatin1Char(' '), 0, 0);
        if (key == QLatin1String("Names")) {
            // "pic16f877a, p16f877a, 16f877a": the last is the bare device name.
            f.device = value.section(QLatin1Char(','), -1).trimmed().toUpper();
        } else if (key == QLatin1String("Class")) {
            f.coreClass = value;
        } else if (key == QLatin1String("Bank Size")) {
            Number(first, f.bankSize);
        } else if (key == QLatin1String("Bank Number")) {
            Number(first, f.bankNumber);
        } else if (key == QLatin1String("Max. RAM Addr.")) {
            Number(first, f.maxRAM);
        } else if (key == QLatin1String("Program Size")) {
            // A size of 8192 gives programEnd 8191.
            int32_t size = 0;
            if (Number(first, size) && size > 0)
                f.programEnd = size - 1;
        } else if (key == QLatin1String("EEPROM Range")) {
            const QStringList parts = value.split(QLatin1Char('-'));
            int32_t a = 0, b = 0;
            // Both ends must parse and run upward, as in 0x2100-0x21FF; otherwise the range is
            // left as it was.
            if (parts.size() == 2 && Number(parts[0], a) && Number(parts[1], b) && b >= a) {
                f.eepromFirst = a;
                f.eepromLast = b;
            }
        }
    }
}

void ReadLinkerScript(const QString &text, TDeviceFacts &f) {
    static const QRegularExpression page(
        QStringLiteral(
            "^\\s*CODEPAGE\\s+NAME=(\\S+)\\s+START=(0x[0-9A-Fa-f]+)\\s+END=(0x[0-9A-Fa-f]+)(.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    int32_t lastCode = -1;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const auto m = page.match(line);
        if (!m.hasMatch())
            continue;
        int32_t start = 0, end = 0;
        if (!Number(m.captured(2), start) || !Number(m.captured(3), end) || end < start)
            continue;
        const QString name = m.captured(1).toLower();
        const bool isProtected =
            m.captured(4).contains(QLatin1String("PROTECTED"), Qt::CaseInsensitive);
        // The eedata page gives the EEPROM range even when protected; any other page counts only
        // when unprotected, and the highest END among those becomes programEnd.
        if (name == QLatin1String("eedata")) {
            f.eepromFirst = start;
            f.eepromLast = end;
        } else if (!isProtected && end > lastCode) {
            lastCode = end;
        }
    }
    // With no such page, programEnd keeps its earlier value.
    if (lastCode >= 0)
        f.programEnd = lastCode;
}

QString DeviceFileText(const TDeviceFacts &f, const QString &origin) {
    QStringList out;
    out << QStringLiteral("; Device file for PIC%1, made from %2.").arg(f.device, origin)
        << QStringLiteral("; Read by Forgemark: program memory, data EEPROM and RAM banks.")
        << QStringLiteral("[device]") << QStringLiteral("NAME=PIC%1").arg(f.device)
        << QStringLiteral("CLASS=%1").arg(f.coreClass)
        << QStringLiteral("PGMMEM (0x0000-%1)").arg(Hex4(f.programEnd));
    // The EEDATA line is written only for a valid range.
    if (f.eepromFirst >= 0 && f.eepromLast >= f.eepromFirst)
        out << QStringLiteral("EEDATA (%1-%2)").arg(Hex4(f.eepromFirst), Hex4(f.eepromLast));
    out << QStringLiteral("NUMBANKS=%1").arg(f.NumBanks());
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace forgemark
