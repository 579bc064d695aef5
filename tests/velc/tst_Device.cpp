// Device facts read from gputils, checked against the numbers of the parts' data
// sheets (program words/bytes, RAM bytes, EEPROM bytes, register addresses).
#include "cDevice.h"
#include <gtest/gtest.h>

using namespace velc;

namespace {

int RamBytes(const TDevice &d) {
    int n = 0;
    for (const TRange &r : d.Gpr)
        n += r.End - r.Start + 1;
    for (const TRange &r : d.Shared)
        n += r.End - r.Start + 1;
    return n;
}

struct TSheetRow {
    const char *Name;
    TCore Core;
    int CodeEnd;     // last program address (words on 14-bit, bytes on PIC18)
    int Pages;       // 2K-word pages (1 on PIC18)
    int Ram;         // general purpose RAM bytes, data sheet's "Data Memory"
    int Eeprom;      // data EEPROM bytes
    int EeHex;       // where the EEPROM's bytes go in the hex
    int Config0;     // address of the first configuration word
    int Configs;     // number of configuration words
    bool Usart;      // a hardware serial port
    const char *Reg; // one register ...
    int RegAddr;     // ... and its address
};

// From the data sheets: DS40044 (16F628A), DS39582 (16F877A), DS41440 (16F1825),
// DS39564 (18F452), DS39632 (18F4550), DS30487 (16F88), DS41190 (12F675).
const TSheetRow Rows[] = {
    {"16F628A", TCore::Core14, 0x7FF, 1, 224, 128, 0x2100, 0x2007, 1, true, "TXSTA", 0x98},
    {"16F877A", TCore::Core14, 0x1FFF, 4, 368, 256, 0x2100, 0x2007, 1, true, "PORTC", 0x07},
    {"16F88", TCore::Core14, 0xFFF, 2, 368, 256, 0x2100, 0x2007, 2, true, "ANSEL", 0x9B},
    {"12F675", TCore::Core14, 0x3FF, 1, 64, 128, 0x2100, 0x2007, 1, false, "GPIO", 0x05},
    {"16F1825", TCore::Core14E, 0x1FFF, 4, 1024, 256, 0xF000, 0x8007, 2, true, "TXREG", 0x19A},
    {"18F452", TCore::Core16, 0x7FFF, 1, 1536, 256, 0xF00000, 0x300001, 11, true, "TXSTA", 0xFAC},
    {"18F4550", TCore::Core16, 0x7FFF, 1, 2048, 256, 0xF00000, 0x300000, 12, true, "UCON", 0xF6D},
};

} // namespace

TEST(Device, FactsMatchTheDataSheets) {
    for (const TSheetRow &r : Rows) {
        SCOPED_TRACE(r.Name);
        TDevice d;
        QString why;
        ASSERT_TRUE(FindDevice(QString::fromLatin1(r.Name), d, why)) << why.toStdString();
        EXPECT_EQ(d.Name, QString::fromLatin1(r.Name));
        EXPECT_EQ(d.Core, r.Core);
        EXPECT_EQ(d.CodeEnd, r.CodeEnd);
        EXPECT_EQ(d.PageCount(), r.Pages);
        EXPECT_EQ(RamBytes(d), r.Ram);
        EXPECT_EQ(d.EepromSize, r.Eeprom);
        EXPECT_EQ(d.EepromHexStart, r.EeHex);
        ASSERT_EQ(int(d.ConfigWords.size()), r.Configs);
        EXPECT_EQ(d.ConfigWords[0].Address, r.Config0);
        EXPECT_EQ(d.HasUsart, r.Usart);
        EXPECT_EQ(d.Registers.value(QString::fromLatin1(r.Reg), -1), r.RegAddr);
        EXPECT_TRUE(d.IncludeFile.endsWith(QStringLiteral("/p") +
                                           QString::fromLatin1(r.Name).toLower() + ".inc"));
    }
}

TEST(Device, BanksSharedRamAndAccessBank) {
    TDevice d;
    QString why;
    ASSERT_TRUE(FindDevice("16F628A", d, why));
    EXPECT_EQ(d.BankSize, 0x80);
    EXPECT_EQ(d.PageSize, 0x800);
    ASSERT_EQ(d.Shared.size(), 1u); // the mirrors in banks 1-3 are the same bytes
    EXPECT_EQ(d.Shared[0].Start, 0x70);
    EXPECT_EQ(d.Shared[0].End, 0x7F);
    ASSERT_EQ(d.Gpr.size(), 3u);
    EXPECT_EQ(d.Gpr[2].Start, 0x120);
    EXPECT_EQ(d.Gpr[2].End, 0x14F);
    EXPECT_EQ(d.MaxRam, 0x1FF);
    ASSERT_FALSE(d.BadRam.empty());
    EXPECT_EQ(d.BadRam[0].Start, 0x07);
    EXPECT_EQ(d.BadRam[0].End, 0x09);

    ASSERT_TRUE(FindDevice("18F452", d, why));
    EXPECT_EQ(d.BankSize, 0x100);
    EXPECT_EQ(d.PageSize, 0);
    EXPECT_EQ(d.AccessSfrStart, 0xF80);
    ASSERT_EQ(d.Shared.size(), 1u);
    EXPECT_EQ(d.Shared[0].Start, 0x00);
    EXPECT_EQ(d.Shared[0].End, 0x7F);

    // The 18F4550's access RAM stops at 0x5F; its SFRs begin at 0xF60. Bank 4 is the
    // USB buffer RAM, kept out of the allocator's reach.
    ASSERT_TRUE(FindDevice("18F4550", d, why));
    EXPECT_EQ(d.AccessSfrStart, 0xF60);
    EXPECT_EQ(d.Shared[0].End, 0x5F);
}

TEST(Device, RegisterBitsAndConfigurationSymbols) {
    TDevice d;
    QString why;
    ASSERT_TRUE(FindDevice("16F628A", d, why));
    EXPECT_EQ(d.Registers.value("STATUS"), 0x03);
    EXPECT_EQ(d.Registers.value("OPTION_REG"), 0x81);
    EXPECT_EQ(d.Bits.value("RP0", -1), 5);
    EXPECT_EQ(d.Bits.value("BRGH", -1), 2);
    EXPECT_EQ(d.Bits.value("TXEN", -1), 5);
    // Configuration symbols, as AND masks of the one word (DS40044 section 14.1:
    // FOSC<2:0> in bits 4,1,0; WDTE bit 2; LVP bit 7).
    EXPECT_EQ(d.ConfigSymbols.value("_XT_OSC"), 0x3FED);
    EXPECT_EQ(d.ConfigSymbols.value("_WDT_OFF"), 0x3FFB);
    EXPECT_EQ(d.ConfigSymbols.value("_LVP_OFF"), 0x3F7F);
    EXPECT_EQ(d.ConfigSymbols.value("_INTRC_OSC_NOCLKOUT"), 0x3FFC);
    EXPECT_EQ(d.ConfigWords[0].Erased, 0x3FFF);

    ASSERT_TRUE(FindDevice("16F88", d, why));
    EXPECT_EQ(d.ConfigWords[1].Name, "_CONFIG2");
    EXPECT_EQ(d.ConfigWords[1].Address, 0x2008);
    EXPECT_EQ(d.ConfigSymbolWord.value("_LVP_OFF", -1), 0);
    EXPECT_EQ(d.ConfigSymbolWord.value("_IESO_OFF", -1), 1);

    // 18F452 CONFIG1H: FOSC<2:0> = 001 for XT (DS39564 section 19.1).
    ASSERT_TRUE(FindDevice("18F452", d, why));
    EXPECT_EQ(d.ConfigWords[0].Name, "_CONFIG1H");
    EXPECT_EQ(d.ConfigSymbols.value("_XT_OSC_1H"), 0xF9);
    EXPECT_EQ(d.ConfigSymbolWord.value("_LVP_OFF_4L", -1), 4);
    EXPECT_EQ(d.ConfigWords[4].Address, 0x300006);
}

TEST(Device, NamesInEveryFormTheUserWrites) {
    for (const char *n : {"16F628A", "PIC16F628A", "pic16f628a", "p16f628a", " 16f628a "}) {
        TDevice d;
        QString why;
        EXPECT_TRUE(FindDevice(n, d, why)) << n;
        EXPECT_EQ(d.Name, "16F628A") << n;
    }
}

TEST(Device, PartsVelcDoesNotBuildForSayWhy) {
    struct {
        const char *Name;
        const char *Why;
    } rows[] = {
        {"16F54", "not a 14-bit"},           // baseline 12-bit core
        {"10F200", "not a 14-bit"},          // baseline
        {"18F25J10", "configuration words"}, // configuration in flash, no header facts
        {"16F999X", "no header"},
        {"../16F628A", "not a part name"},
        {"", "not a part name"},
    };
    for (const auto &r : rows) {
        TDevice d;
        QString why;
        EXPECT_FALSE(FindDevice(r.Name, d, why)) << r.Name;
        EXPECT_TRUE(why.contains(QLatin1String(r.Why))) << r.Name << ": " << why.toStdString();
    }
}

TEST(Device, TheDeviceListHoldsEveryBuildablePartOnce) {
    const QStringList all = SupportedDevices();
    for (const char *n : {"16F628A", "16F877A", "16F1825", "18F452", "18F4550", "16F88", "12F675",
                          "16F84A", "18F45K20", "16F1939"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(n))) << n;
    for (const char *n : {"16F54", "10F200", "18F25J10", "16F1XXX", "18CXXX"})
        EXPECT_FALSE(all.contains(QString::fromLatin1(n))) << n;
    QStringList sorted = all;
    sorted.sort();
    sorted.removeDuplicates();
    EXPECT_EQ(sorted, all);
    EXPECT_GT(all.size(), 300); // gputils 1.4 describes several hundred such parts
}

TEST(Device, LimitsTable) {
    TDevice pic675, pic628, pic452;
    QString why;
    ASSERT_TRUE(FindDevice("12F675", pic675, why));
    ASSERT_TRUE(FindDevice("16F628A", pic628, why));
    ASSERT_TRUE(FindDevice("18F452", pic452, why));
    EXPECT_TRUE(DeviceLimit(pic675, "HSEROUT").contains("no hardware serial port"));
    EXPECT_TRUE(DeviceLimit(pic628, "HSEROUT").isEmpty());
    EXPECT_TRUE(DeviceLimit(pic628, "LONG").contains("PIC18"));
    EXPECT_TRUE(DeviceLimit(pic452, "LONG").isEmpty());
    TDevice noEe;
    ASSERT_TRUE(FindDevice("16F1939", noEe, why));
    EXPECT_TRUE(DeviceLimit(noEe, "WRITE").isEmpty()); // the 16F1939 has 256 bytes
}
