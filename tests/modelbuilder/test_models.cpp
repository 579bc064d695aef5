// Candidate list and model building on small fixture folders.
#include "cICDModel.h"
#include "cModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmar;

using namespace forgemark;

namespace {
// Runs TModels over small fixture folders of include files and .dev files in the test data.
// Fixture gives each test its own INI, Models and Monitor folders. It also writes a four-line
// monitor with CRLF ends, one non-ASCII byte and no final line end, so tests can check how monitor
// lines are copied into a model. Tests call BuildCandidates before BuildModel and read the results
// back through TICDModel. The last tests cover folder location and the report of the command-line
// build tool.
const QString kData = QStringLiteral(VELMAR_TEST_DATA);

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TModels> models;
    QString monitor;
    Fixture() {
        models = std::make_unique<TModels>(dir.path() + "/INI", dir.path() + "/Models",
                                           dir.path() + "/Monitor");
        models->SetMPASMFolder(kData + "/mpasm");
        models->SetDeviceFolder(kData + "/device");
        // The monitor file goes into the Monitor folder, so that folder is made first.
        QDir().mkpath(dir.path() + "/Monitor");
        monitor = dir.path() + "/Monitor/16_ICD_PBPX.bas";
        QFile f(monitor);
        f.open(QIODevice::WriteOnly);
        // The \xE9 byte must come through building byte for byte, as checked later.
        f.write("' monitor\r\n#DEFINE _OSC_XX\r\n\tmovlw 0x10 ; \xE9\r\nlast line without end");
    }
    QString Ini(const QString &name) const { return dir.path() + "/INI/" + name; }
    QString Model(const QString &device) const { return dir.path() + "/Models/" + device + ".icd"; }
    // An ASSERT inside a void helper returns only from the helper; the calling test goes on.
    void WriteIni(const QString &name, const QByteArray &text) const {
        QFile f(Ini(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

// A missing file reads as empty bytes.
QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Default construction puts the description and model folders below the user's Documents folder
// and creates them on disk.
TEST(Models, DefaultFoldersAreCreatedBelowDocuments) {
    TModels m;
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(m.DescriptionFolder(), docs + "/Forgemark/INI");
    EXPECT_EQ(m.ModelFolder(), docs + "/Forgemark/Models");
    EXPECT_TRUE(QFileInfo(m.DescriptionFolder()).isDir());
    EXPECT_TRUE(QFileInfo(m.ModelFolder()).isDir());
    EXPECT_TRUE(m.MonitorFolder().endsWith("/Monitor"));
}

TEST(Models, CandidatesFromFixtureFolders) {
    Fixture fx;
    QStringList reported;
    // Called once for each accepted device, in the order the candidate list is kept.
    fx.models->OnCandidateFound = [&](const TModelItem &m) { reported << m.device; };
    fx.models->BuildCandidates();
    // 16C74: no "F"; 16F84A: no UART; 12F1840: 12-bit core; 16F999: no device file;
    // 16F648A: unreadable bank count; p16f5x.inc and p16f1xxx.inc name families,
    // not devices, and are not listed at all.
    EXPECT_EQ(reported, QStringList({"16F877A", "18F452"}));
    ASSERT_EQ(fx.models->CandidateCount(), 2);
    const TModelItem &a = fx.models->Candidate(0);
    EXPECT_TRUE(a.includePath.endsWith("/mpasm/P16F877A.INC"));
    EXPECT_TRUE(a.devicePath.endsWith("/device/PIC16F877A.dev"));
    EXPECT_EQ(a.maxRAM, 0x1FF);
    EXPECT_EQ(a.programEnd, 0x1FFF);
    EXPECT_EQ(a.banks.size(), 4);
    EXPECT_EQ(a.eeprom.Size(), 256);
    // Lookup ignores case: 18f452 finds 18F452.
    const TModelItem *b = fx.models->FindCandidate("18f452");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->devicePath.endsWith("/pic18f452.DEV"))
        << "device files are found without regard to case";
    EXPECT_EQ(b->programEnd, 0x1FFFF);
    EXPECT_EQ(fx.models->FindCandidate("16F84A"), nullptr);
    // Each left-out device comes with its reason, in device order. Family files appear nowhere.
    QStringList leftOut;
    for (const TModels::TLeftOut &l : fx.models->LeftOut())
        leftOut << l.device + ": " + l.reason;
    EXPECT_EQ(leftOut, QStringList({"12F1840: 12-bit core not supported (14- or 16-bit cores only)",
                                    "16F648A: no RAM banks in its device file",
                                    "16F84A: no UART for the debugger's link",
                                    "16F999: no device file PIC16F999.dev"}));

    // Rebuilding starts afresh; a missing folder gives no candidates.
    fx.models->BuildCandidates();
    // The second build replaced the list rather than adding to it, so the count is still 2.
    EXPECT_EQ(fx.models->CandidateCount(), 2);
    // With no device folder, every device lacks its .dev file and none is accepted.
    fx.models->SetDeviceFolder(fx.dir.path() + "/nowhere");
    fx.models->BuildCandidates();
    EXPECT_EQ(fx.models->CandidateCount(), 0);
}

TEST(Models, BuildWritesDescriptionAndModel) {
    Fixture fx;
    fx.models->BuildCandidates();
    ASSERT_EQ(fx.models->BuildModel(fx.monitor, "16f877a"), TModels::TBuildResult::Built)
        << fx.models->LastError().toStdString();
    // The generated description in INI must equal ModelDescriptionText for the candidate exactly.
    EXPECT_EQ(QString::fromLatin1(ReadAll(fx.Ini("16F877A.ini"))),
              ModelDescriptionText(*fx.models->FindCandidate("16F877A")));

    TICDModel m;
    ASSERT_EQ(m.LoadFile(fx.Model("16F877A")), 0);
    EXPECT_EQ(m.Version(), 3);
    QStringList names;
    for (int i = 0; i < m.SFRCount(); ++i)
        names << m.SFR(i)->name;
    // SFRs keep the order of the fixture header, and odd becomes ODD. NOADDR has no readable
    // address and keeps 0.
    EXPECT_EQ(names, QStringList({"INDF", "TMR1L", "RCSTA", "TXREG", "TXSTA", "BAUDCTL1A", "ODD",
                                  "NOADDR"}));
    EXPECT_EQ(m.SFRByName("odd")->address, 0x1AB);
    EXPECT_EQ(m.SFRByName("NOADDR")->address, 0);
    // 0x200 is one past the __MAXRAM end of 0x1FF.
    EXPECT_EQ(m.MemCount(), 0x200);
    EXPECT_FALSE(m.Extended());
    EXPECT_EQ(m.EEPROMLength(), 256);
    EXPECT_EQ(m.BankCount(), 4);
    EXPECT_EQ(m.Bank(3)->start, 0x300);
    EXPECT_EQ(m.Bank(3)->end, 0x3FF);
    EXPECT_EQ(m.Bank(3)->IRP, 3);
    // Mem marks each address inside the three ranges as not implemented, such as 0x07 and 0x0E,
    // while 0x08 between them stays implemented.
    ASSERT_EQ(m.Unimplemented().size(), 3);
    EXPECT_FALSE(m.Mem(0x07)->implemented);
    EXPECT_TRUE(m.Mem(0x08)->implemented);
    EXPECT_FALSE(m.Mem(0x0E)->implemented);
    EXPECT_FALSE(m.Mem(0x106)->implemented);
    // The CR LF ends are removed, the last line is kept without an end, and the 0xE9 byte is
    // unchanged.
    ASSERT_EQ(m.MonitorLines().size(), 4) << "lines as they are, line ends dropped";
    EXPECT_EQ(m.MonitorLines()[1], "#DEFINE _OSC_XX");
    EXPECT_EQ(m.MonitorLines()[2].toLatin1(), QByteArray("\tmovlw 0x10 ; \xE9"));
    EXPECT_EQ(m.MonitorLines()[3], "last line without end");

    ASSERT_EQ(fx.models->BuildModel(fx.monitor, "18F452"), TModels::TBuildResult::Built);
    ASSERT_EQ(m.LoadFile(fx.Model("18F452")), 0);
    EXPECT_TRUE(m.Extended());
    EXPECT_EQ(m.EEPROMLength(), 1) << "no EEPROM: end 0, a one-byte image";
    EXPECT_EQ(m.BankCount(), 16);
    // 18F452 gives 16 banks and 0x1000 RAM addresses.
    EXPECT_EQ(m.MemCount(), 0x1000);

    // A missing monitor file gives a model without monitor lines.
    ASSERT_EQ(fx.models->BuildModel(fx.dir.path() + "/none.bas", "18F452"),
              TModels::TBuildResult::Built);
    ASSERT_EQ(m.LoadFile(fx.Model("18F452")), 0);
    EXPECT_TRUE(m.MonitorLines().isEmpty());
}

// A My.<device>.INI file in the INI folder, matched in any case, becomes the source of the model
// in place of the generated description. It is left byte for byte unchanged, and the generated INI
// is not written.
TEST(Models, UserOverrideIsUsedAndNotOverwritten) {
    Fixture fx;
    fx.models->BuildCandidates();
    const QByteArray mine = "[map]\nstart = 0\nend = 7F\n[eeprom]\nend = 3F\n[banks]\ncount = "
                            "1\n[bank0]\nstart = 0\nend = FF\n"
                            "IRP = 0\n[sfr]\nporta = 5\nTXREG = zz\n[unimplemented]\n10 = 12\n";
    fx.WriteIni("My.16f877a.INI", mine);
    ASSERT_EQ(fx.models->BuildModel(fx.monitor, "16F877A"), TModels::TBuildResult::Built);
    EXPECT_FALSE(QFile::exists(fx.Ini("16F877A.ini")))
        << "the generated description is not written";
    EXPECT_EQ(ReadAll(fx.Ini("My.16f877a.INI")), mine);
    TICDModel m;
    ASSERT_EQ(m.LoadFile(fx.Model("16F877A")), 0);
    // Only the user file's two [sfr] entries count, porta and TXREG.
    ASSERT_EQ(m.SFRCount(), 2);
    EXPECT_EQ(m.SFR(0)->name, "PORTA") << "names are stored upper case";
    EXPECT_EQ(m.SFR(1)->address, 0) << "an unreadable SFR address is 0";
    // end = 7F gives 0x80 addresses, the EEPROM end 3F gives 0x40 bytes, and the range 10 = 12
    // covers 0x11.
    EXPECT_EQ(m.MemCount(), 0x80);
    EXPECT_FALSE(m.Extended()) << "extended defaults to 0";
    EXPECT_EQ(m.EEPROMLength(), 0x40);
    EXPECT_EQ(m.BankCount(), 1);
    EXPECT_FALSE(m.Mem(0x11)->implemented);
}

TEST(Models, NonHexDescriptionValuesWriteNoModel) {
    struct Case {
        const char *what;
        QByteArray ini;
    };
    // Each case breaks one value that must be plain hex, with nine digits being too many. The
    // build must fail, name the user file, keep the old model and leave no other file behind.
    const Case cases[] = {
        {"map end", "[map]\nend = 1FG\n"},
        {"map end empty", "[map]\nend =\n"},
        {"extended", "[map]\nend = FF\nextended = yes\n"},
        {"eeprom start", "[eeprom]\nstart = -1\n"},
        {"range first", "[unimplemented]\nXX = 10\n"},
        {"range last", "[unimplemented]\n10 = 0x12\n"},
        {"bank count", "[banks]\ncount = 4A\n"},
        {"bank value", "[banks]\ncount = 2\n[bank0]\nstart = 0\n[bank1]\nstart = 1 00\n"},
        {"too many digits", "[map]\nend = 123456789\n"},
    };
    for (const auto &c : cases) {
        // A new fixture for each case, so no case sees files from an earlier one.
        Fixture fx;
        fx.models->BuildCandidates();
        // An older model of the device stays as it was.
        QFile old(fx.Model("16F877A"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        fx.WriteIni("my.16F877A.ini", c.ini);
        EXPECT_EQ(fx.models->BuildModel(fx.monitor, "16F877A"), TModels::TBuildResult::Failed)
            << c.what;
        EXPECT_TRUE(fx.models->LastError().contains("my.16F877A.ini"))
            << fx.models->LastError().toStdString();
        EXPECT_EQ(ReadAll(fx.Model("16F877A")), QByteArray("old")) << c.what;
        EXPECT_EQ(QDir(fx.dir.path() + "/Models").entryList(QDir::Files),
                  QStringList({"16F877A.icd"}))
            << "no temporary file left";
    }
}

TEST(Models, NothingToDoWithoutCandidate) {
    Fixture fx;
    fx.models->BuildCandidates();
    // 16F628A is neither a candidate nor left out in the fixture folders, so there is nothing to
    // build and no file is made.
    EXPECT_EQ(fx.models->BuildModel(fx.monitor, "16F628A"), TModels::TBuildResult::NothingToDo);
    EXPECT_FALSE(QFile::exists(fx.Model("16F628A")));
}

// BuildModel makes the output folders again if they were removed after construction. If a plain
// file sits where a folder should be, the build fails with a message naming that path.
TEST(Models, OutputFoldersAreMadeAgainOrNamedInTheError) {
    Fixture fx;
    fx.models->BuildCandidates();
    // Removed since start-up: made again.
    QDir(fx.dir.path() + "/INI").removeRecursively();
    QDir(fx.dir.path() + "/Models").removeRecursively();
    EXPECT_EQ(fx.models->BuildModel(fx.monitor, "16F877A"), TModels::TBuildResult::Built);
    EXPECT_TRUE(QFile::exists(fx.Model("16F877A")));

    // A file where a folder should be: the message names the folder.
    for (const char *folder : {"/INI", "/Models"}) {
        QDir(fx.dir.path() + "/INI").removeRecursively();
        QDir(fx.dir.path() + "/Models").removeRecursively();
        QFile blocker(fx.dir.path() + folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        EXPECT_EQ(fx.models->BuildModel(fx.monitor, "16F877A"), TModels::TBuildResult::Failed);
        EXPECT_EQ(fx.models->LastError(),
                  "The folder " + fx.dir.path() + folder + " cannot be created.");
        // The blocking file is removed, so each pass blocks only one folder.
        QFile::remove(fx.dir.path() + folder);
    }
    // Clearing Models in the loop removed the model built earlier, and none of the blocked builds
    // made a new one.
    EXPECT_FALSE(QFile::exists(fx.Model("16F877A")));
}

#include "cLocate.h"

TEST(Locate, FoldersWithoutMPLAB) {
    // Expects both MPLAB folders to be empty on the test machine. LocateDeviceFolder finds a
    // Device folder only once one exists below the given path.
    EXPECT_TRUE(MPLABAssemblerFolder().isEmpty());
    EXPECT_TRUE(MPLABDeviceFolder().isEmpty());
    QTemporaryDir app;
    EXPECT_TRUE(LocateDeviceFolder(app.path()).isEmpty());
    QDir().mkpath(app.path() + "/Device");
    EXPECT_EQ(LocateDeviceFolder(app.path()), app.path() + "/Device");

    // The variable is saved and put back so that later tests see it again. Its folders are
    // separated by colons and searched in order.
    const QByteArray saved = qgetenv("GPUTILS_HEADER_PATH");
    qputenv("GPUTILS_HEADER_PATH", (app.path() + "/missing:" + kData + "/mpasm/").toLocal8Bit());
    EXPECT_EQ(LocateMPASMFolder(), kData + "/mpasm")
        << "first existing folder, trailing separator dropped";
    qunsetenv("GPUTILS_HEADER_PATH");
    const QString found = LocateMPASMFolder();
    // Without the variable, the result depends on the machine: either nothing, or a folder that
    // holds p16f877a.inc.
    EXPECT_TRUE(found.isEmpty() || QFileInfo(found + "/p16f877a.inc").isFile())
        << found.toStdString();
    if (!saved.isEmpty())
        qputenv("GPUTILS_HEADER_PATH", saved);
}

TEST(BuildTool, ListsTheDevicesLeftOut) {
    Fixture fx;
    // A copy of the fixture monitor under the 18-series name, so a monitor exists for each core.
    QFile::copy(fx.monitor, fx.dir.path() + "/Monitor/18_ICD_PBPX.bas");
    QProcess p;
    // Merged channels let one readAll collect every report line.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(FORGEMARK_BUILD_TOOL,
            {"--mpasm", kData + "/mpasm", "--devices", kData + "/device", "--monitors",
             fx.dir.path() + "/Monitor", "--models", fx.dir.path() + "/Out", "--descriptions",
             fx.dir.path() + "/Desc"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(p.readAll());
    for (const char *line : {"forgemark_build: left out 12F1840: 12-bit core not supported (14- or "
                             "16-bit cores only)\n",
                             "forgemark_build: left out 16F84A: no UART for the debugger's link\n",
                             "forgemark_build: left out 16F999: no device file PIC16F999.dev\n",
                             "forgemark_build: 2 models written to"})
        EXPECT_TRUE(out.contains(line)) << line << "\n" << out.toStdString();
    // Family include files must never appear in the report.
    EXPECT_FALSE(out.contains("16F1XXX")) << out.toStdString();
    EXPECT_FALSE(out.contains("16F5X")) << out.toStdString();
    EXPECT_TRUE(QFile::exists(fx.dir.path() + "/Out/16F877A.icd"));
}
