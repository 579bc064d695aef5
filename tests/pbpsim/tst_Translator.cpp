// The assembler velc writes for the forms the debugger and users rely on: symbols
// and #defines of declarations, verbatim assembler, labels as declared, refusals
// that stay errors (not crashes).
#include "PbpsimUtil.h"
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pbptest;

namespace {
// Compiles with pbpsim (velc) and returns the .asm, or "" with the messages.
QString Translate(const QString &device, const QByteArray &program, QStringList *errors = nullptr) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/t.bas", program);
    const TRun r = RunSim({"-p" + device, dir.path() + "/t.bas"}, dir.path());
    if (errors)
        for (const QString &l : r.Lines.mid(1))
            *errors << l.mid(l.indexOf("ERROR: ") >= 0 ? l.indexOf("ERROR: ") + 7 : 0);
    if (r.Code != 0)
        return QString();
    QFile f(dir.path() + "/t.asm");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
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
    EXPECT_TRUE(a.contains(QRegularExpression("\\n_ARR EQU 0x[0-9a-f]+\\n"))); // any bank
}

TEST(Translator, AsmBlocksAndAtLinesAreCopiedVerbatim) {
    const QString a =
        Translate("16F628A", "Start:\n@ nop ; from an at line\nASM\nmylabel\n  clrwdt\nENDASM\n"
                             "#CONFIG\n  __config 0x3F18\n#ENDCONFIG\nGOTO Start\n");
    // The #CONFIG lines go to the top with the configuration; the rest stays in place.
    EXPECT_TRUE(InOrder(a, {"__config 0x3F18", "_Start", "nop ; from an at line", "mylabel",
                            "clrwdt", "goto _Start"}))
        << a.toStdString();
    EXPECT_TRUE(a.contains("\n  clrwdt\n"));
}

TEST(Translator, LabelsAreCaseInsensitiveAndSpelledAsDeclared) {
    const QString a = Translate("16F628A", "GOTO MAIN\nMain:\nGOSUB main\n");
    EXPECT_TRUE(InOrder(a, {"goto _Main", "_Main", "call _Main"})) << a.toStdString();
    QStringList errors;
    EXPECT_TRUE(Translate("16F628A", "X VAR BYTE\nX:\n", &errors).isEmpty());
    EXPECT_EQ(errors.size(), 1);
}

TEST(Translator, DeeplyNestedExpressionsAreRefusedNotFatal) {
    QStringList errors;
    const QByteArray deep =
        "C CON " + QByteArray(100000, '(') + "1" + QByteArray(100000, ')') + "\n";
    EXPECT_TRUE(Translate("16F628A", deep, &errors).isEmpty());
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_FALSE(
        Translate("16F628A", "C CON " + QByteArray(50, '(') + "1" + QByteArray(50, ')') + "\n")
            .isEmpty());
}

TEST(Translator, DevicesWithoutASerialPortRefuseHserout) {
    QStringList errors;
    EXPECT_TRUE(Translate("16F84A", "HSEROUT [\"x\"]\n", &errors).isEmpty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("serial port")) << errors[0].toStdString();
}
