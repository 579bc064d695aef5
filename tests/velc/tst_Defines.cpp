#include "cDefines.h"
#include <gtest/gtest.h>

using namespace velc;

// DEFINE values arrive in every radix the dialect writes; a misread radix once put
// the default TXSTA into a program that asked for another one.
TEST(Defines, NumbersInEveryRadix) {
    struct Row {
        const char *text;
        bool ok;
        long long value;
    } rows[] = {
        {"24h", true, 0x24},
        {"24H", true, 0x24},
        {"20h", true, 0x20},
        {"$24", true, 0x24},
        {"%00100100", true, 0x24},
        {"0x24", true, 0x24},
        {"0X2f", true, 0x2F},
        {"36", true, 36},
        {" 9600 ", true, 9600},
        {"24h ' TXEN", true, 0x24},
        {"0FFh", true, 0xFF},
        {"h", false, 0},
        {"$", false, 0},
        {"24x", false, 0},
        {"", false, 0},
        {"-5", false, 0},
        {"12 34", false, 0},
        {"%102", false, 0},
    };
    for (const Row &r : rows) {
        long long v = -1;
        const bool ok = ParseDefineNumber(QString::fromLatin1(r.text), v);
        EXPECT_EQ(ok, r.ok) << r.text;
        if (r.ok)
            EXPECT_EQ(v, r.value) << r.text;
        else
            EXPECT_EQ(v, -1) << r.text;
    }
}

// The channel DEFINEs of HPWM are known for any channel number, nothing else of
// their shape; the names are compared in any case.
TEST(Defines, KnownNamesAndChannelPatterns) {
    struct Row {
        const char *name;
        bool known;
    } rows[] = {
        {"OSC", true},        {"osc", true},         {"Lcd_DReg", true},  {"CCP1_REG", true},
        {"CCP2_BIT", true},   {"CCP10_BIT", true},   {"CCP_REG", false},  {"CCP0_REG", false},
        {"CCP01_REG", false}, {"CCP123_REG", false}, {"CCPX_REG", false}, {"CCP1_REGS", false},
        {"LCD_DERG", false},  {"OSC2", false},       {"INTHAND", true},   {"RESET_ORG", true},
    };
    for (const Row &r : rows)
        EXPECT_EQ(FindKnownDefine(QString::fromLatin1(r.name)) != nullptr, r.known) << r.name;
    // A swap of two neighbours is one step; names two steps off are still offered,
    // three are not; a short name is not matched to a longer one it barely shares.
    EXPECT_EQ(CloseDefineNames("LCD_DERG"), QStringList{"LCD_DREG"});
    EXPECT_EQ(CloseDefineNames("DEBUG_BUAD"), QStringList{"DEBUG_BAUD"});
    EXPECT_EQ(CloseDefineNames("ADC_SAMPLE"), QStringList{"ADC_SAMPLEUS"});
    EXPECT_EQ(CloseDefineNames("ADC_SAMP"), QStringList{});
    EXPECT_EQ(CloseDefineNames("OC"), QStringList{"OSC"});
    EXPECT_EQ(CloseDefineNames("X"), QStringList{});
}
