// Configuration words: defaults per part and oscillator, `@ DEVICE` fuse lines,
// `#CONFIG` blocks and `@ __config` lines. The words are checked in gpasm's hex
// against values worked out by hand from the data sheets' configuration bits.
#include "cConfig.h"
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velc;

namespace {

TStmtPtr AtLine(const QString &text, int line) {
    auto s = std::make_unique<TStmt>();
    s->Kind = TStmtKind::Asm;
    s->OneLine = true;
    s->AsmLines = {text};
    s->Pos = TPos{0, line, 1};
    return s;
}

TStmtPtr ConfigBlock(const QStringList &lines, int line) {
    auto s = std::make_unique<TStmt>();
    s->Kind = TStmtKind::Config;
    s->AsmLines = lines;
    s->Pos = TPos{0, line, 1};
    return s;
}

TDevice Dev(const char *name) {
    TDevice d;
    QString why;
    EXPECT_TRUE(FindDevice(QString::fromLatin1(name), d, why)) << why.toStdString();
    return d;
}

struct TBuilt {
    bool Ok = false;
    QStringList Lines;
    QStringList Messages;
    size_t StatementsLeft = 0;
};

TBuilt Build(const char *device, std::vector<TStmtPtr> stmts, double osc = 4) {
    TProgram p;
    p.Files << QStringLiteral("/src/prog.bas");
    for (auto &s : stmts)
        p.Statements.push_back(std::move(s));
    TDiagnostics diag(&p.Files);
    TBuilt b;
    b.Ok = BuildConfiguration(p, Dev(device), osc, diag, b.Lines);
    b.Messages = diag.Lines();
    b.StatementsLeft = p.Statements.size();
    return b;
}

std::vector<TStmtPtr> Lines(std::initializer_list<const char *> texts) {
    std::vector<TStmtPtr> v;
    int line = 1;
    for (const char *t : texts)
        v.push_back(AtLine(QString::fromLatin1(t), line++));
    return v;
}

// Assembles the configuration lines with gpasm and returns the hex's bytes above
// the program (address -> byte).
QMap<int, int> AssembledBytes(const TDevice &d, const QStringList &config) {
    QMap<int, int> bytes;
    QTemporaryDir dir;
    const QString asmFile = dir.path() + "/c.asm";
    QFile f(asmFile);
    if (!f.open(QIODevice::WriteOnly))
        return bytes;
    QStringList a = {"\tlist p=" + d.Name, "\t#include <p" + d.Name.toLower() + ".inc>",
                     "\terrorlevel -212"};
    a << config << "\torg 0"
      << "\tnop"
      << "\tend";
    f.write((a.join('\n') + '\n').toLatin1());
    f.close();
    QProcess gp;
    gp.setWorkingDirectory(dir.path());
    gp.start("gpasm", {"-w", "1", asmFile});
    if (!gp.waitForFinished(60000) || gp.exitCode() != 0) {
        ADD_FAILURE() << gp.readAll().toStdString();
        return bytes;
    }
    QFile hex(dir.path() + "/c.hex");
    if (!hex.open(QIODevice::ReadOnly))
        return bytes;
    int upper = 0;
    for (const QByteArray &raw : hex.readAll().split('\n')) {
        const QByteArray l = raw.trimmed();
        if (l.size() < 11)
            continue;
        const int count = l.mid(1, 2).toInt(nullptr, 16);
        const int addr = l.mid(3, 4).toInt(nullptr, 16);
        const int type = l.mid(7, 2).toInt(nullptr, 16);
        if (type == 4)
            upper = l.mid(9, 4).toInt(nullptr, 16) << 16;
        if (type != 0)
            continue;
        for (int i = 0; i < count; ++i)
            if (upper + addr + i >= 2)
                bytes.insert(upper + addr + i, l.mid(9 + 2 * i, 2).toInt(nullptr, 16));
    }
    return bytes;
}

int Word14(const QMap<int, int> &bytes, int wordAddress) {
    return bytes.value(wordAddress * 2, -1) | (bytes.value(wordAddress * 2 + 1, 0) << 8);
}

} // namespace

TEST(Config, DefaultsPerPartAndOscillator) {
    struct {
        const char *Device;
        double Osc;
        QStringList Expected;
    } rows[] = {
        // The parts the stand-in knew keep their lines word for word.
        {"16F628A", 4, {"\t__config _XT_OSC & _WDT_OFF & _LVP_OFF"}},
        {"16F628A", 20, {"\t__config _HS_OSC & _WDT_OFF & _LVP_OFF"}},
        {"16F877A", 4, {"\t__config _XT_OSC & _WDT_OFF & _LVP_OFF"}},
        {"16F88", 8, {"\t__config _CONFIG1, _HS_OSC & _WDT_OFF & _LVP_OFF"}},
        {"12F675", 4, {"\t__config _XT_OSC & _WDT_OFF"}}, // no LVP bit on this part
        // Every other part: the same three settings, found in its own header.
        {"16F1825",
         4,
         {"\t__config _CONFIG1, _FOSC_XT & _WDTE_OFF", "\t__config _CONFIG2, _LVP_OFF"}},
        {"18F452",
         4,
         {"\t__config _CONFIG1H, _XT_OSC", "\t__config _CONFIG2H, _WDT_OFF_2H",
          "\t__config _CONFIG4L, _LVP_OFF_4L"}},
        {"18F4550",
         20,
         {"\t__config _CONFIG1H, _FOSC_HS_1H", "\t__config _CONFIG2H, _WDT_OFF_2H",
          "\t__config _CONFIG4L, _LVP_OFF_4L"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Device);
        EXPECT_EQ(DefaultConfigLines(Dev(r.Device), r.Osc), r.Expected);
    }
}

TEST(Config, DefaultWordsAsAssembled) {
    // 16F628A (DS40044 14.1): FOSC = 001 (XT), WDTE = 0, LVP = 0, the rest 1:
    // 11 1111 0110 1001 = 0x3F69.
    EXPECT_EQ(Word14(AssembledBytes(Dev("16F628A"), DefaultConfigLines(Dev("16F628A"), 4)), 0x2007),
              0x3F69);
    // 16F1825 (DS41440 4.2): CONFIG1 FOSC = 001, WDTE = 00 -> 0x3FE1; CONFIG2 LVP (bit
    // 13) = 0 -> 0x1FFF.
    const auto b1825 = AssembledBytes(Dev("16F1825"), DefaultConfigLines(Dev("16F1825"), 4));
    EXPECT_EQ(Word14(b1825, 0x8007), 0x3FE1);
    EXPECT_EQ(Word14(b1825, 0x8008), 0x1FFF);
    // 18F452 (DS39564 19.1): CONFIG1H FOSC = 001 -> 0xF9 (bits 7-6 read 1 here as the
    // header writes them); CONFIG2H WDTEN = 0 -> 0xFE; CONFIG4L LVP (bit 2) = 0 -> 0xFB.
    const auto b452 = AssembledBytes(Dev("18F452"), DefaultConfigLines(Dev("18F452"), 4));
    EXPECT_EQ(b452.value(0x300001, -1), 0xF9);
    EXPECT_EQ(b452.value(0x300003, -1), 0xFE);
    EXPECT_EQ(b452.value(0x300006, -1), 0xFB);
}

TEST(Config, DeviceLinesReplaceTheSettingsTheyName) {
    struct {
        const char *Device;
        std::initializer_list<const char *> Program;
        QStringList Expected;
    } rows[] = {
        {"16F628A",
         {"DEVICE PIC16F628A, INTRC_OSC_NOCLKOUT"},
         {"\t__config _WDT_OFF & _LVP_OFF & _INTRC_OSC_NOCLKOUT"}},
        {"16F628A",
         {"DEVICE HS_OSC, WDT_ON", "  device  mclr_off ; comment"},
         {"\t__config _LVP_OFF & _HS_OSC & _WDT_ON & _MCLRE_OFF"}},
        // The older names of the fuse lines.
        {"16F628A",
         {"DEVICE PROTECT_OFF, BOD_OFF, PWRT_ON"},
         {"\t__config _XT_OSC & _WDT_OFF & _LVP_OFF & _CP_OFF & _BODEN_OFF & _PWRTE_ON"}},
        {"18F452",
         {"DEVICE 18F452, HS_OSC, WDT_ON"},
         {"\t__config _CONFIG1H, _HS_OSC", "\t__config _CONFIG2H, _WDT_ON_2H",
          "\t__config _CONFIG4L, _LVP_OFF_4L"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Device);
        const TBuilt b = Build(r.Device, Lines(r.Program));
        EXPECT_TRUE(b.Ok) << b.Messages.join('\n').toStdString();
        EXPECT_EQ(b.Lines, r.Expected);
        EXPECT_EQ(b.StatementsLeft, 0u); // never handed to the assembler
    }
    // INTRC_OSC_NOCLKOUT on the 16F628A: FOSC = 100 -> 11 1111 0111 1000 = 0x3F78.
    const TBuilt b = Build("16F628A", Lines({"DEVICE INTRC_OSC_NOCLKOUT"}));
    EXPECT_EQ(Word14(AssembledBytes(Dev("16F628A"), b.Lines), 0x2007), 0x3F78);
}

TEST(Config, DeviceLineErrorsAndWarnings) {
    TBuilt b = Build("16F628A", Lines({"DEVICE HS_OSC", "DEVICE FOO_BAR, WDT_OFF"}));
    EXPECT_FALSE(b.Ok);
    EXPECT_EQ(b.Messages,
              QStringList{"/src/prog.bas(2) ERROR: Unknown configuration setting FOO_BAR for the "
                          "16F628A"});

    b = Build("16F628A", Lines({"DEVICE PIC16F877A, HS_OSC"}));
    EXPECT_FALSE(b.Ok);
    EXPECT_EQ(b.Messages, QStringList{"/src/prog.bas(1) ERROR: @ DEVICE names PIC16F877A but the "
                                      "program is compiled for the 16F628A"});

    // Two oscillators: the later one wins, with a warning naming both.
    b = Build("16F628A", Lines({"DEVICE XT_OSC", "DEVICE HS_OSC"}));
    EXPECT_TRUE(b.Ok);
    EXPECT_EQ(b.Lines, QStringList{"\t__config _WDT_OFF & _LVP_OFF & _HS_OSC"});
    EXPECT_EQ(b.Messages,
              QStringList{"/src/prog.bas(2) WARNING: HS_OSC replaces XT_OSC set before"});

    // A setting of another part's header is unknown here.
    b = Build("18F452", Lines({"DEVICE INTRC_OSC_NOCLKOUT"}));
    EXPECT_FALSE(b.Ok);
}

TEST(Config, ConfigBlocksAndOwnConfigLines) {
    // #CONFIG: its lines as written, no defaults, taken out of the program.
    std::vector<TStmtPtr> v;
    v.push_back(ConfigBlock({" __config _HS_OSC & _WDT_ON", "; kept"}, 1));
    v.push_back(AtLine("movlw 1", 2));
    TBuilt b = Build("16F628A", std::move(v));
    EXPECT_TRUE(b.Ok);
    EXPECT_EQ(b.Lines, (QStringList{" __config _HS_OSC & _WDT_ON", "; kept"}));
    EXPECT_EQ(b.StatementsLeft, 1u);

    // @ __config / CONFIG of the program's own: it stays where it is, no defaults.
    for (const char *own : {"__config _HS_OSC & _WDT_OFF", "__CONFIG 0x3F18", "CONFIG OSC = HS"}) {
        b = Build("16F628A", Lines({own}));
        EXPECT_TRUE(b.Ok);
        EXPECT_TRUE(b.Lines.isEmpty()) << own;
        EXPECT_EQ(b.StatementsLeft, 1u);
    }

    // Mixing the forms would set the words twice.
    v.clear();
    v.push_back(ConfigBlock({" __config _HS_OSC"}, 1));
    v.push_back(AtLine("DEVICE WDT_ON", 3));
    b = Build("16F628A", std::move(v));
    EXPECT_FALSE(b.Ok);
    ASSERT_EQ(b.Messages.size(), 1);
    EXPECT_TRUE(b.Messages[0].startsWith("/src/prog.bas(3) ERROR: @ DEVICE lines cannot be mixed"));
    b = Build("16F628A", Lines({"__config _HS_OSC", "DEVICE WDT_ON"}));
    EXPECT_FALSE(b.Ok);
}

TEST(Config, OscillatorValues) {
    EXPECT_DOUBLE_EQ(OscFromDefine(4), 4.0);
    EXPECT_DOUBLE_EQ(OscFromDefine(20), 20.0);
    EXPECT_NEAR(OscFromDefine(3), 3.579545, 1e-6); // the colour-burst crystal
}
