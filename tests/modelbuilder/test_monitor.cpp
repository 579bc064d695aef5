// The shipped debug monitors: placeholders for a version-3 model, and the
// assembly inside them assembles with gpasm for every device that gets a model,
// bound the way the IDE binds a monitor.
#include "cICDModel.h"
#include "cLocate.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
const QString kMonitors = QStringLiteral(VELMAR_SOURCE_DIR) + QStringLiteral("/data/Bin/ICD/Monitor");
const QString kOut = QStringLiteral(VELMAR_OUT_DIR);

QString ReadText(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

void CommentOut(QString &text, const QString &define) {
    const qsizetype at = text.indexOf(define, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.insert(at, QLatin1Char('\''));
}

// The version-3 binding: OSC selector, feature switches, identification code.
QString Bind(const TICDModel &m, int osc) {
    QString text = m.MonitorLines().join('\n');
    const qsizetype at = text.indexOf("_OSC_XX", 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.replace(at, 7, QStringLiteral("_OSC_%1").arg(osc, 2, 10, QLatin1Char('0')));
    if (!m.Extended())
        CommentOut(text, "#DEFINE _EXTENDED_ADDRESS");
    if (m.SFRByName("FSR0") || m.SFRByName("FSR0L"))
        CommentOut(text, "#DEFINE _SINGLE_FSR");
    if (m.EEPROMLength() <= 256)
        CommentOut(text, "#DEFINE _EXTENDED_EEPROM");
    if (m.EEPROMLength() >= 2)
        CommentOut(text, "#DEFINE _NO_EEPROM");
    text.replace(text.indexOf("$CHIPID$"), 8, "5A04D2");
    return text;
}

// What the compiler makes of the monitor's BASIC side: conditional blocks,
// variables (bank 0, as declared), and the ASM blocks in order. A minimal
// program around it makes one monitor call the way compiled statements do.
bool ToAssembly(const QString &basic, const QString &device, QString &asmText, QString &why) {
    QStringList out, vars;
    QSet<QString> defined;
    QList<bool> active;
    bool inAsm = false;
    int address = device.startsWith("18") ? 0x000 : 0x020;
    const QRegularExpression var(R"(^(\w+)\s+VAR\s+(BYTE|WORD)\b)", QRegularExpression::CaseInsensitiveOption);
    for (const QString &line : basic.split('\n')) {
        const QString t = line.trimmed();
        const bool on = !active.contains(false);
        if (inAsm) {
            if (t.compare("ENDASM", Qt::CaseInsensitive) == 0)
                inAsm = false;
            else if (on)
                out << line;
            continue;
        }
        const QString u = t.toUpper();
        const QString word = t.section(QRegularExpression("\\s+"), 1, 1).toUpper();
        if (u.startsWith("#IFDEF ")) { active << defined.contains(word); continue; }
        if (u.startsWith("#IFNDEF ")) { active << !defined.contains(word); continue; }
        if (u.startsWith("#ELSE")) { if (active.isEmpty()) { why = "#else alone"; return false; } active.last() = !active.last(); continue; }
        if (u.startsWith("#ENDIF")) { if (active.isEmpty()) { why = "#endif alone"; return false; } active.removeLast(); continue; }
        if (!on || t.isEmpty() || t.startsWith('\''))
            continue;
        if (u.startsWith("#DEFINE ")) { defined.insert(word); continue; }
        if (u == "ASM") { inAsm = true; continue; }
        const auto m = var.match(t);
        if (m.hasMatch()) {
            vars << QStringLiteral("%1 equ 0x%2").arg(m.captured(1)).arg(address, 0, 16);
            address += m.captured(2).compare("WORD", Qt::CaseInsensitive) == 0 ? 2 : 1;
            continue;
        }
        if (u.startsWith("DEFINE ") || u.startsWith("ON DEBUG GOTO "))
            continue;
        why = "unexpected BASIC line: " + line;
        return false;
    }
    if (inAsm || !active.isEmpty()) {
        why = "unterminated ASM or #if block";
        return false;
    }
    const bool pic18 = device.startsWith("18");
    QStringList a;
    a << "    list p=" + device << "    #include <p" + device.toLower() + ".inc>" << vars << "    org 0" << out;
    a << "user_loop";
    if (pic18)
        a << "    movlb 0" << "    movlw low(resume)" << "    movwf DEBUG_ADDRESS, BANKED" << "    movlw high(resume)"
          << "    movwf DEBUG_ADDRESS + 1, BANKED" << "    movlw upper(resume)" << "    movwf DEBUG_ADDRESSU, BANKED"
          << "    bra _VLXMonitor" << "resume" << "    bra user_loop";
    else
        a << "    banksel DEBUG_ADDRESS" << "    movlw low(resume)" << "    movwf DEBUG_ADDRESS" << "    movlw high(resume)"
          << "    movwf DEBUG_ADDRESS + 1" << "    pagesel _VLXMonitor" << "    goto _VLXMonitor" << "resume"
          << "    goto user_loop";
    a << "    end";
    asmText = a.join('\n') + '\n';
    return true;
}

struct Assembled {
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
    p.start(QStandardPaths::findExecutable("gpasm"), {"-p", device.toLower(), "-o", "mon.hex", "mon.asm"});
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
        EXPECT_EQ(text.count("_OSC_XX", Qt::CaseInsensitive), 1) << name;
        EXPECT_EQ(text.count("$CHIPID$"), 1) << name;
        for (const char *d : {"#DEFINE _EXTENDED_ADDRESS", "#DEFINE _SINGLE_FSR", "#DEFINE _EXTENDED_EEPROM", "#DEFINE _NO_EEPROM"})
            EXPECT_EQ(text.count(d), 1) << name << " " << d;
        EXPECT_TRUE(text.contains("#ifndef ICD_BAUDRATE_SET")) << name;
        // One HSER_BAUD per supported oscillator, right after its selector.
        const QRegularExpression sel(R"(#ifdef _OSC_(\d\d)\nDEFINE HSER_BAUD (\d+)\n)");
        int count = 0;
        for (auto it = sel.globalMatch(text); it.hasNext(); it.next())
            ++count;
        EXPECT_GE(count, 8) << name;
        EXPECT_EQ(text.count("#ifdef _OSC_"), count) << name;
        EXPECT_TRUE(text.contains("ON DEBUG GOTO VLXMonitor")) << name;
        EXPECT_TRUE(text.contains("\n_VLXMonitor\n")) << name;
    }
}

TEST(Monitor, AssemblesForTheMainDevices) {
    ASSERT_FALSE(QStandardPaths::findExecutable("gpasm").isEmpty());
    struct Case { const char *device; int osc; };
    const Case cases[] = {{"16F877A", 4}, {"16F877A", 20}, {"16F628A", 4}, {"16F1937", 32}, {"16F73", 10},
                          {"16LF18313", 16}, {"18F4550", 4}, {"18F4550", 48}, {"18F8722", 40}, {"18F452", 7}};
    TICDModel m;
    m.SetBaseFolder(kOut);
    for (const auto &c : cases) {
        ASSERT_EQ(m.Load(c.device), 0) << c.device;
        QString asmText, why;
        ASSERT_TRUE(ToAssembly(Bind(m, c.osc), c.device, asmText, why)) << c.device << ": " << why.toStdString();
        const Assembled r = Assemble(asmText, c.device);
        EXPECT_EQ(r.exitCode, 0) << c.device << " OSC " << c.osc << "\n" << Errors(r.output).toStdString();
        EXPECT_TRUE(r.hex.startsWith(':')) << c.device;
    }
    // The bound code and conditional parts differ per device: 16F73 has no EEPROM,
    // 16F1937 two FSRs, 18F8722 three-byte addresses.
    ASSERT_EQ(m.Load("16F73"), 0);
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
    ASSERT_TRUE(ToAssembly(Bind(m, 4), "16F72", asmText, why)) << why.toStdString();
    const Assembled r = Assemble(asmText, "16F72");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains("this part has no UART")) << r.output.toStdString();
}

TEST(Monitor, AssemblesForEveryShippedModel) {
    ASSERT_FALSE(QStandardPaths::findExecutable("gpasm").isEmpty());
    const QStringList files = QDir(kOut + "/ICDModels").entryList({"*.icd"}, QDir::Files, QDir::Name);
    ASSERT_GT(files.size(), 100);
    TICDModel m;
    m.SetBaseFolder(kOut);
    QStringList failed;
    for (const QString &file : files) {
        const QString device = file.chopped(4);
        if (m.Load(device) != 0) {
            failed << device + " (model)";
            continue;
        }
        QString asmText, why;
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
