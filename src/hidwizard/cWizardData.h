#pragma once
// The wizard's fields, their validation and the hand-over file generate.ini.
#include <QString>
#include <QStringList>
#include <optional>

namespace quintor {

struct TLanguageItem;

// Our own test vendor ID (shown in decimal); with product IDs 2000-2009 it is for
// trying out projects only, never for a shipped device.
inline constexpr int QuintorTestVendorID = 22213;

struct TWizardFields {
    QString CompanyName = QStringLiteral("MyCompany");
    QString ProductName = QStringLiteral("MyProduct");
    QString SerialNumber;
    QString VendorID = QString::number(QuintorTestVendorID);
    QString ProductID = QStringLiteral("2000");
    QString PollingInput = QStringLiteral("10");
    QString PollingOutput = QStringLiteral("10");
    QString BusPower = QStringLiteral("50");
    QString BufferInput = QStringLiteral("8");
    QString BufferOutput = QStringLiteral("8");
    QString ProjectName = QStringLiteral("USBProject");
    QString ProjectFolder;   // ends in a separator
    QString DeviceGenerator; // display names
    QString Microcontroller;
    bool ServiceInterrupt = false;
    QString HostGenerator;
    bool TrayApplication = false;
};

enum class TWizardField {
    None,
    CompanyName,
    ProductName,
    VendorID,
    ProductID,
    PollingInput,
    PollingOutput,
    BusPower,
    BufferInput,
    BufferOutput,
    ProjectName
};

struct TValidation {
    bool Ok = true;
    TWizardField Field = TWizardField::None;
    QString Message;
};

// Checks one wizard page (0-3) in table order; the first failure wins.
TValidation ValidatePage(int page, const TWizardFields &fields);

// Decimal digits, or hexadecimal digits after a leading "$" or "0x"/"0X"
// ("$04D8", "0x04d8"). Values beyond 32 bits do not convert.
std::optional<qint64> PositiveIntegerValue(const QString &text);
// The number in the form every generator reads: decimal as typed, hexadecimal
// with a leading "$". Text that is not a number is returned unchanged.
QString GeneratorNumber(const QString &text);
// An ID as lsusb shows it: four lower-case hex digits; empty when not a 16-bit number.
QString LsusbId(const QString &text);

// Letters, digits and "_" only, no leading digits; empty when nothing usable is
// left (no letter or digit), which the wizard refuses.
QString CleanProjectName(const QString &name);
// Why a project name was refused.
QString ProjectNameMessage();

const QStringList &ProductIDList();       // "2000" .. "2009"
const QStringList &MicrocontrollerList(); // the four supported chips
// Documents folder (or the program's folder when there is none), ending in "/".
QString DefaultProjectFolder(const QString &programFolder);
// The folder text with trailing separators removed and exactly one appended.
QString WithTrailingSeparator(const QString &folder);

// Writes generate.ini section by section. false when the file could not be written.
bool WriteGenerateIni(const QString &fileName, const TWizardFields &fields,
                      const TLanguageItem &device, const TLanguageItem &host);

} // namespace quintor
