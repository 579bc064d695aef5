// Wizard fields: validation in table order, project name cleaning, generate.ini.
#include "QuintorTestUtil.h"
#include "cLanguage.h"
#include "cWizardData.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quintor;

namespace {
// One validation row: the page to check, the field to overwrite, its text, and the expected
// failing field and message.
struct Case {
    int page;
    QString TWizardFields::*member;
    const char *value;
    TWizardField field; // None: the page passes
    const char *message;
};

const Case kCases[] = {
    {0, &TWizardFields::CompanyName, "", TWizardField::CompanyName,
     "The field 'Company Name' requires a value."},
    {0, &TWizardFields::CompanyName, "   ", TWizardField::CompanyName,
     "The field 'Company Name' requires a value."},
    {0, &TWizardFields::ProductName, " \t", TWizardField::ProductName,
     "The field 'Product Name' requires a value."},
    {0, &TWizardFields::SerialNumber, "", TWizardField::None, ""},
    {1, &TWizardFields::VendorID, "$1234", TWizardField::None, ""},
    {1, &TWizardFields::VendorID, "0", TWizardField::None, ""},
    {1, &TWizardFields::VendorID, "65535", TWizardField::None, ""},
    {1, &TWizardFields::VendorID, "0x1234", TWizardField::None, ""},
    {1, &TWizardFields::VendorID, "$04D8", TWizardField::None, ""},
    {1, &TWizardFields::VendorID, "0x04d8", TWizardField::None, ""},
    {1, &TWizardFields::VendorID, "0XFFFF", TWizardField::None, ""},
    {1, &TWizardFields::VendorID, "0x", TWizardField::VendorID,
     "The field 'Vendor ID' must be a positive integer number."},
    {1, &TWizardFields::VendorID, "0x12G4", TWizardField::VendorID,
     "The field 'Vendor ID' must be a positive integer number."},
    {1, &TWizardFields::VendorID, "04D8", TWizardField::VendorID,
     "The field 'Vendor ID' must be a positive integer number."},
    {1, &TWizardFields::VendorID, "$-12", TWizardField::VendorID,
     "The field 'Vendor ID' must be a positive integer number."},
    {1, &TWizardFields::VendorID, "0x10000", TWizardField::VendorID,
     "The field 'Vendor ID' must be in the range 0 to 65535."},
    {1, &TWizardFields::VendorID, "", TWizardField::VendorID,
     "The field 'Vendor ID' must be a positive integer number."},
    {1, &TWizardFields::VendorID, "-1", TWizardField::VendorID,
     "The field 'Vendor ID' must be a positive integer number."},
    {1, &TWizardFields::VendorID, "$", TWizardField::VendorID,
     "The field 'Vendor ID' must be a positive integer number."},
    {1, &TWizardFields::VendorID, "12$4", TWizardField::VendorID,
     "The field 'Vendor ID' must be a positive integer number."},
    {1, &TWizardFields::VendorID, "$ABCD", TWizardField::None, ""},
    {1, &TWizardFields::VendorID, "99999999999", TWizardField::VendorID,
     "The field 'Vendor ID' must be a positive integer number."},
    {1, &TWizardFields::VendorID, "65536", TWizardField::VendorID,
     "The field 'Vendor ID' must be in the range 0 to 65535."},
    {1, &TWizardFields::VendorID, "$10000", TWizardField::VendorID,
     "The field 'Vendor ID' must be in the range 0 to 65535."},
    {1, &TWizardFields::ProductID, "20 00", TWizardField::ProductID,
     "The field 'Product ID' must be a positive integer number."},
    {1, &TWizardFields::ProductID, "70000", TWizardField::ProductID,
     "The field 'Product ID' must be in the range 0 to 65535."},
    {2, &TWizardFields::PollingInput, "0", TWizardField::PollingInput,
     "The field 'Polling (Input)' must be in the range 1 to 255."},
    {2, &TWizardFields::PollingInput, "256", TWizardField::PollingInput,
     "The field 'Polling (Input)' must be in the range 1 to 255."},
    {2, &TWizardFields::PollingInput, "255", TWizardField::None, ""},
    {2, &TWizardFields::PollingInput, "x", TWizardField::PollingInput,
     "The field 'Polling (Input)' must be a positive integer number."},
    {2, &TWizardFields::PollingOutput, "", TWizardField::PollingOutput,
     "The field 'Polling (Output)' must be a positive integer number."},
    {2, &TWizardFields::PollingOutput, "300", TWizardField::PollingOutput,
     "The field 'Polling (Output)' must be in the range 1 to 255."},
    {2, &TWizardFields::BusPower, "1.5", TWizardField::BusPower,
     "The field 'Bus Power' must be a positive integer number."},
    {2, &TWizardFields::BusPower, "0", TWizardField::BusPower,
     "The field 'Bus Power' must be in the range 1 to 255."},
    {2, &TWizardFields::BufferInput, "abc", TWizardField::BufferInput,
     "The field 'Buffer (Input)' must be a positive integer number."},
    {2, &TWizardFields::BufferInput, "65", TWizardField::BufferInput,
     "The field 'Buffer (Input)' must be in the range 1 to 64."},
    {2, &TWizardFields::BufferInput, "$40", TWizardField::None, ""},
    {2, &TWizardFields::BufferOutput, "abc", TWizardField::BufferOutput,
     "The field 'Buffer(Output)' must be a positive integer number."},
    {2, &TWizardFields::BufferOutput, "0", TWizardField::BufferOutput,
     "The field 'Buffer (Output)' must be in the range 1 to 64."},
    {3, &TWizardFields::ProjectName, " ", TWizardField::ProjectName,
     "The field 'Project Name' requires a value."},
    {3, &TWizardFields::ProjectName, "123", TWizardField::ProjectName,
     "The field 'Project Name' needs a letter or digit: only A-Z, a-z, 0-9 and _ are kept, and "
     "leading digits are dropped."},
    {3, &TWizardFields::ProjectName, "-- __ !", TWizardField::ProjectName,
     "The field 'Project Name' needs a letter or digit: only A-Z, a-z, 0-9 and _ are kept, and "
     "leading digits are dropped."},
    {3, &TWizardFields::ProjectName, "2nd Try-Demo", TWizardField::None, ""},
};
} // namespace

// Each row gets a fresh TWizardFields, so only the row's field differs from the defaults and no
// value carries over between rows. The trace is set before the expectations, so any failure names
// the page and the value. Ok is expected exactly when the expected field is None, and the message
// must then be empty.
TEST(WizardValidation, TableOfFieldsRulesAndMessages) {
    for (const Case &c : kCases) {
        TWizardFields f;
        // The pointer-to-member chooses which QString field to overwrite, so one loop covers every
        // field in the table.
        f.*(c.member) = QString::fromUtf8(c.value);
        const TValidation v = ValidatePage(c.page, f);
        SCOPED_TRACE(std::string("page ") + std::to_string(c.page) + " value '" + c.value + "'");
        EXPECT_EQ(v.Ok, c.field == TWizardField::None);
        EXPECT_EQ(v.Field, c.field);
        EXPECT_EQ(v.Message.toStdString(), c.message);
    }
}

// The defaults must pass on pages 0 to 4. When several fields fail, the result names the first one
// in the table's order. On page 2 that order is PollingInput, PollingOutput, BusPower,
// BufferInput, BufferOutput, so "abc" in PollingOutput is reported before BusPower "0" and the
// empty BufferOutput. On page 0, CompanyName comes before ProductName.
TEST(WizardValidation, DefaultsPassAndTheFirstFailureInTableOrderWins) {
    const TWizardFields defaults;
    for (int page = 0; page < 5; ++page)
        EXPECT_TRUE(ValidatePage(page, defaults).Ok) << page;

    TWizardFields f;
    f.BusPower = "0";
    f.PollingOutput = "abc";
    f.BufferOutput = "";
    f.VendorID = "70000"; // another page: not looked at on page 2
    const TValidation v = ValidatePage(2, f);
    EXPECT_EQ(v.Field, TWizardField::PollingOutput);
    EXPECT_EQ(v.Message, "The field 'Polling (Output)' must be a positive integer number.");

    TWizardFields g;
    g.CompanyName = "";
    g.ProductName = "";
    EXPECT_EQ(ValidatePage(0, g).Field, TWizardField::CompanyName);
}

// VendorID is not pinned to one number. It must parse, lie within 0 to 65535, and be written in
// decimal. ProductIDList is checked only at its ends and size: ten entries from "2000" to "2009".
TEST(WizardValidation, DefaultValues) {
    const TWizardFields f;
    EXPECT_EQ(f.CompanyName, "MyCompany");
    EXPECT_EQ(f.ProductName, "MyProduct");
    EXPECT_EQ(f.SerialNumber, "");
    const auto vid = PositiveIntegerValue(f.VendorID);
    ASSERT_TRUE(vid.has_value());
    EXPECT_LE(*vid, 65535);
    EXPECT_EQ(f.VendorID, QString::number(*vid)); // shown in decimal
    EXPECT_EQ(f.ProductID, "2000");
    // ProductIDList's first entry is the same text as the default ProductID.
    EXPECT_EQ(ProductIDList().first(), "2000");
    EXPECT_EQ(ProductIDList().last(), "2009");
    EXPECT_EQ(ProductIDList().size(), 10);
    EXPECT_EQ(
        QStringList({f.PollingInput, f.PollingOutput, f.BusPower, f.BufferInput, f.BufferOutput}),
        QStringList({"10", "10", "50", "8", "8"}));
    EXPECT_EQ(f.ProjectName, "USBProject");
}

// Cleaning keeps only A-Z, a-z, 0-9 and _, then drops leading digits. For "2nd Try-Demo", dropping
// the space and hyphen gives "2ndTryDemo", and dropping the "2" gives "ndTryDemo". An underscore
// stops the digit stripping ("9_a" gives "_a"). A result of only underscores becomes empty ("_ _"
// gives ""). Non-ASCII letters are removed ("Größe" gives "Gre").
TEST(WizardProjectName, Cleaning) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"2nd Try-Demo", "ndTryDemo"},
        {"123", ""},
        {"", ""},
        {"My_Project 1", "My_Project1"},
        {"__x", "__x"},
        {"9_a", "_a"},
        {"Größe", "Gre"},
        {"  ", ""},
        {"_ _", ""},
        {"1_2", "_2"},
    };
    // The input is streamed after a failure so the failing case can be identified.
    for (const auto &c : cases)
        EXPECT_EQ(CleanProjectName(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

// LsusbId accepts decimal, "$" and "0x" forms and returns four lowercase, zero-padded hex digits.
// For example, 1240 = 4·256 + 13·16 + 8 gives "04d8". Values above 65535, non-numbers and empty
// text give an empty string.
TEST(WizardIds, ShownAsLsusbShowsThem) {
    const struct {
        const char *in, *out;
    } cases[] = {{"1240", "04d8"},  {"$04D8", "04d8"}, {"0x4d8", "04d8"}, {"0", "0000"},
                 {"65535", "ffff"}, {"65536", ""},     {"abc", ""},       {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(LsusbId(c.in).toStdString(), c.out) << c.in;
}

// Any run of trailing slashes collapses to exactly one, and the root "/" stays as it is.
// DefaultProjectFolder output always ends in '/'.
TEST(WizardFolders, TrailingSeparator) {
    EXPECT_EQ(WithTrailingSeparator("/home/u/Documents"), "/home/u/Documents/");
    EXPECT_EQ(WithTrailingSeparator("/home/u/Documents///"), "/home/u/Documents/");
    EXPECT_EQ(WithTrailingSeparator("/"), "/");
    EXPECT_TRUE(DefaultProjectFolder("/opt/q").endsWith('/'));
}

// Fields left unset here (CompanyName, the polling and buffer values) are written with their
// defaults. Name is written in its cleaned form, and the boolean ServiceInterrupt is written as 1.
// A "0x" ProductID is written with "$", while a "$" VendorID is kept as given.
TEST(GenerateIni, SectionsAndKeysInOrder) {
    QTemporaryDir dir;
    TWizardFields f;
    f.SerialNumber = "";
    f.VendorID = "$1234";
    f.ProductID = "0x07d0"; // generators read "$" hexadecimal
    f.ProjectName = "2nd Try-Demo";
    f.ProjectFolder = "/work/out/";
    f.Microcontroller = "18F4550";
    f.ServiceInterrupt = true;
    TLanguageItem device, host;
    device.Kind = TLanguageKind::UsbDevice;
    device.TargetFolder = "PBP";
    host.Kind = TLanguageKind::Host;
    host.TargetFolder = "VB";
    // QTemporaryDir deletes the folder and the file when the test ends.
    const QString file = dir.path() + "/generate.ini";
    ASSERT_TRUE(WriteGenerateIni(file, f, device, host));
    // Line endings are normalised, and blank lines and indentation are dropped, so only the order
    // of sections and keys is compared.
    const QString text = QString::fromUtf8(ReadAll(file)).replace("\r\n", "\n");
    QStringList lines;
    for (const QString &l : text.split('\n'))
        if (!l.trimmed().isEmpty())
            lines << l.trimmed();
    EXPECT_EQ(lines,
              QStringList({"[DEVICE]",         "CompanyName=MyCompany", "ProductName=MyProduct",
                           "SerialNumber=",    "VendorID=$1234",        "ProductID=$07d0",
                           "PollingInput=10",  "PollingOutput=10",      "BusPower=50",
                           "BufferInput=8",    "BufferOutput=8",        "[PROJECT]",
                           "Name=ndTryDemo",   "Path=/work/out/",       "[USBDEVICE]",
                           "TargetFolder=PBP", "Device=18F4550",        "ServiceInterrupt=1",
                           "[HOST]",           "TargetFolder=VB",       "TrayApplication=0"}));
    // Folders missing under the path are not created, so the write reports failure.
    EXPECT_FALSE(WriteGenerateIni(dir.path() + "/missing/sub/generate.ini", f, device, host));
}
