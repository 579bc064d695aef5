// The model builder on gputils' real headers and the device files the build
// made from gputils' facts; the models shipped in ICDModels.
#include "cDeviceFacts.h"
#include "cICDModel.h"
#include "cLocate.h"
#include "cModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmar;

using namespace forgemark;

namespace {
// Checks the model builder against the real gputils headers and the device files the build
// produced, and checks the models shipped in ICDModels. HeaderRegisters reads a header's register
// section on its own, so a built model's SFR list can be compared with it name by name and address
// by address. The RealModels fixture points a TModels at a fresh temporary folder tree, the
// located header folder and the build's device folder. It then calls BuildCandidates, which the
// candidate and model tests depend on having run. The summary and linker-script readers are tested
// separately, on fixed text.
const QString kOut = QStringLiteral(VELMAR_OUT_DIR);
// SetUp checks that this folder holds PIC16F877A.dev before anything is built from it.
const QString kDevices = kOut + QStringLiteral("/Bin/ICD/Device");

// An empty result means no header folder was found, and SetUp stops the test on that.
QString HeaderFolder() {
    return LocateMPASMFolder();
}

// The SFRs of a gputils header, read independently: the EQU lines between the
// "Register Files" banner and the first bit-name banner.
QList<QPair<QString, int>> HeaderRegisters(const QString &path) {
    QList<QPair<QString, int>> out;
    QFile f(path);
    // An unreadable file gives an empty list, which the SFR-count assertion of the caller then
    // reports.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // on turns true at the banner and never turns false. Only the bit-name banner ends the scan,
    // so EQU lines after bank comments inside the section still count.
    bool on = false;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.contains("Register Files")) {
            on = true;
            continue;
        }
        // The end needs both a dashed rule and the word Bits, so the other rule lines inside the
        // section do not end it.
        if (on && line.startsWith(";-----") && line.contains("Bits"))
            break;
        // Empty parts are dropped, so aligned columns reduce to exactly name, EQU and value.
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        // Values look like H'018D'. mid(2, size-3) removes the H' prefix and the closing quote,
        // giving 018D, which is read in base 16 as 0x18D. Text that does not parse gives 0.
        if (on && parts.size() == 3 && parts[1] == "EQU")
            out.append({parts[0], parts[2].mid(2, parts[2].size() - 3).toInt(nullptr, 16)});
    }
    return out;
}

// dir lives as long as the fixture, so the INI, Models and Monitor folders that TModels writes
// into are removed after each test.
struct RealModels : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<TModels> models;
    void SetUp() override {
        ASSERT_FALSE(HeaderFolder().isEmpty()) << "gputils headers not found";
        ASSERT_TRUE(QFileInfo(kDevices + "/PIC16F877A.dev").isFile())
            << "the build writes the device files";
        models = std::make_unique<TModels>(dir.path() + "/INI", dir.path() + "/Models",
                                           dir.path() + "/Monitor");
        models->SetMPASMFolder(HeaderFolder());
        models->SetDeviceFolder(kDevices);
        models->BuildCandidates();
    }
};
} // namespace

// The Names line gives the upper-case device 16F877A, Bank Number gives 4 banks, and 8192 words
// give programEnd 8192 - 1 = 0x1FFF. DeviceFileText then writes these facts and ReadDeviceText
// reads them back, so the second half tests the round trip through the device-file format.
TEST(DeviceFacts, FromGpasmSummaryAndLinkerScript) {
    TDeviceFacts f;
    ReadGpasmSummary("Names          : pic16f877a, p16f877a, 16f877a\nClass          : PIC14\n"
                     "Bank Size      : 128 bytes\nBank Number    : 4\nMax. RAM Addr. : 0x1FF\n"
                     "Program Size   : 8192 words\nEEPROM Range   : 0x2100 - 0x21FF\n",
                     f);
    EXPECT_EQ(f.device, "16F877A");
    EXPECT_EQ(f.NumBanks(), 4);
    EXPECT_EQ(f.programEnd, 0x1FFF);
    EXPECT_TRUE(f.Valid());
    const QString dev = DeviceFileText(f, "test");
    TModelItem back;
    back.ReadDeviceText(dev.toLatin1().toStdString());
    EXPECT_EQ(back.banks.size(), 4);
    EXPECT_EQ(back.programEnd, 0x1FFF);
    // The EEPROM span is last minus first: 0x21FF - 0x2100 = 0xFF.
    EXPECT_EQ(back.eeprom.span, 0xFF);

    // PIC18: no bank number, banks from the RAM size; the linker script wins.
    TDeviceFacts g;
    // This summary has no Bank Number, so the bank count comes from RAM: (0xF5F + 1) / 256 =
    // 15.375, which rounds up to 16.
    ReadGpasmSummary(
        "Names : pic18f8722, p18f8722, 18f8722\nClass : PIC16E\nBank Size : 256 bytes\n"
        "Max. RAM Addr. : 0xF5F\nProgram Size : 131072 bytes\n",
        g);
    // The page END of 0x1FFFF sets programEnd, and the eedata page 0xF00000-0xF003FF gives a span
    // of 0x3FF, which reads back as 1024 bytes.
    ReadLinkerScript(
        "CODEPAGE   NAME=page       START=0x0               END=0x1FFFF\n"
        "CODEPAGE   NAME=idlocs     START=0x200000          END=0x200007       PROTECTED\n"
        "CODEPAGE   NAME=eedata     START=0xF00000          END=0xF003FF       PROTECTED\n",
        g);
    EXPECT_EQ(g.NumBanks(), 16);
    EXPECT_EQ(g.programEnd, 0x1FFFF);
    EXPECT_EQ(g.eepromLast - g.eepromFirst, 0x3FF);
    TModelItem h;
    h.ReadDeviceText(DeviceFileText(g, "test").toLatin1().toStdString());
    EXPECT_EQ(h.programEnd, 0x1FFFF);
    EXPECT_EQ(h.eeprom.Size(), 1024);
    EXPECT_EQ(h.banks.size(), 16);

    // Text with no known key leaves the facts invalid.
    TDeviceFacts none;
    ReadGpasmSummary("garbage\n", none);
    EXPECT_FALSE(none.Valid());
}

// Expects more than 100 candidates. A "12" part with the PIC14E class is kept and gets the
// 16-series monitor. Parts with no F, no UART or a 12-bit core are absent.
TEST_F(RealModels, CandidateList) {
    ASSERT_GT(models->CandidateCount(), 100);
    for (const char *yes : {"16F877A", "16F628A", "16F1937", "18F4550", "18F452", "18F8722"})
        EXPECT_NE(models->FindCandidate(yes), nullptr) << yes;
    // "12" names with the 14-bit core (gputils' class PIC14E) and a UART.
    for (const char *yes : {"12F1822", "12LF1822", "12F1840", "12LF1840", "12F1572", "12LF1572"}) {
        const TModelItem *m = models->FindCandidate(yes);
        ASSERT_NE(m, nullptr) << yes;
        EXPECT_EQ(m->coreClass, "PIC14E");
        // MonitorFileName goes by the core class, not by the digits that lead the name.
        EXPECT_EQ(TModels::MonitorFileName(*m), "16_ICD_PBPX.bas") << yes;
    }
    EXPECT_EQ(TModels::MonitorFileName(*models->FindCandidate("18F4550")), "18_ICD_PBPX.bas");
    // 16C74: no "F"; 16F84A and 16F72: no UART; 12F675: no UART; 10F200: 12-bit core.
    for (const char *no : {"16C74", "16C74A", "16F84A", "16F72", "12F675", "10F200"})
        EXPECT_EQ(models->FindCandidate(no), nullptr) << no;
    // Those with an "F" are listed with their reason.
    QHash<QString, QString> why;
    // why maps each left-out device to its reason. A repeated device would keep only its last
    // reason.
    for (const TModels::TLeftOut &l : models->LeftOut())
        why.insert(l.device, l.reason);
    EXPECT_EQ(why.value("16F84A"), "no UART for the debugger's link");
    EXPECT_EQ(why.value("12F675"), "no UART for the debugger's link");
    EXPECT_EQ(why.value("10F200"), "12-bit core not supported (14- or 16-bit cores only)");
    EXPECT_FALSE(why.contains("16F877A"));
    // gputils' family-wide include files name no device: listed nowhere.
    for (const char *family : {"16F1XXX", "16F5X"}) {
        EXPECT_FALSE(why.contains(family)) << family;
        EXPECT_EQ(models->FindCandidate(family), nullptr) << family;
    }
    // The built list and the left-out list together cover at least 400 devices.
    EXPECT_EQ(int(models->LeftOut().size()) + models->CandidateCount() >= 400, true);
    // Candidates must be in strictly ascending device order, which also rules out duplicates.
    for (int i = 1; i < models->CandidateCount(); ++i)
        EXPECT_LT(models->Candidate(i - 1).device, models->Candidate(i).device);
}

TEST_F(RealModels, Model16F877A) {
    const QString monitor =
        QStringLiteral(VELMAR_SOURCE_DIR) + "/data/Bin/ICD/Monitor/16_ICD_PBPX.bas";
    // The model is written to Models/16F877A.icd in the temporary tree. LastError is printed if
    // the result is not Built.
    ASSERT_EQ(models->BuildModel(monitor, "16F877A"), TModels::TBuildResult::Built)
        << models->LastError().toStdString();
    TICDModel m;
    ASSERT_EQ(m.LoadFile(dir.path() + "/Models/16F877A.icd"), 0);

    // The model's SFRs must equal the header's, in header order.
    const auto expected = HeaderRegisters(HeaderFolder() + "/p16f877a.inc");
    ASSERT_EQ(m.SFRCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m.SFR(i)->name, expected[i].first) << i;
        EXPECT_EQ(m.SFR(i)->address, expected[i].second) << expected[i].first.toStdString();
    }
    EXPECT_EQ(m.SFR(0)->name, "INDF");
    // SFRByName finds eecon2 despite its lower case. 0x18D is its address in the header.
    EXPECT_EQ(m.SFRByName("eecon2")->address, 0x18D);
    // MemCount is one past the __MAXRAM end of 0x1FF.
    EXPECT_EQ(m.MemCount() - 1, 0x1FF) << "RAM end";
    QList<QPair<int, int>> ranges;
    for (const TICDRange &r : m.Unimplemented())
        ranges.append({r.first, r.last});
    // These are the header's __BADRAM ranges, each first and last inclusive, in address order.
    const QList<QPair<int, int>> badram = {{0x8F, 0x90},   {0x95, 0x97},   {0x9A, 0x9B},
                                           {0x105, 0x105}, {0x107, 0x109}, {0x185, 0x185},
                                           {0x187, 0x189}, {0x18E, 0x18F}};
    EXPECT_EQ(ranges, badram);
    ASSERT_EQ(m.BankCount(), 4);
    // Banks are 256 addresses wide, so bank 2 spans 0x200-0x2FF. IRP equals the bank number.
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(m.Bank(n)->start, n * 256);
        EXPECT_EQ(m.Bank(n)->end, n * 256 + 255);
        EXPECT_EQ(m.Bank(n)->IRP, n);
    }
    // Program end 0x1FFF is not above 0xFFFF, so the model is not extended.
    EXPECT_EQ(m.EEPROMLength(), 256);
    EXPECT_FALSE(m.Extended());
    EXPECT_FALSE(m.MonitorLines().isEmpty());
}

// For every candidate, the shipped .icd must load and agree with the candidate's SFR count, bank
// count, program width and EEPROM size. Its monitor lines must equal the monitor file for its
// core.
TEST_F(RealModels, ShippedModelsLoadForEveryCandidate) {
    const QDir shipped(kOut + "/ICDModels");
    EXPECT_GE(int(shipped.entryList({"*.icd"}, QDir::Files).size()), models->CandidateCount());
    TICDModel m;
    m.SetBaseFolder(kOut);
    for (int i = 0; i < models->CandidateCount(); ++i) {
        const TModelItem &c = models->Candidate(i);
        // Exists is checked before Load, so a missing model is named on its own.
        ASSERT_TRUE(m.Exists(c.device)) << c.device.toStdString();
        ASSERT_EQ(m.Load(c.device), 0) << c.device.toStdString();
        EXPECT_EQ(m.SFRCount(), c.sfrs.size());
        EXPECT_EQ(m.BankCount(), c.banks.size());
        EXPECT_EQ(m.Extended(), c.programEnd > 0xFFFF);
        // A device without EEPROM still reports length 1.
        EXPECT_EQ(m.EEPROMLength(), c.eeprom.HasEEPROM() ? c.eeprom.Size() : 1);
        // The monitor goes by the core: the 18F one for gputils' PIC16E class only.
        const bool core16 = c.coreClass == "PIC16E";
        QStringList lines;
        ASSERT_TRUE(TModels::ReadLines(QStringLiteral(VELMAR_SOURCE_DIR) +
                                           "/data/Bin/ICD/Monitor/" +
                                           (core16 ? "18_ICD_PBPX.bas" : "16_ICD_PBPX.bas"),
                                       lines));
        EXPECT_EQ(m.MonitorLines(), lines) << c.device.toStdString();
    }
    // The shipped monitors name a baud rate per oscillator the debugger can find
    // (a version-3 model derives one entry per load).
    struct Case {
        int osc;
        int baud;
    };
    // Each case reloads 16F877A and then asks for the baud rate entry of one oscillator value.
    for (const Case c : {Case{4, 9600}, Case{20, 19200}, Case{16, 38400}, Case{7, 9600}}) {
        ASSERT_EQ(m.Load("16F877A"), 0);
        const TOscItem *o = m.Oscillator(c.osc);
        ASSERT_NE(o, nullptr) << c.osc;
        EXPECT_EQ(o->baud, c.baud) << c.osc;
    }
    // 18F4550 takes the 18-series monitor, where the value 48 is given 38400.
    ASSERT_EQ(m.Load("18F4550"), 0);
    ASSERT_NE(m.Oscillator(48), nullptr);
    EXPECT_EQ(m.Oscillator(48)->baud, 38400);
}
