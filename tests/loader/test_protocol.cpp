// Protocol framing: identification, speed switch, connect and exact bytes.
#include "LoaderTestUtil.h"

#include <QLocale>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace chipsim;
using namespace vxloader;

using namespace LoaderCodes;

namespace {
// A port that plays back a fixed reply script, whatever the host sends.
class TScriptPort : public TLinkPort {
public:
    // With armOnWrite the replies only start to arrive once the host has sent a byte.
    explicit TScriptPort(std::vector<uint8_t> replies, bool armOnWrite = false)
        : m_replies(std::move(replies)), m_armed(!armOnWrite) {}
    bool Open(const QString &, int baud) override {
        m_open = true;
        bauds.push_back(baud);
        return true;
    }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    bool WriteByte(uint8_t b) override {
        sent.push_back(b);
        m_armed = true;
        return m_open;
    }
    bool ReadByteNow(uint8_t &b) override {
        if (!m_armed || m_pos >= m_replies.size())
            return false;
        b = m_replies[m_pos++];
        return true;
    }
    bool ReadByte(uint8_t &b, int) override { return ReadByteNow(b); }
    int BytesWaiting() const override { return static_cast<int>(m_replies.size() - m_pos); }
    void Purge() override {}
    bool TakeFramingError() override { return false; }
    bool SetDTR(bool) override { return false; }
    std::vector<uint8_t> sent;
    std::vector<int> bauds;

private:
    std::vector<uint8_t> m_replies;
    size_t m_pos = 0;
    bool m_armed;
    bool m_open = false;
};

QString ver(int major, int minor) {
    return QString::number(major) + QLocale().decimalPoint() + QString::number(minor);
}
} // namespace

TEST(Protocol, IdentifyGenerations) {
    struct Case {
        uint8_t version, device, ext;
        std::vector<uint8_t> extra; // bytes after the extended code
        bool ok;
        QString name;
        int flash, eeprom, limit, block;
        bool threeByte;
    };
    const Case cases[] = {
        // 1.5, speed class 3, code 5
        {0x15, 0x35, 0, {}, true, "PIC16F877", 8192, 256, 7936, 8, false},
        // the extended code wins over the low nibble
        {0x15, 0x05, 113, {}, true, "PIC16F88x", 4096, 256, 3808, 8, false},
        {0x15, 0x04, 19, {}, true, "PIC16F877A", 8192, 256, 7936, 8, false},
        // 2.0: flash 00 80 00 and bootloader size 00 02 -> 32768, 32768 - 512 - 16
        {0x20,
         0x0C,
         0,
         {0x00, 0x80, 0x00, 0x00, 0x02},
         true,
         "PIC18F452",
         32768,
         256,
         32240,
         8,
         true},
        // 2.0 with the report cut short fails
        {0x20, 0x0C, 0, {0x00, 0x80}, false, "PIC18F452", 32768, 256, 32112, 8, true},
        // 2.2 adds the block size; its arrival decides the outcome
        {0x22,
         0x00,
         69,
         {0x00, 0x80, 0x00, 0x80, 0x02, 64},
         true,
         "PIC18F2550",
         32768,
         256,
         32112,
         64,
         true},
        {0x22,
         0x00,
         69,
         {0x00, 0x80, 0x00, 0x80, 0x02},
         false,
         "PIC18F2550",
         32768,
         256,
         32112,
         8,
         true},
        // a block size that cannot be framed is refused
        {0x22,
         0x00,
         69,
         {0x00, 0x80, 0x00, 0x80, 0x02, 0},
         false,
         "PIC18F2550",
         32768,
         256,
         32112,
         8,
         true},
        // a report that leaves no user code is refused even when the block size follows
        {0x22,
         0x00,
         69,
         {0x00, 0x01, 0x00, 0x00, 0x02, 64},
         false,
         "PIC18F2550",
         256,
         256,
         0,
         64,
         true},
        // 3.0: the ten name characters replace the table name; identification fails
        {0x30,
         0x00,
         69,
         {0x00, 0x80, 0x00, 0x80, 0x02, 64, 'P', 'I', 'C', '1', '8', 'F', 'X', 'Y', 'Z', '9'},
         false,
         "PIC18FXYZ9",
         32768,
         256,
         32112,
         64,
         true},
        // unknown code: empty name and zero sizes, still identified
        {0x15, 0x0E, 0, {}, true, "", 0, 0, 0, 8, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << int(c.version) << " " << int(c.device) << " " << int(c.ext));
        auto port = std::make_unique<TScriptPort>(c.extra);
        TTestView view;
        TLoaderEngine engine(&view, std::move(port));
        engine.Link().Open();
        EXPECT_EQ(engine.Identify(c.version, c.device, c.ext), c.ok);
        const TTargetProfile &p = engine.Profile();
        EXPECT_EQ(p.firmwareVersion, ver(c.version >> 4, c.version & 15));
        EXPECT_EQ(p.speedClass, c.device >> 4);
        EXPECT_EQ(p.deviceName, c.name);
        EXPECT_EQ(p.flashSize, c.flash);
        EXPECT_EQ(p.eepromSize, c.eeprom);
        EXPECT_EQ(p.userCodeLimit, c.limit);
        EXPECT_EQ(p.blockSize, c.block);
        EXPECT_EQ(p.threeByteAddress, c.threeByte);
    }
}

TEST(Protocol, TargetFlags) {
    struct Case {
        int ext;
        bool four, row, r8, r4;
    };
    const Case cases[] = {{16, true, false, false, false},  {20, true, true, false, false},
                          {112, false, false, true, false}, {113, false, false, false, true},
                          {114, false, false, true, false}, {6, false, false, false, false}};
    for (const Case &c : cases) {
        TTestView view;
        TLoaderEngine engine(&view, std::make_unique<TScriptPort>(std::vector<uint8_t>{}));
        ASSERT_TRUE(engine.Identify(0x15, 0, static_cast<uint8_t>(c.ext)));
        EXPECT_EQ(engine.Profile().fourWord, c.four) << c.ext;
        EXPECT_EQ(engine.Profile().rowErase, c.row) << c.ext;
        EXPECT_EQ(engine.Profile().reloc8, c.r8) << c.ext;
        EXPECT_EQ(engine.Profile().reloc4, c.r4) << c.ext;
    }
}

TEST(Protocol, SwitchSpeedRateCodes) {
    const std::pair<int, int> cases[] = {{1, 10}, {2, 12}, {3, 13}, {4, 16}, {5, 17}, {6, 21},
                                         {7, 25}, {10, 8}, {8, -1}, {9, -1}, {0, -1}};
    for (auto [cls, code] : cases) {
        auto port = std::make_unique<TScriptPort>(std::vector<uint8_t>{ACK}, true);
        TScriptPort *raw = port.get();
        TTestView view;
        TLoaderEngine engine(&view, std::move(port));
        engine.Identify(0x15, static_cast<uint8_t>(cls << 4 | 5), 0);
        engine.Link().Open();
        ASSERT_TRUE(engine.SwitchSpeed()) << cls;
        std::vector<uint8_t> want = {SPEED};
        if (code >= 0)
            want.push_back(static_cast<uint8_t>(code));
        EXPECT_EQ(raw->sent, want) << cls;
        // the host always reopens at 115200
        EXPECT_EQ(raw->bauds.back(), 115200) << cls;
        EXPECT_TRUE(engine.FastLink());
    }
    // no ACK: no switch
    auto port = std::make_unique<TScriptPort>(std::vector<uint8_t>{0x55}, true);
    TScriptPort *raw = port.get();
    TTestView view;
    TLoaderEngine engine(&view, std::move(port));
    engine.Link().Open();
    EXPECT_FALSE(engine.SwitchSpeed());
    EXPECT_FALSE(engine.FastLink());
    EXPECT_EQ(raw->bauds.size(), 1u);
}

TEST(Protocol, ConnectSpeedPolicy) {
    struct Case {
        bool autoDetect;
        int baud;
        int speedClass;
        bool expectSpeed;
    };
    const Case cases[] = {{true, 19200, 3, true},
                          {true, 19200, 0, false},
                          {false, 19200, 3, false},
                          {false, 115200, 0, true}};
    for (const Case &c : cases) {
        TSimChipConfig cfg;
        cfg.device = "PIC16F877";
        cfg.version = 0x15;
        cfg.speedClass = c.speedClass;
        TRig rig(cfg);
        rig.engine->Options().AutoDetect = c.autoDetect;
        rig.engine->Options().Baudrate = c.baud;
        rig.engine->ApplyLinkSettings();
        ASSERT_TRUE(rig.engine->Link().Open());
        ASSERT_TRUE(rig.engine->Connect());
        const bool sentSpeed =
            std::find(rig.tap->sent.begin(), rig.tap->sent.end(), SPEED) != rig.tap->sent.end();
        EXPECT_EQ(sentSpeed, c.expectSpeed);
        EXPECT_EQ(rig.engine->FastLink(), c.expectSpeed);
        EXPECT_EQ(rig.chip.Baud(), c.expectSpeed ? 115200 : 19200);
        // the first exchange is a single PING answered at once: no DTR pulse, no reset dialog
        EXPECT_EQ(rig.tap->sent.front(), PING);
        EXPECT_TRUE(rig.tap->dtr.empty());
        EXPECT_TRUE(rig.view.resetShown.empty());
    }
}

TEST(Protocol, ConnectDropsBackToSlowSpeedAndPulsesDtr) {
    TSimChipConfig cfg;
    cfg.speedClass = 3;
    TRig rig(cfg);
    rig.engine->Information();
    ASSERT_TRUE(rig.engine->FastLink());
    ASSERT_EQ(rig.chip.Baud(), 115200);
    // The chip is reset behind the host's back: it listens at 19200 again while
    // the host still holds the fast flag, so the first ping is lost.
    rig.chip.Reset();
    rig.tap->opens.clear();
    rig.tap->dtr.clear();
    rig.engine->Information();
    EXPECT_EQ(rig.tap->opens, (std::vector<int>{115200, 19200, 115200}));
    EXPECT_EQ(rig.tap->dtr, (std::vector<bool>{true, false}));
    EXPECT_TRUE(rig.view.resetShown.empty());
    EXPECT_EQ(rig.engine->Profile().deviceName, QStringLiteral("PIC16F877"));
    EXPECT_TRUE(rig.engine->FastLink());
}

TEST(Protocol, SilentChipShowsResetDialogUntilReset) {
    struct Case {
        bool softwareReset;
        bool userResets; // else the user closes the dialog
    };
    for (Case c : {Case{false, true}, Case{false, false}, Case{true, false}}) {
        SCOPED_TRACE(testing::Message() << c.softwareReset << c.userResets);
        TSimChipConfig cfg;
        cfg.startInUserMode = true;
        TRig rig(cfg);
        rig.engine->Options().SoftwareReset = c.softwareReset;
        int pumpsInReset = 0;
        int opensBefore = 0;
        size_t readsBeforeDialog = 0;
        rig.view.onPump = [&](long long) {
            if (rig.view.resetOpen > 0 && pumpsInReset == 0)
                readsBeforeDialog = rig.tap->readTimeouts.size();
            if (rig.view.resetOpen > 0 && ++pumpsInReset == 2) {
                rig.sim->framingError = true; // noise on the line: the port is reopened
                opensBefore = rig.sim->Opens();
            }
            if (rig.view.resetOpen > 0 && pumpsInReset == 3) {
                if (c.userResets)
                    rig.chip.Reset(); // the user presses the reset button
                else
                    rig.engine->Cancel(); // the user closes the dialog
            }
        };
        rig.engine->Information();
        if (c.softwareReset) {
            // the DTR pulse resets the chip: found by the quick pings, no dialog
            EXPECT_EQ(rig.tap->dtr, (std::vector<bool>{true, false}));
            EXPECT_TRUE(rig.view.resetShown.empty());
            EXPECT_EQ(rig.engine->Profile().deviceName, QStringLiteral("PIC16F877"));
            continue;
        }
        EXPECT_TRUE(rig.tap->dtr.empty());
        EXPECT_EQ(rig.sim->Opens(), opensBefore + 1);
        ASSERT_EQ(rig.view.resetShown.size(), 1u);
        EXPECT_EQ(rig.view.resetShown[0].heading, QStringLiteral("Reset Required"));
        EXPECT_EQ(rig.view.resetShown[0].text,
                  QStringLiteral("Please reset the target microcontroller in order to access the "
                                 "bootloader process..."));
        EXPECT_TRUE(rig.view.resetShown[0].links.isEmpty());
        EXPECT_EQ(rig.view.resetOpen, 0);
        long long pings = 0;
        for (uint8_t b : rig.tap->sent)
            pings += b == PING;
        EXPECT_GE(pings, 1 + 25 + 2); // the first ping, 25 quick ones, then the dialog's
        if (c.userResets) {
            EXPECT_EQ(rig.engine->Profile().deviceName, QStringLiteral("PIC16F877"));
            EXPECT_TRUE(rig.engine->Continuing());
            // From the dialog on, every reply may take a USB adapter's 16 ms
            // latency timer and more: no wait shorter than the dialog's 50 ms.
            ASSERT_LT(readsBeforeDialog, rig.tap->readTimeouts.size());
            for (size_t i = readsBeforeDialog; i < rig.tap->readTimeouts.size(); ++i)
                EXPECT_GE(rig.tap->readTimeouts[i], 50) << "read " << i;
        } else {
            EXPECT_TRUE(rig.engine->Profile().deviceName.isEmpty());
            EXPECT_FALSE(rig.engine->Continuing());
            EXPECT_TRUE(rig.view.dialogs.empty()); // closing it ends silently
        }
    }
}

TEST(Protocol, ThreeByteAddressOrder) {
    // A 16-bit WRITE_CODE at byte address 0x012340 sends 40 23 01.
    TSimChipConfig cfg;
    cfg.device = "PIC18F8722";
    cfg.version = 0x22;
    cfg.blockSize = 8;
    TRig rig(cfg);
    THexImage &img = rig.engine->Image();
    ASSERT_EQ(img.LoadText(":020000040001F9\n:0823400001F203F405F607F8B1\n:00000001FF\n"),
              TLoadResult::Ok);
    rig.engine->Options().RunAfterProgram = false;
    ASSERT_TRUE(rig.engine->Program()) << rig.view.Headings().join(',').toStdString();
    EXPECT_TRUE(Contains(rig.tap->sent, {WRITE_CODE, 0x40, 0x23, 0x01, 0x01, 0xF2, 0x03, 0xF4}));
    EXPECT_EQ(rig.chip.UserWord(0x12340 / 2), 0xF201);
    EXPECT_EQ(rig.chip.UserWord(0x12346 / 2), 0xF807);
}

TEST(Protocol, SpeedOptionChangeSendsRunAtTheCurrentSpeed) {
    TSimChipConfig cfg;
    cfg.speedClass = 3;
    TRig rig(cfg);
    rig.engine->Information();
    ASSERT_TRUE(rig.engine->FastLink());
    rig.tap->sent.clear();
    rig.tap->opens.clear();
    rig.engine->SetAutoDetectOption(false);
    EXPECT_FALSE(rig.engine->Options().AutoDetect);
    EXPECT_EQ(rig.tap->opens, std::vector<int>{115200});
    EXPECT_EQ(rig.tap->sent, std::vector<uint8_t>{RUN});
    EXPECT_FALSE(rig.engine->FastLink());
    EXPECT_TRUE(rig.chip.InUserMode());
    EXPECT_FALSE(rig.engine->Link().IsOpen());
    // a port that cannot be opened: the value is stored, nothing is sent
    rig.sim->failOpen = true;
    rig.tap->sent.clear();
    rig.engine->SetBaudrateOption(115200);
    EXPECT_EQ(rig.engine->Options().Baudrate, 115200);
    EXPECT_TRUE(rig.tap->sent.empty());
}

namespace {
std::vector<uint8_t> lohi(uint16_t w) {
    return {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)};
}
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
TSimChipConfig cfgOf(const char *device, uint8_t version, int block = 8) {
    TSimChipConfig c;
    c.device = device;
    c.version = version;
    c.blockSize = block;
    return c;
}
} // namespace

TEST(Protocol, ExchangesByteForByte) {
    // Reads: 14-bit word addresses and one-byte EEPROM addresses; 16-bit byte
    // addresses in two or three bytes, EEPROM addresses with a 0x00 third byte.
    {
        TRig rig(cfgOf("PIC16F877", 0x15));
        ASSERT_TRUE(rig.engine->Read());
        EXPECT_TRUE(Contains(rig.tap->sent, {READ_CODE, 0x34, 0x12, READ_CODE, 0x35, 0x12}));
        EXPECT_TRUE(Contains(rig.tap->sent, {READ_DATA, 0x05, READ_DATA, 0x06}));
    }
    {
        TRig rig(cfgOf("PIC18F452", 0x15));
        ASSERT_TRUE(rig.engine->Read());
        EXPECT_TRUE(Contains(rig.tap->sent, {READ_CODE, 0x08, 0x00, READ_CODE, 0x10, 0x00}));
        EXPECT_TRUE(Contains(rig.tap->sent, {READ_DATA, 0x05, 0x00, READ_DATA, 0x06, 0x00}));
    }
    {
        TRig rig(cfgOf("PIC18F452", 0x22, 64));
        ASSERT_TRUE(rig.engine->Read());
        EXPECT_TRUE(
            Contains(rig.tap->sent, {READ_CODE, 0x40, 0x00, 0x00, READ_CODE, 0x80, 0x00, 0x00}));
        EXPECT_TRUE(
            Contains(rig.tap->sent, {READ_DATA, 0x05, 0x00, 0x00, READ_DATA, 0x06, 0x00, 0x00}));
    }
    // 14-bit row erase: the four vector words saved one by one, row 0 erased, the
    // words written back; then rows 32, 64 ...; last the row at flash size - 32.
    {
        TRig rig(cfgOf("PIC16F88", 0x15));
        std::vector<uint8_t> kept;
        for (int i = 0; i < 4; ++i)
            kept = cat({kept, lohi(rig.chip.RawWord(i))});
        ASSERT_TRUE(rig.engine->Erase(true));
        EXPECT_TRUE(
            Contains(rig.tap->sent, cat({{READ_VECTOR, 0, 0, READ_VECTOR, 1, 0, READ_VECTOR, 2, 0,
                                          READ_VECTOR, 3, 0, ERASE_BLOCK, 0, 0, WRITE_VECTOR, 0, 0},
                                         kept,
                                         {ERASE_BLOCK, 0x20, 0x00, ERASE_BLOCK, 0x40, 0x00}})));
        const std::vector<uint8_t> tail = {ERASE_BLOCK, 0xE0, 0x0F};
        EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), rig.tap->sent.rbegin()));
    }
    // 16-bit erase: vector block read in one go, block 0 erased, the bootloader's
    // two words written back with NOPs for words 2 and 3, then 64-byte blocks.
    {
        TRig rig(cfgOf("PIC18F452", 0x15));
        const auto j = cat({lohi(rig.chip.RawWord(0)), lohi(rig.chip.RawWord(1))});
        ASSERT_TRUE(rig.engine->Erase(true));
        EXPECT_TRUE(Contains(
            rig.tap->sent, cat({{READ_VECTOR, 0, 0, ERASE_BLOCK, 0, 0, WRITE_VECTOR, 0, 0},
                                j,
                                {0, 0, 0, 0, ERASE_BLOCK, 0x40, 0x00, ERASE_BLOCK, 0x80, 0x00}})));
    }
    // 16-bit programming: the highest block below the limit is erased first, and an
    // empty chunk at a slot index that is a multiple of 1024 sends the keep-alive.
    {
        TRig rig(cfgOf("PIC18F452", 0x15));
        const auto j = cat({lohi(rig.chip.RawWord(0)), lohi(rig.chip.RawWord(1))});
        ASSERT_EQ(
            rig.engine->Image().LoadText(":020000040000FA\n:047C00002AEF00F077\n:00000001FF\n"),
            TLoadResult::Ok);
        rig.engine->Options().RunAfterProgram = false;
        ASSERT_TRUE(rig.engine->Program()) << rig.view.Headings().join(',').toStdString();
        EXPECT_TRUE(Contains(rig.tap->sent, {ERASE_BLOCK, 0x40, 0x7D, READ_VECTOR}));
        EXPECT_TRUE(Contains(rig.tap->sent, cat({{WRITE_VECTOR, 0, 0}, j, {0, 0, 0, 0, ACK}})));
        EXPECT_TRUE(
            Contains(rig.tap->sent, {WRITE_CODE, 0x00, 0x7C, 0x2A, 0xEF, 0x00, 0xF0, 0xFF, 0xFF}));
        EXPECT_EQ(rig.chip.CommandCount(ACK), 16); // slots 0, 1024 ... 15360 of 16056
    }
    // Relocated vector: GET_RELOCATION, the first four words written at R, the
    // bootloader's own words read back and block 0 written with them.
    {
        QTemporaryDir dir;
        const QString hex = Assemble(QStringLiteral("pic16_app"), dir.path(), false);
        TRig rig(cfgOf("PIC16F886", 0x15));
        ASSERT_EQ(rig.engine->LoadFile(hex, false), TLoadResult::Ok);
        rig.engine->Options().RunAfterProgram = false;
        std::vector<uint8_t> boot;
        for (int i = 0; i < 4; ++i)
            boot = cat({boot, lohi(rig.chip.RawWord(i))});
        ASSERT_TRUE(rig.engine->Program()) << rig.view.Headings().join(',').toStdString();
        const THexLine &first = rig.engine->Image().Line(0);
        std::vector<uint8_t> user;
        for (int i = 0; i < 4; ++i)
            user = cat({user, lohi(first.GetWord(i).Value())});
        const uint16_t r = static_cast<uint16_t>(rig.chip.UserCodeLimit());
        EXPECT_TRUE(
            Contains(rig.tap->sent, cat({{GET_RELOCATION, WRITE_CODE},
                                         lohi(r),
                                         user,
                                         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})));
        EXPECT_TRUE(Contains(rig.tap->sent, cat({{READ_CODE, 0, 0, READ_CODE, 1, 0, READ_CODE, 2, 0,
                                                  READ_CODE, 3, 0, WRITE_CODE, 0, 0},
                                                 boot})));
        EXPECT_EQ(rig.chip.UserWord(3), first.GetWord(3).Value());
    }
    // EEPROM writes: address and data, with the 16-bit form's two address bytes and 0x00.
    {
        QTemporaryDir dir;
        const QString hex16 = Assemble(QStringLiteral("pic16_app"), dir.path(), false);
        TRig rig(cfgOf("PIC16F877", 0x15));
        ASSERT_EQ(rig.engine->LoadFile(hex16, false), TLoadResult::Ok);
        ASSERT_TRUE(rig.engine->Program());
        EXPECT_TRUE(Contains(rig.tap->sent, {WRITE_DATA, 0x00, 'V', WRITE_DATA, 0x01, 'E'}));
        EXPECT_EQ(rig.tap->sent.back(), RUN);
        const QString hex18 = Assemble(QStringLiteral("pic18_app"), dir.path(), true);
        TRig rig18(cfgOf("PIC18F452", 0x22, 64));
        ASSERT_EQ(rig18.engine->LoadFile(hex18, false), TLoadResult::Ok);
        ASSERT_TRUE(rig18.engine->Program());
        EXPECT_TRUE(Contains(rig18.tap->sent, {WRITE_DATA, 0x00, 0x00, 0x00, 'V', WRITE_DATA, 0x01,
                                               0x00, 0x00, 'E'}));
    }
}
