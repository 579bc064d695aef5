// The main window driven offscreen: files and listings, options and their
// persistence, the baud drop-down's RUN, the port menu's hot-plug refresh, the
// command-line flow, and the engine's dialogs as real Qt dialogs.
#include "AppTestUtil.h"
#include "UnitDialogs.h"
#include "UnitMain.h"
#include "UnitOptions.h"
#include "cConsoleMode.h"
#include "cLoaderCodes.h"
#include "cSerialDevice.h"
#include "cSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace velmar;

using namespace chipsim;
using namespace vxloader;

namespace {
// Counts answers that are still waiting for a dialog. arm and the hand-made answers below raise
// it, and it drops when an answer finds its dialog or gives up. While it is above zero, the
// watchdog leaves loader dialogs open.
int g_armed = 0; // answers waiting for a dialog

// Closes (Escape) any loader dialog that no test answer waits for, so that an
// unexpected dialog fails the test instead of blocking it; records its heading.
struct DialogWatchdog {
    QTimer timer;
    QStringList unexpected;
    // The timer also fires inside a modal dialog's own event loop, so it can reach a dialog whose
    // exec() is still blocking the test. A check every 100 ms is fast enough to stop a stray
    // dialog from hanging the run.
    DialogWatchdog() {
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // qobject_cast yields null for any other modal widget, so only loader dialogs are
            // closed and recorded here.
            auto *dlg = qobject_cast<TFormLoaderDialog *>(QApplication::activeModalWidget());
            if (dlg && g_armed == 0) {
                unexpected << dlg->findChild<QLabel *>("heading")->text();
                QTest::keyClick(dlg, Qt::Key_Escape);
            }
        });
        timer.start();
    }
};

// Answers the next modal loader dialog: records its heading and clicks the
// named link (or presses Escape when link is empty).
struct DialogAnswer {
    // These fields hold what the last answered dialog showed. seen stays false if no dialog
    // appeared before the attempts ran out.
    QString heading;
    QStringList links;
    bool seen = false;
    // The count is raised before polling starts, so the watchdog does not close the very dialog
    // this answer waits for. With 400 attempts 25 ms apart, the dialog has about 10 s to appear.
    void arm(const QString &link) {
        ++g_armed;
        poll(link, 400);
    }
    // The call re-arms itself as a single shot while no modal loader dialog is active. On the last
    // failed attempt it only gives back its share of g_armed, which leaves seen false for the test
    // to catch.
    void poll(const QString &link, int attempts) {
        // The lambda captures this, so the DialogAnswer must stay alive until a dialog is found or
        // the attempts are used up.
        QTimer::singleShot(25, [this, link, attempts] {
            auto *dlg = qobject_cast<TFormLoaderDialog *>(QApplication::activeModalWidget());
            if (!dlg) {
                if (attempts > 0)
                    poll(link, attempts - 1);
                else
                    --g_armed;
                return;
            }
            // The count drops as soon as the dialog is found, so any later dialog falls under the
            // watchdog again.
            --g_armed;
            seen = true;
            heading = dlg->findChild<QLabel *>("heading")->text();
            links.clear();
            // All button texts are read before anything is clicked, because a click closes the
            // dialog.
            for (QPushButton *b : dlg->findChildren<QPushButton *>())
                links << b->text();
            if (link.isEmpty()) {
                QTest::keyClick(dlg, Qt::Key_Escape);
                return;
            }
            // If no button carries the requested text, nothing is clicked. The dialog then stays
            // open, and the watchdog closes it and records it as unexpected.
            for (QPushButton *b : dlg->findChildren<QPushButton *>())
                if (b->text() == link)
                    b->click();
        });
    }
};

// Each test starts with the loader's saved settings deleted and a freshly assembled blink16.hex in
// its own temporary folder. The watchdog runs for the whole test.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing the key keeps recent files, ports, options and the UVX mode saved by an earlier
        // test out of this one.
        TRegistry().DeleteKey(TLoaderEngine::kRegistryKey);
        hex16 = Assemble("blink16", dir.path());
        ASSERT_FALSE(hex16.isEmpty());
    }
    void TearDown() override {
        // Any dialog the watchdog had to close fails the test, and its heading is named in the
        // message.
        EXPECT_TRUE(watchdog.unexpected.isEmpty()) << watchdog.unexpected.join(", ").toStdString();
        TRegistry().DeleteKey(TLoaderEngine::kRegistryKey);
    }
    static TSimChipConfig smallChip() {
        // A small part keeps whole-chip reads short.
        TSimChipConfig c;
        c.device = "PIC16F870";
        return c;
    }
    // Members are built in the order they are declared, so the watchdog is already running before
    // SetUp assembles the file.
    DialogWatchdog watchdog;
    QTemporaryDir dir;
    QString hex16;
};
} // namespace

TEST_F(Window, OpenFileShowsListingsCaptionAndRecentList) {
    TFormMain w(TCommandLine::Parse({}));
    w.show();
    EXPECT_EQ(w.windowTitle(), "Velmar Loader");
    EXPECT_EQ(w.StatusText(), "Ready");
    ASSERT_TRUE(w.LoadFile(hex16));
    EXPECT_EQ(w.windowTitle(), "Velmar Loader - blink16.hex");
    // Words that are not adjacent get separate rows. blink16 fills addresses 0 and 4 but not 1 to
    // 3, so the listing has two rows where a read-back shows one.
    EXPECT_TRUE(w.ListingText().startsWith("$00000 - $0528\n$00004 - $0900"))
        << w.ListingText().toStdString();
    EXPECT_EQ(w.CaptionBar()->findChild<QLabel *>()->text(), "Program Code");
    w.ShowCodeView(false);
    // The EEPROM view lists bytes rather than words, all four on one row starting at $0000.
    EXPECT_EQ(w.ListingText(), "$0000 - $01 $02 $03 $55");
    EXPECT_EQ(w.CaptionBar()->findChild<QLabel *>()->text(), "EEPROM Data");
    // The File menu's Reopen list.
    w.BuildReopenMenu();
    EXPECT_TRUE(w.ReopenMenu()->isEnabled());
    // Each Reopen action keeps the full path in its data, and the first action is the most recent
    // file.
    EXPECT_EQ(w.ReopenMenu()->actions().first()->data().toString(), hex16);

    // The window's start-up reopen of the most recent file (a timer after show)
    // must not land inside the dialog below and load blink16.hex again.
    QTest::qWait(300);
    // A corrupt file: the real dialog, the previous caption gone, the image empty.
    const QString bad = dir.filePath("bad.hex");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(":020000000528D0\n");
    f.close();
    DialogAnswer a;
    // The answer is armed before LoadFile because LoadFile blocks inside the dialog's exec(). The
    // polling timer runs within that modal loop.
    a.arm("Cancel");
    EXPECT_FALSE(w.LoadFile(bad));
    EXPECT_TRUE(a.seen);
    EXPECT_EQ(a.heading, "File Read Error");
    EXPECT_EQ(w.windowTitle(), "Velmar Loader");
    // A file that is gone: failure with the dialog, nothing added to the list.
    a.arm("");
    EXPECT_FALSE(w.LoadFile(dir.filePath("gone.hex")));
    EXPECT_EQ(a.heading, "File Read Error");
    // Neither the corrupt file nor the missing one joined the recent list, which still holds only
    // the file loaded first.
    EXPECT_EQ(w.Settings().Recent.Items(), QStringList({hex16}));
}

TEST_F(Window, StartsWithTheFileGivenOrTheMostRecentOne) {
    {
        // The file on the command line is loaded after show. When this window is destroyed at the
        // closing brace, it saves blink16.hex as the most recent file.
        TFormMain w(TCommandLine::Parse({hex16, "-dPIC18F452"}));
        EXPECT_TRUE(w.ShowAtStart());
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.windowTitle().endsWith("blink16.hex"); }, 3000));
    } // saves the recent list
    // The named file does not exist, yet the window still ends up showing blink16.hex, the entry
    // saved by the window above.
    TFormMain w(TCommandLine::Parse({dir.filePath("gone.hex")}));
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.windowTitle().endsWith("blink16.hex"); }, 3000));
    EXPECT_FALSE(w.ListingText().isEmpty());
}

TEST_F(Window, OptionsToggleAndPersistAcrossRestart) {
    {
        TFormMain w(TCommandLine::Parse({}));
        w.show();
        // The check marks are set only when the menu opens, so reading isChecked before the popup
        // would see stale states.
        w.OptionsMenu()->popup(QPoint(0, 0)); // opening sets the check marks
        QAction *code = w.Action("Program &Code");
        QAction *full = w.Action("Full &Erase Before Programming");
        ASSERT_TRUE(code && full);
        EXPECT_TRUE(code->isChecked());
        EXPECT_FALSE(full->isChecked());
        // Each trigger toggles its option. ProgramCode goes from on to off, and FullEraseBefore
        // goes from off to on.
        code->trigger();
        full->trigger();
        EXPECT_FALSE(w.Engine().Options().ProgramCode);
        EXPECT_TRUE(w.Engine().Options().FullEraseBefore);
        w.Action("Caption Bar")->trigger();
        EXPECT_FALSE(w.CaptionBar()->isVisible());
        w.Action("Large Toolbar Icons")->trigger();
        w.OptionsMenu()->hide();
    }
    // This second window reads back only what the first one saved when it was destroyed.
    TFormMain w(TCommandLine::Parse({}));
    w.show();
    EXPECT_FALSE(w.Engine().Options().ProgramCode);
    EXPECT_TRUE(w.Engine().Options().FullEraseBefore);
    // ProgramData was never touched, so it keeps its starting value, which is on.
    EXPECT_TRUE(w.Engine().Options().ProgramData);
    EXPECT_FALSE(w.Settings().ViewTitle);
    EXPECT_FALSE(w.CaptionBar()->isVisible());
    // LargeIcons is off after the restart, so the single trigger above turned it off.
    EXPECT_FALSE(w.Settings().LargeIcons);
    w.OptionsMenu()->popup(QPoint(0, 0));
    EXPECT_FALSE(w.Action("Program &Code")->isChecked());
    EXPECT_TRUE(w.Action("Full &Erase Before Programming")->isChecked());
    w.OptionsMenu()->hide();
}

TEST_F(Window, OptionsDialogCopiesBoxesBackOnOkOnly) {
    TLoaderOptions o;
    {
        TFormOptions dlg(o, false);
        ASSERT_TRUE(dlg.Box("Verify After Programming"));
        EXPECT_FALSE(dlg.Box("Verify After Programming")->isChecked());
        dlg.Box("Verify After Programming")->setChecked(true);
        dlg.Box("Program Data")->setChecked(false);
        // reject leaves the options as they were, even though two boxes were changed.
        dlg.reject();
    }
    EXPECT_FALSE(o.VerifyAfterProgram);
    EXPECT_TRUE(o.ProgramData);
    {
        TFormOptions dlg(o, false);
        dlg.Box("Verify After Programming")->setChecked(true);
        dlg.Box("Program Data")->setChecked(false);
        dlg.accept();
    }
    EXPECT_TRUE(o.VerifyAfterProgram);
    EXPECT_FALSE(o.ProgramData);
    // External-loader mode: every box disabled, OK takes only the two program boxes.
    TFormOptions dlg(o, true);
    for (QCheckBox *b : dlg.findChildren<QCheckBox *>())
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    dlg.Box("Program Data")->setChecked(true);
    dlg.Box("Verify After Programming")->setChecked(false);
    dlg.accept();
    EXPECT_TRUE(o.ProgramData);
    EXPECT_TRUE(o.VerifyAfterProgram);
}

TEST_F(Window, BaudChangeSendsRun) {
    TSimChipConfig cfg;
    TChip chip(cfg);
    ASSERT_TRUE(chip.ok);
    TFormMain w(TCommandLine::Parse({}));
    // The port is set before show, so the port caption already names the chip when the window
    // appears.
    w.Engine().Options().Com = chip.Path();
    w.show();
    // Both captions end with a space, which the comparisons must include.
    EXPECT_EQ(w.PortCaption(), chip.Path() + " ");
    EXPECT_EQ(w.BaudCaption(), "Auto Detect ");
    // The chip starts outside user mode, so reaching user mode later can only come from the RUN
    // sent after the baud choice.
    ASSERT_FALSE(chip.UserMode());
    QAction *fast = nullptr;
    for (QAction *a : w.BaudMenu()->actions())
        if (a->text() == "115200")
            fast = a;
    ASSERT_TRUE(fast);
    fast->trigger();
    EXPECT_EQ(w.Engine().Options().Baudrate, 115200);
    EXPECT_FALSE(w.Engine().Options().AutoDetect);
    EXPECT_EQ(w.BaudCaption(), "115200 ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip.UserMode(); }, 2000)); // RUN arrived
    for (QAction *a : w.BaudMenu()->actions()) {
        if (a->text() == "115200") {
            EXPECT_TRUE(a->isChecked());
        }
    }
    // Resetting the server takes the chip out of user mode again, so the RUN sent by Auto Detect
    // can be observed separately.
    chip.server->Reset();
    for (QAction *a : w.BaudMenu()->actions())
        if (a->text() == "Auto Detect")
            a->trigger();
    EXPECT_TRUE(w.Engine().Options().AutoDetect);
    EXPECT_EQ(w.BaudCaption(), "Auto Detect ");
    EXPECT_TRUE(QTest::qWaitFor([&] { return chip.UserMode(); }, 2000));
}

TEST_F(Window, HotPlugRebuildsThePortMenuOnceAfterABurst) {
    TFormMain w(TCommandLine::Parse({}));
    w.show();
    // The spy is attached after show, so any rebuild done at start-up is not counted.
    QSignalSpy rebuilt(&w, &TFormMain::PortMenuRebuilt);
    emit w.PortWatcher()->PortArrived("/dev/ttyUSB0");
    QTest::qWait(300);
    emit w.PortWatcher()->PortRemoved("/dev/ttyUSB0");
    emit w.PortWatcher()->PortArrived("/dev/ttyUSB1");
    // All three events arrive within one burst. Right after them a refresh is pending but no
    // rebuild has happened yet, which shows the rebuild is delayed.
    EXPECT_TRUE(w.UsbRefreshPending());
    EXPECT_EQ(rebuilt.count(), 0);
    ASSERT_TRUE(rebuilt.wait(3000));
    // The extra wait after the first rebuild confirms that the whole burst leads to exactly one
    // rebuild and not one per event.
    QTest::qWait(900);
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_FALSE(w.UsbRefreshPending());
}

TEST_F(Window, ProgramAndReadThroughTheStatusWindow) {
    TChip chip(smallChip());
    ASSERT_TRUE(chip.ok);
    TFormMain w(TCommandLine::Parse({}));
    w.Engine().Options().Com = chip.Path();
    w.Engine().Options().RunAfterProgram = false;
    w.show();
    ASSERT_TRUE(w.LoadFile(hex16));
    // DoProgram returns only when the operation has ended. The status window is then hidden, with
    // its bar left at 100.
    w.DoProgram();
    EXPECT_FALSE(w.View().Status()->isVisible());
    EXPECT_EQ(w.View().Status()->Progress(), 100);
    EXPECT_EQ(w.StatusText(), "Ready");
    EXPECT_EQ(w.ExitCode(), EXIT_OK);
    // Every code word in the hex file must be found at the same address on the simulated chip.
    for (const auto &[addr, word] : ReadHexContent(hex16, false).code)
        EXPECT_EQ(chip.Word(addr), word);
    // Read replaces the image with the chip's memory and refreshes the listing.
    w.DoRead();
    // After the read, addresses 1 to 3 hold what the chip returned ($FF3F), so addresses 0 to 4
    // now share one row. After loading the file they took two rows.
    EXPECT_TRUE(w.ListingText().startsWith("$00000 - $0528 $FF3F $FF3F $FF3F $0900"))
        << w.ListingText().left(200).toStdString();
    w.ShowCodeView(false);
    EXPECT_TRUE(w.ListingText().startsWith("$0000 - $01 $02 $03 $55 $FF"))
        << w.ListingText().left(200).toStdString();
}

TEST_F(Window, EngineDialogsAreRealDialogs) {
    TSimChipConfig cfg;
    // With these two settings the simulated chip garbles its echoes on every attempt, so
    // programming cannot succeed and the error dialog offers only Cancel.
    cfg.corruptEcho = 2;
    cfg.corruptAlways = true;
    TChip chip(cfg);
    ASSERT_TRUE(chip.ok);
    TFormMain w(TCommandLine::Parse({}));
    w.Engine().Options().Com = chip.Path();
    w.show();
    ASSERT_TRUE(w.LoadFile(hex16));
    DialogAnswer a;
    a.arm(""); // Escape = Cancel
    w.DoProgram();
    EXPECT_TRUE(a.seen);
    EXPECT_EQ(a.heading, "Programming Error");
    EXPECT_EQ(a.links, QStringList({"Cancel"}));
    EXPECT_FALSE(w.View().Status()->isVisible());
    // Programming was abandoned, so no RUN reached the chip and it stays outside user mode.
    EXPECT_FALSE(chip.UserMode());
    EXPECT_EQ(w.ExitCode(), EXIT_FAILED); // what the process would end with

    // The information dialog after Information, closed with its "Return" link.
    TChip good{TSimChipConfig{}};
    ASSERT_TRUE(good.ok);
    w.ChoosePort(good.Path());
    EXPECT_EQ(w.PortCaption(), good.Path() + " ");
    a.arm("Return");
    w.DoInformation();
    EXPECT_EQ(a.heading, "Loader Information");
    EXPECT_EQ(w.ExitCode(), EXIT_OK); // the information shown is no failure
}

// The IDE's programmer line (command mode, window hidden) against a chip that
// garbles its echoes: the only answer, Cancel, ends the process with 1, not 0.
TEST_F(Window, CommandModeFailureEndsWithTheConsoleCode) {
    TSimChipConfig cfg;
    cfg.corruptEcho = 2;
    cfg.corruptAlways = true;
    TChip chip(cfg);
    ASSERT_TRUE(chip.ok);
    // A file, a port and a device with no window option start the operation in the hidden window
    // on their own. The Closed signal marks the end.
    TFormMain w(TCommandLine::Parse({hex16, "-com" + chip.Path(), "-dPIC16F877"}));
    ASSERT_FALSE(w.ShowAtStart());
    QSignalSpy closed(&w, &TFormMain::Closed);
    DialogAnswer a;
    a.arm("Cancel");
    ASSERT_TRUE(closed.wait(30000));
    EXPECT_EQ(a.heading, "Programming Error");
    EXPECT_EQ(w.ExitCode(), EXIT_FAILED);
    EXPECT_FALSE(chip.UserMode());
}

// Messages and the status window open centred on the window they belong to;
// with that window hidden (command mode), centred on the screen.
TEST_F(Window, DialogsOpenCentredOnTheirWindowOrTheScreen) {
    TLoaderDialog d;
    d.heading = "Port Access Error";
    d.text = "The serial port cannot be opened.";
    d.links = {"Cancel"};
    // The timer fires inside ShowDialog's modal loop, reads the dialog's frame centre and closes
    // it. If no modal widget appears, the function returns a default point.
    auto centreOfNextMessage = [&](TWindowView &view) {
        QPoint centre;
        QTimer::singleShot(50, [&] {
            if (QWidget *dlg = QApplication::activeModalWidget()) {
                centre = dlg->frameGeometry().center();
                QTest::keyClick(dlg, Qt::Key_Escape);
            }
        });
        ++g_armed; // answered here, not by the watchdog
        view.ShowDialog(d);
        --g_armed;
        return centre;
    };
    // A tolerance of 4 pixels (Manhattan distance) absorbs rounding when odd frame sizes are
    // halved.
    auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 4; };

    TFormMain w(TCommandLine::Parse({}));
    // A fixed geometry gives the window a known place, whose centre the message and the status
    // window are compared with.
    w.setGeometry(200, 150, 600, 400);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QPoint mainCentre = w.frameGeometry().center();
    const QPoint shown = centreOfNextMessage(w.View());
    EXPECT_TRUE(near(shown, mainCentre)) << shown.x() << "," << shown.y();
    // The status window is shown without blocking, so its position can be read right away and the
    // window closed again.
    w.View().StatusShow(LoaderCodes::OP_READ, "Reading...");
    const QPoint status = w.View().Status()->frameGeometry().center();
    w.View().StatusClose();
    EXPECT_TRUE(near(status, mainCentre)) << status.x() << "," << status.y();

    // This window is never shown, so both its status window and its message must centre on the
    // primary screen instead.
    TFormMain hidden(TCommandLine::Parse({}));
    ASSERT_FALSE(hidden.isVisible());
    const QPoint screen = QGuiApplication::primaryScreen()->availableGeometry().center();
    hidden.View().StatusShow(LoaderCodes::OP_PROGRAM, "Programming...");
    const QPoint alone = hidden.View().Status()->frameGeometry().center();
    hidden.View().StatusClose();
    EXPECT_TRUE(near(alone, screen)) << alone.x() << "," << alone.y();
    const QPoint message = centreOfNextMessage(hidden.View());
    EXPECT_TRUE(near(message, screen)) << message.x() << "," << message.y();
}

TEST_F(Window, DialogLayoutAndEscape) {
    TLoaderDialog d;
    d.heading = "Microcontroller Series Mismatch";
    d.text = "The target microcontroller uses a different instruction format.";
    d.details = {{"Address  :", "$000123"}};
    d.prompt = "What do you want to do?";
    d.links = {"Continue programming anyway", "Cancel"};
    // exec() returns the link index plus one, and 0 for Escape. Escape therefore gives -1 after
    // the subtraction, and clicking link0 gives 0.
    for (const auto &item : {std::pair{Qt::Key_Escape, -1}, std::pair{Qt::Key_unknown, 0}}) {
        const Qt::Key key = item.first;
        const int expected = item.second;
        TFormLoaderDialog dlg(d);
        EXPECT_EQ(dlg.windowTitle(), "Loader Message");
        EXPECT_EQ(dlg.findChild<QLabel *>("prompt")->text(), "What do you want to do?");
        EXPECT_EQ(dlg.findChild<QLabel *>("detail0")->text(), "$000123");
        QPushButton *first = dlg.findChild<QPushButton *>("link0");
        ASSERT_TRUE(first);
        // The first link is drawn underlined, and the test requires it.
        EXPECT_TRUE(first->font().underline());
        QTimer::singleShot(20, [&dlg, key, first] {
            if (key == Qt::Key_Escape)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                first->click();
        });
        ++g_armed; // answered by the timer above, not by the watchdog
        EXPECT_EQ(dlg.exec() - 1, expected);
        --g_armed;
    }
}

TEST_F(Window, CommandLineReadKeepsTheWindowWithReadBackListings) {
    TChip chip(smallChip());
    ASSERT_TRUE(chip.ok);
    // The chip's word 0 is set before the read, so the read-back listing shows a value that came
    // from the chip.
    chip.server->WithChip([](TSimBootloader &b) { b.SetUserWord(0, 0x2805); });
    // The file path does not exist on this system. The listing checked below can therefore only
    // come from reading the chip, and "-winshow" keeps the window on screen afterwards.
    TFormMain w(TCommandLine::Parse(
        {"C:\\p\\blink.hex", "-com" + chip.Path(), "-dPIC16F877", "-iread", "-winshow"}));
    ASSERT_TRUE(w.ShowAtStart());
    QSignalSpy done(&w, &TFormMain::OperationDone);
    w.show();
    ASSERT_TRUE(done.wait(30000));
    EXPECT_TRUE(w.isVisible());
    // The port named by "-com" is the one the engine's options now hold.
    EXPECT_EQ(w.Engine().Options().Com, chip.Path());
    EXPECT_TRUE(w.ListingText().startsWith("$00000 - $0528 $FF3F"))
        << w.ListingText().left(100).toStdString();
}

TEST_F(Window, CommandLineWithoutWindowNeverShowsIt) {
    TSimChipConfig cfg;
    TChip chip(cfg);
    ASSERT_TRUE(chip.ok);
    // With an empty file argument and no window option, the erase runs in the hidden window. The
    // window must still be hidden after the erase dialog has been answered.
    TFormMain w(TCommandLine::Parse({"", "-com" + chip.Path(), "-ierase"}));
    EXPECT_FALSE(w.ShowAtStart());
    QSignalSpy done(&w, &TFormMain::OperationDone);
    DialogAnswer a;
    a.arm("Cancel"); // a PIC16F877 has no erase
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(a.heading, "Microcontroller Erase");
    EXPECT_FALSE(w.isVisible());
}

TEST_F(Window, KeysReachTheCommandsFromTheListing) {
    TFormMain w(TCommandLine::Parse({}));
    w.show();
    ASSERT_TRUE(w.LoadFile(hex16));
    w.ChoosePort("/dev/null"); // exists, but is no serial port: every operation stops at the port
    QWidget *listing = w.findChild<QWidget *>("Listing");
    ASSERT_TRUE(listing);
    const std::pair<QKeySequence, const char *> keys[] = {
        {QKeySequence("Ctrl+P"), "Port Access Error"},
        {QKeySequence("Ctrl+V"), "Port Access Error"},
        {QKeySequence("Ctrl+R"), "Port Access Error"},
        {QKeySequence("Ctrl+E"), "Port Access Error"},
        {QKeySequence(Qt::Key_F5), "Port Access Error"},
        {QKeySequence("Ctrl+I"), "Port Access Error"},
    };
    // Each key must bring up the port error through the listing's focus. The status line returns
    // to "Ready" after every key.
    for (const auto &[key, heading] : keys) {
        SCOPED_TRACE(key.toString().toStdString());
        // Shortcuts go to the active window; the previous dialog took that away.
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        listing->setFocus();
        DialogAnswer a;
        a.arm("Cancel");
        // The keys are sent to the listing widget, which shows that the window's shortcuts work
        // even when focus is inside the listing.
        QTest::keySequence(listing, key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return a.seen; }, 5000));
        EXPECT_EQ(a.heading, heading);
        EXPECT_EQ(w.StatusText(), "Ready");
    }
    // The image is untouched by operations that never reached a chip.
    EXPECT_TRUE(w.ListingText().startsWith("$00000 - $0528\n"));
}

TEST_F(Window, LargeFileLoadsBehindTheStatusWindow) {
    TFormMain w(TCommandLine::Parse({}));
    w.show();
    w.Engine().Image().SetQuickCheckLimit(-1); // every file counts as large
    ASSERT_TRUE(w.LoadFile(hex16));
    EXPECT_EQ(w.windowTitle(), "Velmar Loader - blink16.hex");
    EXPECT_TRUE(w.ListingText().startsWith("$00000 - $0528\n$00004 - $0900"));
    EXPECT_FALSE(w.View().Status()->isVisible());
    EXPECT_EQ(w.View().Status()->Progress(), 100); // the reload ran behind the status window
    EXPECT_EQ(w.StatusText(), "Ready");
}

TEST_F(Window, ClosingTheStatusWindowCancelsAReadAndKeepsTheImage) {
    TSimChipConfig cfg; // a PIC16F877: 7936 single-word reads
    TChip chip(cfg);
    ASSERT_TRUE(chip.ok);
    TFormMain w(TCommandLine::Parse({}));
    w.show();
    w.ChoosePort(chip.Path());
    ASSERT_TRUE(w.LoadFile(hex16));
    const QString before = w.ListingText();
    QTimer closer;
    // The timer checks every 5 ms while DoRead blocks. It closes the status window only once
    // progress is above zero, so the cancel hits a read that is already under way.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // The close box, once the bar has moved.
        if (w.View().Status()->isVisible() && w.View().Status()->Progress() > 0)
            w.View().Status()->close();
    });
    closer.start(5);
    w.DoRead();
    closer.stop();
    EXPECT_EQ(w.ExitCode(), EXIT_CANCELLED);
    EXPECT_FALSE(w.View().Status()->isVisible());
    // Progress below 100 shows that the read stopped part way instead of finishing before the
    // close.
    EXPECT_LT(w.View().Status()->Progress(), 100);
    // The cancelled read left the loaded image and its listing exactly as they were.
    EXPECT_EQ(w.ListingText(), before);
    EXPECT_EQ(w.windowTitle(), "Velmar Loader - blink16.hex");
}

TEST_F(Window, CommandLineVerifyWithoutTheFileShowsTheFileErrorAndCloses) {
    // The file is checked first: with the file missing, the run ends with the file error and its
    // exit code and never reaches the port.
    TFormMain w(TCommandLine::Parse({dir.filePath("missing.hex"), "-com1", "-iverify"}));
    EXPECT_FALSE(w.ShowAtStart());
    QSignalSpy closed(&w, &TFormMain::Closed);
    DialogAnswer a;
    a.arm("Cancel");
    ASSERT_TRUE(closed.wait(5000));
    EXPECT_EQ(a.heading, "File Read Error");
    EXPECT_EQ(a.links, QStringList({"Cancel"}));
    EXPECT_EQ(w.ExitCode(), EXIT_NO_FILE);
}

// Command mode with a "-com" that cannot be used: the error is shown and the
// chip on the saved port is left alone; the bad path is never saved.
TEST_F(Window, CommandLinePortThatCannotBeUsedIsAnErrorNotAnotherPort) {
    TChip chip(smallChip());
    ASSERT_TRUE(chip.ok);
    const QString plain = dir.filePath("ttyPLAIN");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Both names fail, for different reasons: a pseudo-terminal that does not exist, and an
    // ordinary file that exists but is no device.
    for (const QString &named : {QStringLiteral("/dev/pts/99"), plain}) {
        SCOPED_TRACE(named.toStdString());
        TFormMain w(TCommandLine::Parse({hex16, "-com" + named, "-dPIC18F452"}));
        // The saved port is set after parsing and has a working chip on it. The command line's
        // port still wins, with no fallback to the saved one.
        w.Engine().Options().Com = chip.Path(); // the saved port, with a chip on it
        QSignalSpy closed(&w, &TFormMain::Closed);
        DialogAnswer a;
        a.arm("Cancel");
        ASSERT_TRUE(closed.wait(20000));
        EXPECT_EQ(a.heading, "Port Access Error");
        EXPECT_EQ(w.ExitCode(), EXIT_NO_PORT);
        EXPECT_EQ(chip.Word(0), 0x3FFF); // nothing was programmed anywhere
        EXPECT_FALSE(chip.UserMode());
        // The bad command-line port was never written over the saved one.
        EXPECT_EQ(w.Engine().Options().Com, chip.Path());
    }
}

// The port menu takes any device path; a path that is no device is refused.
TEST_F(Window, PortMenuTakesATypedDevicePath) {
    TChip chip(smallChip());
    ASSERT_TRUE(chip.ok);
    TFormMain w(TCommandLine::Parse({}));
    w.show();
    QAction *other = nullptr;
    for (QAction *a : w.PortMenu()->actions())
        if (a->text() == "Other Port...")
            other = a;
    ASSERT_TRUE(other);
    // A typed path that names a device is accepted. It becomes the selected port, appears in the
    // port menu and is checked there.
    ASSERT_TRUE(w.UsePortPath(chip.Path()));
    EXPECT_EQ(w.Engine().Options().Com, chip.Path());
    EXPECT_EQ(w.PortCaption(), chip.Path() + " ");
    bool listed = false;
    for (QAction *a : w.PortMenu()->actions())
        listed = listed || (a->text() == chip.Path() && a->isChecked());
    EXPECT_TRUE(listed);

    const QString plain = dir.filePath("not-a-port");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    DialogAnswer a;
    a.arm("Cancel");
    // A plain file is refused with the port error, and the previously chosen port stays in the
    // options.
    EXPECT_FALSE(w.UsePortPath(plain));
    EXPECT_EQ(a.heading, "Port Access Error");
    EXPECT_EQ(w.Engine().Options().Com, chip.Path());
}
