// pbpsim, velc's older name kept as a link to it, end to end: banner, the parts the
// stand-in built for, debugger builds read the way the debugger reads them, errors,
// the assembler search and the files written. Settings and scripts that name pbpsim
// must get velc's behaviour.
#include "PbpsimUtil.h"
#include "cAssembler.h"
#include "cCompiler.h"
#include "cCompilerOptions.h"
#include "cDevice.h"
#include "cICDModel.h"
#include "cResults.h"
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace velmar;

using namespace pbptest;
using namespace quillpad;

TEST(Pbpsim, IsVelcAndAnswersTheVersionProbe) {
    QTemporaryDir dir;
    // canonicalFilePath resolves links, so the two paths agree when pbpsim leads to velc's own
    // binary.
    EXPECT_EQ(QFileInfo(Pbpsim()).canonicalFilePath(),
              QFileInfo(QStringLiteral(VELMAR_OUT_DIR "/velc/velc")).canonicalFilePath());
    const TRun help = RunSim({"--help"}, dir.path());
    EXPECT_EQ(help.Code, 0);
    EXPECT_TRUE(help.Lines.join('\n').contains("Velmar BASIC compiler"));
    EXPECT_TRUE(help.Lines.join('\n').contains("not PICBASIC PRO"));
    // One empty argument is the version probe; its first stdout line must parse back to
    // velc::Version.
    const TRun probe = RunSim({""}, dir.path());
    EXPECT_EQ(probe.Code, 0);
    ASSERT_FALSE(probe.Lines.isEmpty());
    EXPECT_EQ(ParseVersionText(probe.Lines.first()), QString::fromLatin1(velc::Version));
    // The device list is beside the link too, under the name the IDE derives.
    const QString list = QFileInfo(Pbpsim()).absolutePath() + "/" +
                         QString::fromLatin1(velc::Version).right(1) + ".DEVICES";
    EXPECT_TRUE(QFileInfo::exists(list));
}

TEST(Pbpsim, EveryPartTheStandInKnewBuildsASampleThatDisassembles) {
    // The device file sits beside the binary and is named by the version's last character plus
    // .DEVICES.
    const QStringList listed =
        ParseDeviceLines(ReadLines(QFileInfo(Pbpsim()).absolutePath() + "/" +
                                   QString::fromLatin1(velc::Version).right(1) + ".DEVICES"));
    // Each part must appear in that list and be known to FindDevice. It must compile a sample with
    // a listing (-ol), give a hex gpdasm can disassemble for that part, and leave no .err file.
    const QStringList devices = {"12F675",   "12F683",   "16F84A",  "16F628A", "16F648A",
                                 "16F88",    "16F690",   "16F876A", "16F877A", "18F252",
                                 "18F452",   "18F2520",  "18F4520", "18F2550", "18F4550",
                                 "18F25K20", "18F45K20", "18F2620", "18F4620"};
    QTemporaryDir dir;
    for (const QString &d : devices) {
        EXPECT_TRUE(listed.contains(d)) << d.toStdString();
        velc::TDevice dev;
        QString why;
        ASSERT_TRUE(velc::FindDevice(d, dev, why)) << d.toStdString();
        // Parts whose names start with 12 drive the LED on GPIO; all others use PORTB.
        const QString port = d.startsWith("12") ? "GPIO" : "PORTB";
        QByteArray src = "DEFINE OSC 8\nLED VAR " + port.toLatin1() +
                         ".1\nX VAR BYTE\nW VAR WORD\nF VAR BIT\n"
                         "Again:\n  TOGGLE LED\n  HIGH " +
                         port.toLatin1() + ".2 : LOW " + port.toLatin1() +
                         ".2\n"
                         "  W = W + X - 3\n  F = X.0\n  PAUSE W\n  IF W >= 1000 THEN Done\n  GOTO "
                         "Again\nDone:\n";
        // Serial statements are added only where the device record reports a USART, so parts
        // without one still get a program they can build.
        if (dev.HasUsart)
            src += "  HSEROUT [\"W=\", DEC W, 13, 10]\n  HSERIN [X]\n";
        src += "  END\n";
        const QString file = dir.path() + "/dev" + d + ".bas";
        WriteFile(file, src);
        const TRun r = RunSim({"-p" + d, "-ol", file}, dir.path());
        EXPECT_EQ(r.Code, 0) << d.toStdString() << ": " << r.Lines.join('\n').toStdString();
        const QString hex = dir.path() + "/dev" + d + ".hex";
        // Disassemble returns empty on timeout or a non-zero exit, so non-empty text means gpdasm
        // accepted the hex for this part.
        EXPECT_FALSE(Disassemble(hex, d).isEmpty()) << d.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/dev" + d + ".err")) << d.toStdString();
    }
}

namespace {
// Reads a debugger build's listing the way the debugger does (wrapped lines
// joined): for every
// "dcall?l _vlxmonitor" the nearest earlier ";" line gives file and five-digit
// line; 14-bit: the "goto    _vlxmonitor" address + 1; PIC18: the "m label"
// line's address.
struct TMapEntry {
    // Source path from the listing comment: the text up to the first blank after the first dot.
    QString File;
    // Source line, parsed from the five-digit column after the path.
    int Line;
    int Address;
};
QList<TMapEntry> ReadMonitorCalls(const QStringList &wrapped, bool pic18, QString &error) {
    const QStringList lst = JoinWrappedListingLines(wrapped);
    QList<TMapEntry> map;
    bool pending = false;
    TMapEntry cur;
    // Parses only the leading hex digits of the trimmed line, so '0012   2805 ...' yields 0x12;
    // false when the line starts with no hex digit.
    auto leadingHex = [](const QString &l, int &v) {
        const QString t = l.trimmed();
        int i = 0;
        while (i < t.size() && QString("0123456789abcdefABCDEF").contains(t[i]))
            ++i;
        bool ok = false;
        v = t.left(i).toInt(&ok, 16);
        return i > 0 && ok;
    };
    for (int n = 1; n < lst.size(); ++n) {
        const QString low = lst[n].toLower();
        // While an address is pending, a further dcall line does not start a new call.
        if (!pending && low.contains("dcall?l _vlxmonitor")) {
            int k = n - 1;
            // The nearest line above that holds a ';' gives the source comment, even with other
            // lines in between.
            while (k >= 0 && !lst[k].contains(';'))
                --k;
            if (k < 0) {
                error = "no comment";
                return map;
            }
            if (pic18) { // the text before its ";" must be a decimal number
                const QString before = lst[k].left(lst[k].indexOf(';')).trimmed();
                bool dec = false;
                before.toInt(&dec, 10);
                if (!dec) {
                    error = "comment line has no line number column: " + lst[k];
                    return map;
                }
            }
            const QString c = lst[k].mid(lst[k].indexOf(';') + 1).trimmed();
            const int dot = c.indexOf('.');
            const int blank = c.indexOf(' ', dot);
            cur.File = c.left(blank);
            const QString rest = c.mid(blank).trimmed();
            // Exactly five digits, then a non-digit or the end: '00005 HIGH' gives 5, while
            // '000050' does not match.
            static const QRegularExpression five("^(\\d{5})(\\D|$)");
            const auto m = five.match(rest);
            if (!m.hasMatch()) {
                error = "no five-digit line in: " + c;
                return map;
            }
            cur.Line = m.captured(1).toInt();
            pending = true;
            continue;
        }
        if (!pending)
            continue;
        // The four spaces must match the listing exactly; the test runs on the lower-cased text.
        if (!pic18 && low.contains("goto    _vlxmonitor")) {
            if (!leadingHex(lst[n], cur.Address)) {
                error = "no address: " + lst[n];
                return map;
            }
            cur.Address += 1;
            map << cur;
            pending = false;
        } else if (pic18 && low.contains("m label")) {
            if (!leadingHex(lst[n], cur.Address)) {
                error = "no address: " + lst[n];
                return map;
            }
            map << cur;
            pending = false;
        }
    }
    // A final call whose address line never came is reported, and the earlier entries are still
    // returned.
    if (pending)
        error = "call without address";
    return map;
}
} // namespace

TEST(Pbpsim, DebuggerBuildHasOneMonitorCallPerStatement) {
    // Two 14-bit parts and one PIC18, each in its own temporary folder.
    for (const QString device : {"16F628A", "18F25K20", "16F877A"}) {
        QTemporaryDir dir;
        // The monitor as the monitor build binds it: BASIC and an ASM block.
        WriteFile(
            dir.path() + "/VLXMonitor.bas",
            "DEBUG_ADDRESS VAR WORD BANK0 SYSTEM\nDEBUG_STACK VAR BYTE BANK0 SYSTEM\nGOTO VLXSkip\n"
            "VLXMonitor:\nASM\n\tnop\nENDASM\nDEBUG RESUME\nVLXSkip:\n");
        const QByteArray prog = "include \"VLXMonitor.bas\":X VAR BYTE\n" // 1
                                "FLAG VAR BIT\n"                          // 2
                                "LED VAR PORTB.0\n"                       // 3
                                "Main:\n"                                 // 4
                                "  HIGH LED : X = X + 1\n"                // 5 (two statements)
                                "  FLAG = 1\n"                            // 6
                                "@ nop\n"                                 // 7 (no call)
                                "  IF X < 5 THEN Main\n"                  // 8
                                "DISABLE DEBUG\n"                         // 9
                                "  LOW LED\n"                             // 10 (no call)
                                "ENABLE DEBUG\n"                          // 11
                                "  GOSUB Sub1\n"                          // 12
                                "  END\n"                                 // 13
                                "Sub1: PAUSE 10\n"                        // 14
                                "  RETURN\n";                             // 15
        // The space in the file name checks that the listing's path column keeps the name whole.
        const QString file = dir.path() + "/icd prog.bas";
        WriteFile(file, prog);
        // -ol asks for the .lst read below; -om+ turns the monitor calls on, as the test without
        // it shows.
        const TRun r = RunSim({"-p" + device, "-ol", "-om+", "-os", "-c", file}, dir.path());
        ASSERT_EQ(r.Code, 0) << r.Lines.join('\n').toStdString();
        const QStringList lst = ReadLines(dir.path() + "/icd prog.lst");
        ASSERT_FALSE(lst.isEmpty());
        EXPECT_FALSE(lst.first().toLower().contains("picmicro macro assembler"));
        QString error;
        // Device names starting with 18 select the PIC18 address rule.
        const QList<TMapEntry> map = ReadMonitorCalls(lst, device.startsWith("18"), error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        QList<int> lines;
        for (const TMapEntry &e : map) {
            lines << e.Line;
            // No call may come from the included monitor file; each entry names the main source by
            // its full path.
            EXPECT_EQ(e.File, file);
        }
        EXPECT_EQ(lines, (QList<int>{5, 5, 6, 8, 12, 13, 14, 15})) << device.toStdString();
        // Distinct return addresses, one per call.
        QSet<int> addresses;
        for (const TMapEntry &e : map)
            addresses << e.Address;
        // The set is as large as the list only if no two calls share a return address.
        EXPECT_EQ(addresses.size(), map.size());
        // The variables are in the symbol table and the bit in a #define.
        const QString all = lst.join('\n');
        // Symbol table lines are a name, blanks and eight hex digits on a line of their own. BASIC
        // names gain a leading underscore, and bit variables are #defines into PB01, as _FLAG is
        // here.
        EXPECT_TRUE(all.contains(QRegularExpression("\\n_X\\s+[0-9A-F]{8}\\n")));
        EXPECT_TRUE(all.contains(QRegularExpression("\\nDEBUG_ADDRESS\\s+[0-9A-F]{8}\\n")));
        EXPECT_TRUE(all.contains(QRegularExpression("\\nPB01\\s+[0-9A-F]{8}\\n")));
        EXPECT_TRUE(all.contains("#define _FLAG PB01, 0"));
        EXPECT_TRUE(all.contains("#define _LED PORTB, 0"));
    }
}

// The shipped debug monitors, bound the way the monitor build binds them for
// a version-3 model, build into a debugger build as they stand.
TEST(Pbpsim, ShippedMonitorsBuildInADebuggerBuild) {
    const QString folder = QStringLiteral(VELMAR_SOURCE_DIR "/data/Bin/ICD/Monitor/");
    // singleFsr keeps _SINGLE_FSR defined; it is switched off for the PIC18 cases.
    struct Case {
        const char *file, *device;
        bool singleFsr;
    } cases[] = {{"16_ICD_PBPX.bas", "16F877A", true},
                 {"16_ICD_PBPX.bas", "16F628A", true},
                 {"18_ICD_PBPX.bas", "18F4550", false},
                 {"18_ICD_PBPX.bas", "18F25K20", false}};
    for (const Case &c : cases) {
        QFile f(folder + c.file);
        // GTEST_SKIP leaves the whole test, so a missing file also skips the cases after it.
        if (!f.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "no monitor source " << c.file;
        QString text = QString::fromLatin1(f.readAll());
        // The oscillator token is set to _OSC_20 to agree with DEFINE OSC 20 in prog.bas; the
        // search ignores case.
        text.replace(text.indexOf("_OSC_XX", 0, Qt::CaseInsensitive), 7, "_OSC_20");
        QStringList off{"#DEFINE _EXTENDED_ADDRESS", "#DEFINE _EXTENDED_EEPROM",
                        "#DEFINE _NO_EEPROM"};
        if (!c.singleFsr)
            off << "#DEFINE _SINGLE_FSR";
        // The first occurrence of each listed #DEFINE, in any case, gets a leading apostrophe,
        // which makes it a BASIC comment.
        for (const QString &d : off) {
            const int i = text.indexOf(d, 0, Qt::CaseInsensitive);
            if (i >= 0)
                text.insert(i, '\'');
        }
        // The $CHIPID$ token, if present, becomes a fixed six-character ID.
        const int id = text.indexOf("$CHIPID$");
        if (id >= 0)
            text.replace(id, 8, "5A04D2");
        QTemporaryDir dir;
        WriteFile(dir.path() + "/VLXMonitor.bas", text.toLatin1());
        WriteFile(dir.path() + "/prog.bas",
                  "include \"VLXMonitor.bas\":X VAR BYTE\r\nDEFINE OSC 20\r\nMain:\r\n"
                  "X = X + 1\r\nHSEROUT [X]\r\nGOTO Main\r\n");
        const TRun r =
            RunSim({QString("-p") + c.device, "-ol", "-om+", dir.path() + "/prog.bas"}, dir.path());
        ASSERT_EQ(r.Code, 0) << c.device << "\n"
                             << r.Lines.join('\n').toStdString()
                             << ReadLines(dir.path() + "/prog.err").join('\n').toStdString();
        QString error;
        const QList<TMapEntry> map = ReadMonitorCalls(ReadLines(dir.path() + "/prog.lst"),
                                                      QString(c.device).startsWith("18"), error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        QList<int> lines;
        for (const TMapEntry &e : map)
            lines << e.Line;
        EXPECT_EQ(lines, (QList<int>{4, 5, 6})) << c.device;
    }
}

TEST(Pbpsim, NoMonitorCallsWithoutTheDebuggerOptions) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/VLXMonitor.bas", "GOTO S\nVLXMonitor:\nDEBUG RESUME\nS:\n");
    WriteFile(dir.path() + "/p.bas", "include \"VLXMonitor.bas\":X VAR BYTE\nX = 1\n");
    // No -om+: the listing must contain no dcall?l, even with a VLXMonitor label present.
    const TRun r = RunSim({"-p16F628A", "-ol", dir.path() + "/p.bas"}, dir.path());
    ASSERT_EQ(r.Code, 0);
    EXPECT_FALSE(ReadLines(dir.path() + "/p.lst").join('\n').toLower().contains("dcall?l"));
    // ON DEBUG GOTO names another monitor label.
    WriteFile(dir.path() + "/q.bas",
              "DEBUG_ADDRESS VAR WORD SYSTEM\nON DEBUG GOTO Mon\nGOTO Start\nMon:\nDEBUG RESUME\n"
              "Start:\nDISABLE DEBUG\nX VAR BYTE\nENABLE DEBUG\nX = 2\n");
    // With -om+ the calls target the label ON DEBUG GOTO names. The .asm is searched with a
    // case-sensitive match, and DEBUG RESUME and the lines before GOTO Start add none.
    const TRun q = RunSim({"-p16F628A", "-ol", "-om+", dir.path() + "/q.bas"}, dir.path());
    ASSERT_EQ(q.Code, 0) << q.Lines.join('\n').toStdString();
    EXPECT_EQ(ReadLines(dir.path() + "/q.asm").filter("DCALL?L _Mon").size(),
              2); // GOTO Start and X = 2
}

TEST(Pbpsim, SourceErrorsClassifyWithFileAndLine) {
    struct Case {
        QByteArray program;
        int line;
        const char *text;
    } cases[] = {
        {"X VAR BYTE\nX = Y + 1\n", 2, "Undefined symbol Y"},
        {"GOTO Nowhere\n", 1, "Undefined label Nowhere"},
        {"X VAR BYTE\nXOUT PORTA.0, PORTA.1, [X]\n", 2, "is not supported yet by velc"},
        {"X VAR BYTE\nUSBOUT 3, X, 1\n", 2, "needs the USB library"},
        {"ON INTERRUPT GOTO Handler\nHandler:\n", 2, "must stand in a DISABLE region"},
        {"ASM\n nop\n", 1, "ASM without ENDASM"},
        {"X VAR BYTE\nX VAR WORD\n", 2, "X is already defined"},
        {"A VAR BYTE[4000]\n", 1, "Not enough RAM"},
        {"INCLUDE \"nothere.bas\"\n", 1, "INCLUDE file nothere.bas not found"},
        {"C CON 3\nC = 4\n", 2, "Cannot assign to"},
        {"X VAR BYTE\nIF X = 1 THEN\n", 2, "without"},
        {"L1:\nL1:\n", 2, "L1 is already defined"},
    };
    QTemporaryDir dir;
    int n = 0;
    // Each case gets its own errN.bas, so a hex left by another case cannot satisfy the check; the
    // program must fail with code 1 and write no hex.
    for (const Case &c : cases) {
        const QString file = dir.path() + QString("/err%1.bas").arg(++n);
        WriteFile(file, c.program);
        const TRun r = RunSim({"-p16F628A", file}, dir.path());
        EXPECT_EQ(r.Code, 1) << c.text;
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QString("/err%1.hex").arg(n)));
        TCompilerOptions options;
        TCompileResults res(options);
        // Classify runs with the process's current directory set to the folder pbpsim ran in. It
        // stays set for the rest of the test.
        QDir::setCurrent(dir.path());
        res.Classify(r.Lines);
        ASSERT_NE(res.FirstError, nullptr) << c.text << "\n" << r.Lines.join('\n').toStdString();
        EXPECT_EQ(res.FirstError->Kind, TResultKind::FileError) << c.text;
        EXPECT_EQ(res.FirstError->File, file) << c.text;
        EXPECT_EQ(res.FirstError->Line, c.line) << c.text;
        EXPECT_TRUE(res.FirstError->Text.contains(c.text)) << res.FirstError->Text.toStdString();
    }
    // Only the message ties this failure to the device, since err1.bas also fails on its own
    // source.
    const TRun bad = RunSim({"-p16F999", dir.path() + "/err1.bas"}, dir.path());
    EXPECT_EQ(bad.Code, 1);
    EXPECT_TRUE(bad.Lines.join('\n').contains("does not support the device 16F999"));
}

TEST(Pbpsim, ShipsTheModeConstantsProgramsIncludeFirst) {
    QTemporaryDir dir;
    // Both spellings must find the bundled mode file; N9600 and MSBFIRST are defined nowhere else
    // in m.bas.
    for (const QByteArray name : {"modedefs.bas", "MODEDEFS.BAS"}) {
        WriteFile(dir.path() + "/m.bas",
                  "INCLUDE \"" + name + "\"\nX VAR BYTE\nX = N9600\nX = MSBFIRST\n");
        const TRun r = RunSim({"-p16F628A", dir.path() + "/m.bas"}, dir.path());
        EXPECT_EQ(r.Code, 0) << name.constData() << "\n" << r.Lines.join('\n').toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir.path() + "/m.hex")) << name.constData();
        // Removing the hex makes the second spelling produce its own.
        QFile::remove(dir.path() + "/m.hex");
    }
}

TEST(Pbpsim, AssemblerIsFoundThroughPbpMpasmOrReportedMissing) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/p.bas", "X VAR BYTE\nX = 1\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A PATH with no tools and an empty PBP_MPASM leave no way to find an assembler.
    env.insert("PATH", "/nonexistent");
    env.insert("PBP_MPASM", "");
    const TRun missing = RunSim({"-p16F628A", dir.path() + "/p.bas"}, dir.path(), env);
    EXPECT_EQ(missing.Code, 1);
    const QStringList errs = missing.Lines.filter("Unable to find the assembler");
    ASSERT_EQ(errs.size(), 1);
    TCompilerOptions options;
    TCompileResults res(options);
    // Preset to true so the check below shows Classify clearing it.
    res.AssemblerOk = true;
    res.Classify(missing.Lines);
    EXPECT_FALSE(res.AssemblerOk);

    // A gpasm in a PBP_MPASM folder is used (here a wrapper that leaves a mark).
    const QString tools = dir.path() + "/asm tools";
    // The wrapper uses absolute paths because PATH still points nowhere. It marks its own folder,
    // then runs gpasm with the same arguments.
    WriteFile(tools + "/gpasm", "#!/bin/sh\n/usr/bin/touch \"$(/usr/bin/dirname "
                                "\"$0\")/used\"\nexec /usr/bin/gpasm \"$@\"\n");
    // The script can't be run without the owner execute bit.
    QFile::setPermissions(tools + "/gpasm",
                          QFile::permissions(tools + "/gpasm") | QFileDevice::ExeOwner);
    // The leading ';' puts an empty entry before the folder, and the folder name holds a space.
    // PATH stays unusable, so only PBP_MPASM can supply the assembler.
    env.insert("PBP_MPASM", ";" + tools + "/");
    const TRun viaEnv = RunSim({"-p16F628A", dir.path() + "/p.bas"}, dir.path(), env);
    EXPECT_EQ(viaEnv.Code, 0) << viaEnv.Lines.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(tools + "/used"));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/p.hex"));
}

TEST(Pbpsim, AssemblerErrorsGoToTheErrFileInTheFormTheIdeReads) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/a.bas", "X VAR BYTE\nASM\n\tmovf no_such_thing,w\nENDASM\n");
    const TRun r = RunSim({"-p18F25K20", dir.path() + "/a.bas"}, dir.path());
    EXPECT_EQ(r.Code, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/a.hex"));
    const QStringList err = ReadLines(dir.path() + "/a.err");
    ASSERT_FALSE(err.isEmpty());
    // Expected form: 'Error[nnn] <path>.asm <line> : <message>', where the path is the full path
    // of the generated .asm.
    static const QRegularExpression form("^Error\\[\\d+\\]\\s+(.+\\.asm) (\\d+) : .+$");
    const auto m = form.match(err.first());
    ASSERT_TRUE(m.hasMatch()) << err.first().toStdString();
    EXPECT_EQ(m.captured(1), dir.path() + "/a.asm");
    // The reported line is 1-based, hence the -1; value() gives an empty string for a line out of
    // range, so the check then fails.
    EXPECT_TRUE(ReadLines(dir.path() + "/a.asm")
                    .value(m.captured(2).toInt() - 1)
                    .contains("no_such_thing"));
}

TEST(Pbpsim, CodeBeyondTheFirstPageBuildsAndTooBigProgramsAreRefused) {
    QTemporaryDir dir;
    QByteArray big = "X VAR BYTE\n";
    for (int i = 0; i < 600; ++i) // about 3,300 words: more than 2K, less than 8K
        big += "X = X + 1\n";
    WriteFile(dir.path() + "/big.bas", big);
    // The 16F877A's 8K words: the code goes on past 0x800 with the pages selected.
    const TRun r = RunSim({"-p16F877A", dir.path() + "/big.bas"}, dir.path());
    EXPECT_EQ(r.Code, 0) << r.Lines.join('\n').toStdString();
    EXPECT_GE(velc::HighestProgramAddress(dir.path() + "/big.hex", true, 0x2000), 0x800);
    // The 16F628A's 2K words cannot hold it: an error and no hex.
    const TRun small = RunSim({"-p16F628A", dir.path() + "/big.bas"}, dir.path());
    // big.hex from the run above must be gone, so a failed build removes its earlier hex.
    EXPECT_EQ(small.Code, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/big.hex"));
    // Either the stdout message or an .err file counts as the reported error.
    EXPECT_TRUE(!small.Lines.filter("does not fit into the 16F628A's program memory").isEmpty() ||
                QFileInfo::exists(dir.path() + "/big.err"))
        << small.Lines.join('\n').toStdString();
}

TEST(Pbpsim, OutputFileNames) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/my.prog.bas", "X VAR BYTE\nX = 1\n");
    // Only the hex loses everything after the first dot (my.hex); the .asm keeps the whole name
    // my.prog. Without -ol no listing is written, and a clean build leaves no .cod or .err.
    ASSERT_EQ(RunSim({"-p16F84A", dir.path() + "/my.prog.bas"}, dir.path()).Code, 0);
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/my.hex"));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/my.prog.asm"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/my.prog.lst"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/my.prog.cod"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/my.prog.err"));
    ASSERT_EQ(RunSim({"-p16F84A", "-ol", dir.path() + "/my.prog.bas"}, dir.path()).Code, 0);
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/my.prog.lst"));
}

namespace {
// Byte address -> value of an Intel HEX file (extended linear addresses).
QMap<uint32_t, uint8_t> ReadHex(const QString &path) {
    QMap<uint32_t, uint8_t> bytes;
    uint32_t upper = 0;
    for (const QString &l : ReadLines(path)) {
        // mid(1) drops the leading ':'. The bytes are count, address high and low, type, data,
        // then a checksum that is not verified.
        const QByteArray rec = QByteArray::fromHex(l.mid(1).toLatin1());
        // Five bytes is the smallest record, one with no data; shorter lines are skipped.
        if (rec.size() < 5)
            continue;
        const int n = uint8_t(rec[0]), type = uint8_t(rec[3]);
        const uint32_t at = (uint8_t(rec[1]) << 8) | uint8_t(rec[2]);
        // Type 4 sets the upper 16 address bits: data 00 30 gives 0x300000, so a data record at
        // 0x0001 then lands at 0x300001. Type 0 stores data, bounded so a count larger than the
        // record can't read past it; all other types are ignored.
        if (type == 4)
            upper = ((uint8_t(rec[4]) << 8) | uint8_t(rec[5])) << 16;
        else if (type == 0)
            for (int i = 0; i < n && 4 + i < rec.size(); ++i)
                bytes[upper + at + uint32_t(i)] = uint8_t(rec[4 + i]);
    }
    return bytes;
}
} // namespace

TEST(Pbpsim, ConfigurationWordsFollowTheOscillatorUnlessTheProgramSetsThem) {
    struct Case {
        const char *device, *head;
        int osc; // the oscillator selection bits as the data sheet numbers them
        bool watchdog;
    };
    // 14-bit: FOSC<2:0> in bits 4,1,0 (FOSC<1:0> only on the 16F877A) and WDTE
    // in bit 2 of the word at 0x2007.
    // PIC18: the oscillator in the low bits of 0x300001, WDTEN in bit 0 of 0x300003.
    const Case cases[] = {
        {"16F628A", "", 1, false},
        {"16F628A", "DEFINE OSC 4\n", 1, false},
        {"16F628A", "DEFINE OSC 20\n", 2, false},
        {"16F628A", "DEFINE OSC 20\n#CONFIG\n __config _XT_OSC & _WDT_ON & _LVP_OFF\n#ENDCONFIG\n",
         1, true},
        {"16F88", "DEFINE OSC 8\n", 2, false},
        {"16F877A", "DEFINE OSC 20\n", 2, false},
        {"18F452", "", 1, false},
        {"18F452", "DEFINE OSC 20\n", 2, false},
        {"18F452", "#CONFIG\n CONFIG OSC = HS, WDT = ON\n#ENDCONFIG\n", 2, true},
        {"18F4550", "DEFINE OSC 20\n", 0xC, false},
        {"18F4550", "DEFINE OSC 4\n", 0x0, false},
        {"18F45K20", "DEFINE OSC 16\n", 2, false},
    };
    // An explicit #CONFIG wins over DEFINE OSC: the 16F628A row with OSC 20 and _XT_OSC expects 1
    // with the watchdog on. With no DEFINE the result matches OSC 4.
    QTemporaryDir dir;
    for (const Case &c : cases) {
        // Device and head on one line, with newlines shown as '|', for failure messages.
        const QString what = QString("%1 %2").arg(c.device, QString(c.head).replace('\n', '|'));
        const QString file = dir.path() + "/cfg.bas";
        WriteFile(file, QByteArray(c.head) + "X VAR BYTE\nX = X + 1\nEND\n");
        // Removing the previous case's hex keeps stale data from satisfying this case.
        QFile::remove(dir.path() + "/cfg.hex");
        const TRun r = RunSim({QString("-p") + c.device, file}, dir.path());
        ASSERT_EQ(r.Code, 0) << what.toStdString() << ": " << r.Lines.join('\n').toStdString();
        const QMap<uint32_t, uint8_t> hex = ReadHex(dir.path() + "/cfg.hex");
        int osc = -1, wdt = -1;
        if (QString(c.device).startsWith("18")) {
            // The config bytes sit at byte addresses in the 0x300000 region; the 18F452 has three
            // oscillator bits, the others four.
            ASSERT_TRUE(hex.contains(0x300001) && hex.contains(0x300003)) << what.toStdString();
            osc = hex[0x300001] &
                  (QString(c.device) == "18F452" ? 0x07 : 0x0F); // 0x0F: four FOSC bits
            wdt = hex[0x300003] & 1;
        } else {
            // The 14-bit config word at word 0x2007 is stored at bytes 0x400E (low) and 0x400F
            // (high), because word addresses are doubled in the hex.
            ASSERT_TRUE(hex.contains(0x400E) && hex.contains(0x400F)) << what.toStdString();
            const int word = hex[0x400E] | (hex[0x400F] << 8);
            // FOSC<1:0> come from bits 1 and 0, and (word >> 2) & 4 moves FOSC2 from bit 4 to bit
            // 2. For example, a word with bits 4 and 1 set and bit 0 clear gives 2 | 4 = 6.
            osc = (word & 3) | (QString(c.device) == "16F877A" ? 0 : (word >> 2) & 4);
            wdt = (word >> 2) & 1;
        }
        EXPECT_EQ(osc, c.osc) << what.toStdString();
        EXPECT_EQ(wdt, c.watchdog ? 1 : 0) << what.toStdString();
    }
}

// DEFINE LOADER_USED 1: a bootloader keeps the first four words (it runs them
// from its own store), so the program is one reset jump there and code from 4.
TEST(Pbpsim, LoaderUsedLeavesOnlyTheResetJumpInTheFirstFourWords) {
    struct Case {
        const char *head;
        bool loader;
    };
    // No DEFINE and LOADER_USED 0 must both keep the ordinary layout.
    const Case cases[] = {
        {"", false}, {"DEFINE LOADER_USED 1\n", true}, {"DEFINE LOADER_USED 0\n", false}};
    for (const Case &c : cases) {
        // Tags each failure with the case's head text.
        SCOPED_TRACE(c.head);
        QTemporaryDir dir;
        WriteFile(dir.path() + "/p.bas",
                  QByteArray(c.head) + "X VAR BYTE\nMain:\nX = X + 1\nGOTO Main\n");
        ASSERT_EQ(RunSim({"-p16F877A", dir.path() + "/p.bas"}, dir.path()).Code, 0);
        const QMap<uint32_t, uint8_t> hex = ReadHex(dir.path() + "/p.hex");
        ASSERT_TRUE(hex.contains(0) && hex.contains(1));
        // hex[1] is the high byte of word 0. Its bits 5..3 are opcode bits 13..11, which read 101
        // for a 14-bit goto.
        EXPECT_EQ(hex[1] & 0x38, 0x28) << "word 0 is a goto";
        for (uint32_t word = 1; word < 4; ++word)
            EXPECT_EQ(hex.contains(2 * word), !c.loader) << "word " << word;
        // Byte 8 is word 4, where code begins in both layouts.
        EXPECT_TRUE(hex.contains(8)) << "code follows";
    }
}
