// The bootloader link's typed results and the bytes its primitives put on the wire.
#include "cBootLink.h"
#include "cLoaderCodes.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace vxloader;

using namespace LoaderCodes;

namespace {
// Replies come from a fixed list once the host has written something; every
// write is recorded as the link made it.
class TReplyPort : public TLinkPort {
public:
    // Replies are handed out in list order. With refuseWrites set, every Write and WriteByte fails
    // and nothing is recorded.
    explicit TReplyPort(std::vector<uint8_t> replies, bool refuseWrites = false)
        : m_replies(std::move(replies)), m_refuseWrites(refuseWrites) {}
    bool Open(const QString &, int) override { return m_open = true; }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    bool WriteByte(uint8_t b) override { return Write(&b, 1); }
    // A refused write returns before it is recorded, so writes stays empty and ReadByteNow can
    // never yield a reply afterwards.
    bool Write(const uint8_t *data, size_t len) override {
        if (m_refuseWrites)
            return false;
        writes.emplace_back(data, data + len);
        return true;
    }
    // Nothing can be read until at least one write is recorded, so a reply only follows a request.
    // Once the list is used up, every read fails; the link counts that as no reply.
    bool ReadByteNow(uint8_t &b) override {
        if (writes.empty() || m_pos >= m_replies.size())
            return false;
        b = m_replies[m_pos++];
        return true;
    }
    // Each blocking read records the timeout it asked for, so a test can check which wait the link
    // chose. No real waiting takes place.
    bool ReadByte(uint8_t &b, int timeoutMs) override {
        timeouts.push_back(timeoutMs);
        return ReadByteNow(b);
    }
    // Counts every unread reply, including those that stay unreadable because nothing has been
    // written yet.
    int BytesWaiting() const override { return static_cast<int>(m_replies.size() - m_pos); }
    void Purge() override {}
    bool TakeFramingError() override { return false; }
    bool SetDTR(bool) override { return false; }

    std::vector<std::vector<uint8_t>> writes;
    std::vector<int> timeouts;

private:
    std::vector<uint8_t> m_replies;
    size_t m_pos = 0;
    bool m_refuseWrites;
    bool m_open = false;
};

// The link owns the port. port is a non-owning pointer kept for inspecting writes and timeouts,
// and it stays valid while link lives.
struct TLinkRig {
    explicit TLinkRig(std::vector<uint8_t> replies, bool open = true, bool refuseWrites = false) {
        auto p = std::make_unique<TReplyPort>(std::move(replies), refuseWrites);
        port = p.get();
        link = std::make_unique<TBootLink>(std::move(p));
        // Opening goes through the link's Serial() to the port's Open, which sets m_open. A rig
        // built with open false leaves the port closed, so every write is still recorded but no
        // reply is ever read.
        if (open) {
            EXPECT_TRUE(link->Serial().Open());
        }
    }
    TReplyPort *port = nullptr;
    std::unique_ptr<TBootLink> link;
};
} // namespace

// Only a reply of exactly ACK is Ok. Any other byte, even ACK - 1, is WrongReply. No reply, a
// closed port and a refused command all count as NoReply here, unlike Ping.
TEST(BootLink, CommandResults) {
    struct Case {
        std::vector<uint8_t> replies;
        bool open, refuseWrites;
        TLinkResult want;
    };
    const Case cases[] = {
        {{ACK}, true, false, TLinkResult::Ok},
        {{0x55}, true, false, TLinkResult::WrongReply},
        {{ACK - 1}, true, false, TLinkResult::WrongReply},
        {{}, true, false, TLinkResult::NoReply},
        {{ACK}, false, false, TLinkResult::NoReply}, // a closed port answers nothing
        {{ACK}, true, true, TLinkResult::NoReply},   // nor does one that refused the command
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(LinkResultText(c.want).toStdString());
        TLinkRig rig(c.replies, c.open, c.refuseWrites);
        EXPECT_EQ(rig.link->Command(READ_CODE), c.want);
        // When the command could go out, it must be one write of the single command byte followed
        // by one read that waits REPLY_TIMEOUT_MS.
        if (c.open && !c.refuseWrites) {
            EXPECT_EQ(rig.port->writes, (std::vector<std::vector<uint8_t>>{{READ_CODE}}));
            EXPECT_EQ(rig.port->timeouts, std::vector<int>{REPLY_TIMEOUT_MS});
        }
    }
}

// Ping reports a port that was never opened, or a refused write, as NotSent rather than NoReply.
// It waits with the timeout it is given instead of REPLY_TIMEOUT_MS.
TEST(BootLink, PingResults) {
    struct Case {
        std::vector<uint8_t> replies;
        bool open, refuseWrites;
        TLinkResult want;
    };
    const Case cases[] = {
        {{ACK}, true, false, TLinkResult::Ok},     {{0x00}, true, false, TLinkResult::WrongReply},
        {{}, true, false, TLinkResult::NoReply},   {{ACK}, false, false, TLinkResult::NotSent},
        {{ACK}, true, true, TLinkResult::NotSent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(LinkResultText(c.want).toStdString());
        TLinkRig rig(c.replies, c.open, c.refuseWrites);
        EXPECT_EQ(rig.link->Ping(QUICK_PING_MS), c.want);
        // When the ping did go out, exactly one read is expected, using the caller's
        // QUICK_PING_MS.
        if (c.want != TLinkResult::NotSent) {
            EXPECT_EQ(rig.port->timeouts, std::vector<int>{QUICK_PING_MS});
        }
    }
}

// Dropping duplicates and still counting four proves the texts of all four results differ.
TEST(BootLink, ResultTextsAreDistinct) {
    const TLinkResult all[] = {TLinkResult::Ok, TLinkResult::NoReply, TLinkResult::WrongReply,
                               TLinkResult::NotSent};
    QStringList texts;
    for (TLinkResult r : all) {
        EXPECT_FALSE(LinkResultText(r).isEmpty());
        texts << LinkResultText(r);
    }
    texts.removeDuplicates();
    EXPECT_EQ(texts.size(), 4);
}

// The lone 0x99 at the end stands for half a word.
TEST(BootLink, QueuedRequestGoesOutInOneWriteBeforeTheReply) {
    // Command, address and data of one request are one write; the word comes
    // back low byte first.
    TLinkRig rig({ACK, 0x34, 0x12, 0x99});
    ASSERT_EQ(rig.link->Command(WRITE_CODE), TLinkResult::Ok);
    // With true the address goes out as three bytes, low first: 0x40, 0x23, 0x01. The later call
    // with false sends only 0x40, 0x23. SendWord adds 0x01, 0xF2.
    rig.link->SendAddress(0x012340, true);
    rig.link->SendWord(0xF201);
    rig.link->SendAddress(0x012340, false);
    rig.link->Send(0x7E);
    uint16_t w = 0;
    // The bytes queued by SendAddress, SendWord and Send leave in a single write just before this
    // read. Replies 0x34 then 0x12 make 0x1234.
    ASSERT_EQ(rig.link->ReceiveWord(w), TLinkResult::Ok);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(rig.port->writes,
              (std::vector<std::vector<uint8_t>>{
                  {WRITE_CODE}, {0x40, 0x23, 0x01, 0x01, 0xF2, 0x40, 0x23, 0x7E}}));
    // Half a word is no word: the value is left alone.
    w = 0xBEEF;
    EXPECT_EQ(rig.link->ReceiveWord(w), TLinkResult::NoReply);
    EXPECT_EQ(w, 0xBEEF);
    uint8_t b = 0;
    // The failed ReceiveWord already took the 0x99, so nothing is left for this read.
    EXPECT_EQ(rig.link->Receive(b), TLinkResult::NoReply);
}
