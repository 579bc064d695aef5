#include "cSerialDevice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace velmar;

namespace {
// A pseudo-terminal pair: the test plays the far end on the master side.
struct Pty {
    int master = -1, slave = -1;
    QString path;
    Pty() {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            termios t{};
            tcgetattr(master, &t);
            cfmakeraw(&t);
            tcsetattr(master, TCSANOW, &t);
            path = QString::fromLocal8Bit(name);
        }
    }
    ~Pty() {
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
    }
    void send(const QByteArray &b) { ASSERT_EQ(write(master, b.data(), b.size()), b.size()); }
    QByteArray take(int n) {
        QByteArray out;
        for (int tries = 0; tries < 200 && out.size() < n; ++tries) {
            char buf[64];
            const ssize_t r = read(master, buf, sizeof buf);
            if (r > 0)
                out.append(buf, r);
            else
                usleep(5000);
        }
        return out;
    }
};
} // namespace

TEST(SerialDevice, BytesInOrderBothWays) {
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    fcntl(pty.master, F_SETFL, O_NONBLOCK);
    TSerialDevice link;
    ASSERT_TRUE(link.Open(pty.path, 115200));
    EXPECT_EQ(link.Name(), pty.path);
    uint8_t b = 0;
    EXPECT_FALSE(link.ReadByteNow(b)); // empty queue: false at once
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    pty.send(all);
    QByteArray got;
    while (got.size() < 256 && link.ReadByte(b, 500))
        got.append(char(b));
    EXPECT_EQ(got, all); // 0x00, 0x11, 0x13, 0xFF... all pass raw
    const uint8_t out[] = {0x0D, 0x0A, 0x03, 0x1A, 0xFF, 0x00};
    ASSERT_TRUE(link.Write(out, sizeof out));
    EXPECT_EQ(pty.take(6), QByteArray(reinterpret_cast<const char *>(out), 6));
}

TEST(SerialDevice, TimeoutThenNextReadWorks) {
    Pty pty;
    TSerialDevice link;
    ASSERT_TRUE(link.Open(pty.path, 19200));
    uint8_t b = 0;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(link.ReadByte(b, 10));
    EXPECT_GE(t.elapsed(), 9);
    pty.send("Z");
    ASSERT_TRUE(link.ReadByte(b, 1000));
    EXPECT_EQ(b, 'Z');
}

TEST(SerialDevice, PurgeWaitingAndExclusiveOpen) {
    Pty pty;
    TSerialDevice link, second;
    ASSERT_TRUE(link.Open(pty.path, 9600));
    EXPECT_FALSE(link.Open(pty.path, 9600)); // already open
    EXPECT_FALSE(second.Open(pty.path, 9600));
    EXPECT_FALSE(second.IsOpen());
    pty.send("abc");
    uint8_t b;
    for (int i = 0; i < 100 && link.BytesWaiting() < 3; ++i)
        usleep(2000);
    EXPECT_EQ(link.BytesWaiting(), 3);
    link.Purge();
    EXPECT_EQ(link.BytesWaiting(), 0);
    EXPECT_FALSE(link.ReadByteNow(b));
    // The refused second open left the link working.
    pty.send("d");
    ASSERT_TRUE(link.ReadByte(b, 1000));
    EXPECT_EQ(b, 'd');
    link.Close();
    EXPECT_TRUE(second.Open(pty.path, 9600));
}

// A read takes in everything the driver holds; what it took and has not
// handed out yet must behave exactly like bytes still in the driver.
namespace {
bool waitQueued(TSerialDevice &link, int n) {
    for (int i = 0; i < 500 && link.BytesWaiting() < n; ++i)
        usleep(2000);
    return link.BytesWaiting() == n;
}
} // namespace

TEST(SerialDevice, BytesTakenInAndNotYetRead) {
    Pty pty;
    TSerialDevice link;
    ASSERT_TRUE(link.Open(pty.path, 115200));
    uint8_t b = 0;

    // Counted as waiting, and dropped by Purge: the next byte is a new one.
    pty.send("abc");
    ASSERT_TRUE(waitQueued(link, 3));
    ASSERT_TRUE(link.ReadByte(b, 1000));
    EXPECT_EQ(b, 'a');
    EXPECT_EQ(link.BytesWaiting(), 2);
    link.Purge();
    EXPECT_EQ(link.BytesWaiting(), 0);
    EXPECT_FALSE(link.ReadByteNow(b));
    pty.send("d");
    ASSERT_TRUE(link.ReadByte(b, 1000));
    EXPECT_EQ(b, 'd');

    // The rest of a short reply comes out, then the wait for a byte that never
    // comes still times out (and does not return early), and a later byte is read.
    pty.send("xy");
    ASSERT_TRUE(waitQueued(link, 2));
    ASSERT_TRUE(link.ReadByteNow(b));
    EXPECT_EQ(b, 'x');
    ASSERT_TRUE(link.ReadByte(b, 1000));
    EXPECT_EQ(b, 'y');
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(link.ReadByte(b, 30));
    EXPECT_GE(t.elapsed(), 29);
    EXPECT_FALSE(link.ReadByteNow(b));
    pty.send("z");
    ASSERT_TRUE(link.ReadByte(b, 1000));
    EXPECT_EQ(b, 'z');

    // A byte that arrives during the wait ends it.
    std::thread late([&] {
        usleep(20000);
        pty.send("L");
    });
    const bool got = link.ReadByte(b, 5000);
    late.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(b, 'L');

    // Closing forgets what was taken in: a reopened port starts empty.
    pty.send("pq");
    ASSERT_TRUE(waitQueued(link, 2));
    ASSERT_TRUE(link.ReadByte(b, 1000));
    EXPECT_EQ(b, 'p');
    link.Close();
    ASSERT_TRUE(link.Open(pty.path, 115200));
    EXPECT_EQ(link.BytesWaiting(), 0);
    EXPECT_FALSE(link.ReadByteNow(b));
}

TEST(SerialDevice, LongStreamKeepsOrderAcrossReads) {
    // More than one read's worth, taken with both kinds of read in turn.
    Pty pty;
    TSerialDevice link;
    ASSERT_TRUE(link.Open(pty.path, 115200));
    QByteArray all;
    for (int i = 0; i < 1500; ++i)
        all.append(char((i * 7 + i / 256) & 0xFF));
    pty.send(all);
    ASSERT_TRUE(waitQueued(link, all.size()));
    QByteArray got;
    uint8_t b = 0;
    for (int i = 0; got.size() < all.size() && i < 4 * all.size(); ++i) {
        const bool ok = (i % 3 == 0) ? link.ReadByteNow(b) : link.ReadByte(b, 500);
        if (ok)
            got.append(char(b));
    }
    EXPECT_EQ(got, all);
    EXPECT_EQ(link.BytesWaiting(), 0);
}

TEST(SerialDevice, Refusals) {
    TSerialDevice link;
    uint8_t b;
    EXPECT_FALSE(link.Open("/dev/no-such-port", 9600));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.WriteByte(1));
    EXPECT_FALSE(link.ReadByte(b, 1));
    Pty pty;
    EXPECT_FALSE(link.Open(pty.path, 12345)); // not a rate the line can run
    EXPECT_FALSE(link.SetDTR(true));          // closed
    ASSERT_TRUE(link.Open(pty.path, 9600));
    EXPECT_FALSE(link.TakeFramingError());
}

TEST(SerialDevice, PortProblemsInWords) {
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    QTemporaryDir dir;
    QFile plain(dir.path() + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        QString port, problem;
        bool permission;
    } cases[] = {
        {pty.path, "", false},
        {"/dev/ttyNOPE3", "/dev/ttyNOPE3 does not exist (is the adapter plugged in?)", false},
        {dir.path() + "/plain", dir.path() + "/plain is not a serial port", false},
    };
    for (const Case &c : cases) {
        bool permission = true;
        EXPECT_EQ(PortAccessProblem(c.port, &permission), c.problem) << c.port.toStdString();
        EXPECT_EQ(permission, c.permission) << c.port.toStdString();
    }
    // A port this user may not open says how to get access (root here opens everything).
    EXPECT_EQ(PortOpenFailureText("/dev/ttyACM0", EACCES),
              "Permission denied on /dev/ttyACM0. Serial ports belong to the group dialout: add "
              "yourself with "
              "\"sudo usermod -a -G dialout $USER\", then log out and back in.");
    EXPECT_EQ(PortOpenFailureText("/dev/ttyACM0", EBUSY),
              "/dev/ttyACM0 is in use by another program");
}
