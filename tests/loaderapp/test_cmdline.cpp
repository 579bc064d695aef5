// The command line, the port and baud captions, the recent-file list and the
// main window's settings: rules without a window.
#include "cCommandLine.h"
#include "cExternalLoader.h"
#include "cLoaderActions.h"
#include "cLoaderEngine.h"
#include "cMainSettings.h"
#include "cSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmar;

using namespace vxloader;

namespace {
struct CmdRow {
    QStringList args;
    QString file;
    int port;
    QString portName;
    QString device;
    TCmdOperation op;
    bool show;
    bool command;
    bool console;
};

QString num(int n) {
    return PortNameForNumber(n);
}
} // namespace

TEST(CommandLine, Table) {
    using O = TCmdOperation;
    const CmdRow rows[] = {
        // The IDE's programmer line: program through COM3 without a window.
        {{"C:\\p\\blink.hex", "-com3", "-dPIC16F877"},
         "C:\\p\\blink.hex",
         3,
         num(3),
         "PIC16F877",
         O::Program,
         false,
         true,
         false},
        // ... read instead, and keep the window open.
        {{"C:\\p\\blink.hex", "-com3", "-dPIC16F877", "-iread", "-winshow"},
         "C:\\p\\blink.hex",
         3,
         num(3),
         "PIC16F877",
         O::Read,
         true,
         true,
         false},
        {{"missing.hex", "-com1", "-iverify"},
         "missing.hex",
         1,
         num(1),
         "",
         O::Verify,
         false,
         true,
         false},
        {{"missing.hex", "-com1", "-ierase"},
         "missing.hex",
         1,
         num(1),
         "",
         O::Erase,
         false,
         true,
         false},
        // Upper case and surrounding blanks.
        {{"a.hex", "-COM4", "  -iREAD  "}, "a.hex", 4, num(4), "", O::Read, false, true, false},
        {{"  a.hex  ", "-com 5 "}, "a.hex", 5, num(5), "", O::Program, false, true, false},
        // "-com" with letters: ignored, command mode stays off.
        {{"a.hex", "-comX"}, "a.hex", -1, "", "", O::Program, false, false, false},
        // ... and a later bad "-com" forgets the port but not command mode.
        {{"a.hex", "-com3", "-comfoo"}, "a.hex", -1, "", "", O::Program, false, true, false},
        // "-com0": a number, so command mode, but no port to apply.
        {{"a.hex", "-com0"}, "a.hex", 0, "", "", O::Program, false, true, false},
        // The first argument is the file whatever it looks like.
        {{"-iwindow"}, "-iwindow", -1, "", "", O::Program, false, false, false},
        {{"-com3", "-iread"}, "-com3", -1, "", "", O::Read, false, true, false},
        // A device alone does not make command mode.
        {{"a.hex", "-dPIC18F452"}, "a.hex", -1, "", "PIC18F452", O::Program, false, false, false},
        // "-d" is tested before "-i" and "-win".
        {{"a.hex", "-dtr"}, "a.hex", -1, "", "tr", O::Program, false, false, false},
        {{"a.hex", "-iwindow"}, "a.hex", -1, "", "", O::Window, true, true, false},
        {{"a.hex", "-iinformation"}, "a.hex", -1, "", "", O::Information, false, true, false},
        {{"a.hex", "-iprogram"}, "a.hex", -1, "", "", O::Program, false, true, false},
        {{"a.hex", "-irun"}, "a.hex", -1, "", "", O::Run, false, true, false},
        {{"a.hex", "-ioptions"}, "a.hex", -1, "", "", O::Options, false, true, false},
        // Unknown words and a blank after "-i" are ignored.
        {{"a.hex", "-iflash"}, "a.hex", -1, "", "", O::Program, false, false, false},
        {{"a.hex", "-i read"}, "a.hex", -1, "", "", O::Program, false, false, false},
        {{"a.hex", "-winshow"}, "a.hex", -1, "", "", O::Program, true, true, false},
        {{"a.hex", "-winshow", "-winhide"}, "a.hex", -1, "", "", O::Program, false, true, false},
        {{"a.hex", "-winmax"}, "a.hex", -1, "", "", O::Program, false, false, false},
        // The window operation keeps the window whatever "-winhide" says before it.
        {{"a.hex", "-winhide", "-iwindow"}, "a.hex", -1, "", "", O::Window, true, true, false},
        // Device paths on this platform.
        {{"blink.hex", "-com/dev/pts/4"},
         "blink.hex",
         -1,
         "/dev/pts/4",
         "",
         O::Program,
         false,
         true,
         false},
        {{"blink.hex", "-COM/dev/ttyUSB0 "},
         "blink.hex",
         -1,
         "/dev/ttyUSB0",
         "",
         O::Program,
         false,
         true,
         false},
        // "--console" anywhere, and the rest follows the usual rules.
        {{"blink.hex", "-com/dev/pts/4", "--console"},
         "blink.hex",
         -1,
         "/dev/pts/4",
         "",
         O::Program,
         false,
         true,
         true},
        {{"--console", "x.hex", "-iread"}, "x.hex", -1, "", "", O::Read, false, true, true},
        {{}, "", -1, "", "", O::Program, false, false, false},
    };
    for (const CmdRow &r : rows) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        const TCommandLine c = TCommandLine::Parse(r.args);
        EXPECT_EQ(c.hexFile, r.file);
        EXPECT_EQ(c.port, r.port);
        EXPECT_EQ(c.portName, r.portName);
        EXPECT_EQ(c.deviceText, r.device);
        EXPECT_EQ(c.operation, r.op);
        EXPECT_EQ(c.showWindow, r.show);
        EXPECT_EQ(c.commandMode, r.command);
        EXPECT_EQ(c.console, r.console);
    }
}

// What refuses a line: every argument after the file that is no option of
// ours, and a switch standing where the file goes when an operation is asked.
TEST(CommandLine, Refusal) {
    const struct {
        QStringList args;
        QString unknown; // the first argument named as unknown, or empty
        bool refused;
    } rows[] = {
        {{"a.hex", "-com3", "-dPIC16F877"}, "", false},
        {{"a.hex", "-dtr"}, "", false}, // device text, as "-d" comes first
        {{"a.hex", "-iverfy"}, "-iverfy", true},
        {{"a.hex", "-iflash", "-iread"}, "-iflash", true},
        {{"a.hex", "-i read"}, "-i read", true},
        {{"a.hex", "-winmax"}, "-winmax", true},
        {{"a.hex", "-comX"}, "", false}, // no port: the saved one, as Quillpad relies on
        {{"a.hex", "--bogus"}, "--bogus", true},
        {{"a.hex", "-x"}, "-x", true},
        {{"a.hex", "b.hex"}, "b.hex", true},
        {{"a.hex", "--console", "-iread"}, "", false},
        // The first argument is the file: alone it opens the window (with a
        // file error); with an operation it was meant as a switch.
        {{"-iwindow"}, "", false},
        {{"-com3", "-iread"}, "", true},
        {{"-ioptions", "--console"}, "", true},
        {{"", "-ioptions", "--console"}, "", false},
        {{}, "", false},
        // The toolkit's own options (a dark style sheet) are the window's, not typos;
        // without a window they are.
        {{"-stylesheet", "dark.qss"}, "", false},
        {{"a.hex", "-style=fusion", "-com3", "-platform", "xcb", "-reverse"}, "", false},
        {{"a.hex", "--console", "-stylesheet", "dark.qss"}, "-stylesheet", true},
        {{"a.hex", "-stylesheetx"}, "-stylesheetx", true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        const TCommandLine c = TCommandLine::Parse(r.args);
        EXPECT_EQ(c.unknown.value(0), r.unknown);
        EXPECT_EQ(!c.Refusal().isEmpty(), r.refused) << c.Refusal().toStdString();
    }
}

TEST(CommandLine, NumberMapsToTheStandardSerialDevice) {
#ifdef Q_OS_WIN
    EXPECT_EQ(PortNameForNumber(3), "COM3");
#else
    EXPECT_EQ(PortNameForNumber(1), "/dev/ttyS0");
    EXPECT_EQ(PortNameForNumber(3), "/dev/ttyS2");
#endif
    EXPECT_EQ(PortNumberOf("COM7"), 7);
    EXPECT_EQ(PortNumberOf("COM12 (USB)"), 12);
    EXPECT_EQ(PortNumberOf("COMx"), -1);
    EXPECT_EQ(PortNumberOf("/dev/ttyUSB0"), -1);
}

TEST(PortMenu, Build) {
    struct Row {
        QStringList ports;
        QString com;
        int selected;
        QString caption;
        bool enabled;
        QString comAfter;
    };
    const Row rows[] = {
        {{}, "/dev/ttyUSB0", -1, "none", false, "/dev/ttyUSB0"},
        {{"/dev/ttyS0", "/dev/ttyUSB0"}, "/dev/ttyUSB0", 1, "/dev/ttyUSB0 ", true, "/dev/ttyUSB0"},
        // Saved port gone: the first entry is chosen and becomes the engine's port.
        {{"/dev/ttyS0", "/dev/ttyUSB1"}, "/dev/ttyUSB0", 0, "/dev/ttyS0 ", true, "/dev/ttyS0"},
        // Windows names compare by number; a name without a number never matches.
        {{"COM1", "COM3"}, "COM3", 1, "COM3 ", true, "COM3"},
        {{"COMA", "COM3"}, "COM9", 0, "COMA ", true, "COMA"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.ports.join(',').toStdString() + " / " + r.com.toStdString());
        const TPortMenu m = BuildPortMenu(r.ports, r.com);
        EXPECT_EQ(m.selected, r.selected);
        EXPECT_EQ(m.caption, r.caption);
        EXPECT_EQ(m.enabled, r.enabled);
        EXPECT_EQ(m.com, r.comAfter);
        EXPECT_EQ(m.entries, r.ports);
    }
}

TEST(PortMenu, CommandLinePortMustBeUsable) {
    const QStringList ports = {"/dev/ttyS0", "/dev/ttyUSB0"};
    auto port = [&](const QStringList &args) {
        return CommandLinePort(TCommandLine::Parse(args), ports);
    };
    EXPECT_EQ(port({"a.hex", "-com/dev/ttyUSB0"}), "/dev/ttyUSB0");
    EXPECT_EQ(port({"a.hex", "-com1"}), PortNameForNumber(1) == "/dev/ttyS0" ? "/dev/ttyS0" : "");
    EXPECT_EQ(port({"a.hex", "-com/dev/ttyUSB7"}), ""); // not listed, does not exist
    EXPECT_EQ(port({"a.hex"}), "");
#ifndef Q_OS_WIN
    // An existing device that the enumeration does not list (a pseudo-terminal).
    EXPECT_EQ(port({"a.hex", "-com/dev/null"}), "/dev/null");
    EXPECT_EQ(port({"a.hex", "-com/dev"}), ""); // a folder is no port
    // A plain file is no port either: it must never become the saved port.
    QTemporaryDir dir;
    const QString plain = dir.filePath("ttyFAKE");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(port({"a.hex", "-com" + plain}), "");
    EXPECT_FALSE(PortUsable(plain, {}));
    EXPECT_TRUE(PortUsable("/dev/null", {}));
    EXPECT_FALSE(PortUsable("/dev/ttyUSB7", {}));
#endif
    EXPECT_FALSE(PortUsable("", ports));
}

TEST(BaudMenu, Caption) {
    EXPECT_EQ(BaudCaption(true, 115200), "Auto Detect ");
    EXPECT_EQ(BaudCaption(false, 115200), "115200 ");
    EXPECT_EQ(BaudCaption(false, 19200), "19200 ");
}

TEST(RecentFiles, AddMovesToFrontAndKeepsFive) {
    TRecentFiles r;
    for (const char *p : {"a", "b", "c", "d", "e", "f"})
        r.Add(QString::fromLatin1(p));
    EXPECT_EQ(r.Items(), QStringList({"f", "e", "d", "c", "b"}));
    r.Add("c");
    EXPECT_EQ(r.Items(), QStringList({"c", "f", "e", "d", "b"}));
}

TEST(RecentFiles, PruneDropsMissingAndEmpty) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.hex"), b = dir.filePath("b.hex");
    for (const QString &p : {a, b}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TRecentFiles r;
    r.SetItems({a, "", dir.filePath("gone.hex"), b, ""});
    EXPECT_EQ(r.Prune(), QStringList({a, b}));
    EXPECT_EQ(r.Items(), QStringList({a, b}));
}

TEST(MainSettings, RoundTripAndGroupRule) {
    TRegistry reg;
    reg.DeleteKey(TLoaderEngine::kRegistryKey);
    {
        TMainSettings s;
        s.Load();
        EXPECT_TRUE(s.LargeIcons);
        EXPECT_FALSE(s.GrayIcons);
        EXPECT_TRUE(s.ViewTitle);
        EXPECT_FALSE(s.UVX);
        s.LargeIcons = false;
        s.GrayIcons = true;
        s.ViewTitle = false;
        s.UVX = true;
        s.Recent.SetItems({"/x/one.hex", "/x/two.hex"});
        s.Save();
    }
    {
        TMainSettings s;
        s.Load();
        EXPECT_FALSE(s.LargeIcons);
        EXPECT_TRUE(s.GrayIcons);
        EXPECT_FALSE(s.ViewTitle);
        EXPECT_TRUE(s.UVX);
        EXPECT_EQ(s.Recent.Items().mid(0, 2), QStringList({"/x/one.hex", "/x/two.hex"}));
    }
    // A missing "GrayIcons" ends the toolbar group: "ViewTitle" keeps its default.
    ASSERT_TRUE(reg.OpenKey(TLoaderEngine::kRegistryKey + "\\Toolbar", false));
    reg.DeleteValue("GrayIcons");
    reg.Sync();
    reg.CloseKey();
    TMainSettings s;
    s.Load();
    EXPECT_FALSE(s.LargeIcons);
    EXPECT_FALSE(s.GrayIcons);
    EXPECT_TRUE(s.ViewTitle);
    reg.DeleteKey(TLoaderEngine::kRegistryKey);
}

TEST(ExternalLoader, Arguments) {
    EXPECT_EQ(ExternalLoader::ProgramArguments("C:\\p\\a.hex", "COM4", true),
              QStringList({"C:\\p\\a.hex", "-cCOM4", "-dtr=on"}));
    EXPECT_EQ(ExternalLoader::ProgramArguments("/p/my file.hex", "/dev/ttyUSB0", false),
              QStringList({"/p/my file.hex", "-c/dev/ttyUSB0", "-dtr=off"}));
    EXPECT_EQ(ExternalLoader::InformationArguments("COM4", true),
              QStringList({"-i", "-cCOM4", "-dtr=on"}));
    EXPECT_EQ(ExternalLoader::InformationArguments("/dev/ttyACM0", false),
              QStringList({"-i", "-c/dev/ttyACM0", "-dtr=off"}));
}
