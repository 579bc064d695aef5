// Serial-in terminal: message syntax and the sending rules between the worker
// and the user-interface side.
#include "IcdTestUtil.h"
#include "cICDSerialIn.h"

#include <thread>
using namespace quillpad;

// "#" reads decimal digits while the value stays within a byte: "#300" gives 30 and then a literal
// "0", and "#256" gives 25 and then "6". "$" takes a single hex digit: "$4G" gives 4, then "G".
// "~" makes the next character literal. A "#", "$" or "~" with nothing usable after it stays
// literal. Positions are 1-based: each is the start of the item, or the character after "~". For
// example, "A#13#10" gives positions 1, 2 and 5.
TEST(SerialInBuffer, MessageSyntax) {
    struct Case {
        const char *message;
        QByteArray bytes;
        std::vector<int> positions;
    };
    const Case cases[] = {
        {"A#13#10", QByteArray("A\r\n"), {1, 2, 5}},
        {"$41$42", QByteArray("AB"), {1, 4}},
        {"$4G", QByteArray("\x04G"), {1, 3}},
        {"#300",
         QByteArray("\x1E"
                    "0"),
         {1, 4}},
        {"#255#256",
         QByteArray("\xFF\x19"
                    "6"),
         {1, 5, 8}},
        {"~#5", QByteArray("#5"), {2, 3}},
        {"~$", QByteArray("$"), {2}},
        {"~x", QByteArray("x"), {2}},
        {"A#", QByteArray("A#"), {1, 2}},
        {"A$", QByteArray("A$"), {1, 2}},
        {"#x$y", QByteArray("#x$y"), {1, 2, 3, 4}},
        {"ab~", QByteArray("ab~"), {1, 2, 3}},
        {"#0", QByteArray(1, '\0'), {1}},
        {"", QByteArray(), {}},
    };
    for (const Case &c : cases) {
        TICDSerialInBuffer b;
        b.Parse(c.message);
        EXPECT_EQ(b.Bytes(), c.bytes) << c.message;
        std::vector<int> pos;
        // First and RemoveFirst hand back the items in queue order until the queue is empty.
        while (const TICDSerialItem *i = b.First()) {
            pos.push_back(i->position);
            b.RemoveFirst();
        }
        EXPECT_EQ(pos, c.positions) << c.message;
    }
}

namespace {
// Plays the worker: takes characters while there are any, as the target reads them.
QByteArray Drain(TICDSerialInTerminal &t, int max) {
    // Stops at the first empty NextChar or after max characters. CharSent after each character
    // tells the terminal that the character went out.
    QByteArray sent;
    for (int i = 0; i < max; ++i) {
        const QByteArray c = t.NextChar();
        if (c.isEmpty())
            break;
        sent += c;
        t.CharSent();
    }
    return sent;
}
} // namespace

// SentUpTo counts the message characters whose items have been sent: 1 after "H", 2 after "i", and
// 5 after "#13", since that item takes three characters.
TEST(SerialInTerminal, SendOnceThenReleaseWithSilverProgress) {
    TICDSerialInTerminal t;
    t.SetMessage("Hi#13");
    t.Send();
    EXPECT_TRUE(t.SendDown());
    EXPECT_EQ(t.SentUpTo(), 0);
    EXPECT_EQ(t.NextChar(), "H");
    t.CharSent();
    EXPECT_EQ(t.SentUpTo(), 1);
    t.CharSent();
    EXPECT_EQ(t.SentUpTo(), 2); // up to the "#" that starts the next item
    t.CharSent();
    EXPECT_EQ(t.SentUpTo(), 5);
    EXPECT_TRUE(t.NextChar().isEmpty());
    // The target asks for more: without Loop the message is done and Send is released.
    t.AwaitingInput();
    EXPECT_FALSE(t.SendDown());
    EXPECT_TRUE(t.Awaiting());
    EXPECT_EQ(t.StatusText(), " Awaiting Message");
    EXPECT_TRUE(t.LedBlinking());
    t.InputDone();
    EXPECT_EQ(t.StatusText(), " Ready");
    EXPECT_FALSE(t.LedBlinking());
}

TEST(SerialInTerminal, LoopRepeatsTheMessage) {
    TICDSerialInTerminal t;
    t.SetLoop(true);
    t.SetMessage("abc");
    t.Send();
    // With Loop on, the message wraps around: 8 characters of "abc" give "abcabcab".
    EXPECT_EQ(Drain(t, 8), "abcabcab");
    EXPECT_TRUE(t.SendDown());
    t.Stop();
    EXPECT_FALSE(t.SendDown());
    EXPECT_TRUE(t.NextChar().isEmpty());
    // After Stop, nothing is queued, and SentUpTo goes back to -1.
    EXPECT_EQ(t.SentUpTo(), -1);
}

// While paused, NextChar gives nothing until StepChar allows exactly one character. Unpausing
// releases the rest.
TEST(SerialInTerminal, PauseSendsOneCharacterPerStep) {
    TICDSerialInTerminal t;
    t.SetPaused(true);
    t.SetMessage("xyz");
    t.Send();
    EXPECT_TRUE(t.NextChar().isEmpty());
    t.AwaitingInput();
    EXPECT_TRUE(t.Awaiting()); // paused with a message: waiting for the user
    EXPECT_TRUE(t.SendDown());
    t.StepChar();
    EXPECT_EQ(Drain(t, 5), "x");
    t.StepChar();
    EXPECT_EQ(Drain(t, 5), "y");
    t.SetPaused(false);
    EXPECT_EQ(Drain(t, 5), "z");
}

TEST(SerialInTerminal, HistoryHasNoDuplicatesAndDeleteMovesBack) {
    TICDSerialInTerminal t;
    EXPECT_EQ(t.HistoryText(), "");
    for (const char *m : {"one", "two", "one", "three"}) {
        t.SetMessage(m);
        t.Send();
    }
    // Sending "one" again does not add a second entry; it keeps its first place in the history.
    EXPECT_EQ(t.History(), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(t.HistoryText(), " History Item - 3 of 3");
    t.HistoryBack();
    EXPECT_EQ(t.Message(), "two");
    EXPECT_FALSE(t.SendDown()); // browsing stops sending
    t.HistoryForward();
    EXPECT_EQ(t.Message(), "three");
    // Deleting the last item moves to the one before it, and the count drops to 2.
    t.DeleteHistoryItem();
    EXPECT_EQ(t.Message(), "two");
    EXPECT_EQ(t.HistoryText(), " History Item - 2 of 2");
    t.ClearAll();
    EXPECT_EQ(t.Message(), "");
    EXPECT_TRUE(t.History().isEmpty());
}

// OnShowRequest fires only when the terminal is hidden and no looping message is ready to answer
// the request.
TEST(SerialInTerminal, ShowRequestOnlyWhenHiddenAndNotRepeating) {
    TICDSerialInTerminal t;
    int shows = 0;
    t.OnShowRequest = [&] { ++shows; };
    t.IdleWhileAwaiting();
    EXPECT_EQ(shows, 1);
    t.SetVisible(true);
    t.IdleWhileAwaiting();
    EXPECT_EQ(shows, 1);
    t.SetVisible(false);
    t.SetLoop(true);
    t.SetMessage("go");
    t.Send();
    t.IdleWhileAwaiting(); // a repeating message is ready: no need to bother the user
    EXPECT_EQ(shows, 1);
}

// The worker reads characters while this thread keeps setting the same message and reading the
// status. The final check passes only if none of these calls breaks the repeating 0 to 9 order.
TEST(SerialInTerminal, WorkerAndUserThreadsShareTheQueue) {
    TICDSerialInTerminal t;
    t.SetLoop(true);
    t.SetMessage("0123456789");
    t.Send();
    QByteArray got;
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i) {
            const QByteArray c = t.NextChar();
            if (!c.isEmpty()) {
                got += c;
                t.CharSent();
            }
        }
    });
    for (int i = 0; i < 200; ++i) {
        t.SetMessage("0123456789");
        (void)t.StatusText();
    }
    worker.join();
    t.Stop();
    // Whatever interleaving happened, the bytes are the message repeated in order.
    ASSERT_FALSE(got.isEmpty());
    for (qsizetype i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], char('0' + (i % 10)));
}

// Each case feeds input one character at a time until the statement reports it is satisfied. For
// example, DEC on "  42,7" takes the two blanks, "4", "2" and the ending comma, which is 5
// characters. WAIT("OK") on "xOOKzz" needs 4 characters for the match, then 1 for C. Text inside
// quotes is not read as a statement. A size given by a name, WAITSTR, two HSERINs, an empty list
// or no HSERIN leaves the need unknown.
TEST(HserinNeed, ReadsNoMoreThanTheStatementAsks) {
    struct Case {
        const char *statement;
        const char *input;
        int taken; // characters read before the statement is satisfied; -1: unknown
    };
    const Case cases[] = {
        {"HSERIN [C]", "ABC", 1},
        {"hserin [a, b(2), w.HIGHBYTE]", "xyzq", 3},
        {"HSERIN 100, Timeout, [X, Y]", "12345", 2},
        {"HSERIN [DEC X]", "  42,7", 5},   // skips the blanks, the comma ends the number
        {"HSERIN [DEC2 X, Y]", "x123", 4}, // two digits, then one byte
        {"HSERIN [HEX X]", "fF0g!", 4},
        {"HSERIN [SDEC X]", "-12 ", 4},
        {"HSERIN [BIN4 X]", "2101099", 5},
        {"HSERIN [STR buf\\3]", "abcdef", 3},
        {"HSERIN [STR buf\\8\\13]", "ab\rcd", 3},
        {"HSERIN [STR buf\\8\\\"x\"]", "abxcd", 3},
        {"HSERIN [SKIP 2, C]", "abcd", 3},
        {"HSERIN [WAIT(\"OK\"), C]", "xOOKzz", 5},
        {"X = 1 : HSERIN [C] : Y = C", "ab", 1},
        {"Text = \"hserin [a, b]\" : HSERIN [C]", "ab", 1},
        {"HSERIN [WAITSTR buf]", "abc", -1},
        {"HSERIN [STR buf\\Size]", "abc", -1},
        {"HSERIN [C] : HSERIN [D]", "abc", -1},
        {"X = 1", "abc", -1},
        {"HSERIN [ ]", "abc", -1},
    };
    for (const Case &c : cases) {
        THserinNeed need(QString::fromLatin1(c.statement));
        EXPECT_EQ(need.Known(), c.taken >= 0) << c.statement;
        int taken = 0;
        // If the need is never satisfied, the whole input is fed, and taken ends at the input's
        // length.
        for (const char *p = c.input; *p && !need.Satisfied(); ++p, ++taken)
            need.Feed(*p);
        if (c.taken >= 0) {
            EXPECT_TRUE(need.Satisfied()) << c.statement;
            EXPECT_EQ(taken, c.taken) << c.statement;
        } else {
            // An unknown need must never report that it is satisfied, whatever it is fed.
            EXPECT_FALSE(need.Satisfied()) << c.statement;
        }
    }
}
