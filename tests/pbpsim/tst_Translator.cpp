// The translator's assembly for the constructs whose form matters: symbols,
// bank selection, pins, verbatim assembly.
#include "PbpsimUtil.h"
#include "cPbpSim.h"
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pbptest;

namespace {
QString Translate(const QString &device, const QByteArray &program, QStringList *errors = nullptr) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/t.bas", program);
    const pbpsim::TDevice *dev = pbpsim::FindDevice(device);
    if (!dev)
        return QString();
    pbpsim::TOptions opt;
    opt.Device = device;
    pbpsim::TTranslator tr(*dev, opt);
    tr.Registers =
        pbpsim::ReadRegisterNames(pbpsim::FindDeviceInclude(pbpsim::FindAssembler(), *dev));
    QString text;
    const bool ok = tr.Translate(dir.path() + "/t.bas", text);
    if (errors)
        for (const auto &m : tr.Messages)
            *errors << m.Text;
    return ok ? text : QString();
}
// True when the lines appear in this order (not necessarily adjacent).
bool InOrder(const QString &text, const QStringList &lines) {
    const QStringList all = text.split('\n');
    int at = 0;
    for (const QString &l : lines) {
        while (at < all.size() && all[at].trimmed() != l)
            ++at;
        if (at == all.size())
            return false;
        ++at;
    }
    return true;
}
} // namespace

TEST(Translator, RegisterNamesComeFromTheDeviceInclude) {
    const auto regs = pbpsim::ReadRegisterNames(
        pbpsim::FindDeviceInclude(pbpsim::FindAssembler(), *pbpsim::FindDevice("PIC16F628A")));
    EXPECT_EQ(regs.value("TRISB", -1), 0x86);
    EXPECT_EQ(regs.value("PORTB", -1), 0x06);
    EXPECT_FALSE(regs.contains("RP0")); // a bit name, not a register
}

TEST(Translator, DeclarationsBecomeSymbolsAndDefines) {
    const QString a =
        Translate("16F628A", "A CON $10 + %11 * 2\nW VAR WORD\nH VAR W.HIGHBYTE\nB9 VAR W.9\n"
                             "L VAR PORTA.4\nS VAR BYTE BANK0 SYSTEM\nAL VAR H\nSYMBOL K = A - 6\n"
                             "SYMBOL Q = W\nARR VAR WORD[3]\n");
    ASSERT_FALSE(a.isEmpty());
    for (const char *line :
         {"_A EQU 0x16", "#define _H _W + 1", "#define _B9 _W + 1, 1", "#define _L PORTA, 4",
          "#define _AL _W + 1", "_K EQU 0x10", "#define _Q _W"})
        EXPECT_TRUE(a.contains(QString("\n") + line + "\n")) << line;
    EXPECT_TRUE(a.contains(QRegularExpression("\\nS EQU 0x[0-9a-f]{2}\\n")));
    EXPECT_TRUE(a.contains(QRegularExpression("\\n_ARR EQU 0x[0-9a-f]{2}\\n")));
}

TEST(Translator, BankedRegistersAreReachedAndBankZeroRestored) {
    const QString a = Translate("16F628A", "TRISB = 0\nX VAR BYTE\nX = SPBRG\n");
    EXPECT_TRUE(InOrder(a, {"bsf STATUS,RP0", "movwf TRISB", "bcf STATUS,RP0"}));
    EXPECT_TRUE(InOrder(a, {"bsf STATUS,RP0", "movf SPBRG,w", "bcf STATUS,RP0", "movwf SIM?AL"}));
    // On PIC18 the pins are driven through LAT.
    const QString b = Translate("18F25K20", "HIGH PORTB.3\nTOGGLE PORTC.1\n");
    EXPECT_TRUE(InOrder(b, {"bsf LATB,3", "bcf TRISB,3", "btg LATC,1", "bcf TRISC,1"}));
    const QString c = Translate("12F675", "LOW GPIO.2\n");
    EXPECT_TRUE(InOrder(c, {"bcf GPIO,2", "bsf STATUS,RP0", "bcf TRISIO,2", "bcf STATUS,RP0"}));
}

TEST(Translator, AsmBlocksAndAtLinesAreCopiedVerbatim) {
    const QString a =
        Translate("16F628A", "Start:\n@ nop ; from an at line\nASM\nmylabel\n  clrwdt\nENDASM\n"
                             "#CONFIG\n  __config 0x3F18\n#ENDCONFIG\nGOTO Start\n");
    EXPECT_TRUE(InOrder(a, {"_Start", "nop ; from an at line", "mylabel", "clrwdt",
                            "__config 0x3F18", "goto _Start"}));
    EXPECT_TRUE(a.contains("\n  clrwdt\n"));
}

TEST(Translator, ConditionalCompilation) {
    const QString a = Translate(
        "16F628A",
        "#DEFINE _A\n'#DEFINE _B\n"
        "#IFDEF _A\nX VAR BYTE\nASM\nfrom_a\nENDASM\n#ELSE\nX VAR WORD\n#ENDIF\n"
        "#IFDEF _B\nGOTO Nowhere\nASM\nfrom_b\nENDASM\n#IFDEF _A\nY VAR BYTE\n#ELSE\n"
        "Y VAR WORD\n#ENDIF\n#ELSE\nX = 1\n#ENDIF\n"
        "#IFNDEF _C\nDEFINE OSC 20\n#ENDIF\n#UNDEFINE _A\n#IFDEF _A\nZ VAR BYTE\n#ENDIF\n");
    ASSERT_FALSE(a.isEmpty());
    EXPECT_TRUE(a.contains("from_a"));
    EXPECT_FALSE(a.contains("from_b"));
    EXPECT_FALSE(a.contains("_Y EQU"));
    EXPECT_FALSE(a.contains("_Z EQU"));
    EXPECT_TRUE(InOrder(a, {"movwf _X"})); // X = 1 from the #ELSE part, a byte
    EXPECT_FALSE(a.contains("_X+1"));
    QStringList errors;
    EXPECT_TRUE(Translate("16F628A", "#IFDEF _A\nX VAR BYTE\n", &errors).isEmpty());
    EXPECT_EQ(errors, QStringList{"#IFDEF without #ENDIF"});
    errors.clear();
    EXPECT_TRUE(Translate("16F628A", "#ENDIF\n#IF 1\n", &errors).isEmpty());
    EXPECT_EQ(errors, (QStringList{"#ENDIF without #IFDEF", "Unsupported directive #IF"}));
}

TEST(Translator, LabelsAreCaseInsensitiveAndSpelledAsDeclared) {
    const QString a = Translate("16F628A", "GOTO MAIN\nMain:\nGOSUB main\n");
    EXPECT_TRUE(InOrder(a, {"goto _Main", "_Main", "call _Main"}));
    QStringList errors;
    EXPECT_TRUE(Translate("16F628A", "X VAR BYTE\nX:\n", &errors).isEmpty());
    EXPECT_EQ(errors.size(), 1);
}

TEST(Translator, DeeplyNestedExpressionsAreRefusedNotFatal) {
    QStringList errors;
    const QByteArray deep =
        "C CON " + QByteArray(100000, '(') + "1" + QByteArray(100000, ')') + "\n";
    EXPECT_TRUE(Translate("16F628A", deep, &errors).isEmpty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("nested too deeply"));
    EXPECT_FALSE(
        Translate("16F628A", "C CON " + QByteArray(50, '(') + "1" + QByteArray(50, ')') + "\n")
            .isEmpty());
}

TEST(Translator, DevicesWithoutASerialPortRefuseHserout) {
    QStringList errors;
    EXPECT_TRUE(Translate("16F84A", "HSEROUT [\"x\"]\n", &errors).isEmpty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("hardware serial port"));
    EXPECT_EQ(pbpsim::FindDevice("pic18f452"), pbpsim::FindDevice("18F452"));
    EXPECT_EQ(pbpsim::FindDevice("16F999"), nullptr);
}
