#include "cCompiler.h"
#include "cAssembler.h"
#include "cCodeGen.h"
#include "cConfig.h"
#include "cDefines.h"
#include "cDevice.h"
#include "cDiagnostics.h"
#include "cPageCheck.h"
#include "cParser.h"
#include "cRuntime.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace velc {

const char *const Version = VELC_VERSION;

QString Banner() {
    return QStringLiteral("velc %1 - the Velmar BASIC compiler (an open compiler of the "
                          "PICBASIC PRO dialect, not PICBASIC PRO)")
        .arg(QLatin1String(Version));
}

QString Usage() {
    return QStringLiteral(
        "Usage: velc [options] file.bas\n"
        "  -p<device>   target device, for example -p16F628A (see the .DEVICES file)\n"
        "  -ol          keep the assembler listing (.lst)\n"
        "  -om+         macro expansion in the listing; with -ol and an include of the\n"
        "               debug monitor (VLXMonitor*.bas) or ON DEBUG GOTO, a monitor call\n"
        "               precedes every statement of the main file\n"
        "  -aMPASMWIN, -aMPASMX, -os, -n, -k#, -c   accepted, no effect\n"
        "  -h, --help   this text;  --version   the version\n"
        "The assembler gpasm (gputils) is taken from the folders in PBP_MPASM, then from\n"
        "the PATH. Statements velc does not translate yet are reported as errors.");
}

bool ParseArguments(const QStringList &args, TCompilerOptions &opt, QString &error) {
    for (const QString &a : args) {
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            const QString l = a.toLower();
            if (l.startsWith(QLatin1String("-p")))
                opt.Device = a.mid(2);
            else if (l == QLatin1String("-ol"))
                opt.Listing = true;
            else if (l == QLatin1String("-om+"))
                opt.MacroExpansion = true;
            else if (l == QLatin1String("-om-"))
                opt.MacroExpansion = false;
            continue;
        }
        if (!opt.SourceFile.isEmpty() && !a.isEmpty()) {
            error = QStringLiteral("More than one source file given: %1").arg(a);
            return false;
        }
        if (!a.isEmpty())
            opt.SourceFile = a;
    }
    return true;
}

TOutputFiles OutputFiles(const QString &sourceFile) {
    const QFileInfo src(sourceFile);
    const QString dir = src.absolutePath();
    const QString name = src.fileName();
    const int lastDot = int(name.lastIndexOf(QLatin1Char('.')));
    const int firstDot = int(name.indexOf(QLatin1Char('.')));
    TOutputFiles f;
    f.Base = dir + QLatin1Char('/') + (lastDot < 0 ? name : name.left(lastDot));
    f.Asm = f.Base + QStringLiteral(".asm");
    f.Listing = f.Base + QStringLiteral(".lst");
    f.Err = f.Base + QStringLiteral(".err");
    f.Hex = dir + QLatin1Char('/') + (firstDot < 0 ? name : name.left(firstDot)) +
            QStringLiteral(".hex");
    return f;
}

namespace {

bool HasOnDebug(const TBody &body, QString &label) {
    for (const TStmtPtr &s : body) {
        if (s->Kind == TStmtKind::OnDebug && !s->Labels.isEmpty()) {
            label = s->Labels.front();
            return true;
        }
        for (const TBody &b : s->Bodies)
            if (HasOnDebug(b, label))
                return true;
        if (HasOnDebug(s->Else, label))
            return true;
    }
    return false;
}

const TStmt *FirstNap(const TBody &body) {
    for (const TStmtPtr &s : body) {
        if (!s)
            continue;
        if (s->Kind == TStmtKind::Nap)
            return s.get();
        for (const TBody &b : s->Bodies)
            if (const TStmt *n = FirstNap(b))
                return n;
        if (const TStmt *n = FirstNap(s->Else))
            return n;
    }
    return nullptr;
}

// The first HPWM on channel 2, the channel written as a number or as a CON of a number
// (velc refuses a channel that is not a constant).
const TStmt *FirstHpwm2(const TBody &body, const QMap<QString, long long> &cons) {
    for (const TStmtPtr &s : body) {
        if (!s)
            continue;
        if (s->Kind == TStmtKind::Pulse && s->Name == QLatin1String("HPWM") && !s->Args.empty() &&
            s->Args[0]) {
            const TExpr &c = *s->Args[0];
            if ((c.Kind == TExprKind::Number && c.Value == 2) ||
                (c.Kind == TExprKind::Name && cons.value(c.Text.toUpper(), -1) == 2))
                return s.get();
        }
        for (const TBody &b : s->Bodies)
            if (const TStmt *h = FirstHpwm2(b, cons))
                return h;
        if (const TStmt *h = FirstHpwm2(s->Else, cons))
            return h;
    }
    return nullptr;
}

void CollectCons(const TBody &body, QMap<QString, long long> &cons) {
    for (const TStmtPtr &s : body) {
        if (!s)
            continue;
        if (s->Kind == TStmtKind::Con && !s->Args.empty() && s->Args[0] &&
            s->Args[0]->Kind == TExprKind::Number)
            cons.insert(s->Name.toUpper(), s->Args[0]->Value);
        for (const TBody &b : s->Bodies)
            CollectCons(b, cons);
        CollectCons(s->Else, cons);
    }
}

// NAP wakes by the watchdog: its setting is read from the configuration word as
// assembled (whatever form the program gave it in). Empty when NAP can work, else
// the text of message 408's end.
bool NapWatchdogOff(const TDevice &dev, const QString &hexFile, QString &how) {
    // SWDTEN turns the watchdog on where the configuration leaves it to software:
    // a part with a configuration option for that (_WDTE_SWDTEN) is really off with
    // _WDTE_OFF; on the others the "off" setting hands it to SWDTEN.
    const bool software = dev.Bits.value(QStringLiteral("SWDTEN"), -1) == 0 &&
                          dev.Registers.contains(QStringLiteral("WDTCON")) &&
                          !dev.ConfigSymbols.contains(QStringLiteral("_WDTE_SWDTEN"));
    for (const char *name : {"_WDTE_OFF", "_WDT_OFF", "_WDTEN_OFF", "_WDTE_NSLEEP"}) {
        const QString sym = QLatin1String(name);
        if (!dev.ConfigSymbols.contains(sym) || !dev.ConfigSymbolWord.contains(sym))
            continue;
        const int index = dev.ConfigSymbolWord.value(sym);
        if (index < 0 || index >= int(dev.ConfigWords.size()))
            continue;
        const TConfigWordInfo &w = dev.ConfigWords[size_t(index)];
        const int mask = dev.ConfigSymbolMask.value(sym);
        if (mask == 0)
            continue;
        int word = ProgramWord(hexFile, quint32(w.Address) * 2);
        if (word < 0)
            word = w.Erased;
        if ((word & mask) != (dev.ConfigSymbols.value(sym) & mask))
            continue;
        const bool nsleep = sym.endsWith(QLatin1String("NSLEEP"));
        if (!nsleep && software)
            return false; // the routine turns it on by SWDTEN
        how = nsleep ? QStringLiteral(" while the part sleeps") : QString();
        return true;
    }
    return false;
}

// Whether a PIC18 configuration byte as assembled has the bits of a symbol.
bool Pic18ConfigHas(const TDevice &dev, const QString &hexFile, const QString &sym) {
    const int index = dev.ConfigSymbolWord.value(sym, -1);
    const int mask = dev.ConfigSymbolMask.value(sym);
    if (!dev.ConfigSymbols.contains(sym) || index < 0 || index >= int(dev.ConfigWords.size()) ||
        mask == 0)
        return false;
    const TConfigWordInfo &w = dev.ConfigWords[size_t(index)];
    // the byte itself, or the high half of the word before it
    int byte = ProgramWord(hexFile, quint32(w.Address));
    if (byte >= 0)
        byte &= 0xFF;
    else if ((byte = ProgramWord(hexFile, quint32(w.Address) - 1)) >= 0)
        byte >>= 8;
    else
        byte = w.Erased;
    return (byte & mask) == (dev.ConfigSymbols.value(sym) & mask);
}

// The postscaler of a PIC18 watchdog as assembled (1:N from the _WDTPS_N_ symbol
// whose bits the configuration has); 0 when none matches.
int Pic18WatchdogPostscaler(const TDevice &dev, const QString &hexFile) {
    static const QRegularExpression name(QStringLiteral("^_WDTPS_(\\d+)_"));
    for (auto it = dev.ConfigSymbols.cbegin(); it != dev.ConfigSymbols.cend(); ++it) {
        const QRegularExpressionMatch m = name.match(it.key());
        if (m.hasMatch() && Pic18ConfigHas(dev, hexFile, it.key()))
            return m.captured(1).toInt();
    }
    return 0;
}

// Whether a PIC18 configuration keeps the watchdog on (SWDTEN has no effect then).
bool Pic18WatchdogAlwaysOn(const TDevice &dev, const QString &hexFile) {
    for (auto it = dev.ConfigSymbols.cbegin(); it != dev.ConfigSymbols.cend(); ++it)
        if ((it.key().startsWith(QLatin1String("_WDT_ON_")) ||
             it.key().startsWith(QLatin1String("_WDTEN_ON_"))) &&
            Pic18ConfigHas(dev, hexFile, it.key()))
            return true;
    return false;
}

// NAP's SLEEP counts on a PIC18 (V?NapK0..7 of the runtime) for a watchdog period,
// and V?NapSoft: 1 where the nap turns the watchdog on by SWDTEN.
QStringList NapCountLines(double periodMs, bool software) {
    QStringList a;
    a << QStringLiteral("V?NapSoft\tequ %1").arg(software ? 1 : 0);
    for (int n = 0; n < 8; ++n)
        a << QStringLiteral("V?NapK%1\tequ 0x%2").arg(n).arg(NapSleeps(n, periodMs), 0, 16);
    return a;
}

QStringList HeaderLines(const TDevice &dev, const QString &mainFile) {
    QStringList a;
    a << QStringLiteral(";  velc %1 - Velmar BASIC compiler output for %2")
             .arg(QLatin1String(Version), dev.Name);
    a << QStringLiteral(";  from %1").arg(QDir::toNativeSeparators(mainFile));
    a << QStringLiteral("\tlist p=%1").arg(dev.Name);
    a << QStringLiteral("\t#include <p%1.inc>").arg(dev.Name.toLower());
    // PIC18 configuration words are written with __config and the header's symbols,
    // which gpasm calls deprecated there (the CONFIG directive's names are not in the
    // header).
    if (dev.Core == TCore::Core16)
        a << QStringLiteral("\terrorlevel -212");
    return a;
}

} // namespace

int Compile(const TCompilerOptions &options, QStringList &out) {
    const QString file = QFileInfo(options.SourceFile).absoluteFilePath();
    const TOutputFiles files = OutputFiles(file);
    // Whatever happens below, no hex of an earlier build may pass for this one.
    auto fail = [&] {
        QFile::remove(files.Hex);
        QFile::remove(files.Base + QStringLiteral(".hex"));
        return 1;
    };

    TDevice dev;
    QString why;
    if (!FindDevice(options.Device, dev, why)) {
        TDiagnostics d;
        d.Report(500, file, 1, {QStringLiteral("%1 (%2)").arg(options.Device, why)});
        out << d.Lines();
        return fail();
    }

    TProgram program;
    TDiagnostics diag(&program.Files);
    TFrontEndOptions fe;
    const QString appDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!appDir.isEmpty())
        fe.IncludeFolders << appDir << appDir + QStringLiteral("/INC");
    fe.Predefined << QStringLiteral("__") + dev.Name;
    const bool parsed = ParseProgram(file, fe, program, diag);

    TDefines defines;
    defines.Collect(program);
    CheckDefineNames(program, diag);
    double osc = 4;
    long long oscValue = 0;
    bool badOsc = false;
    if (defines.Number(QStringLiteral("OSC"), oscValue, &badOsc) && oscValue > 0)
        osc = OscFromDefine(oscValue);
    else if (badOsc || defines.Has(QStringLiteral("OSC"))) {
        const TStmt *s = defines.Find(QStringLiteral("OSC"));
        diag.Report(505, s ? s->Pos : TPos{}, {defines.Text(QStringLiteral("OSC"))});
    }

    QStringList configLines;
    BuildConfiguration(program, dev, osc, diag, configLines);

    TBuildSettings settings;
    settings.OscMHz = osc;
    QString monitor = QStringLiteral("VLXMonitor");
    bool monitorIncluded = false;
    for (const QString &f : program.Files)
        monitorIncluded = monitorIncluded || QFileInfo(f).fileName().startsWith(
                                                 QLatin1String("VLXMonitor"), Qt::CaseInsensitive);
    const bool onDebug = HasOnDebug(program.Statements, monitor);
    settings.IcdBuild = options.Listing && options.MacroExpansion && (monitorIncluded || onDebug);
    settings.MonitorLabel = monitor;

    QStringList body;
    std::map<int, int> eeprom;
    if (parsed && !diag.HasErrors())
        GenerateProgram(program, dev, settings, diag, body, &eeprom);
    if (diag.HasErrors()) {
        out << diag.Lines();
        return fail();
    }
    for (const TDiagnostic &d : diag.All())
        out << d.Format(); // warnings

    // A PIC18's NAP counts SLEEPs of the watchdog's period, whose postscaler is known
    // once the configuration is assembled: a first pass with counts of 1, then again.
    const bool napCounts = dev.Core == TCore::Core16 && FirstNap(program.Statements) &&
                           NapMethod(dev) == TNapMethod::Repeat;
    QStringList asmLines = HeaderLines(dev, file);
    asmLines << configLines;
    const int napAt = int(asmLines.size());
    if (napCounts)
        asmLines << NapCountLines(0, true);
    asmLines << body << QStringLiteral("\tend");
    QString error;
    if (!WriteFileAtomically(
            files.Asm, (asmLines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1(), error)) {
        TDiagnostics d;
        d.Report(601, file, 1, {QStringLiteral("%1 (%2)").arg(files.Asm, error)});
        out << d.Lines();
        return fail();
    }

    const QString assembler = FindAssembler();
    if (assembler.isEmpty()) {
        TDiagnostics d;
        d.Report(600, QString(), 0,
                 {QStringLiteral("install gputils or name its folder in PBP_MPASM")});
        out << d.Lines();
        return fail();
    }
    TAssembleRequest req;
    req.Assembler = assembler;
    req.AsmFile = files.Asm;
    req.MacroExpansion = options.MacroExpansion;
    TAssembleResult r = Assemble(req);
    // The .asm written again after a change of its lines, and assembled again.
    const auto reassemble = [&] {
        if (!WriteFileAtomically(files.Asm,
                                 (asmLines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1(),
                                 error)) {
            TDiagnostics d;
            d.Report(601, file, 1, {QStringLiteral("%1 (%2)").arg(files.Asm, error)});
            out << d.Lines();
            return false;
        }
        r = Assemble(req);
        return true;
    };
    const QString built = files.Base + QStringLiteral(".hex");
    if (napCounts && r.Started && r.Finished && r.ExitCode == 0) {
        const int postscaler = Pic18WatchdogPostscaler(dev, built);
        if (postscaler <= 0) {
            TDiagnostics d(&program.Files);
            d.Report(506, FirstNap(program.Statements)->Pos,
                     {QStringLiteral("NAP"),
                      QStringLiteral("the watchdog postscaler of its configuration is not "
                                     "known to velc")});
            out << d.Lines();
            return fail();
        }
        const QStringList counts = NapCountLines(Pic18WatchdogBaseMs(dev) * postscaler,
                                                 !Pic18WatchdogAlwaysOn(dev, built));
        for (int i = 0; i < int(counts.size()); ++i)
            asmLines[napAt + i] = counts[i];
        if (!reassemble())
            return fail();
    }
    // Read before the listing goes: a loop inside a statement jumps without
    // selecting the page, so a statement that a page boundary cuts is moved to
    // the next page, and one that starts past a boundary before any page
    // selection selects its page first. Each pass mends the first such
    // statement; what is left after the passes is an error, never wrong code.
    std::optional<TPageFault> pageFault;
    bool listingRead = true;
    const bool paged = dev.Core != TCore::Core16 && dev.PageCount() > 1;
    for (int pass = 0; paged && r.Started && r.Finished && r.ExitCode == 0; ++pass) {
        QFile lst(files.Listing);
        listingRead = lst.open(QIODevice::ReadOnly);
        pageFault.reset();
        if (listingRead)
            pageFault = FindPageFault(QString::fromLatin1(lst.readAll()), dev.PageSize);
        if (!pageFault || pageFault->Mark < 0 || pass == 32)
            break;
        int seen = -1, at = -1;
        for (int i = 0; i < int(asmLines.size()) && at < 0; ++i)
            if (IsStatementMark(asmLines[i]) && ++seen == pageFault->Mark)
                at = i;
        if (at < 0)
            break;
        QStringList mend;
        const int gap = pageFault->Boundary - pageFault->Start;
        if (pageFault->Start >= 0 && gap > 0 && gap <= 4) {
            // Too close for a jump over the gap: a few no-ops instead.
            for (int i = 0; i < gap; ++i)
                mend << QStringLiteral("\tnop");
        } else if (pageFault->Start >= 0 && gap > 0) {
            const QString next = QStringLiteral("V?Pg%1").arg(pass);
            mend << QStringLiteral("\tpagesel ") + next << QStringLiteral("\tgoto ") + next
                 << QStringLiteral("\torg 0x%1").arg(pageFault->Boundary, 0, 16) << next;
        } else {
            mend << QStringLiteral("\tpagesel $");
        }
        for (int i = 0; i < int(mend.size()); ++i)
            asmLines.insert(at + i, mend[i]); // before the mark: the statement moves
        if (!reassemble())
            return fail();
    }
    if (!options.Listing)
        QFile::remove(files.Listing);
    if (!r.Started) {
        TDiagnostics d;
        d.Report(602, QString(), 0, {QStringLiteral("%1 (%2)").arg(assembler, r.Error)});
        out << d.Lines();
        return fail();
    }
    if (!r.Finished) {
        TDiagnostics d;
        d.Report(603, QString(), 0, {QString::number(req.TimeoutSeconds)});
        out << d.Lines();
        return fail();
    }
    if (r.ExitCode != 0)
        return fail(); // the messages are in the .err file, as the IDE reads them
    if (!listingRead || pageFault) {
        TDiagnostics d(&program.Files);
        if (!listingRead)
            d.Report(483, file, 1, {files.Listing});
        else if (pageFault->File >= 0)
            d.Report(482, TPos{pageFault->File, pageFault->Line, 1},
                     {QStringLiteral("0x%1").arg(pageFault->Boundary, 0, 16)});
        else
            d.Report(482, file, 1, {QStringLiteral("0x%1").arg(pageFault->Boundary, 0, 16)});
        out << d.Lines();
        return fail();
    }

    const bool words = dev.Core != TCore::Core16;
    const int limit = dev.Core == TCore::Core16    ? 0x200000
                      : dev.Core == TCore::Core14E ? 0x8000
                                                   : 0x2000;
    const int highest = HighestProgramAddress(built, words, limit);
    if (highest > dev.CodeEnd) {
        TDiagnostics d;
        const QString unit = words ? QStringLiteral("words") : QStringLiteral("bytes");
        d.Report(605, file, 1,
                 {dev.Name, QStringLiteral("%1 %2").arg(highest + 1).arg(unit),
                  QStringLiteral("%1 %2").arg(dev.CodeEnd + 1).arg(unit)});
        out << d.Lines();
        return fail();
    }
    if (const TStmt *nap = FirstNap(program.Statements)) {
        QString how;
        if (NapWatchdogOff(dev, built, how)) {
            TDiagnostics d(&program.Files);
            d.Report(408, nap->Pos, {dev.Name, how});
            out << d.Lines();
            return fail();
        }
    }
    // HPWM drives CCP2 on RC1; on these parts a configuration with CCP2MX clear
    // moves CCP2 to RB3, where that code would leave the pin an input.
    if (QStringList{QStringLiteral("18F242"), QStringLiteral("18F252"), QStringLiteral("18F442"),
                    QStringLiteral("18F452")}
            .contains(dev.Name) &&
        Pic18ConfigHas(dev, built, QStringLiteral("_CCP2MX_OFF_3H"))) {
        QMap<QString, long long> cons;
        CollectCons(program.Statements, cons);
        if (const TStmt *h = FirstHpwm2(program.Statements, cons)) {
            TDiagnostics d(&program.Files);
            d.Report(506, h->Pos,
                     {QStringLiteral("HPWM 2"),
                      QStringLiteral("the configuration puts CCP2 on RB3 (CCP2MX off); velc "
                                     "drives it on RC1 only")});
            out << d.Lines();
            return fail();
        }
    }
    const bool pic18 = dev.Core == TCore::Core16;
    if (!AddEepromImage(built, eeprom,
                        pic18 ? quint32(dev.EepromHexStart) : quint32(dev.EepromHexStart) * 2,
                        pic18 ? 1 : 2, error)) {
        TDiagnostics d;
        d.Report(400, file, 1, {error});
        out << d.Lines();
        return fail();
    }
    if (built != files.Hex) {
        QFile::remove(files.Hex);
        if (!QFile::rename(built, files.Hex)) {
            TDiagnostics d;
            d.Report(601, file, 1, {files.Hex});
            out << d.Lines();
            return fail();
        }
    }
    return 0;
}

} // namespace velc
