// Include-file and device-file readers, core width and the model description text.
#include "cModelItem.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace forgemark;

namespace {
// Tests TModelItem's include-file and device-file readers, and the functions built on them.
// FromInclude and FromDevice run ReadIncludeText or ReadDeviceText on a fresh item. Names flattens
// the SFR list so that table cases can compare names in order. The include cases fix when the
// register section opens and closes, how addresses, __MAXRAM and __BADRAM are read, and which
// oversized values are refused. The device cases do the same for bank count, program end and
// EEPROM range. CoreWidth and ModelDescriptionText are then checked on hand-built items, the
// description character for character.
TModelItem FromInclude(const char *text) {
    TModelItem m;
    m.ReadIncludeText(text);
    return m;
}
TModelItem FromDevice(const char *text) {
    TModelItem m;
    m.ReadDeviceText(text);
    return m;
}
QStringList Names(const TModelItem &m) {
    QStringList out;
    for (const TSFR &s : m.sfrs)
        out << s.name;
    return out;
}
} // namespace

TEST(IncludeReader, RegisterSectionRules) {
    struct Case {
        const char *what;
        const char *text;
        QStringList names;
    };
    // The section banner matches in any case. A rule line ends the section unless it says BANK,
    // and only a later banner reopens it. An EQU line with nothing before EQU still adds an SFR,
    // with an empty name.
    const Case cases[] = {
        {"no section, no SFRs", "TXREG EQU H'0019'\n", {}},
        {"bank comments keep the section open",
         ";----- Register Files ---\n;-----Bank0----\nA EQU H'01'\n\n;-----Bank1----\nB EQU "
         "H'81'\n",
         {"A", "B"}},
        {"a line without EQU ends it",
         ";--- REGISTER FILES\nA EQU H'01'\nLIST\nB EQU H'02'\n",
         {"A"}},
        {"a rule without BANK ends it",
         "; Register Files\nA EQU H'01'\n;---------------\nB EQU H'02'\n",
         {"A"}},
        {"STATUS bits end it",
         "; register files\nA EQU H'01'\n;----- STATUS Bits --- bank\nC EQU H'00'\n",
         {"A"}},
        {"plain comments inside are skipped", "; Register Files\n   ; note\nA EQU H'01'\n", {"A"}},
        {"names upper-cased, text before EQU",
         "; Register Files\n  tmr1l   equ h'0e'\nEQU H'05'\n",
         {"TMR1L", ""}},
        {"a second section opens again",
         "; Register Files\nA EQU H'1'\n;-----\n; Register Files\nB EQU H'2'\n",
         {"A", "B"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Names(FromInclude(c.text)), c.names) << c.what;
}

// The address comes from the H'..' right after EQU, so the H'12' in a trailing comment is ignored.
// An unreadable H'XY' gives 0 but keeps the SFR.
TEST(IncludeReader, AddressesUartAndRam) {
    const TModelItem m = FromInclude("; Register Files\n"
                                     "TMR1L EQU H'000E'\n"
                                     "odd equ h'01ab'\n"
                                     "BAD EQU H'XY'\n"
                                     "TXREG1 EQU H'0FAD'  ; comment H'12'\n"
                                     ";----- STATUS Bits\n"
                                     " __MAXRAM H'01FF'\n"
                                     " __MAXRAM H'0FFF'\n"
                                     " __BADRAM H'07', H'0D'-H'0E'\n"
                                     " __badram H'0105'-H'0107', H'-'\n");
    // Four SFRs: the STATUS Bits rule ends the section, but the __MAXRAM and __BADRAM lines after
    // it are still read.
    ASSERT_EQ(m.sfrs.size(), 4);
    EXPECT_EQ(m.sfrs[0].address, 0x0E);
    EXPECT_EQ(m.sfrs[1].address, 0x1AB);
    EXPECT_EQ(m.sfrs[2].address, 0) << "unreadable address";
    EXPECT_EQ(m.sfrs[3].address, 0xFAD);
    // TXSTA alone is not enough for a UART, as checked below.
    EXPECT_TRUE(m.hasUART) << "TXREG1 counts as a UART";
    EXPECT_EQ(m.maxRAM, 0x1FF) << "the first __MAXRAM counts";
    // The items of a __BADRAM line are separated by commas. A single address gives first equal to
    // last, and the malformed H'-' item adds nothing, so the two lines give three ranges.
    ASSERT_EQ(m.unimplemented.size(), 3);
    EXPECT_EQ(m.unimplemented[0].first, 0x07);
    EXPECT_EQ(m.unimplemented[0].last, 0x07);
    EXPECT_EQ(m.unimplemented[1].first, 0x0D);
    EXPECT_EQ(m.unimplemented[1].last, 0x0E);
    EXPECT_EQ(m.unimplemented[2].first, 0x105);
    EXPECT_EQ(m.unimplemented[2].last, 0x107);

    EXPECT_FALSE(FromInclude("; Register Files\nTXSTA EQU H'98'\n").hasUART);
    // A __MAXRAM line with no H'..' value leaves maxRAM at 0.
    EXPECT_EQ(FromInclude(" __MAXRAM junk\n").maxRAM, 0);
    // A RAM end too wide for any device is not taken; the description is still made.
    const TModelItem wide =
        FromInclude(" __MAXRAM H'7FFFFFFF'\n __BADRAM H'80000000'-H'FFFFFFFF', H'10'\n");
    EXPECT_EQ(wide.maxRAM, 0);
    ASSERT_EQ(wide.unimplemented.size(), 1);
    EXPECT_EQ(wide.unimplemented[0].first, 0x10);
    EXPECT_TRUE(ModelDescriptionText(wide).contains(QStringLiteral("[map]")));
    // Empty text gives an empty item, not an error.
    EXPECT_EQ(FromInclude("").sfrs.size(), 0);
}

// Bank n spans n*256 to n*256+255, so bank 3 is 0x300-0x3FF. The EEDATA key is read in any case.
TEST(DeviceReader, BanksEepromAndProgramMemory) {
    const TModelItem m = FromDevice(
        "NumBanks = 4\npgmmem (0x0000-0x1FFF)\needata (0x2000-0x20FF)\nEEDATA (0x2100-0x21FF)\n");
    ASSERT_EQ(m.banks.size(), 4);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(m.banks[n].start, n * 256);
        EXPECT_EQ(m.banks[n].end, n * 256 + 255);
        EXPECT_EQ(m.banks[n].number, n);
    }
    EXPECT_EQ(m.programEnd, 0x1FFF);
    EXPECT_EQ(m.eeprom.span, 0xFF) << "a later EEDATA line replaces an earlier one";
    EXPECT_TRUE(m.eeprom.HasEEPROM());
    // Size is span plus one: 0xFF + 1 = 256.
    EXPECT_EQ(m.eeprom.Size(), 256);

    struct Case {
        const char *text;
        int banks;
        int programEnd;
        int span;
    };
    // Keys match in any case and with surrounding spaces. A missing or non-numeric value,
    // NUMBANKS=99999, a range without parentheses, an EEDATA with one address and a line starting
    // with ; all leave the defaults.
    const Case cases[] = {
        {"NUMBANKS\n", 0, 0, 0},
        {"NUMBANKS=many\n", 0, 0, 0},
        {"NUMBANKS=99999\n", 0, 0, 0},
        {"  numbanks=2  \n", 2, 0, 0},
        {"PGMMEM (0x0000-0x1FFFF )\n", 0, 0x1FFFF, 0},
        {"PGMMEM 0x0000 0x1FFF\n", 0, 0, 0},
        {"EEDATA (0xF00000-0xF003FF)\n", 0, 0, 0x3FF},
        {"EEDATA (0x2100)\n", 0, 0, 0},
        {"; NUMBANKS=4\n", 0, 0, 0},
        // Values no device has are refused, not wrapped into nonsense.
        {"NUMBANKS=99999999999\n", 0, 0, 0},
        {"EEDATA (0x80000000-0x00000001)\n", 0, 0, 0},
        {"EEDATA (0x0-0xFFFFFFFF)\n", 0, 0, 0},
        {"PGMMEM (0x0000-0x7FFFFFFF)\n", 0, 0, 0},
        {"PGMMEM (0x0000-0x0FFFFFFF)\n", 0, 0x0FFFFFFF, 0},
    };
    for (const auto &c : cases) {
        const TModelItem d = FromDevice(c.text);
        EXPECT_EQ(d.banks.size(), c.banks) << c.text;
        EXPECT_EQ(d.programEnd, c.programEnd) << c.text;
        EXPECT_EQ(d.eeprom.span, c.span) << c.text;
    }
}

// The CLASS line, read in any case and with CRLF ends, sets the width: PIC14, PIC14E and PIC14EX
// give 14, PIC16E gives 16, PIC12 and PIC12I give 12, and PIC16 gives 0. 12F1840 has no CLASS line
// and gets 12, as the name-only CoreWidth gives for a 12F name.
TEST(ModelItem, CoreFromProcessorClass) {
    const struct {
        const char *device, *deviceFile;
        int width;
    } cases[] = {
        {"12F1822", "CLASS=PIC14E\n", 14},   {"12F675", "CLASS=PIC14\n", 14},
        {"16F1939", "class=pic14e\r\n", 14}, {"16F19197", "CLASS=PIC14EX\n", 14},
        {"18F4550", "CLASS=PIC16E\n", 16},   {"10F200", "CLASS=PIC12\n", 12},
        {"16F527", "CLASS=PIC12I\n", 12},    {"17C44", "CLASS=PIC16\n", 0},
        {"12F1840", "NUMBANKS=4\n", 12},
    };
    for (const auto &c : cases) {
        TModelItem m;
        m.device = c.device;
        m.ReadDeviceText(c.deviceFile);
        EXPECT_EQ(CoreWidth(m), c.width) << c.device;
    }
}

// In the name-only form, the prefixes 12, 16 and 18 give 12, 14 and 16. 10F200 and an empty name
// give 0.
TEST(ModelItem, CoreWidth) {
    EXPECT_EQ(CoreWidth("12F675"), 12);
    EXPECT_EQ(CoreWidth("16F877A"), 14);
    EXPECT_EQ(CoreWidth("18F4550"), 16);
    EXPECT_EQ(CoreWidth("10F200"), 0);
    EXPECT_EQ(CoreWidth(""), 0);
}

// The header shows sizes one past each end: ROM 0x1FFF+1 = $2000 = 8 KB, RAM 0x1FF+1 = $0200 = 512
// bytes, EEPROM 0xFF+1 = $0100 = 256 bytes. The nine-letter BAUDCTL1A is written without the tab
// that the shorter names get, and addresses are four hex digits.
TEST(Description, LinesInOrder) {
    TModelItem m;
    m.device = "16F877A";
    m.maxRAM = 0x1FF;
    m.programEnd = 0x1FFF;
    m.eeprom.span = 0xFF;
    m.banks = {{0, 255, 0}, {256, 511, 1}};
    m.sfrs = {{"TMR1L", 0x0E}, {"TXSTA1", 0x98}, {"BAUDCTL1A", 0x9F}, {"BAUDCTL", 0x18F}};
    m.unimplemented = {{0x8F, 0x90}, {0x105, 0x105}};
    const QString expected = ";********************************\n"
                             ";* ICD Model File\n"
                             ";* Device : 16F877A\n"
                             ";* ROM    : $2000 - 8 KB\n"
                             ";* RAM    : $0200 - 512 Bytes\n"
                             ";* EEPROM : $0100 - 256 Bytes\n"
                             ";********************************\n"
                             "\n"
                             "[map]\nstart\t = 0\nend\t = 01FF\nextended = 0\n\n"
                             "[eeprom]\nstart\t = 0\nend\t = 00FF\n\n"
                             "[banks]\ncount\t = 2\n\n"
                             "[bank0]\nstart\t = 0000\nend\t = 00FF\nIRP\t = 00\n\n"
                             "[bank1]\nstart\t = 0100\nend\t = 01FF\nIRP\t = 01\n\n"
                             "\n[sfr]\n"
                             "TMR1L\t = 000E\n"
                             "TXSTA1\t = 0098\n"
                             "BAUDCTL1A = 009F\n"
                             "BAUDCTL\t = 018F\n"
                             "\n[unimplemented]\n"
                             "008F\t = 0090\n"
                             "0105\t = 0105\n"
                             "\n";
    EXPECT_EQ(ModelDescriptionText(m), expected);
}

// With no EEPROM span, the header has no EEPROM line and [eeprom] end is 0000. RAM is 0xF5F+1 =
// $0F60 = 3936 bytes. Program end 0x1FFFF, above 0xFFFF, gives extended = 1, while exactly 0xFFFF
// gives 0.
TEST(Description, PIC18WithoutEEPROMAndExtended) {
    TModelItem m;
    m.device = "18F8722";
    m.maxRAM = 0xF5F;
    m.programEnd = 0x1FFFF;
    const QStringList lines = ModelDescriptionText(m).split('\n');
    EXPECT_TRUE(lines.contains(";* ROM    : $20000 - 128 KB"));
    EXPECT_TRUE(lines.contains(";* RAM    : $0F60 - 3936 Bytes"));
    EXPECT_FALSE(ModelDescriptionText(m).contains("EEPROM :"));
    EXPECT_TRUE(lines.contains("extended = 1"));
    EXPECT_EQ(lines[lines.indexOf("[eeprom]") + 2], "end\t = 0000");
    EXPECT_EQ(lines[lines.indexOf("[banks]") + 1], "count\t = 0");
    m.programEnd = 0xFFFF;
    EXPECT_TRUE(ModelDescriptionText(m).split('\n').contains("extended = 0"));
}
