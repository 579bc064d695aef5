/*
 * Reads an MPASM include file and a device file into a TModelItem and writes the model description
 * text from it. Read loads both files and runs ReadIncludeText (registers, UART, unimplemented
 * RAM, highest RAM address), then ReadDeviceText (RAM banks, EEPROM span, core class, program
 * end), both working on the raw bytes through string_view with ASCII-only case folding. CoreWidth
 * takes the core width from the device file's class or, when there is none, from the name.
 * ModelDescriptionText renders the INI sections and keys that TModels::DescriptionToModel reads
 * back, with hexadecimal values and a decimal bank count.
 */
#include "cModelItem.h"

#include <QFile>

namespace forgemark {

namespace {

using sv = std::string_view;

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

sv Trim(sv s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

constexpr char Up(char c) {
    // ASCII only; every needle and prefix passed below is already upper case, so bytes above 127
    // never match a letter.
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

// Case-insensitive search of an upper-case needle; npos when absent.
size_t FindNoCase(sv hay, sv needleUpper, size_t from = 0) {
    if (needleUpper.size() > hay.size())
        return sv::npos;
    // from is the first position tried; FindNoCase("x equ 5", "EQU") gives 2, and a needle longer
    // than the text gives npos at once.
    for (size_t i = from; i + needleUpper.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needleUpper.size() && Up(hay[i + k]) == needleUpper[k])
            ++k;
        if (k == needleUpper.size())
            return i;
    }
    return sv::npos;
}

bool Contains(sv hay, sv needleUpper) {
    return FindNoCase(hay, needleUpper) != sv::npos;
}

bool StartsNoCase(sv s, sv prefixUpper) {
    if (s.size() < prefixUpper.size())
        return false;
    for (size_t i = 0; i < prefixUpper.size(); ++i)
        if (Up(s[i]) != prefixUpper[i])
            return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const char u = Up(c);
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// A whole text of 1 to 8 hexadecimal digits.
bool ParseHex(sv s, int32_t &out) {
    if (s.empty() || s.size() > 8)
        return false;
    uint32_t v = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0)
            return false;
        v = v * 16 + uint32_t(d);
    }
    // No PIC address needs more than 28 bits; a wider value is not an address and
    // would overflow the sizes and ends computed from it.
    if (v > 0x0FFFFFFFu)
        return false;
    out = int32_t(v);
    return true;
}

// The run of hexadecimal digits at the start of s.
sv HexRun(sv s) {
    size_t n = 0;
    // Example: "1F'   ; comment" gives "1F"; text that does not start with a hex digit gives an
    // empty run, which ParseHex refuses.
    while (n < s.size() && HexDigit(s[n]) >= 0)
        ++n;
    return s.substr(0, n);
}

template <typename F> void ForEachLine(sv text, F &&f) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == sv::npos)
            nl = text.size();
        // Each line is trimmed, which also drops the CR of CRLF lines; a final newline yields no
        // extra empty line.
        f(Trim(text.substr(pos, nl - pos)));
        pos = nl + 1;
    }
}

QString Upper(sv s) {
    // Latin-1 maps each byte to one character, so names with any byte value survive the
    // conversion.
    QString q = QString::fromLatin1(s.data(), qsizetype(s.size()));
    return q.toUpper();
}

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    // An empty path or an unreadable file gives no bytes, so the reader sees no lines and the
    // item's fields keep their defaults.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QString Hex(int32_t v, int digits) {
    // The value is zero-padded to at least the given digits and upper-cased: Hex(31, 4) gives
    // "001F"; a wider value keeps all its digits.
    return QStringLiteral("%1").arg(uint32_t(v), digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

void TModelItem::ReadIncludeText(sv text) {
    // SFRs: the "Register Files" section of the include file.
    bool section = false;
    ForEachLine(text, [&](sv line) {
        if (line.empty())
            return;
        // A line naming "Register Files" opens the section; a later such line opens it again.
        if (Contains(line, "REGISTER FILES")) {
            section = true;
            return;
        }
        if (!section)
            return;
        const bool comment = line.front() == ';';
        // The section ends at a non-comment line without EQU, at the status-bits banner, or at any
        // ";---" rule that does not mention a bank, so bank separator rules inside the register
        // list keep it open.
        if ((!Contains(line, "EQU") && !comment) || Contains(line, ";----- STATUS BITS") ||
            (Contains(line, ";---") && !Contains(line, "BANK"))) {
            section = false;
            return;
        }
        if (comment)
            return;
        TSFR sfr;
        const size_t equ = FindNoCase(line, "EQU");
        // Non-comment lines that reach this point contain EQU, so equ is a real position and the
        // name is the trimmed text before it, upper-cased.
        sfr.name = Upper(Trim(line.substr(0, equ)));
        // The address is the run of hex digits after H': "STATUS EQU H'0003'" gives STATUS at 3. A
        // line without H' keeps the TSFR's default address.
        const size_t h = FindNoCase(line, "H'");
        if (h != sv::npos) {
            int32_t v = 0;
            if (ParseHex(HexRun(line.substr(h + 2)), v))
                sfr.address = v;
        }
        // Either transmit register marks the part as having the UART the debugger links through;
        // BuildCandidates refuses parts without it.
        if (sfr.name == QLatin1String("TXREG") || sfr.name == QLatin1String("TXREG1"))
            hasUART = true;
        sfrs.append(sfr);
    });

    // RAM: the unimplemented ranges and the highest RAM address.
    ForEachLine(text, [&](sv line) {
        const size_t bad = FindNoCase(line, "__BADRAM");
        if (bad != sv::npos) {
            std::string kept;
            // Only commas, dashes and hex digits are kept: "__BADRAM H'07'-H'09', H'0D'" becomes
            // "07-09,0D", giving the ranges 07 to 09 and 0D to 0D.
            for (char c : line.substr(bad + 8))
                if (c == ',' || c == '-' || HexDigit(c) >= 0)
                    kept += c;
            sv rest(kept);
            while (true) {
                const size_t comma = rest.find(',');
                const sv part = rest.substr(0, comma);
                const size_t dash = part.find('-');
                TBadRAM r;
                // A part without a dash is a single address, stored with first = last; a part that
                // does not parse is dropped.
                const bool ok = dash == sv::npos ? ParseHex(part, r.first) && ParseHex(part, r.last)
                                                 : ParseHex(part.substr(0, dash), r.first) &&
                                                       ParseHex(part.substr(dash + 1), r.last);
                if (ok)
                    unimplemented.append(r);
                if (comma == sv::npos)
                    break;
                rest.remove_prefix(comma + 1);
            }
            return;
        }
        // Read only while maxRAM is 0; once a nonzero value is set, later __MAXRAM lines are
        // ignored. All hex digits after the keyword are gathered, so "__MAXRAM H'1FF'" gives
        // 0x1FF, and an unparsable value leaves 0.
        if (maxRAM == 0) {
            const size_t mr = FindNoCase(line, "__MAXRAM");
            if (mr != sv::npos) {
                std::string digits;
                for (char c : line.substr(mr + 8))
                    if (HexDigit(c) >= 0)
                        digits += c;
                int32_t v = 0;
                maxRAM = ParseHex(digits, v) ? v : 0;
            }
        }
    });
}

void TModelItem::ReadDeviceText(sv text) {
    ForEachLine(text, [&](sv line) {
        // NUMBANKS = n, with 1 to 4 decimal digits and n at most kMaxRamWindows, appends n banks
        // of 256 addresses, bank i covering i*256 to i*256+255 with i as its third value:
        // NUMBANKS=4 gives 0000-00FF up to 0300-03FF. Any other value appends nothing.
        if (StartsNoCase(line, "NUMBANKS")) {
            const size_t eq = line.find('=');
            if (eq == sv::npos)
                return;
            const sv count = Trim(line.substr(eq + 1));
            int n = 0;
            bool ok = !count.empty() && count.size() <= 4;
            for (char c : count) {
                if (!ok || c < '0' || c > '9') {
                    ok = false;
                    break;
                }
                n = n * 10 + (c - '0');
            }
            if (!ok || n > kMaxRamWindows)
                return;
            for (int i = 0; i < n; ++i)
                banks.append(TRamBank{i * 256, i * 256 + 255, i});
        } else if (StartsNoCase(line, "EEDATA")) {
            // Two 0x values are needed: "EEDATA (0x2100-0x21FF)" gives a span of 0xFF, the last
            // address minus the first.
            const size_t a = FindNoCase(line, "0X");
            if (a == sv::npos)
                return;
            const size_t b = FindNoCase(line, "0X", a + 2);
            if (b == sv::npos)
                return;
            int32_t first = 0, last = 0;
            if (ParseHex(HexRun(line.substr(a + 2)), first) &&
                ParseHex(HexRun(line.substr(b + 2)), last))
                eeprom.span = last - first;
        } else if (StartsNoCase(line, "CLASS=")) {
            const sv value = Trim(line.substr(6));
            coreClass = QString::fromLatin1(value.data(), qsizetype(value.size())).toUpper();
        } else if (StartsNoCase(line, "PGMMEM")) {
            // The end follows "-0x" up to a closing parenthesis: "PGMMEM (0x0000-0x1FFF)" gives
            // programEnd 0x1FFF.
            const size_t at = FindNoCase(line, "-0X");
            if (at == sv::npos)
                return;
            sv rest = line.substr(at + 3);
            rest = Trim(rest.substr(0, rest.find(')')));
            int32_t v = 0;
            if (ParseHex(rest, v))
                programEnd = v;
        }
    });
}

void TModelItem::Read() {
    // The include file is read first, then the device file; the lists are appended to and not
    // cleared, so reading an item twice repeats its registers, ranges and banks.
    const QByteArray inc = ReadAll(includePath);
    ReadIncludeText(sv(inc.constData(), size_t(inc.size())));
    const QByteArray dev = ReadAll(devicePath);
    ReadDeviceText(sv(dev.constData(), size_t(dev.size())));
}

int CoreWidth(const QString &device) {
    // By name prefix, used for items without a class: "16F877A" gives 14, "18F4550" gives 16,
    // anything else 0.
    if (device.startsWith(QLatin1String("12")))
        return 12;
    if (device.startsWith(QLatin1String("16")))
        return 14;
    if (device.startsWith(QLatin1String("18")))
        return 16;
    return 0;
}

// Unknown classes give 0, which BuildCandidates reports as an unsupported core.
int ClassCoreWidth(const QString &c) {
    const QString u = c.trimmed().toUpper();
    if (u == QLatin1String("PIC12") || u == QLatin1String("PIC12E") || u == QLatin1String("PIC12I"))
        return 12;
    if (u == QLatin1String("PIC14") || u == QLatin1String("PIC14E") ||
        u == QLatin1String("PIC14EX"))
        return 14;
    if (u == QLatin1String("PIC16E"))
        return 16;
    return 0;
}

int CoreWidth(const TModelItem &item) {
    // A class from the device file takes precedence over the device name.
    return item.coreClass.isEmpty() ? CoreWidth(item.device) : ClassCoreWidth(item.coreClass);
}

QString ModelDescriptionText(const TModelItem &m) {
    const QString tab = QStringLiteral("\t");
    QStringList out;
    const QString rule = QStringLiteral(";********************************");
    out << rule << QStringLiteral(";* ICD Model File") << QStringLiteral(";* Device : ") + m.device;
    // ROM is programEnd + 1, in whole KB by integer division: programEnd 0x1FFF gives "$2000 - 8
    // KB".
    out << QStringLiteral(";* ROM    : $") + Hex(m.programEnd + 1, 4) + QStringLiteral(" - ") +
               QString::number((m.programEnd + 1) / 1024) + QStringLiteral(" KB");
    // RAM is maxRAM + 1: maxRAM 0x1FF gives "$0200 - 512 Bytes".
    out << QStringLiteral(";* RAM    : $") + Hex(m.maxRAM + 1, 4) + QStringLiteral(" - ") +
               QString::number(m.maxRAM + 1) + QStringLiteral(" Bytes");
    if (m.eeprom.HasEEPROM())
        out << QStringLiteral(";* EEPROM : $") + Hex(m.eeprom.Size(), 4) + QStringLiteral(" - ") +
                   QString::number(m.eeprom.Size()) + QStringLiteral(" Bytes");
    out << rule << QString();
    out << QStringLiteral("[map]") << QStringLiteral("start") + tab + QStringLiteral(" = 0")
        << QStringLiteral("end") + tab + QStringLiteral(" = ") + Hex(m.maxRAM, 4)
        << (m.programEnd > 0xFFFF ? QStringLiteral("extended = 1") : QStringLiteral("extended = 0"))
        << QString();
    out << QStringLiteral("[eeprom]") << QStringLiteral("start") + tab + QStringLiteral(" = 0")
        << QStringLiteral("end") + tab + QStringLiteral(" = ") + Hex(m.eeprom.span, 4) << QString();
    // The count is written in decimal, as DescriptionToModel's StrictDecimal expects; every other
    // value is hexadecimal without a prefix, for StrictHex.
    out << QStringLiteral("[banks]")
        << QStringLiteral("count") + tab + QStringLiteral(" = ") + QString::number(m.banks.size())
        << QString();
    // Bank bounds and IRP are rebuilt from the index, matching the 256-address banks that
    // ReadDeviceText creates, rather than copied from each stored bank.
    for (int n = 0; n < m.banks.size(); ++n) {
        out << QStringLiteral("[bank%1]").arg(n)
            << QStringLiteral("start") + tab + QStringLiteral(" = ") + Hex(n * 256, 4)
            << QStringLiteral("end") + tab + QStringLiteral(" = ") + Hex(n * 256 + 255, 4)
            << QStringLiteral("IRP") + tab + QStringLiteral(" = ") + Hex(n, 2) << QString();
    }
    out << QString() << QStringLiteral("[sfr]");
    for (const TSFR &s : m.sfrs)
        out << s.name + (s.name.size() <= 7 ? tab : QString()) + QStringLiteral(" = ") +
                   Hex(s.address, 4);
    out << QString() << QStringLiteral("[unimplemented]");
    for (const TBadRAM &r : m.unimplemented)
        out << Hex(r.first, 4) + tab + QStringLiteral(" = ") + Hex(r.last, 4);
    out << QString();
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace forgemark
