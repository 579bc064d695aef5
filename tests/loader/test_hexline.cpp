// Hex records, image classification, file loading and listings.
#include "LoaderTestUtil.h"
#include "cHexImage.h"
#include "cHexLine.h"
#include "cLoaderCodes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace vxloader;

using namespace LoaderCodes;

namespace {
struct ParseCase {
    const char *text;
    THexResult result;
    int kind;
    int wordAddress;
    std::vector<uint16_t> words; // hi << 8 | lo
    int ext;
    bool flagAfter;
};

void writeFile(const QString &path, const QByteArray &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
} // namespace

TEST(HexLine, ParseTable) {
    const ParseCase cases[] = {
        {":00000001FF", THexResult::Ok, KIND_END, 0, {}, 0, true},
        {":00000001ff", THexResult::Ok, KIND_END, 0, {}, 0, true},
        {"  :00000001FF \r", THexResult::Ok, KIND_END, 0, {}, 0, true},
        {":020000040030CA", THexResult::Ok, KIND_EXTENDED, 0, {0x3000}, 0x0030, true},
        // 0xF0 as a high byte clears the 14-bit flag even in an address record.
        {":0200000400F00A", THexResult::Ok, KIND_EXTENDED, 0, {0xF000}, 0x00F0, false},
        // three data bytes: the last becomes a word padded with 0xFF, outside the sum
        {":03000000010203F7", THexResult::Ok, KIND_CODE, 0, {0x0201, 0xFF03}, 0, true},
        // the 0xFF pad never clears the flag; a real high byte 0x40 does
        {":0100000000FF", THexResult::Ok, KIND_CODE, 0, {0xFF00}, 0, true},
        {":020000000040BE", THexResult::Ok, KIND_CODE, 0, {0x4000}, 0, false},
        // byte address 0x0E04 -> word address 0x0702
        {":020E04003A347E", THexResult::Ok, KIND_CODE, 0x0702, {0x343A}, 0, true},
        // an odd start puts the first byte into the high half of word 0x0702 and
        // the second into the low half of 0x0703 (the other halves wait for filling)
        {":020E05003A347D", THexResult::Ok, KIND_CODE, 0x0702, {0x3AFF, 0xFF34}, 0, true},
        {":030E0500013A347B", THexResult::Ok, KIND_CODE, 0x0702, {0x01FF, 0x343A}, 0, true},
        // a real high byte at an odd address clears the flag, a low one does not
        {":01000100C03E", THexResult::Ok, KIND_CODE, 0, {0xC0FF}, 0, false},
        {":01000200C03D", THexResult::Ok, KIND_CODE, 1, {0xFFC0}, 0, true},
        {":020000021000EC", THexResult::Ok, KIND_OTHER, 0, {0x0010}, 0, true},
        {":00000001FE", THexResult::BadRecord, KIND_END, 0, {}, 0, true},
        {"", THexResult::BadRecord, KIND_OTHER, 0, {}, 0, true},
        {"   ", THexResult::BadRecord, KIND_OTHER, 0, {}, 0, true},
        // text that ends early reads its missing pairs as 0 and fails the sum
        {":10000000", THexResult::BadRecord, KIND_CODE, 0, {}, 0, true},
        {"; a comment", THexResult::NotRecord, KIND_OTHER, 0, {}, 0, true},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text);
        THexLine line;
        line.valid = true;
        bool flag = true;
        EXPECT_EQ(line.Parse(c.text, flag), c.result);
        EXPECT_EQ(flag, c.flagAfter);
        if (c.result == THexResult::NotRecord) {
            EXPECT_FALSE(line.valid);
        }
        if (c.result != THexResult::Ok)
            continue;
        EXPECT_TRUE(line.valid);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.wordAddress, c.wordAddress);
        EXPECT_EQ(line.extValue, c.ext);
        ASSERT_EQ(line.WordCount(), static_cast<int>(c.words.size()));
        for (int i = 0; i < line.WordCount(); ++i) {
            EXPECT_EQ(line.GetWord(i).Value(), c.words[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(line.GetWord(i).address, c.wordAddress + i);
        }
    }
}

TEST(HexLine, BuildFromTextAndSetWordAddress) {
    THexLine line;
    line.BuildFromText(KIND_CODE, 0x0010, "3412FF3F7");
    ASSERT_EQ(line.WordCount(), 2); // a trailing partial word is dropped
    EXPECT_EQ(line.GetWord(0).lo, 0x34);
    EXPECT_EQ(line.GetWord(0).hi, 0x12);
    EXPECT_EQ(line.GetWord(1).Value(), 0x3FFF);
    EXPECT_EQ(line.GetWord(1).address, 0x0011);
    line.SetWordAddress(1, 0x12, 0x34);
    EXPECT_EQ(line.GetWord(1).address, 0x1234);
}

TEST(HexImage, Classification) {
    struct Case {
        const char *text;
        std::vector<int> kinds;
        std::vector<int> addresses;
        bool flag14;
        int region;
    };
    const Case cases[] = {
        // 14-bit: configuration at word 0x2007 skipped, EEPROM at word 0x2100 renumbered from 0
        {":02400E00793FF8\n:044200004100420037\n",
         {KIND_CONFIG, KIND_EEPROM14},
         {0x2007, 0},
         true,
         0},
        // 16-bit: region 0x0030 makes later code configuration
        {":020000000040BE\n:020000040030CA\n:020000000102FB\n",
         {KIND_CODE, KIND_EXTENDED, KIND_CONFIG},
         {0, 0, 0},
         false,
         0x30},
        // region 0x00F0: code becomes 16-bit EEPROM at a byte offset (word address doubled)
        {":0200000400F00A\n:0400100041424344E2\n",
         {KIND_EXTENDED, KIND_EEPROM16},
         {0, 0x10},
         false,
         0xF0},
        // other extended values leave the region alone
        {":0200000400F00A\n:020000040001F9\n:0200100041426B\n",
         {KIND_EXTENDED, KIND_EXTENDED, KIND_EEPROM16},
         {0, 0, 0x10},
         false,
         0xF0},
        // while the flag is set an extended address has no effect on the region
        {":020000040030CA\n:020000000102FB\n", {KIND_EXTENDED, KIND_CODE}, {0, 0}, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        THexImage img;
        const TLoadResult r = img.LoadText(c.text);
        ASSERT_EQ(r, TLoadResult::Ok);
        ASSERT_EQ(img.LineCount(), static_cast<int>(c.kinds.size()));
        for (int i = 0; i < img.LineCount(); ++i) {
            EXPECT_EQ(img.Line(i).kind, c.kinds[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(img.Line(i).wordAddress, c.addresses[static_cast<size_t>(i)]) << i;
        }
        EXPECT_EQ(img.Is14Bit(), c.flag14);
        EXPECT_EQ(img.AddressRegion(), c.region);
    }
}

TEST(HexImage, Pic16FileFromGpasm) {
    QTemporaryDir dir;
    const QString hex = Assemble(QStringLiteral("pic16_app"), dir.path(), false);
    ASSERT_FALSE(hex.isEmpty());
    THexImage img;
    ASSERT_EQ(img.LoadFile(hex, true), TLoadResult::Ok);
    EXPECT_EQ(img.FileName(), hex);
    EXPECT_TRUE(img.Is14Bit());
    // 14 words from the reset vector to the loop, 9 table words, 1 word at 0x702
    EXPECT_EQ(img.CodeWordCount(), 24);
    EXPECT_EQ(img.DataWordCount(), 9); // "VELMAR", 1, 2, 0x7F
    int config = 0;
    for (int i = 0; i < img.LineCount(); ++i)
        config += img.Line(i).kind == KIND_CONFIG;
    EXPECT_EQ(config, 1);
    QStringList code, data;
    img.CodeListing(code);
    img.DataListing(data);
    EXPECT_TRUE(code.contains(QStringLiteral("$00702 - $3A34")));
    EXPECT_TRUE(code.first().startsWith(QStringLiteral("$00000 - $0000 ")));
    ASSERT_EQ(data.size(), 2);
    EXPECT_EQ(data[0], QStringLiteral("$0000 - $56 $45 $4C $4D $41 $52 $01 $02"));
    EXPECT_EQ(data[1], QStringLiteral("$0008 - $7F"));
}

TEST(HexImage, Pic18FileFromGpasm) {
    QTemporaryDir dir;
    const QString hex = Assemble(QStringLiteral("pic18_app"), dir.path(), true);
    ASSERT_FALSE(hex.isEmpty());
    THexImage img;
    ASSERT_EQ(img.LoadFile(hex, false), TLoadResult::Ok);
    EXPECT_FALSE(img.Is14Bit());
    QStringList code, data;
    img.CodeListing(code);
    img.DataListing(data);
    EXPECT_TRUE(code.contains(QStringLiteral("$03E00 - $AA0E $1200")))
        << code.join('\n').toStdString();
    // 11 EEPROM bytes: six words, the last padded with 0xFF
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data[0], QStringLiteral("$0000 - $56 $45 $4C $4D $41 $52 $31 $38 $01 $02 $03 $FF"));
    EXPECT_EQ(img.DataWordCount(), 6);
    int config = 0;
    for (int i = 0; i < img.LineCount(); ++i)
        config += img.Line(i).kind == KIND_CONFIG;
    EXPECT_GE(config, 1); // the configuration bytes are never programmed
}

TEST(HexImage, ListingsWithExtendedAddressAndEmptyImage) {
    THexImage img;
    ASSERT_EQ(img.LoadText(":020000040001F9\n:020000001122CB\n:00000001FF\n"), TLoadResult::Ok);
    QStringList code, data;
    img.CodeListing(code);
    img.DataListing(data);
    EXPECT_EQ(code, QStringList{QStringLiteral("$08000 - $1122")});
    EXPECT_EQ(data, QStringList{QStringLiteral("No Data.")});

    img.Clear();
    img.CodeListing(code);
    img.DataListing(data);
    EXPECT_EQ(code, QStringList{QStringLiteral("No Code.")});
    EXPECT_EQ(data, QStringList{QStringLiteral("No Data.")});
}

// Text without a single data record is not a hex file: a file error, never an
// empty image that "programs" successfully.
TEST(HexImage, FileWithoutDataRecordsIsAFileError) {
    QTemporaryDir dir;
    const char *texts[] = {"", "\r\n\r\n", "Hello, this is a README\r\n", ":00000001FF\r\n",
                           ":020000040000FA\r\n:00000001FF\r\n"};
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        const QString path = dir.filePath(QStringLiteral("x.hex"));
        writeFile(path, t);
        THexImage img;
        EXPECT_EQ(img.LoadFile(path, true), TLoadResult::BadFile);
        EXPECT_TRUE(img.LastLoadHadNoCode());
        EXPECT_EQ(img.LineCount(), 0);
        EXPECT_TRUE(img.FileName().isEmpty());
    }
    // One data record is enough, and a later good load clears the mark.
    THexImage img;
    EXPECT_EQ(img.LoadText(":00000001FF\n"), TLoadResult::BadFile);
    EXPECT_EQ(img.LoadText(":020000000102FB\n:00000001FF\n"), TLoadResult::Ok);
    EXPECT_FALSE(img.LastLoadHadNoCode());
}

// Records from other toolchains: odd start, odd length, a word split between
// two records. Every word ends up as the file's bytes at their byte addresses,
// the half the file does not give being erased.
TEST(HexImage, BytesLandAtTheirByteAddresses) {
    struct Case {
        const char *name;
        const char *text;
        bool flag14;
        std::map<int, uint16_t> words; // word address -> value, every code word of the image
    };
    const Case cases[] = {
        {"14-bit odd start",
         ":020000040000FA\n:030021002805307F\n:00000001FF\n",
         true,
         {{0x10, 0x28FF}, {0x11, 0x3005}}},
        {"14-bit odd length",
         ":0300400005300682\n:00000001FF\n",
         true,
         {{0x20, 0x3005}, {0x21, 0x3F06}}},
        {"14-bit split word",
         ":0300400005300682\n:0300430030073053\n:00000001FF\n",
         true,
         {{0x20, 0x3005}, {0x21, 0x3006}, {0x22, 0x3007}}},
        {"16-bit odd start and split",
         ":0301010012EFD426\n:010104000AF0\n:00000001FF\n",
         false,
         {{0x80, 0x12FF}, {0x81, 0xD4EF}, {0x82, 0xFF0A}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        THexImage img;
        ASSERT_EQ(img.LoadText(c.text), TLoadResult::Ok);
        EXPECT_EQ(img.Is14Bit(), c.flag14);
        std::map<int, std::vector<uint16_t>> seen;
        for (int i = 0; i < img.LineCount(); ++i) {
            const THexLine &l = img.Line(i);
            if (l.kind != KIND_CODE)
                continue;
            for (const THexWord &w : l.Words())
                seen[w.address].push_back(w.Value());
        }
        ASSERT_EQ(seen.size(), c.words.size());
        for (const auto &entry : c.words) {
            ASSERT_TRUE(seen.count(entry.first)) << entry.first;
            // a word given by two records carries the same value in both
            for (uint16_t v : seen[entry.first])
                EXPECT_EQ(v, entry.second) << std::hex << entry.first;
        }
    }
}

TEST(HexImage, BadAndMissingFiles) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.hex"));
    writeFile(good, ":020000000102FB\r\nnot a record\r\n:00000001FF\r\n");
    THexImage img;
    ASSERT_EQ(img.LoadFile(good, true), TLoadResult::Ok);
    EXPECT_EQ(img.LineCount(), 2); // the text line is dropped silently

    // A missing file leaves image and name as they were.
    EXPECT_EQ(img.LoadFile(dir.filePath(QStringLiteral("missing.hex")), true), TLoadResult::NoFile);
    EXPECT_EQ(img.LineCount(), 2);
    EXPECT_EQ(img.FileName(), good);

    // One corrupt record in the middle empties everything, even valid lines before it.
    const QString bad = dir.filePath(QStringLiteral("bad.hex"));
    writeFile(bad, ":020000000102FB\n:020002000304F5\n:020004000506F0\n:00000001FF\n");
    EXPECT_EQ(img.LoadFile(bad, true), TLoadResult::BadFile);
    EXPECT_EQ(img.LineCount(), 0);
    EXPECT_TRUE(img.FileName().isEmpty());
    EXPECT_TRUE(img.Is14Bit());
}

TEST(HexImage, ReadBackImages) {
    std::vector<uint16_t> code(20);
    for (size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<uint16_t>(0x3000 + i);
    std::vector<uint8_t> ee = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    THexImage img;
    img.BuildReadBack14(code, ee);
    EXPECT_TRUE(img.Is14Bit());
    ASSERT_EQ(img.LineCount(), 5); // 8 + 8 + 4 words, 8 + 2 bytes
    EXPECT_EQ(img.Line(2).wordAddress, 16);
    EXPECT_EQ(img.Line(2).WordCount(), 4);
    EXPECT_EQ(img.Line(4).kind, KIND_EEPROM14);
    EXPECT_EQ(img.Line(4).wordAddress, 8);
    EXPECT_EQ(img.Line(4).GetWord(1).Value(), 0x000A); // each byte a word with high byte 0
    QStringList data;
    img.DataListing(data);
    EXPECT_EQ(data[1], QStringLiteral("$0008 - $09 $0A"));

    img.BuildReadBack16(code, ee);
    EXPECT_FALSE(img.Is14Bit());
    ASSERT_EQ(img.LineCount(), 4); // 8 + 8 + 4 words, one 16-byte EEPROM line
    EXPECT_EQ(img.Line(3).kind, KIND_EEPROM16);
    EXPECT_EQ(img.Line(3).GetWord(0).Value(), 0x0201);
    img.DataListing(data);
    EXPECT_EQ(data[0], QStringLiteral("$0000 - $01 $02 $03 $04 $05 $06 $07 $08 $09 $0A"));
}

TEST(HexImage, QuickCheckStopsLargeFilesForTheProgressWindow) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ten.hex"));
    QByteArray text;
    for (int i = 0; i < 9; ++i)
        text += ":020000000102FB\n";
    text += ":00000001FF\n";
    writeFile(path, text);
    THexImage img;
    img.SetQuickCheckLimit(-1); // every file counts as slow
    EXPECT_EQ(img.LoadFile(path, true), TLoadResult::LargeFile);
    EXPECT_EQ(img.LineCount(), 3); // stopped right after line 10 div 5 (counted from 0)
    EXPECT_EQ(img.FileName(), path);
    // without the quick check everything loads, with progress after each line
    std::vector<int> seen;
    EXPECT_EQ(
        img.LoadFile(path, false, [&](int done, int total) { seen.push_back(done * 100 / total); }),
        TLoadResult::Ok);
    EXPECT_EQ(img.LineCount(), 10);
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen.back(), 100);
}
