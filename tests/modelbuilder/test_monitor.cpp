// The shipped debug monitors: placeholders for a version-3 model, and the
// assembly inside them assembles with gpasm for every device that gets a model,
// bound the way the IDE binds a monitor.
#include "cICDModel.h"
#include "cLocate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmar;

using namespace forgemark;

namespace {
// Checks the shipped debug monitors, and that their assembly builds with gpasm for real models.
// Bind applies a loaded model to its monitor lines: it fills the oscillator selector, comments out
// the feature switches that do not fit the model, and fills the identification code. ToAssembly
// runs Resolve over that BASIC text to apply its #DEFINE and #ifdef logic. It then turns variables
// into equates and labels into assembly labels, keeps the ASM blocks, and wraps them in a small
// program that calls the monitor. Assemble runs gpasm on the result in a temporary folder.
const QString kMonitors =
    QStringLiteral(VELMAR_SOURCE_DIR) + QStringLiteral("/data/Bin/ICD/Monitor");
const QString kOut = QStringLiteral(VELMAR_OUT_DIR);

QString ReadText(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// A BASIC ' is inserted before the first match, found in any case, which turns the line into a
// comment. A define that is not found leaves the text unchanged.
void CommentOut(QString &text, const QString &define) {
    const qsizetype at = text.indexOf(define, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.insert(at, QLatin1Char('\''));
}

// The version-3 binding: OSC selector, feature switches, identification code.
QString Bind(const TICDModel &m, int osc) {
    QString text = m.MonitorLines().join('\n');
    // Only the first _OSC_XX is replaced. Its 7 characters become, for example, _OSC_04 for
    // oscillator 4: two digits, zero-padded.
    const qsizetype at = text.indexOf("_OSC_XX", 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.replace(at, 7, QStringLiteral("_OSC_%1").arg(osc, 2, 10, QLatin1Char('0')));
    if (!m.Extended())
        CommentOut(text, "#DEFINE _EXTENDED_ADDRESS");
    // A model that names FSR0 or FSR0L has _SINGLE_FSR commented out.
    if (m.SFRByName("FSR0") || m.SFRByName("FSR0L"))
        CommentOut(text, "#DEFINE _SINGLE_FSR");
    // _EXTENDED_EEPROM is dropped for EEPROM up to 256 bytes. _NO_EEPROM is dropped for 2 bytes or
    // more, so a length-1 model keeps _NO_EEPROM.
    if (m.EEPROMLength() <= 256)
        CommentOut(text, "#DEFINE _EXTENDED_EEPROM");
    if (m.EEPROMLength() >= 2)
        CommentOut(text, "#DEFINE _NO_EEPROM");
    // The placeholder is 8 characters long and is replaced with a fixed code.
    text.replace(text.indexOf("$CHIPID$"), 8, "5A04D2");
    return text;
}

// The compiler's conditional compilation: "#DEFINE name", "#ifdef", "#ifndef",
// "#else", "#endif"; lines commented out with "'" do not count. The result is
// the BASIC text without those lines.
bool Resolve(const QString &basic, QStringList &out, QString &why) {
    // active is a stack with one entry per open #if. A line is kept only while no entry is false,
    // that is, while every enclosing condition holds.
    QSet<QString> defined;
    QList<bool> active;
    bool inAsm = false;
    for (const QString &line : basic.split('\n')) {
        const QString t = line.trimmed();
        const QString u = t.toUpper();
        // Inside ASM ... ENDASM nothing is read as a directive. Each line, ENDASM included, is
        // kept if the enclosing conditions hold.
        if (inAsm) {
            if (u == "ENDASM")
                inAsm = false;
            if (!active.contains(false))
                out << line;
            continue;
        }
        // word is the second whitespace-separated token in upper case, such as the name in #ifdef
        // _OSC_04. Names are stored and compared in upper case.
        const QString word = t.section(QRegularExpression("\\s+"), 1, 1).toUpper();
        if (u.startsWith("#IFDEF ")) {
            // A condition is pushed even inside a false block. The outer false entry already
            // suppresses the lines, so its value does not matter there.
            active << defined.contains(word);
            continue;
        }
        if (u.startsWith("#IFNDEF ")) {
            active << !defined.contains(word);
            continue;
        }
        if (u.startsWith("#ELSE")) {
            if (active.isEmpty()) {
                why = "#else alone";
                return false;
            }
            // #ELSE flips only the innermost condition.
            active.last() = !active.last();
            continue;
        }
        if (u.startsWith("#ENDIF")) {
            if (active.isEmpty()) {
                why = "#endif alone";
                return false;
            }
            active.removeLast();
            continue;
        }
        // ASM is recognised before the active check. An ASM block in a false branch is still
        // skipped as a whole, without reading its contents as directives.
        if (u == "ASM")
            inAsm = true;
        if (active.contains(false))
            continue;
        // A #DEFINE counts only in an active branch. A define commented out with ' does not start
        // with #DEFINE and is passed on as an ordinary line.
        if (u.startsWith("#DEFINE ")) {
            defined.insert(word);
            continue;
        }
        out << line;
    }
    // An ASM block or #if left open fails with a reason.
    if (inAsm || !active.isEmpty()) {
        why = "unterminated ASM or #if block";
        return false;
    }
    return true;
}

// What the compiler makes of the monitor's BASIC side: variables (bank 0, as
// declared), labels, and the ASM blocks in order. A minimal program around it
// makes one monitor call the way compiled statements do.
bool ToAssembly(const QString &basic, const QString &device, QString &asmText, QString &why) {
    QStringList resolved, out, vars;
    if (!Resolve(basic, resolved, why))
        return false;
    bool inAsm = false;
    // Variables are placed from 0x000 on 18-series parts and from 0x020 on others, in declaration
    // order. A WORD at 0x20 moves the next variable to 0x22.
    int address = device.startsWith("18") ? 0x000 : 0x020;
    const QRegularExpression var(R"(^(\w+)\s+VAR\s+(BYTE|WORD)\b)",
                                 QRegularExpression::CaseInsensitiveOption);
    for (const QString &line : resolved) {
        const QString t = line.trimmed();
        const QString u = t.toUpper();
        if (inAsm) {
            if (u == "ENDASM")
                inAsm = false;
            else
                out << line;
            continue;
        }
        if (t.isEmpty() || t.startsWith('\''))
            continue;
        if (u == "ASM") {
            inAsm = true;
            continue;
        }
        const auto m = var.match(t);
        if (m.hasMatch()) {
            // Written as lower-case hex without padding, so address 0x2a appears as 0x2a.
            vars << QStringLiteral("%1 equ 0x%2").arg(m.captured(1)).arg(address, 0, 16);
            address += m.captured(2).compare("WORD", Qt::CaseInsensitive) == 0 ? 2 : 1;
            continue;
        }
        // DEFINE lines and the ON DEBUG GOTO line have no assembly here and are dropped.
        if (u.startsWith("DEFINE ") || u.startsWith("ON DEBUG GOTO "))
            continue;
        // A label Name: becomes _Name, the form the call below uses for _VLXMonitor.
        if (QRegularExpression(R"(^\w+:$)").match(t).hasMatch()) { // a BASIC label
            out << "_" + t.chopped(1);
            continue;
        }
        // Any other BASIC line cannot be converted, so conversion fails and quotes the line.
        why = "unexpected BASIC line: " + line;
        return false;
    }
    const bool pic18 = device.startsWith("18");
    QStringList a;
    // The program is: the processor, its gpasm include file, the variable equates, origin 0, then
    // the monitor code.
    a << "    list p=" + device << "    #include <p" + device.toLower() + ".inc>" << vars
      << "    org 0" << out;
    // user_loop acts like one compiled statement's debug call. It stores the address of resume in
    // DEBUG_ADDRESS, three bytes on 18-series parts and otherwise two bytes with bank and page
    // selection. It then jumps to _VLXMonitor and loops from resume.
    a << "user_loop";
    if (pic18)
        a << "    movlb 0"
          << "    movlw low(resume)"
          << "    movwf DEBUG_ADDRESS, BANKED"
          << "    movlw high(resume)"
          << "    movwf DEBUG_ADDRESS + 1, BANKED"
          << "    movlw upper(resume)"
          << "    movwf DEBUG_ADDRESSU, BANKED"
          << "    bra _VLXMonitor"
          << "resume"
          << "    bra user_loop";
    else
        a << "    banksel DEBUG_ADDRESS"
          << "    movlw low(resume)"
          << "    movwf DEBUG_ADDRESS"
          << "    movlw high(resume)"
          << "    movwf DEBUG_ADDRESS + 1"
          << "    pagesel _VLXMonitor"
          << "    goto _VLXMonitor"
          << "resume"
          << "    goto user_loop";
    a << "    end";
    asmText = a.join('\n') + '\n';
    return true;
}

struct Assembled {
    // exitCode stays -1 when the source cannot be written or gpasm does not finish.
    int exitCode = -1;
    QString output;
    QByteArray hex;
};

Assembled Assemble(const QString &asmText, const QString &device) {
    Assembled r;
    QTemporaryDir dir;
    QFile f(dir.path() + "/mon.asm");
    if (!f.open(QIODevice::WriteOnly))
        return r;
    f.write(asmText.toLatin1());
    f.close();
    QProcess p;
    p.setWorkingDirectory(dir.path());
    // gpasm is looked up on PATH. The processor name is given in lower case, and the output is
    // mon.hex.
    p.start(QStandardPaths::findExecutable("gpasm"),
            {"-p", device.toLower(), "-o", "mon.hex", "mon.asm"});
    // On timeout the process is killed and given a short wait to end.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(1000);
        return r;
    }
    r.exitCode = p.exitCode();
    r.output = QString::fromLatin1(p.readAllStandardOutput() + p.readAllStandardError());
    QFile hex(dir.path() + "/mon.hex");
    if (hex.open(QIODevice::ReadOnly))
        r.hex = hex.readAll();
    return r;
}

// Keeps only the lines that mention Error, for short failure messages.
QString Errors(const QString &output) {
    QStringList e;
    for (const QString &l : output.split('\n'))
        if (l.contains("Error"))
            e << l;
    return e.join('\n');
}
} // namespace

TEST(Monitor, CarriesTheVersion3Placeholders) {
    for (const char *name : {"16_ICD_PBPX.bas", "18_ICD_PBPX.bas"}) {
        const QString text = ReadText(kMonitors + "/" + name);
        ASSERT_FALSE(text.isEmpty()) << name;
        // Each placeholder appears exactly once, so the single replacements in Bind cover it.
        EXPECT_EQ(text.count("_OSC_XX", Qt::CaseInsensitive), 1) << name;
        EXPECT_EQ(text.count("$CHIPID$"), 1) << name;
        for (const char *d : {"#DEFINE _EXTENDED_ADDRESS", "#DEFINE _SINGLE_FSR",
                              "#DEFINE _EXTENDED_EEPROM", "#DEFINE _NO_EEPROM"})
            EXPECT_EQ(text.count(d), 1) << name << " " << d;
        EXPECT_TRUE(text.contains("#ifndef ICD_BAUDRATE_SET")) << name;
        // One HSER_BAUD per supported oscillator, right after its selector.
        const QRegularExpression sel(R"(#ifdef _OSC_(\d\d)\nDEFINE HSER_BAUD (\d+)\n)");
        int count = 0;
        for (auto it = sel.globalMatch(text); it.hasNext(); it.next())
            ++count;
        // At least 8 selectors, each directly followed by its DEFINE HSER_BAUD line. Comparing the
        // plain #ifdef _OSC_ count with the matches shows that no selector lacks its baud line.
        EXPECT_GE(count, 8) << name;
        EXPECT_EQ(text.count("#ifdef _OSC_"), count) << name;
        EXPECT_TRUE(text.contains("ON DEBUG GOTO VLXMonitor")) << name;
        EXPECT_TRUE(text.contains("\nVLXMonitor:\n")) << name;
    }
}

TEST(Monitor, AssemblesForTheMainDevices) {
    ASSERT_FALSE(QStandardPaths::findExecutable("gpasm").isEmpty());
    struct Case {
        const char *device;
        int osc;
    };
    const Case cases[] = {{"16F877A", 4},  {"16F877A", 20},   {"16F628A", 4}, {"16F1937", 32},
                          {"16F73", 10},   {"16LF18313", 16}, {"18F4550", 4}, {"18F4550", 48},
                          {"18F8722", 40}, {"18F452", 7}};
    TICDModel m;
    m.SetBaseFolder(kOut);
    for (const auto &c : cases) {
        // Each case loads the shipped model, binds it for one oscillator, converts it and
        // assembles it. A hex file starting with ':' shows that gpasm wrote output.
        ASSERT_EQ(m.Load(c.device), 0) << c.device;
        QString asmText, why;
        ASSERT_TRUE(ToAssembly(Bind(m, c.osc), c.device, asmText, why))
            << c.device << ": " << why.toStdString();
        const Assembled r = Assemble(asmText, c.device);
        EXPECT_EQ(r.exitCode, 0) << c.device << " OSC " << c.osc << "\n"
                                 << Errors(r.output).toStdString();
        EXPECT_TRUE(r.hex.startsWith(':')) << c.device;
    }
    // The bound code and conditional parts differ per device: 16F73 has no EEPROM,
    // 16F1937 two FSRs, 18F8722 three-byte addresses.
    ASSERT_EQ(m.Load("16F73"), 0);
    // 16F73 reports EEPROM length 1, so Bind comments out _EXTENDED_EEPROM and keeps _NO_EEPROM.
    EXPECT_EQ(m.EEPROMLength(), 1);
    EXPECT_TRUE(Bind(m, 4).contains("'#DEFINE _EXTENDED_EEPROM"));
    EXPECT_TRUE(Bind(m, 4).contains("\n#DEFINE _NO_EEPROM"));
    ASSERT_EQ(m.Load("18F8722"), 0);
    EXPECT_TRUE(m.Extended());
    EXPECT_TRUE(Bind(m, 40).contains("\n#DEFINE _EXTENDED_ADDRESS"));
    EXPECT_TRUE(Bind(m, 40).contains("'#DEFINE _SINGLE_FSR"));
}

TEST(Monitor, RefusesAPartWithoutUart) {
    TICDModel m;
    m.SetBaseFolder(kOut);
    ASSERT_EQ(m.Load("16F877A"), 0);
    QString asmText, why;
    // A 16F877A monitor is assembled for 16F72, which has no UART. gpasm must fail and report that
    // the part has no UART.
    ASSERT_TRUE(ToAssembly(Bind(m, 4), "16F72", asmText, why)) << why.toStdString();
    const Assembled r = Assemble(asmText, "16F72");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains("this part has no UART")) << r.output.toStdString();
}

TEST(Monitor, AssemblesForEveryShippedModel) {
    ASSERT_FALSE(QStandardPaths::findExecutable("gpasm").isEmpty());
    const QStringList files =
        QDir(kOut + "/ICDModels").entryList({"*.icd"}, QDir::Files, QDir::Name);
    ASSERT_GT(files.size(), 100);
    TICDModel m;
    m.SetBaseFolder(kOut);
    // Failures are collected rather than asserted one at a time, so a single run lists every
    // failing model, each error cut to 300 characters.
    QStringList failed;
    for (const QString &file : files) {
        // chopped(4) removes the .icd extension.
        const QString device = file.chopped(4);
        if (m.Load(device) != 0) {
            failed << device + " (model)";
            continue;
        }
        QString asmText, why;
        // Every model is bound for oscillator 20.
        if (!ToAssembly(Bind(m, 20), device, asmText, why)) {
            failed << device + ": " + why;
            continue;
        }
        const Assembled r = Assemble(asmText, device);
        if (r.exitCode != 0)
            failed << device + ": " + Errors(r.output).left(300);
    }
    EXPECT_TRUE(failed.isEmpty()) << failed.join('\n').toStdString();
}

// An ICD build of a small program through the stand-in compiler, with the bound
// monitor included the way the IDE includes it.
TEST(Monitor, BuildsWithPbpsimInAnIcdBuild) {
    const QString pbpsim = kOut + "/pbpsim/pbpsim";
    // The test stops if the pbpsim executable is missing from the build output.
    ASSERT_TRUE(QFileInfo(pbpsim).isExecutable());
    struct Case {
        const char *device;
        int osc;
    };
    TICDModel m;
    m.SetBaseFolder(kOut);
    for (const Case c : {Case{"16F877A", 4}, Case{"16F628A", 20}, Case{"18F4550", 20}}) {
        ASSERT_EQ(m.Load(c.device), 0) << c.device;
        const QStringList monitor = Bind(m, c.osc).split('\n');
        QTemporaryDir dir;
        QFile mon(dir.path() + "/VLXMonitor.bas");
        ASSERT_TRUE(mon.open(QIODevice::WriteOnly));
        // The bound monitor is written with CRLF ends next to the program, which includes it on
        // its first line.
        mon.write(monitor.join("\r\n").toLatin1());
        mon.close();
        QFile prog(dir.path() + "/prog.bas");
        ASSERT_TRUE(prog.open(QIODevice::WriteOnly));
        // Three statements follow Main:, namely the assignment, HSEROUT and GOTO. That is why the
        // listing must show three debug calls to _VLXMonitor.
        prog.write(
            QStringLiteral("include \"VLXMonitor.bas\":X VAR BYTE\r\nDEFINE OSC %1\r\nMain:\r\n"
                           "X = X + 1\r\nHSEROUT [X]\r\nGOTO Main\r\n")
                .arg(c.osc)
                .toLatin1());
        prog.close();
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(pbpsim, {QStringLiteral("-p") + c.device, "-ol", "-om+", "prog.bas"});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString output =
            QString::fromLatin1(p.readAllStandardOutput() + p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0)
            << c.device << "\n"
            << output.toStdString() << ReadText(dir.path() + "/prog.err").toStdString();
        EXPECT_TRUE(QFileInfo(dir.path() + "/prog.hex").size() > 0) << c.device;
        // The oscillator the program defines picked the monitor's baud rate.
        EXPECT_TRUE(ReadText(dir.path() + "/prog.asm")
                        .contains(QStringLiteral("ICD_OSC  = D'%1'\n").arg(c.osc)))
            << c.device;
        const QString lst = ReadText(dir.path() + "/prog.lst");
        EXPECT_TRUE(lst.contains("_VLXMonitor")) << c.device;
        EXPECT_EQ(lst.count(QRegularExpression("DCALL\\?L\\s+_VLXMonitor\\n")), 3)
            << c.device << ": one call per statement";
    }
}
