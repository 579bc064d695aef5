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
