/*
 * Builds a TDevice for a part name from gputils' files. The name is normalised first. The header
 * p<part>.inc gives registers, unique bit names, configuration words with their symbols and masks,
 * and RAM limits. The core is then chosen from the first configuration word address, and the
 * linker script gives program pages, RAM banks, shared RAM and EEPROM. Load runs these steps in
 * that order because the core sets the program limit the linker script reader applies, and the
 * page and bank sizes and erased values filled in afterwards. FindDevice keeps every load result,
 * failures included, in a mutex-guarded cache, and GputilsFolder searches for the folder once per
 * process.
 */
#include "cDevice.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <map>

namespace velc {

namespace {

// "PIC16F628A", "p16f628a", " 16f628a " -> "16F628A".
QString NormalName(const QString &name) {
    // Trimming and upper case come first so the prefix tests need no case variants. A lone "P" is
    // dropped only when a digit follows it, so "p16f628a" becomes "P16F628A" and then "16F628A",
    // while a name like "PX1" keeps its P.
    QString n = name.trimmed().toUpper();
    if (n.startsWith(QLatin1String("PIC")))
        n = n.mid(3);
    else if (n.startsWith(QLatin1Char('P')) && n.size() > 1 && n[1].isDigit())
        n = n.mid(1);
    return n;
}

// A number as gputils' headers and linker scripts write it: H'1F', 0x1F, 1F (hex in
// the linker scripts), 12 (decimal, a few equates of the PIC18 headers).
bool HeaderNumber(QString t, int &value) {
    // For "H'1F'" the text between the quotes (size minus 3 characters, from index 2) is read as
    // hex and gives 31. For "0x1F" the text after the prefix is read as hex. Anything else is read
    // as decimal, and the result says whether the whole text was a number.
    t = t.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1String("H'"), Qt::CaseInsensitive) && t.endsWith(QLatin1Char('\''))) {
        value = t.mid(2, t.size() - 3).toInt(&ok, 16);
        return ok;
    }
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        value = t.mid(2).toInt(&ok, 16);
        return ok;
    }
    value = t.toInt(&ok, 10);
    return ok;
}

// One "NAME EQU value" line; false for anything else.
bool EquLine(const QString &line, QString &name, int &value) {
    // This is a cheap reject before any splitting, since most header lines carry no EQU at all.
    if (!line.contains(QLatin1String("EQU"), Qt::CaseInsensitive))
        return false;
    // Text after ';' is a comment and is dropped before the words are counted.
    const int semi = int(line.indexOf(QLatin1Char(';')));
    const QStringView code = semi >= 0 ? QStringView(line).left(semi) : QStringView(line);
    QStringView words[4];
    int n = 0;
    int i = 0;
    // At most four whitespace-separated words are taken. Together with the check below, a line is
    // accepted only when it holds exactly three words with EQU in the middle, so "STATUS EQU
    // H'0003'" gives STATUS = 3.
    while (i < code.size() && n < 4) {
        while (i < code.size() && code[i].isSpace())
            ++i;
        const int start = i;
        while (i < code.size() && !code[i].isSpace())
            ++i;
        if (i > start)
            words[n++] = code.mid(start, i - start);
    }
    while (i < code.size() && code[i].isSpace())
        ++i;
    if (n != 3 || i < code.size() ||
        words[1].compare(QLatin1String("EQU"), Qt::CaseInsensitive) != 0)
        return false;
    // Names are kept upper case, matching the upper-case keys TDevice documents for its lookup
    // tables.
    name = words[0].toString().toUpper();
    return HeaderNumber(words[2].toString(), value);
}

// The whole file is read as Latin-1, split at '\n', and each line is trimmed, which also removes
// the '\r' of CRLF line ends. ok is false only when the file cannot be opened.
QStringList ReadLines(const QString &path, bool &ok) {
    QFile f(path);
    ok = f.open(QIODevice::ReadOnly);
    if (!ok)
        return {};
    QStringList lines;
    for (const QByteArray &l : f.readAll().split('\n'))
        lines << QString::fromLatin1(l).trimmed();
    return lines;
}

// The header: registers, bits, configuration words and their symbols, RAM limits.
bool ReadHeader(const QString &path, TDevice &d, QString &why) {
    bool ok = false;
    const QStringList lines = ReadLines(path, ok);
    if (!ok) {
        why = QStringLiteral("gputils has no header for it (%1)").arg(path);
        return false;
    }
    // part records which header section the current lines belong to. It changes only at ";-----"
    // banners and the "Configuration Bits" comment line, and it decides what an EQU line means.
    enum { None, Regs, Bits, ConfigAddr, ConfigOptions, Other } part = None;
    // This is the index in ConfigWords of the option section being read. It is -1 when the
    // banner's word was not among the configuration addresses read earlier, and that section's
    // options are then skipped.
    int optionWord = -1;
    // The header lists the options of one setting together, a blank line between
    // settings: the bits a setting owns are the bits any of its options clears.
    QStringList group;
    int groupMask = 0;
    // Every symbol of the finished group gets the union mask. On a 14-bit part, options 0x3FFC,
    // 0x3FFD, 0x3FFE and 0x3FFF clear 0x3, 0x2, 0x1 and 0 respectively, so each of the four gets
    // mask 0x0003.
    auto endGroup = [&] {
        for (const QString &s : group)
            d.ConfigSymbolMask.insert(s, groupMask);
        group.clear();
        groupMask = 0;
    };
    // Bit names are gathered here first. A name seen with two different numbers goes into
    // ambiguous and is left out of d.Bits at the end.
    QHash<QString, int> bits;
    QSet<QString> ambiguous;
    for (const QString &line : lines) {
        // A blank or comment line closes the current option group. This runs before the banner
        // test, so every banner line closes a group too.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            endGroup();
        if (line.startsWith(QLatin1String(";-----"))) {
            if (line.contains(QLatin1String("Register Files"))) {
                part = Regs;
            } else if (line.contains(QLatin1String(" Bits "))) {
                part = Bits;
            } else if (line.contains(QLatin1String(" Options "))) {
                // ";----- CONFIG1H Options ---" -> the word _CONFIG1H
                const QString word =
                    QLatin1Char('_') + line.mid(7).section(QLatin1Char(' '), 0, 0).toUpper();
                // The banner's word is looked up by name among the _CONFIG addresses already read;
                // if several match, the last one wins.
                optionWord = -1;
                for (int i = 0; i < int(d.ConfigWords.size()); ++i)
                    if (d.ConfigWords[size_t(i)].Name == word)
                        optionWord = i;
                part = ConfigOptions;
            } else if (part != Regs || !line.contains(QLatin1String("Bank"))) {
                part = Other;
            }
            continue;
        }
        // This comment line opens the list of _CONFIG addresses. That list has to be read before
        // the option banners, or optionWord cannot find the words.
        if (line.contains(QLatin1String("Configuration Bits")) &&
            line.startsWith(QLatin1Char(';'))) {
            part = ConfigAddr;
            continue;
        }
        if (line.startsWith(QLatin1String("__MAXRAM"), Qt::CaseInsensitive)) {
            HeaderNumber(line.mid(8), d.MaxRam);
            continue;
        }
        // Each comma-separated item is "start-end" or a single address. A single address becomes a
        // one-address range, such as 7..7, and an item whose start is not a number is skipped.
        if (line.startsWith(QLatin1String("__BADRAM"), Qt::CaseInsensitive)) {
            for (const QString &r : line.mid(8).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QStringList ends = r.trimmed().split(QLatin1Char('-'));
                TRange range;
                if (HeaderNumber(ends.value(0), range.Start)) {
                    range.End = range.Start;
                    if (ends.size() > 1)
                        HeaderNumber(ends[1], range.End);
                    d.BadRam.push_back(range);
                }
            }
            continue;
        }
        QString name;
        int value = 0;
        if (!EquLine(line, name, value))
            continue;
        switch (part) {
        case Regs:
            d.Registers.insert(name, value);
            break;
        case Bits: {
            auto it = bits.find(name);
            if (it == bits.end())
                bits.insert(name, value);
            else if (it.value() != value)
                ambiguous.insert(name);
            break;
        }
        case ConfigAddr:
            // Only _CONFIG names here are configuration word addresses. Their order in the header
            // gives the indices that ConfigSymbolWord stores.
            if (name.startsWith(QLatin1String("_CONFIG"))) {
                TConfigWordInfo w;
                w.Name = name;
                w.Address = value;
                d.ConfigWords.push_back(w);
            }
            break;
        case ConfigOptions:
            // _DEVID and _IDLOC equates inside an option section are not configuration settings
            // and are skipped.
            if (optionWord >= 0 && !name.startsWith(QLatin1String("_DEVID")) &&
                !name.startsWith(QLatin1String("_IDLOC"))) {
                d.ConfigSymbols.insert(name, value);
                d.ConfigSymbolWord.insert(name, optionWord);
                // The erased value collects every bit that any option sets, e.g. 0x3FFC | 0x3FFD |
                // 0x3FFE gives 0x3FFF. A word with no options stays 0, and Load fills it later.
                d.ConfigWords[size_t(optionWord)].Erased |= value;
                group << name;
                // Masks are limited to the word width, 8 bits per PIC18 configuration byte and 14
                // bits otherwise, so ~value sets no higher bits.
                const int full = d.Name.startsWith(QLatin1String("18")) ? 0xFF : 0x3FFF;
                groupMask |= ~value & full;
            }
            break;
        default:
            break;
        }
    }
    // This closes the last group when the file does not end with a blank or comment line.
    endGroup();
    for (auto it = bits.cbegin(); it != bits.cend(); ++it)
        if (!ambiguous.contains(it.key()))
            d.Bits.insert(it.key(), it.value());
    return true;
}

// The linker script: program pages, RAM banks, shared/access RAM, EEPROM. Its
// #IFDEF parts are read as for a program without the C runtime or the extended
// instruction set, that is the #ELSE side.
bool ReadLinkerScript(const QString &path, TDevice &d, QString &why) {
    bool ok = false;
    const QStringList lines = ReadLines(path, ok);
    if (!ok) {
        why = QStringLiteral("gputils has no linker script for it (%1)").arg(path);
        return false;
    }
    // active is a stack of conditional states. Its bottom true entry is never popped (the size > 1
    // checks), so an unmatched #ELSE or #FI is ignored. #IFDEF pushes false and #IFNDEF pushes
    // true, as if every tested symbol were undefined.
    std::vector<bool> active{true};
    // Code pages starting at or above this limit are not counted as program memory; on a Core14
    // part, a page starting at 0x2000 is left out.
    const int programLimit = d.Core == TCore::Core16    ? 0x200000
                             : d.Core == TCore::Core14E ? 0x8000
                                                        : 0x2000;
    std::vector<TRange> pages;
    for (const QString &line : lines) {
        const QString up = line.toUpper();
        if (up.startsWith(QLatin1String("#IFDEF")) || up.startsWith(QLatin1String("#IFNDEF"))) {
            active.push_back(up.startsWith(QLatin1String("#IFNDEF")));
            continue;
        }
        if (up.startsWith(QLatin1String("#ELSE"))) {
            if (active.size() > 1)
                active.back() = !active.back();
            continue;
        }
        if (up.startsWith(QLatin1String("#FI"))) {
            if (active.size() > 1)
                active.pop_back();
            continue;
        }
        // A line counts only when every level of the stack is active, so a false outer block hides
        // a true inner one.
        if (std::find(active.begin(), active.end(), false) != active.end())
            continue;
        // The line is upper-cased first so keywords match in any case. A line looks like "CODEPAGE
        // NAME=PAGE0 START=0x0 END=0x7FF", with the kind first and KEY=value words after it.
        const QStringList words = up.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        QString name;
        TRange r;
        bool hasStart = false, hasEnd = false, isProtected = false;
        for (const QString &w : words) {
            if (w.startsWith(QLatin1String("NAME=")))
                name = w.mid(5);
            else if (w.startsWith(QLatin1String("START=")))
                hasStart = HeaderNumber(w.mid(6), r.Start);
            else if (w.startsWith(QLatin1String("END=")))
                hasEnd = HeaderNumber(w.mid(4), r.End);
            else if (w == QLatin1String("PROTECTED"))
                isProtected = true;
        }
        // Lines without both a START and an END describe no range and are skipped.
        if (!hasStart || !hasEnd)
            continue;
        const QString &kind = words[0];
        if (kind == QLatin1String("CODEPAGE")) {
            // EEDATA gives the EEPROM: START=0x2100 END=0x217F gives EepromHexStart 0x2100 and
            // EepromSize 0x80 = 128.
            if (name == QLatin1String("EEDATA")) {
                d.EepromHexStart = r.Start;
                d.EepromSize = r.End - r.Start + 1;
            } else if (r.Start < programLimit && name != QLatin1String("CONFIG") &&
                       name != QLatin1String(".CONFIG")) {
                pages.push_back(r);
            }
        } else if (kind == QLatin1String("DATABANK")) {
            // PROTECTED banks and banks whose name starts with SFR are not given to the RAM
            // allocator.
            if (!isProtected && !name.startsWith(QLatin1String("SFR")))
                d.Gpr.push_back(r);
        } else if (kind == QLatin1String("SHAREBANK")) {
            if (!isProtected)
                d.Shared.push_back(r);
        } else if (kind == QLatin1String("ACCESSBANK")) {
            // A PROTECTED access-bank range, or one named with SFR, marks where the access bank's
            // SFRs begin; any other access-bank range is shared RAM.
            if (isProtected || name.contains(QLatin1String("SFR")))
                d.AccessSfrStart = r.Start;
            else
                d.Shared.push_back(r);
        }
    }
    // CodeEnd becomes the highest end of any program page: pages 0-0x7FF and 0x800-0xFFF give
    // 0xFFF.
    for (const TRange &p : pages)
        d.CodeEnd = std::max(d.CodeEnd, p.End);
    if (pages.empty()) {
        why = QStringLiteral("its linker script names no program memory");
        return false;
    }
    auto byStart = [](const TRange &a, const TRange &b) { return a.Start < b.Start; };
    // The ranges are sorted by start, so they come out in address order whatever order the script
    // lists them in.
    std::sort(d.Gpr.begin(), d.Gpr.end(), byStart);
    std::sort(d.Shared.begin(), d.Shared.end(), byStart);
    return true;
}

// The configuration word address tells the core apart: 0x2007 on mid-range parts,
// 0x8007 on enhanced ones, 0x300000 on PIC18; baseline (12-bit) parts keep theirs at
// the end of program memory (0x3FF, 0x7FF, 0xFFF).
bool CoreFromHeader(const QString &name, const TDevice &d, TCore &core) {
    // PIC18 parts are recognised from the name alone. Other parts are recognised only by their
    // first configuration word address, so baseline parts and parts with no configuration words
    // return false.
    if (name.startsWith(QLatin1String("18"))) {
        core = TCore::Core16;
        return true;
    }
    if (d.ConfigWords.empty())
        return false;
    const int first = d.ConfigWords.front().Address;
    if (first >= 0x2007 && first < 0x2010) {
        core = TCore::Core14;
        return true;
    }
    if (first >= 0x8007 && first < 0x8010) {
        core = TCore::Core14E;
        return true;
    }
    return false;
}

// These give, for example, <folder>/header/p16f628a.inc and <folder>/lkr/16f628a_g.lkr; the name
// is lower-cased for the file names.
QString HeaderPath(const QString &folder, const QString &name) {
    return folder + QStringLiteral("/header/p") + name.toLower() + QStringLiteral(".inc");
}
QString LinkerPath(const QString &folder, const QString &name) {
    return folder + QStringLiteral("/lkr/") + name.toLower() + QStringLiteral("_g.lkr");
}

// Parts gputils describes but velc does not build for, and why.
QString PartLimit(const QString &name, const TDevice *d) {
    // A null device gives no limit. Otherwise a part is refused when it has no configuration words
    // or no general purpose or shared RAM at all.
    if (d && d->ConfigWords.empty())
        return QStringLiteral("gputils' header does not describe its configuration words");
    if (d && d->Gpr.empty() && d->Shared.empty())
        return QStringLiteral("its linker script names no general purpose RAM");
    Q_UNUSED(name);
    return QString();
}

// The device is built in a local d and moved to out only at the end, so out is left untouched on
// every failure path.
bool Load(const QString &name, TDevice &out, QString &why) {
    const QString folder = GputilsFolder();
    if (folder.isEmpty()) {
        why = QStringLiteral("gputils' device headers were not found (install gputils)");
        return false;
    }
    TDevice d;
    d.Name = name;
    d.IncludeFile = HeaderPath(folder, name);
    if (!QFileInfo(d.IncludeFile).isFile()) {
        why = QStringLiteral("gputils has no header for it");
        return false;
    }
    if (!ReadHeader(d.IncludeFile, d, why))
        return false;
    if (!CoreFromHeader(name, d, d.Core)) {
        why = QStringLiteral("it is not a 14-bit, enhanced 14-bit or PIC18 part");
        return false;
    }
    if (!ReadLinkerScript(LinkerPath(folder, name), d, why))
        return false;
    // PIC18 has no code pages and 0x100-byte banks. For each core, a configuration word whose
    // options set no bits gets all ones of its width as its erased value.
    if (d.Core == TCore::Core16) {
        d.PageSize = 0;
        d.BankSize = 0x100;
        for (TConfigWordInfo &w : d.ConfigWords)
            if (w.Erased == 0)
                w.Erased = 0xFF;
    } else {
        d.PageSize = 0x800;
        d.BankSize = 0x80;
        for (TConfigWordInfo &w : d.ConfigWords)
            if (w.Erased == 0)
                w.Erased = 0x3FFF;
    }
    const QString limit = PartLimit(name, &d);
    if (!limit.isEmpty()) {
        why = limit;
        return false;
    }
    // hasAny is true when any of the spellings is a register name. HasUsart needs all five roles,
    // so a part with a transmit register but no receive register counts as having no USART.
    auto hasAny = [&](std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (d.Registers.contains(QLatin1String(n)))
                return true;
        return false;
    };
    d.HasUsart = hasAny({"TXREG", "TXREG1", "TX1REG"}) && hasAny({"RCREG", "RCREG1", "RC1REG"}) &&
                 hasAny({"TXSTA", "TXSTA1", "TX1STA"}) && hasAny({"RCSTA", "RCSTA1", "RC1STA"}) &&
                 hasAny({"SPBRG", "SPBRG1", "SP1BRG", "SPBRGL", "SP1BRGL"});
    // The transmit pin of the parts the tests and the manual name.
    static const std::map<QString, QString> txPins = {
        {QStringLiteral("16F628A"), QStringLiteral("PORTB.2")},
        {QStringLiteral("16F648A"), QStringLiteral("PORTB.2")},
        {QStringLiteral("16F88"), QStringLiteral("PORTB.5")},
        {QStringLiteral("16F877A"), QStringLiteral("PORTC.6")},
        {QStringLiteral("16F876A"), QStringLiteral("PORTC.6")},
        {QStringLiteral("16F1825"), QStringLiteral("PORTC.4")},
        {QStringLiteral("18F452"), QStringLiteral("PORTC.6")},
        {QStringLiteral("18F4550"), QStringLiteral("PORTC.6")},
    };
    // The pin is set only for parts in the table; other parts with a USART keep an empty
    // UsartTxPin.
    if (d.HasUsart) {
        auto it = txPins.find(name);
        if (it != txPins.end())
            d.UsartTxPin = it->second;
    }
    out = std::move(d);
    return true;
}

} // namespace

// The result is cached under a mutex, an empty one too, so a folder that appears later is not seen
// for the rest of the process.
QString GputilsFolder() {
    static QMutex mutex;
    static QString cached;
    static bool done = false;
    QMutexLocker lock(&mutex);
    if (done)
        return cached;
    QStringList candidates;
    // Beside the assembler first, so that a gputils named in PBP_MPASM brings its own
    // headers.
    const QString env = qEnvironmentVariable("PBP_MPASM");
    QStringList asmDirs;
    // PBP_MPASM may hold several folders separated by ';'. Each of them, then the folder of a
    // gpasm found on PATH, is tried as <dir>/../share/gputils before the two fixed system folders.
    for (const QString &dir : env.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!dir.trimmed().isEmpty())
            asmDirs << dir.trimmed();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("gpasm"));
    if (!onPath.isEmpty())
        asmDirs << QFileInfo(onPath).absolutePath();
    for (const QString &dir : asmDirs)
        candidates << dir + QStringLiteral("/../share/gputils");
    candidates << QStringLiteral("/usr/share/gputils")
               << QStringLiteral("/usr/local/share/gputils");
    for (const QString &c : candidates) {
        // A candidate counts only when both its header and lkr subfolders exist. The first
        // candidate that passes wins, and it is stored as a cleaned absolute path.
        if (QFileInfo(c + QStringLiteral("/header")).isDir() &&
            QFileInfo(c + QStringLiteral("/lkr")).isDir()) {
            cached = QDir::cleanPath(QFileInfo(c).absoluteFilePath());
            break;
        }
    }
    done = true;
    return cached;
}

bool FindDevice(const QString &name, TDevice &out, QString &why) {
    const QString n = NormalName(name);
    // After normalisation the name must be non-empty and made only of letters and digits; this
    // also keeps path characters out of the file names built later.
    bool plain = !n.isEmpty();
    for (QChar c : n)
        plain = plain && (c.isLetterOrNumber());
    if (!plain) {
        why = QStringLiteral("it is not a part name");
        return false;
    }
    // Parsed devices are kept: a build reads one, the tests a few, the device list
    // all of them once.
    static QMutex mutex;
    // The cache is keyed by the normalised name and stores ok, the device and the reason, so a
    // failed part is not loaded again either.
    static std::map<QString, std::pair<bool, std::pair<TDevice, QString>>> cache;
    {
        QMutexLocker lock(&mutex);
        auto it = cache.find(n);
        if (it != cache.end()) {
            if (it->second.first)
                out = it->second.second.first;
            else
                why = it->second.second.second;
            return it->second.first;
        }
    }
    // Load runs without the lock held. Two threads asking for the same new part may both load it,
    // and the later result replaces the earlier one in the cache.
    TDevice d;
    QString w;
    const bool ok = Load(n, d, w);
    QMutexLocker lock(&mutex);
    cache[n] = {ok, {d, w}};
    if (ok)
        out = d;
    else
        why = w;
    return ok;
}

QStringList SupportedDevices() {
    const QString folder = GputilsFolder();
    QStringList names;
    if (folder.isEmpty())
        return names;
    const QStringList files =
        QDir(folder + QStringLiteral("/header")).entryList({QStringLiteral("p*.inc")}, QDir::Files);
    for (const QString &f : files) {
        // "p16f628a.inc" has 12 characters, and mid(1, 7) drops the "p" and ".inc", giving
        // "16F628A" after upper-casing.
        const QString n = f.mid(1, f.size() - 5).toUpper();
        if (!QFileInfo(LinkerPath(folder, n)).isFile())
            continue;
        TDevice d;
        QString why;
        // Only parts that load completely are listed. This loads and caches every part once, which
        // later FindDevice calls reuse.
        if (FindDevice(n, d, why))
            names << n;
    }
    names.sort();
    return names;
}

// The feature is compared in upper case, and the checks run in order with the first match winning.
// An empty string means nothing stands in the way.
QString DeviceLimit(const TDevice &device, const QString &feature) {
    const QString f = feature.toUpper();
    if ((f == QLatin1String("HSEROUT") || f == QLatin1String("HSERIN")) && !device.HasUsart)
        return QStringLiteral("the %1 has no hardware serial port (USART) velc can drive")
            .arg(device.Name);
    if ((f == QLatin1String("READ") || f == QLatin1String("WRITE") || f == QLatin1String("DATA") ||
         f == QLatin1String("EEPROM")) &&
        !device.HasEeprom())
        return QStringLiteral("the %1 has no data EEPROM").arg(device.Name);
    if (f == QLatin1String("LONG") && device.Core != TCore::Core16)
        return QStringLiteral("LONG variables need a PIC18 part");
    return QString();
}

} // namespace velc
