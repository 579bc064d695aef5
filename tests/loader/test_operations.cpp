// Operations against the simulated chip, wired in-process: every write method,
// verify, read, erase, run, faults, cancel and the options.
#include "LoaderTestUtil.h"
#include "cSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace velmar;

using namespace chipsim;
using namespace vxloader;

using namespace LoaderCodes;

namespace {
// Builds a simulated chip config from a device name; the firmware version and block size are
// passed through unchanged.
TSimChipConfig chipCfg(const char *device, uint8_t version = 0x15, int block = 8) {
    TSimChipConfig c;
    c.device = device;
    c.version = version;
    c.blockSize = block;
    return c;
}

// What the chip holds must be what the image says, word for word and byte for byte.
void expectChipHoldsImage(const TSimBootloader &chip, const THexImage &img, int skipBelow = 0) {
    int checked = 0;
    for (auto [a, w] : ImageCodeWords(img)) {
        // Words below skipBelow cannot be read back, and words at or past UserWords lie outside
        // the user area, so both are skipped. A PIC16 cell keeps 14 bits, so an image word of
        // 0xFF05 is compared as 0x3F05.
        if (a < skipBelow || a >= chip.UserWords())
            continue;
        EXPECT_EQ(chip.UserWord(a), chip.Is18() ? w : (w & 0x3FFF)) << "word " << a;
        ++checked;
    }
    // Keeps the check from passing vacuously when every word was skipped.
    EXPECT_GT(checked, 0);
    for (auto [a, b] : ImageEepromBytes(img))
        EXPECT_EQ(chip.EepromByte(a), b) << "eeprom " << a;
}

// Counts every place in the sent byte stream where cmd is followed directly by header. The search
// restarts one byte past each hit. For example, WRITE_CODE with {8, 0, 0} counts each request to
// write eight words at address 0.
int countCommand(const std::vector<uint8_t> &sent, uint8_t cmd,
                 const std::vector<uint8_t> &header) {
    std::vector<uint8_t> needle = {cmd};
    needle.insert(needle.end(), header.begin(), header.end());
    int n = 0;
    for (auto it = sent.begin();
         (it = std::search(it, sent.end(), needle.begin(), needle.end())) != sent.end(); ++it)
        ++n;
    return n;
}
} // namespace

// For each device, firmware and block size, this programs with verify on, then reads the chip back
// and compares it with a fresh load of the same file.
TEST(Operations, ProgramVerifyReadEveryWriteMethod) {
    struct Case {
        const char *device;
        uint8_t version;
        int block;
        const char *fixture;
        bool inhx32;
        int skipBelow; // words a read cannot show (the bootloader's own vector)
    };
    const Case cases[] = {
        {"PIC16F877", 0x15, 8, "pic16_app", false, 0},  // record at a time
        {"PIC16F877A", 0x15, 8, "pic16_app", false, 0}, // four words
        {"PIC16F88", 0x15, 8, "pic16_app", false, 0},   // four words with row erase
        {"PIC16F886", 0x15, 8, "pic16_app", false, 4},  // relocated vector, 8-word blocks
        {"PIC16F883", 0x15, 8, "pic16_app", false, 4},  // relocated vector, 4-word blocks
        {"PIC16F877", 0x22, 8, "pic16_app", true, 0},   // INHX32 input, firmware 2.2
        {"PIC18F452", 0x15, 8, "pic18_app", true, 0},   // two-byte addresses
        {"PIC18F452", 0x22, 64, "pic18_app", true, 0},  // three-byte addresses, 64-byte blocks
        {"PIC18F4520", 0x20, 8, "pic18_app", true, 0},  // limit reported by the firmware
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.device << " fw " << std::hex << int(c.version) << " " << c.fixture);
        QTemporaryDir dir;
        const QString hex = Assemble(QString::fromLatin1(c.fixture), dir.path(), c.inhx32);
        ASSERT_FALSE(hex.isEmpty());
        TRig rig(chipCfg(c.device, c.version, c.block));
        ASSERT_EQ(rig.engine->LoadFile(hex, true), TLoadResult::Ok);
        rig.engine->Options().VerifyAfterProgram = true;
        // The dialog headings are printed on failure, so a broken case shows which error stopped
        // it.
        EXPECT_TRUE(rig.engine->Start(OP_PROGRAM)) << rig.view.Headings().join(',').toStdString();
        EXPECT_TRUE(rig.view.dialogs.empty()) << rig.view.Headings().join(',').toStdString();
        EXPECT_EQ(rig.view.captions.value(0), QStringLiteral("Programming..."));
        ASSERT_FALSE(rig.view.progress.empty());
        EXPECT_EQ(rig.view.progress.back(), 100);
        // With the default options, a successful program ends with the chip running the user code
        // and the link closed again.
        EXPECT_TRUE(rig.chip.InUserMode()); // run after program
        EXPECT_FALSE(rig.engine->Link().IsOpen());
        expectChipHoldsImage(rig.chip, rig.engine->Image());

        // Read it back (the DTR pulse brings the bootloader back) and compare.
        const THexImage original = [&] {
            THexImage copy;
            copy.LoadFile(hex, false);
            return copy;
        }();
        ASSERT_TRUE(rig.engine->Start(OP_READ)) << rig.view.Headings().join(',').toStdString();
        const THexImage &back = rig.engine->Image();
        EXPECT_EQ(back.Is14Bit(), original.Is14Bit());
        std::map<int, uint16_t> read;
        for (auto [a, w] : ImageCodeWords(back))
            read[a] = w;
        for (auto [a, w] : ImageCodeWords(original))
            if (a >= c.skipBelow) {
                // std::map::at throws if the read never produced that address, and gtest reports
                // the throw as a failure. PIC16 words are masked to 14 bits as on the chip.
                EXPECT_EQ(read.at(a), original.Is14Bit() ? (w & 0x3FFF) : w) << a;
            }
        std::map<int, uint8_t> ee;
        for (auto [a, b] : ImageEepromBytes(back))
            ee[a] = b;
        for (auto [a, b] : ImageEepromBytes(original))
            EXPECT_EQ(ee.at(a), b) << a;
    }
}

// Each case spoils one reply of the nth write. Either the data never lands in flash, or it lands
// and only the echo comes back wrong. Both must end in a single retry and a correct chip.
TEST(Operations, RecordModeRetriesAFailedWord) {
    struct Case {
        bool failWrite; // the data did not land, or only its echo was garbled
        int nth;
    };
    for (Case c : {Case{false, 3}, Case{true, 3}, Case{true, 8}}) {
        SCOPED_TRACE(testing::Message() << c.failWrite << " " << c.nth);
        QTemporaryDir dir;
        const QString hex = Assemble(QStringLiteral("pic16_app"), dir.path(), false);
        TSimChipConfig cfg = chipCfg("PIC16F877");
        (c.failWrite ? cfg.failWrite : cfg.corruptEcho) = c.nth;
        TRig rig(cfg);
        ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
        rig.engine->Options().RunAfterProgram = false;
        EXPECT_TRUE(rig.engine->Program());
        EXPECT_TRUE(rig.view.dialogs.empty());
        expectChipHoldsImage(rig.chip, rig.engine->Image());
        // the first record went out twice: WRITE_CODE, 8 words, address 0
        EXPECT_EQ(countCommand(rig.tap->sent, WRITE_CODE, {8, 0x00, 0x00}), 2);
    }
}

// A stuck cell makes every attempt mismatch. The case list covers record mode with retries,
// four-word mode without them, and a PIC18 chunk.
TEST(Operations, PersistentMismatchIsAProgrammingError) {
    struct Case {
        const char *device;
        const char *fixture;
        bool inhx32;
        int stuckWord; // a flash cell that never takes a write
        const char *address;
    };
    const Case cases[] = {
        {"PIC16F877", "pic16_app", false, 2, "$000002"},  // retried five times, then the error
        {"PIC16F877A", "pic16_app", false, 1, "$000001"}, // no retries in four-word mode
        {"PIC18F452", "pic18_app", true, 5, "$00000A"},   // second word of the chunk at byte 8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        QTemporaryDir dir;
        const QString hex = Assemble(QString::fromLatin1(c.fixture), dir.path(), c.inhx32);
        TSimChipConfig cfg = chipCfg(c.device);
        cfg.stuckWord = c.stuckWord;
        TRig rig(cfg);
        ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
        EXPECT_FALSE(rig.engine->Program());
        // record mode sends the first record six times in all, the others once
        EXPECT_EQ(countCommand(rig.tap->sent, WRITE_CODE, {8, 0x00, 0x00}),
                  std::string(c.device) == "PIC16F877" ? 6 : 0);
        ASSERT_EQ(rig.view.dialogs.size(), 1u);
        const TLoaderDialog &d = rig.view.dialogs[0];
        EXPECT_EQ(d.caption, QStringLiteral("Loader Message"));
        EXPECT_EQ(d.heading, QStringLiteral("Programming Error"));
        EXPECT_EQ(
            d.text,
            QStringLiteral("A problem occurred trying to write to the following program location"));
        EXPECT_EQ(d.prompt, QStringLiteral("What do you want to do?"));
        EXPECT_EQ(d.links, QStringList{QStringLiteral("Cancel")});
        // Program addresses are shown as six hex digits. On PIC18 the stuck word 5 appears at its
        // byte address, 5 * 2 = $00000A.
        EXPECT_EQ(rig.view.Detail(0, QStringLiteral("Address  :")), QString::fromLatin1(c.address));
        EXPECT_FALSE(rig.chip.InUserMode()); // never run after a failure
        EXPECT_FALSE(rig.engine->Link().IsOpen());
    }
    // With echo comparison off the echoes are read but ignored, and nothing repeats.
    QTemporaryDir dir;
    const QString hex = Assemble(QStringLiteral("pic16_app"), dir.path(), false);
    TSimChipConfig cfg = chipCfg("PIC16F877");
    cfg.corruptEcho = 1;
    cfg.corruptAlways = true;
    TRig rig(cfg);
    ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
    rig.engine->Options().ProgramVerifyCode = false;
    rig.engine->Options().ProgramVerifyData = false;
    EXPECT_TRUE(rig.engine->Program());
    EXPECT_TRUE(rig.view.dialogs.empty());
    EXPECT_EQ(countCommand(rig.tap->sent, WRITE_CODE, {8, 0x00, 0x00}), 1);
}

// ProgramCode is off, so only the EEPROM is written. The dialog must name a data location with a
// four-digit address.
TEST(Operations, EepromEchoMismatchNamesTheByte) {
    struct Case {
        const char *device;
        const char *fixture;
        bool inhx32;
        const char *address;
    };
    // PIC18: no retries, the third byte fails. PIC16: every echo from the third on is
    // wrong, so after five repeats the record's first byte is the one named.
    const Case cases[] = {{"PIC18F452", "pic18_app", true, "$0002"},
                          {"PIC16F877", "pic16_app", false, "$0000"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        QTemporaryDir dir;
        const QString hex = Assemble(QString::fromLatin1(c.fixture), dir.path(), c.inhx32);
        TSimChipConfig cfg = chipCfg(c.device);
        // From the third echo on, every echo is wrong. On the PIC16 this outlasts all retries of
        // the first EEPROM record.
        cfg.corruptEcho = 3;
        cfg.corruptAlways = true;
        TRig rig(cfg);
        ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
        rig.engine->Options().ProgramCode = false;
        EXPECT_FALSE(rig.engine->Program());
        ASSERT_EQ(rig.view.dialogs.size(), 1u);
        EXPECT_EQ(rig.view.dialogs[0].heading, QStringLiteral("Programming Error"));
        EXPECT_EQ(rig.view.dialogs[0].text,
                  QStringLiteral(
                      "A problem occurred trying to write to the following EEPROM Data location"));
        EXPECT_EQ(rig.view.Detail(0, QStringLiteral("Address  :")), QString::fromLatin1(c.address));
    }
}

// Each case breaks the exchange in a different way: an acknowledge is dropped, or the chip falls
// silent after a point. All must end in the same communications error with the link closed.
TEST(Operations, MissingAckAndSilentChipGiveCommunicationsError) {
    struct Case {
        int dropAck;
        long long muteAfter;
    };
    for (Case c : {Case{2, -1}, Case{0, 60}, Case{0, 20}}) {
        SCOPED_TRACE(testing::Message() << c.dropAck << " " << c.muteAfter);
        QTemporaryDir dir;
        const QString hex = Assemble(QStringLiteral("pic16_app"), dir.path(), false);
        TSimChipConfig cfg = chipCfg("PIC16F877");
        cfg.dropAckOf = c.dropAck;
        cfg.muteAfter = c.muteAfter;
        TRig rig(cfg);
        ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
        EXPECT_FALSE(rig.engine->Program());
        ASSERT_EQ(rig.view.dialogs.size(), 1u);
        EXPECT_EQ(rig.view.dialogs[0].heading, QStringLiteral("Communications Error"));
        EXPECT_EQ(rig.view.dialogs[0].text,
                  QStringLiteral("Unable to communicate with the target PIC microcontroller "
                                 "executing the bootloader code"));
        EXPECT_FALSE(rig.engine->Link().IsOpen());
    }
}

TEST(Operations, CommunicationsErrorIsShownWhenTheExchangeFails) {
    // The message comes the moment the chip stops answering, before the bar
    // moves on to the failed address: nothing of the operation runs past it unseen.
    for (long long muteAfter : {40LL, 41LL, 42LL}) {
        SCOPED_TRACE(muteAfter);
        TSimChipConfig cfg = chipCfg("PIC16F877");
        cfg.muteAfter = muteAfter;
        TRig rig(cfg);
        size_t progressAtDialog = 0;
        // Records how many progress updates had arrived when the dialog came up; returning -1
        // picks no link.
        rig.view.answer = [&](const TLoaderDialog &) {
            progressAtDialog = rig.view.progress.size();
            return -1;
        };
        EXPECT_FALSE(rig.engine->Read());
        ASSERT_EQ(rig.view.Headings(), QStringList{QStringLiteral("Communications Error")});
        EXPECT_GT(progressAtDialog, 1u);
        // Only one progress update may follow the dialog.
        EXPECT_EQ(rig.view.progress.size(), progressAtDialog + 1);
        EXPECT_FALSE(rig.engine->Continuing());
    }
}

// An image the chip cannot take is refused from the chip's identification,
// before the first erase or write: the chip keeps the program it had (a chip
// with neither the old program nor the new one is the harm to avoid).
TEST(Operations, CodeReachingTheLimitIsRefusedBeforeTheChipIsTouched) {
    // Each image reaches at or past the bootloader's limit. The last case repeats the PIC18 with a
    // full erase first, to show that the erase is refused as well.
    struct Case {
        const char *device;
        const char *fixture;
        bool inhx32;
        const char *limitText;
        bool fullErase;
    };
    const Case cases[] = {
        {"PIC16F877", "pic16_limit", false, "$1F00", false},
        {"PIC16F877A", "pic16_limit", false, "$1F00", false},
        {"PIC18F452", "pic18_limit", true, "$7D70", false},
        {"PIC18F452", "pic18_limit", true, "$7D70", true}, // the erase is refused too
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.device) + (c.fullErase ? " full erase" : ""));
        QTemporaryDir dir;
        const QString hex = Assemble(QString::fromLatin1(c.fixture), dir.path(), c.inhx32);
        TRig rig(chipCfg(c.device));
        // The program the chip held before: a word pattern over the whole user area.
        const uint16_t mask = rig.chip.Is18() ? 0xFFFF : 0x3FFF;
        for (int a = 0; a < rig.chip.UserWords(); ++a)
            rig.chip.SetUserWord(a, static_cast<uint16_t>((0x1234 + 7 * a) & mask));
        // The bootloader's code: past the relocated vector (on PIC18 past its erase block).
        const int bootWordAt = rig.chip.UserWords() + (rig.chip.Is18() ? 32 : 8);
        const uint16_t bootWord = rig.chip.RawWord(bootWordAt);
        ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
        rig.engine->Options().FullEraseBefore = c.fullErase;
        EXPECT_FALSE(rig.engine->Program());
        ASSERT_EQ(rig.view.dialogs.size(), 1u);
        EXPECT_EQ(rig.view.dialogs[0].heading, QStringLiteral("Bootloader Code Protect"));
        EXPECT_EQ(
            rig.view.dialogs[0].text,
            QStringLiteral(
                "Unable to write user code as the address extends into protected bootloader code "
                "space located at ") +
                QString::fromLatin1(c.limitText));
        // A count of zero means no word of the old program was erased or overwritten before the
        // refusal.
        int changed = 0;
        for (int a = 0; a < rig.chip.UserWords(); ++a)
            changed += rig.chip.UserWord(a) != ((0x1234 + 7 * a) & mask);
        EXPECT_EQ(changed, 0);
        EXPECT_FALSE(rig.engine->ChipWritten());
        EXPECT_EQ(rig.chip.RawWord(bootWordAt), bootWord); // the bootloader is untouched
        EXPECT_FALSE(rig.chip.InUserMode());
    }
}

// The record holds 16 bytes at byte address 0x3DF0, which is word 0x1EF8. Its eight words
// 0x3001..0x3008 end at 0x1EFF, one below the $1F00 limit, so it is accepted.
TEST(Operations, CodeEndingJustBelowTheLimitPrograms) {
    for (const char *device : {"PIC16F877", "PIC16F877A"}) {
        TRig rig(chipCfg(device));
        // eight words at 0x1EF8..0x1EFF: the last one is limit - 1
        ASSERT_EQ(rig.engine->Image().LoadText(
                      ":103DF000013002300330043005300630073008301F\n:00000001FF\n"),
                  TLoadResult::Ok);
        rig.engine->Options().VerifyAfterProgram = true;
        EXPECT_TRUE(rig.engine->Program()) << device;
        EXPECT_TRUE(rig.view.dialogs.empty()) << device;
        EXPECT_EQ(rig.chip.UserWord(0x1EFF), 0x3008) << device;
    }
}

// Byte address 0x427C is word 0x213E, which is EEPROM address 0x3E after renumbering from 0x2100.
// The test expects it to be refused for this device before anything is written.
TEST(Operations, EepromBeyondTheChipIsADataWriteError) {
    TRig rig(chipCfg("PIC16F870"));
    // Code at 0 and EEPROM past the end: refused before the code is written.
    ASSERT_EQ(rig.engine->Image().LoadText(
                  ":0400000011002200C9\n:08427C00110022003300440090\n:00000001FF\n"),
              TLoadResult::Ok);
    EXPECT_FALSE(rig.engine->Program());
    ASSERT_EQ(rig.view.dialogs.size(), 1u);
    EXPECT_EQ(rig.view.dialogs[0].heading, QStringLiteral("Data Write Error"));
    EXPECT_EQ(rig.view.dialogs[0].text,
              QStringLiteral("Unable to write EEPROM data as the address exceeds the allowable "
                             "range for the PIC16F870"));
    // The EEPROM byte is still erased and code word 0 is still 0x3FFF, so the code record that
    // precedes the EEPROM one was not written either.
    EXPECT_EQ(rig.chip.EepromByte(0x3E), 0xFF);
    EXPECT_EQ(rig.chip.UserWord(0), 0x3FFF);
}

TEST(Operations, VerifyReportsMismatchesAndCanContinue) {
    QTemporaryDir dir;
    const QString hex = Assemble(QStringLiteral("pic16_app"), dir.path(), false);
    // Choice 0 keeps verifying and must then report the EEPROM mismatch too. Choice 1 cancels
    // after the first dialog.
    for (int choice : {0, 1}) { // "Continue Verifying", "Cancel"
        TRig rig(chipCfg("PIC16F877"));
        ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
        rig.engine->Options().RunAfterProgram = false;
        ASSERT_TRUE(rig.engine->Program());
        const uint16_t want5 = rig.chip.UserWord(5);
        rig.chip.SetUserWord(5, 0x3FFF); // an erased word
        rig.chip.SetEepromByte(2, 0x00); // and a wrong EEPROM byte
        rig.view.answer = [&](const TLoaderDialog &) { return choice; };
        EXPECT_FALSE(rig.engine->Verify());
        ASSERT_GE(rig.view.dialogs.size(), 1u);
        const TLoaderDialog &d = rig.view.dialogs[0];
        EXPECT_EQ(d.heading, QStringLiteral("Program Verification Error"));
        EXPECT_EQ(
            d.text,
            QStringLiteral("A problem occurred trying to verify the following program location"));
        EXPECT_EQ(d.links,
                  (QStringList{QStringLiteral("Continue Verifying"), QStringLiteral("Cancel")}));
        EXPECT_EQ(rig.view.Detail(0, QStringLiteral("Address  :")), QStringLiteral("$000005"));
        EXPECT_EQ(rig.view.Detail(0, QStringLiteral("Value Read :")), QStringLiteral("$3FFF"));
        EXPECT_EQ(rig.view.Detail(0, QStringLiteral("Expected :")),
                  QStringLiteral("$%1").arg(want5, 4, 16, QLatin1Char('0')).toUpper());
        if (choice == 0) {
            ASSERT_EQ(rig.view.dialogs.size(), 2u);
            EXPECT_EQ(rig.view.dialogs[1].heading, QStringLiteral("Data Verification Error"));
            EXPECT_EQ(rig.view.Detail(1, QStringLiteral("Address  :")), QStringLiteral("$0002"));
            EXPECT_EQ(rig.view.Detail(1, QStringLiteral("Value Read :")), QStringLiteral("$00"));
            EXPECT_EQ(rig.view.Detail(1, QStringLiteral("Expected :")), QStringLiteral("$4C"));
        } else {
            EXPECT_EQ(rig.view.dialogs.size(), 1u);
        }
    }
}

TEST(Operations, Pic18VerifyNamesTheWordsByteAddress) {
    QTemporaryDir dir;
    const QString hex = Assemble(QStringLiteral("pic18_app"), dir.path(), true);
    TRig rig(chipCfg("PIC18F452"));
    ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
    rig.engine->Options().RunAfterProgram = false;
    ASSERT_TRUE(rig.engine->Program());
    // Word 0x801 is byte 0x1002. A PIC18 verify error must name the byte address, not the word
    // index.
    rig.chip.SetUserWord(0x1002 / 2, 0xFFFF);
    EXPECT_FALSE(rig.engine->Verify());
    ASSERT_EQ(rig.view.dialogs.size(), 1u);
    EXPECT_EQ(rig.view.Detail(0, QStringLiteral("Address  :")), QStringLiteral("$001002"));
    EXPECT_EQ(rig.view.Detail(0, QStringLiteral("Value Read :")), QStringLiteral("$FFFF"));
    EXPECT_EQ(rig.view.Detail(0, QStringLiteral("Expected :")), QStringLiteral("$4030"));
}

// Every user word and EEPROM byte is read one command at a time: 7936 code reads and 256 data
// reads.
TEST(Operations, ReadOfPic16F877CountsAndLines) {
    TRig rig(chipCfg("PIC16F877"));
    rig.chip.SetUserWord(7935, 0x1234);
    rig.chip.SetEepromByte(255, 0x5A);
    ASSERT_TRUE(rig.engine->Read());
    EXPECT_EQ(rig.chip.CommandCount(READ_CODE), 7936);
    EXPECT_EQ(rig.chip.CommandCount(READ_DATA), 256);
    const THexImage &img = rig.engine->Image();
    int code = 0, data = 0;
    for (int i = 0; i < img.LineCount(); ++i) {
        code += img.Line(i).kind == KIND_CODE;
        data += img.Line(i).kind == KIND_EEPROM14;
    }
    // Eight per line: 7936 / 8 = 992 code lines and 256 / 8 = 32 EEPROM lines.
    EXPECT_EQ(code, 992);
    EXPECT_EQ(data, 32);
    EXPECT_TRUE(img.Is14Bit());
    QStringList listing;
    img.CodeListing(listing);
    // The last code line starts at 0x1EF8 and ends at word 7935 = 0x1EFF. Listings show the low
    // byte first, so an erased 0x3FFF appears as $FF3F and 0x1234 as $3412.
    EXPECT_EQ(listing.last(),
              QStringLiteral("$01EF8 - $FF3F $FF3F $FF3F $FF3F $FF3F $FF3F $FF3F $3412"));
    img.DataListing(listing);
    EXPECT_EQ(listing.last(), QStringLiteral("$00F8 - $FF $FF $FF $FF $FF $FF $FF $5A"));
}

// A read stopped by the user, or by a chip that goes quiet, must leave the loaded image, its
// listings and the file name untouched.
TEST(Operations, CancelOrFailedReadKeepsTheImage) {
    QTemporaryDir dir;
    const QString hex = Assemble(QStringLiteral("pic16_app"), dir.path(), false);
    struct Case {
        bool cancel;
        long long muteAfter;
    };
    for (Case c : {Case{true, -1}, Case{false, 3000}}) {
        TSimChipConfig cfg = chipCfg("PIC16F877");
        cfg.muteAfter = c.muteAfter;
        TRig rig(cfg);
        ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
        QStringList code0, data0;
        rig.engine->CodeListing(code0);
        rig.engine->DataListing(data0);
        if (c.cancel)
            rig.view.onPump = [&](long long n) {
                if (n == 500)
                    rig.engine->Cancel();
            };
        EXPECT_FALSE(rig.engine->Start(OP_READ));
        EXPECT_FALSE(rig.engine->Continuing());
        QStringList code1, data1;
        rig.engine->CodeListing(code1);
        rig.engine->DataListing(data1);
        EXPECT_EQ(code1, code0);
        EXPECT_EQ(data1, data0);
        EXPECT_EQ(rig.engine->FileName(), hex);
        // a cancel shows nothing; a dead chip shows the communications error
        EXPECT_EQ(rig.view.dialogs.size(), c.cancel ? 0u : 1u);
        // The status window is closed exactly once either way.
        EXPECT_EQ(rig.view.closes, 1);
    }
}

TEST(Operations, CancelDuringProgramStopsSilently) {
    QTemporaryDir dir;
    const QString hex = Assemble(QStringLiteral("pic18_app"), dir.path(), true);
    TRig rig(chipCfg("PIC18F452"));
    ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
    // Cancelling at the tenth pump stops the program operation early. No dialog is shown and the
    // chip is not started.
    rig.view.onPump = [&](long long n) {
        if (n == 10)
            rig.engine->Cancel();
    };
    EXPECT_FALSE(rig.engine->Start(OP_PROGRAM));
    EXPECT_TRUE(rig.view.dialogs.empty());
    EXPECT_FALSE(rig.chip.InUserMode());
    EXPECT_EQ(rig.chip.UserWord(0x7C00 / 2), 0xFFFF); // the far code was never reached
}

TEST(Operations, EraseByFamily) {
    // PIC18: every block below the limit erased, the bootloader's jump kept.
    {
        // A PIC18 erase.
        TRig rig(chipCfg("PIC18F452"));
        const uint16_t jump0 = rig.chip.RawWord(0), jump1 = rig.chip.RawWord(1);
        for (int a : {2, 100, 16000})
            rig.chip.SetUserWord(a, 0x1234);
        ASSERT_TRUE(rig.engine->Start(OP_ERASE));
        for (int a : {2, 100, 16000})
            EXPECT_EQ(rig.chip.UserWord(a), a == 2 ? 0x0000 : 0xFFFF) << a;
        EXPECT_EQ(rig.chip.RawWord(0), jump0);
        EXPECT_EQ(rig.chip.RawWord(1), jump1);
        EXPECT_TRUE(rig.view.dialogs.empty());
        EXPECT_EQ(rig.view.progress.back(), 100);
        EXPECT_TRUE(rig.view.captions.contains(QStringLiteral("Erasing...")));
    }
    // Row-erase PIC16: rows below the limit and the vector row.
    {
        // On this row-erase chip, words in rows below the limit and in the vector row read as
        // 0x3FFF after the erase, while raw word 3 keeps its value.
        TRig rig(chipCfg("PIC16F88"));
        const uint16_t jump3 = rig.chip.RawWord(3);
        for (int a : {1, 40, 3775})
            rig.chip.SetUserWord(a, 0x0123);
        ASSERT_TRUE(rig.engine->Start(OP_ERASE));
        for (int a : {1, 40, 3775})
            EXPECT_EQ(rig.chip.UserWord(a), 0x3FFF) << a;
        EXPECT_EQ(rig.chip.RawWord(3), jump3);
    }
    // Others: the erase-not-available dialog, nothing touched.
    {
        // A chip without an erase gets an information dialog. Start returns false, and the word
        // set before is still there.
        TRig rig(chipCfg("PIC16F877A"));
        rig.chip.SetUserWord(40, 0x0123);
        EXPECT_FALSE(rig.engine->Start(OP_ERASE)); // nothing was erased
        ASSERT_EQ(rig.view.dialogs.size(), 1u);
        EXPECT_EQ(rig.view.dialogs[0].heading, QStringLiteral("Microcontroller Erase"));
        EXPECT_EQ(rig.view.dialogs[0].text,
                  QStringLiteral("This feature is only available for the 16F8x and "
                                 "18Fxxx(x) series of microcontroller devices."));
        EXPECT_EQ(rig.chip.UserWord(40), 0x0123);
    }
}

TEST(Operations, FullEraseBeforeProgramming) {
    QTemporaryDir dir;
    for (const char *device : {"PIC16F877A", "PIC16F88", "PIC18F452"}) {
        SCOPED_TRACE(device);
        const bool is18 = std::string(device).find("18F") != std::string::npos;
        const QString hex = Assemble(
            is18 ? QStringLiteral("pic18_app") : QStringLiteral("pic16_app"), dir.path(), is18);
        TRig rig(chipCfg(device));
        // Word 0x500 holds old code at an address the new image leaves empty. It reads blank
        // afterwards only on the chips that can erase.
        rig.chip.SetUserWord(0x500, 0x0ABC); // old code where the new image has none
        ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
        rig.engine->Options().FullEraseBefore = true;
        rig.engine->Options().VerifyAfterProgram = true;
        EXPECT_TRUE(rig.engine->Program()) << rig.view.Headings().join(',').toStdString();
        EXPECT_TRUE(rig.view.dialogs.empty()) << rig.view.Headings().join(',').toStdString();
        expectChipHoldsImage(rig.chip, rig.engine->Image());
        // the four-word chip cannot erase: its old word stays
        EXPECT_EQ(rig.chip.UserWord(0x500),
                  std::string(device) == "PIC16F877A" ? 0x0ABC : rig.chip.BlankWord());
    }
}

TEST(Operations, SeriesMismatchAsksFirst) {
    QTemporaryDir dir;
    const QString hex = Assemble(QStringLiteral("pic18_app"), dir.path(), true);
    // Choice 1 cancels at the mismatch question. Choice 0 goes on, and the limit check then
    // refuses the image.
    for (int choice : {1, 0}) {
        TRig rig(chipCfg("PIC16F877"));
        ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
        // Only the mismatch question gets the chosen answer; any other dialog gets -1.
        rig.view.answer = [&](const TLoaderDialog &d) {
            return d.heading == QStringLiteral("Microcontroller Series Mismatch") ? choice : -1;
        };
        rig.engine->Options().RunAfterProgram = false;
        rig.engine->Program();
        ASSERT_GE(rig.view.dialogs.size(), 1u);
        EXPECT_EQ(rig.view.dialogs[0].heading, QStringLiteral("Microcontroller Series Mismatch"));
        EXPECT_EQ(
            rig.view.dialogs[0].links,
            (QStringList{QStringLiteral("Continue programming anyway"), QStringLiteral("Cancel")}));
        // Going on anyway, the image is still checked against the chip: this
        // one reaches past the PIC16F877's limit and is refused unwritten.
        EXPECT_EQ(rig.chip.CommandCount(WRITE_CODE), 0);
        EXPECT_EQ(rig.view.Headings(),
                  choice == 0 ? (QStringList{QStringLiteral("Microcontroller Series Mismatch"),
                                             QStringLiteral("Bootloader Code Protect")})
                              : QStringList{QStringLiteral("Microcontroller Series Mismatch")});
    }
}

TEST(Operations, UnknownDeviceCodeCountsAsSixteenBit) {
    QTemporaryDir dir;
    const QString hex = Assemble(QStringLiteral("pic16_app"), dir.path(), false);
    TSimChipConfig cfg = chipCfg("PIC16F877");
    // A device code the engine does not know leaves the device name empty. A PIC16 image is then
    // treated as a series mismatch, and nothing is written.
    cfg.reportCode = 14; // not in the table
    TRig rig(cfg);
    ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
    EXPECT_FALSE(rig.engine->Program());
    EXPECT_TRUE(rig.engine->Profile().deviceName.isEmpty());
    EXPECT_EQ(rig.view.Headings(), QStringList{QStringLiteral("Microcontroller Series Mismatch")});
    EXPECT_EQ(rig.chip.CommandCount(WRITE_CODE), 0);
}

TEST(Operations, PortThatCannotOpen) {
    TRig rig(chipCfg("PIC16F877"));
    // Every operation must fail on the open with the same dialog, and no byte may reach the port.
    rig.sim->failOpen = true;
    for (int op : {OP_PROGRAM, OP_VERIFY, OP_READ, OP_ERASE, OP_RUN, OP_INFORMATION}) {
        rig.view.dialogs.clear();
        EXPECT_FALSE(rig.engine->Start(op)) << op;
        ASSERT_EQ(rig.view.dialogs.size(), 1u) << op;
        EXPECT_EQ(rig.view.dialogs[0].heading, QStringLiteral("Port Access Error"));
        EXPECT_EQ(rig.view.dialogs[0].text,
                  QStringLiteral("Unable to connect to the target PIC microcontroller using the "
                                 "assigned serial port."));
    }
    EXPECT_TRUE(rig.tap->sent.empty());
}

TEST(Operations, InformationOfEveryGeneration) {
    struct Case {
        const char *device;
        uint8_t version;
        const char *name;
    };
    // One case for each firmware generation; the engine must report the given name, which for the
    // PIC16F886 is the family name PIC16F88x.
    const Case cases[] = {{"PIC16F877", 0x15, "PIC16F877"},
                          {"PIC18F2550", 0x20, "PIC18F2550"},
                          {"PIC16F886", 0x22, "PIC16F88x"},
                          {"PIC18F4620", 0x30, "PIC18F4620"}};
    for (const Case &c : cases) {
        TRig rig(chipCfg(c.device, c.version));
        EXPECT_EQ(rig.engine->Start(OP_INFORMATION), true);
        // The information dialog's text starts with the firmware version from the profile.
        const TLoaderDialog d = rig.engine->InformationDialog();
        EXPECT_EQ(d.heading, QStringLiteral("Loader Information"));
        EXPECT_TRUE(d.text.startsWith(QStringLiteral("Firmware Version -") +
                                      rig.engine->Profile().firmwareVersion));
        EXPECT_EQ(rig.engine->Profile().deviceName.trimmed(), QString::fromLatin1(c.name));
        EXPECT_EQ(d.links, QStringList{QStringLiteral("Return")});
        EXPECT_TRUE(rig.view.shownOps.empty()); // no status window
    }
    // firmware 3.0 and later: named and shown, but programming does not start
    QTemporaryDir dir;
    // Firmware 0x30 can be identified, but programming stops quietly before any write and shows no
    // dialog.
    const QString hex = Assemble(QStringLiteral("pic18_app"), dir.path(), true);
    TRig rig(chipCfg("PIC18F4620", 0x30));
    ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
    EXPECT_FALSE(rig.engine->Program());
    EXPECT_TRUE(rig.view.dialogs.empty());
    EXPECT_EQ(rig.chip.CommandCount(WRITE_CODE), 0);
}

TEST(Operations, ReloadBehindTheStatusWindowAndLoadBeforeProgram) {
    QTemporaryDir dir;
    const QString hex = Assemble(QStringLiteral("pic16_app"), dir.path(), false);
    TRig rig(chipCfg("PIC16F877"));
    ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
    const int lines = rig.engine->Image().LineCount();
    // Reloading the file through Start runs behind the status window with its own caption, ends at
    // 100 percent and gives the same line count.
    EXPECT_TRUE(rig.engine->Start(OP_OPEN_HEX));
    EXPECT_EQ(rig.view.shownOps, std::vector<int>{OP_OPEN_HEX});
    EXPECT_EQ(rig.view.captions.value(0), QStringLiteral("Opening Hex File..."));
    EXPECT_EQ(rig.view.progress.back(), 100);
    EXPECT_EQ(rig.engine->Image().LineCount(), lines);

    // The file turns bad before programming: the reload fails and nothing is sent.
    QFile f(hex);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // The bytes of this record sum to 0x102 with the checksum, so their low byte is not zero and
    // the file no longer loads.
    f.write(":0200000001FF00\n");
    f.close();
    rig.engine->Options().LoadBeforeProgram = true;
    EXPECT_FALSE(rig.engine->Program());
    ASSERT_EQ(rig.view.dialogs.size(), 1u);
    EXPECT_EQ(rig.view.dialogs[0].heading, QStringLiteral("File Read Error"));
    // With LoadBeforeProgram set, the failed reload stops the operation before the port is used.
    EXPECT_TRUE(rig.tap->sent.empty());
}

TEST(Operations, GarbageFromThePortNeverHangsOrReplacesTheImage) {
    // Random replies, fed to every operation; the view gives up after a while as a user would.
    QTemporaryDir dir;
    const QString hex = Assemble(QStringLiteral("pic16_app"), dir.path(), false);
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // Odd seeds use the PIC16F877 and even ones the PIC18F452. Firmware is 0x22 unless the
        // seed is a multiple of 3. Every fourth seed also turns on SoftwareReset.
        TSimChipConfig cfg = chipCfg(seed % 2 ? "PIC16F877" : "PIC18F452", seed % 3 ? 0x22 : 0x15);
        cfg.garble = true;
        TRig rig(cfg);
        ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
        rig.engine->Options().SoftwareReset = seed % 4 == 0; // its settle time is the slow part
        QStringList before;
        rig.engine->CodeListing(before);
        // Cancelling every 200 pumps stands in for a user who gives up, so any loop that never
        // ends still terminates.
        rig.view.onPump = [&](long long n) {
            if (n % 200 == 0)
                rig.engine->Cancel();
        };
        for (int op : {OP_PROGRAM, OP_VERIFY, OP_READ, OP_ERASE, OP_INFORMATION}) {
            const bool ok = rig.engine->Start(op);
            // Only program and read are required to fail on garbage; the other operations may
            // report either outcome.
            if (op == OP_PROGRAM || op == OP_READ) {
                EXPECT_FALSE(ok) << seed << " " << op;
            }
        }
        QStringList after;
        rig.engine->CodeListing(after);
        // The loaded image must survive every operation unchanged, so a garbled read never
        // replaces it.
        EXPECT_EQ(after, before) << seed;
    }
}

// Options saved by one engine must come back in a new engine with the same key.
TEST(Operations, OptionsRoundTripAndGroupRule) {
    {
        TTestView view;
        TLoaderEngine engine(&view);
        TLoaderOptions &o = engine.Options();
        o.Com = QStringLiteral("/dev/ttyUSB3");
        o.Baudrate = 115200;
        o.AutoDetect = false;
        o.VerifyData = false;
        o.RunAfterProgram = false;
        o.FullEraseBefore = true;
        engine.SaveSettings();
    }
    {
        TTestView view;
        TLoaderEngine engine(&view);
        engine.LoadSettings();
        const TLoaderOptions &o = engine.Options();
        EXPECT_EQ(o.Com, QStringLiteral("/dev/ttyUSB3"));
        EXPECT_EQ(o.Baudrate, 115200);
        EXPECT_FALSE(o.AutoDetect);
        EXPECT_FALSE(o.VerifyData);
        EXPECT_FALSE(o.RunAfterProgram);
        EXPECT_TRUE(o.FullEraseBefore);
    }
    // A missing value ends the group: it and every later one keep their defaults.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(TLoaderEngine::kRegistryKey, true));
        // Deleting VerifyCode leaves a gap. Values stored before it still load, while VerifyData,
        // RunAfterProgram and FullEraseBefore, stored after it, return to their defaults.
        ASSERT_TRUE(reg.DeleteValue(QStringLiteral("VerifyCode")));
        reg.Sync();
    }
    TTestView view;
    TLoaderEngine engine(&view);
    engine.LoadSettings();
    const TLoaderOptions &o = engine.Options();
    EXPECT_EQ(o.Com, QStringLiteral("/dev/ttyUSB3"));
    EXPECT_FALSE(o.AutoDetect); // before the gap: read
    EXPECT_TRUE(o.VerifyData);  // after it: defaults
    EXPECT_TRUE(o.RunAfterProgram);
    EXPECT_FALSE(o.FullEraseBefore);
}

// A request goes to the port in one write (one system call, one USB transfer on
// an adapter), not byte by byte; the bytes and their order are unchanged.
TEST(Operations, EachRequestIsOneWrite) {
    QTemporaryDir dir;
    const QString hex = Assemble(QStringLiteral("pic18_app"), dir.path(), true);
    ASSERT_FALSE(hex.isEmpty());
    TRig rig(chipCfg("PIC18F452", 0x22, 64));
    ASSERT_EQ(rig.engine->LoadFile(hex, true), TLoadResult::Ok);
    rig.engine->Options().RunAfterProgram = false;
    ASSERT_TRUE(rig.engine->Start(OP_PROGRAM));
    expectChipHoldsImage(rig.chip, rig.engine->Image());
    // Every 64-byte block holding code: address and data as one write of 3 + 64 bytes.
    std::set<int> blocks;
    for (auto [a, w] : ImageCodeWords(rig.engine->Image()))
        blocks.insert(a * 2 / 64);
    ASSERT_FALSE(blocks.empty());
    long long whole = 0;
    // With 64-byte blocks, each block write is three address bytes plus 64 data bytes in one
    // write, and there must be exactly one such write per block that holds code.
    for (const auto &w : rig.tap->writes)
        whole += w.size() == 3 + 64 ? 1 : 0;
    EXPECT_EQ(whole, static_cast<long long>(blocks.size()));
    // Writes average more than four bytes each, which would fail if requests went out a byte at a
    // time.
    EXPECT_LT(rig.tap->writes.size() * 4, rig.tap->sent.size());
}
