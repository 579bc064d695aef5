// Update check against a local HTTP server, the version numbers, the
// status-bar display cycle, the About box and the updater start.
#include "DialogsTestUtil.h"
#include "UnitAbout.h"
#include "cUpdate.h"
#include "cUpdateDisplay.h"
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace dlgtest;
using namespace quillpad;

namespace {

// A one-purpose HTTP server on 127.0.0.1: answers every request with a fixed
// reply, or keeps silent, or hangs up.
class TLocalServer : public QObject {
public:
    // Answer replies 200 with Body, Error replies 500, Silent reads the request but never replies,
    // HangUp aborts the connection.
    enum class TMode { Answer, Error, Silent, HangUp };
    TMode Mode = TMode::Answer;
    // The default body ends with a CRLF that the client must strip from its answer.
    QByteArray Body = "5.0.0.12\r\n";
    // First line of each complete request received, such as "GET /path HTTP/1.1".
    QList<QByteArray> RequestLines;

    TLocalServer() {
        // Port 0 lets the system pick a free port; Address() reads it back with serverPort().
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // All pending connections are taken in one go, and each socket is served whenever data
            // arrives on it.
            while (QTcpSocket *s = server.nextPendingConnection()) {
                sockets << s;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { Serve(s); });
            }
        });
    }
    QString Address() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    }

private:
    // Data is gathered until the blank line that ends the headers; only then is the request line
    // recorded and a reply sent. The buffer is shared by all sockets, so one request at a time is
    // assumed.
    void Serve(QTcpSocket *s) {
        buffer += s->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        RequestLines << buffer.left(buffer.indexOf("\r\n"));
        buffer.clear();
        switch (Mode) {
        case TMode::Answer:
            // Content-Length is taken from Body so the client reads exactly the body; Connection:
            // close and the disconnect end the exchange.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                     QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body);
            s->disconnectFromHost();
            break;
        case TMode::Error:
            // The 500 reply carries a body that looks like a version; the tests expect it to give
            // no answer and a failed check.
            s->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 8\r\nConnection: "
                     "close\r\n\r\n5.9.9.99");
            s->disconnectFromHost();
            break;
        case TMode::HangUp:
            s->abort();
            break;
        case TMode::Silent:
            break;
        }
    }
    QTcpServer server;
    QList<QTcpSocket *> sockets;
    QByteArray buffer;
};

// Starts a check and waits up to 15 s for it to finish; false means a timeout, which every caller
// asserts against.
bool Check(TUpdate &u) {
    u.StartCheck();
    return WaitFor([&] { return !u.IsBusy(); }, 15000);
}

} // namespace

TEST(Update, VersionNumbers) {
    struct Case {
        const char *text;
        qint64 number;
    };
    const Case cases[] = {
        {"5.0.0.12", 5000000012LL},
        {"5.1.0.0", 5001000000LL},
        {"5.0.10.0", 5000010000LL},
        {"3,0,7,4", 3000007004LL},
        {"1234.5", 1234005LL},
        {"", 0},
        {"abc", 0},
        {"5.0.x.1", 0},
        {"7", 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TUpdate::VersionNumber(QString::fromLatin1(c.text)), c.number) << c.text;
}

TEST(Update, AnswerFromTheServerDecidesUpToDate) {
    TLocalServer server;
    TUpdate u;
    u.ServerAddress = server.Address();
    ASSERT_TRUE(Check(u));
    EXPECT_FALSE(u.Failed());
    EXPECT_EQ(u.Answer(), "5.0.0.12"); // the line break is not part of the version
    ASSERT_EQ(server.RequestLines.size(), 1);
    // Every path gets the same reply from this server, so only this line checks the requested
    // path.
    EXPECT_EQ(server.RequestLines[0], "GET /cgi-bin/vlxq-download.pl?uproduct=version HTTP/1.1");
    EXPECT_FALSE(u.IsUpToDate("5.0.0.0"));
    EXPECT_TRUE(u.IsUpToDate("5.0.0.12"));
    EXPECT_TRUE(u.IsUpToDate("5.1.0.0"));

    server.Body = "5.0.10.0";
    ASSERT_TRUE(Check(u));
    EXPECT_TRUE(u.IsUpToDate("5.1.0.0"));
    EXPECT_FALSE(u.IsUpToDate("5.0.9.99"));
}

TEST(Update, FailuresCountAsUpToDate) {
    struct Case {
        const char *name;
        TLocalServer::TMode mode;
    };
    const Case cases[] = {{"status error", TLocalServer::TMode::Error},
                          {"no answer", TLocalServer::TMode::Silent},
                          {"hang-up", TLocalServer::TMode::HangUp}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLocalServer server;
        server.Mode = c.mode;
        TUpdate u;
        u.ServerAddress = server.Address();
        // A short timeout makes the silent server's case fail quickly instead of waiting.
        u.TimeoutMs = 400;
        ASSERT_TRUE(Check(u));
        EXPECT_TRUE(u.Failed());
        EXPECT_EQ(u.Answer(), "");
        // A failed check reports up to date for any version, so no update is offered.
        EXPECT_TRUE(u.IsUpToDate("5.0.0.0"));
    }
    // Without a server address no request is made at all.
    TUpdate none;
    // With an empty ServerAddress StartCheck returns at once: not busy, failed, up to date.
    none.StartCheck();
    EXPECT_FALSE(none.IsBusy());
    EXPECT_TRUE(none.Failed());
    EXPECT_TRUE(none.IsUpToDate("0.0.0.1"));
}

TEST(Update, StatusBarDisplayCycle) {
    TLocalServer server;
    TUpdate u;
    u.ServerAddress = server.Address();
    TUpdateDisplay display(u, "5.0.0.0");
    display.Reset();
    // The first tick starts the check and shows the checking text with icon 6; a click does not
    // yet open the About box.
    EXPECT_TRUE(display.Tick());
    EXPECT_EQ(display.Text(), "Checking for online updates...");
    EXPECT_EQ(display.Icon(), 6);
    EXPECT_FALSE(display.ClickOpensAbout());
    ASSERT_TRUE(u.IsBusy());
    // A tick while the check is busy changes nothing; TickCount stays at 1.
    EXPECT_TRUE(display.Tick()); // busy: nothing happens
    EXPECT_EQ(display.TickCount(), 1);
    ASSERT_TRUE(WaitFor([&] { return !u.IsBusy(); }));
    // The tick after the check shows the update text with no icon (-1), and from then on a click
    // opens the About box.
    EXPECT_TRUE(display.Tick());
    EXPECT_EQ(display.Text(), "Software updates are available, click here to access...");
    EXPECT_EQ(display.Icon(), -1);
    EXPECT_TRUE(display.ClickOpensAbout());
    // Returning false tells the caller to stop its timer; text, click and count are all reset.
    EXPECT_FALSE(display.Tick()); // third tick stops the timer
    EXPECT_EQ(display.Text(), "");
    EXPECT_FALSE(display.ClickOpensAbout());
    EXPECT_EQ(display.TickCount(), 0);

    // No server, or no usable answer: the display never claims up to date.
    TUpdate offline;
    // No server address: after two ticks the text is the unable message, never up to date.
    TUpdateDisplay quiet(offline, "5.0.0.0");
    quiet.Tick();
    quiet.Tick();
    EXPECT_EQ(quiet.Text(), "Unable to check for online updates");
    TLocalServer broken;
    broken.Mode = TLocalServer::TMode::Error;
    TUpdate failing;
    failing.ServerAddress = broken.Address();
    // A server replying with an error status leads to the same unable text once the check is done.
    TUpdateDisplay told(failing, "5.0.0.0");
    told.Tick();
    ASSERT_TRUE(WaitFor([&] { return !failing.IsBusy(); }));
    told.Tick();
    EXPECT_EQ(told.Text(), "Unable to check for online updates");
}

TEST(About, UpdateLineCompilerLineAndUpdateResult) {
    TLocalServer server;
    TFormAbout about;
    // The About box has its own updater, whose address is set before Execute.
    about.Update().ServerAddress = server.Address();
    about.RunningVersion = "5.0.0.0";
    about.CompilerVersion = [] { return QStringLiteral("3.0.7.4"); };
    QString checking, compiler;
    bool buttonAtStart = true;
    // WhenModal runs the lambda while the dialog is shown modally: it reads the state at start,
    // waits until the update button appears, then clicks it.
    WhenModal([&](QDialog *d) {
        checking = about.UpdateLine();
        buttonAtStart = about.UpdateButtonVisible();
        WaitFor([&] { return about.UpdateButtonVisible(); });
        compiler = about.CompilerLine();
        d->findChild<QPushButton *>("ButtonUpdate")->click();
    });
    // The update button ends Execute with ResultUpdate, not Accepted.
    EXPECT_EQ(about.Execute(), TFormAbout::ResultUpdate);
    EXPECT_EQ(checking, "Checking for updates, please wait...");
    EXPECT_FALSE(buttonAtStart);
    EXPECT_EQ(about.UpdateLine(), "Software updates are available");
    EXPECT_EQ(compiler, "Compiler version is PBPX 3.0.7.4");

    // Up to date, no compiler; Close gives an ordinary result.
    server.Body = "5.0.0.0";
    about.CompilerVersion = [] { return QStringLiteral("0.0.0.0"); };
    WhenModal([&](QDialog *d) {
        WaitFor([&] { return about.UpdateLine() == "Software is up to date"; });
        compiler = about.CompilerLine();
        d->findChild<QPushButton *>("ButtonClose")->click();
    });
    // The Close button ends Execute with Accepted.
    EXPECT_EQ(about.Execute(), QDialog::Accepted);
    EXPECT_EQ(about.UpdateLine(), "Software is up to date");
    EXPECT_FALSE(about.UpdateButtonVisible());
    EXPECT_EQ(compiler, "COMPILER IS NOT INSTALLED");

    // A server that fails: the line says the check could not be made.
    server.Mode = TLocalServer::TMode::Error;
    WhenModal([&](QDialog *d) {
        WaitFor([&] { return about.UpdateLine() == "Unable to check for updates"; });
        d->findChild<QPushButton *>("ButtonClose")->click();
    });
    EXPECT_EQ(about.Execute(), QDialog::Accepted);
    EXPECT_EQ(about.UpdateLine(), "Unable to check for updates");
    EXPECT_FALSE(about.UpdateButtonVisible());
}

TEST(About, AClickOnALabelCloses) {
    TFormAbout about;
    about.CompilerVersion = [] { return QStringLiteral("3.0.7.4"); };
    WhenModal([&](QDialog *d) {
        // The click is expected to close the dialog with Accepted; otherwise done(77) ends it with
        // 77 and the expectation below fails.
        QTest::mouseClick(d->findChild<QLabel *>("LabelVersion"), Qt::LeftButton);
        if (d->isVisible())
            d->done(77); // not closed by the click: end the test anyway
    });
    EXPECT_EQ(about.Execute(), QDialog::Accepted);
}

TEST(About, UpdaterStart) {
    QTemporaryDir app;
    QString status;
    // In an empty application folder StartUpdater returns false and sets the status text, which
    // begins with a space.
    EXPECT_FALSE(StartUpdater(status, app.path()));
    EXPECT_EQ(status, " UPDATE EXECUTABLE NOT FOUND");

    // A script named vlxq-si in the bin subfolder touches a marker file; the marker appearing
    // shows the updater was actually run, and the status is cleared on success.
    const QString marker = app.path() + "/started";
    WriteScript(app.path() + "/bin", "vlxq-si", "touch '" + marker.toUtf8() + "'");
    EXPECT_TRUE(StartUpdater(status, app.path()));
    EXPECT_EQ(status, "");
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(marker); }));
}
