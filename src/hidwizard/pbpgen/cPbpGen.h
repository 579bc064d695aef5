#pragma once
// pbpgen's work: a PICBASIC PRO firmware project for a USB HID device described
// by generate.ini. Qt Core only.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace quintor {

using TBytes = std::vector<uint8_t>;

// The device as generate.ini describes it, values checked.
struct TDeviceSettings {
    QString CompanyName, ProductName, SerialNumber;
    int VendorID = 0, ProductID = 0;
    int PollingInput = 10, PollingOutput = 10;
    int BusPower = 50; // units of 2 mA
    int BufferInput = 8, BufferOutput = 8;
    QString ProgramName;  // project name without blanks
    QString Path;         // folder that receives the project folder
    QString TargetFolder; // USBDEVICE TargetFolder
    QString Device;       // e.g. "18F4550"
    bool ServiceInterrupt = false;
};

// The descriptor set of the device: each a complete descriptor as sent on the bus.
struct TUsbDescriptors {
    TBytes Device;               // 18 bytes
    TBytes Configuration;        // configuration, interface, HID and both endpoints
    TBytes Report;               // vendor-defined report descriptor
    std::vector<TBytes> Strings; // index 0 is the language list
};

const QStringList &SupportedDevices();
// Reads and checks <tempFolder>/generate.ini; false with a message when unusable.
bool ReadDeviceSettings(const QString &iniFile, TDeviceSettings &s, QString &error);
// "1234" or "$4D2" within lo..hi.
bool ParseNumber(const QString &text, int lo, int hi, int &value);

TBytes StringDescriptor(const QString &text);
TUsbDescriptors BuildDescriptors(const TDeviceSettings &s);

// The descriptor tables as assembler data (labels and "db" lines).
QString DescriptorSource(const TDeviceSettings &s, const TUsbDescriptors &d);
QString DescriptorFileName(const TDeviceSettings &s);
// The main program.
QString MainProgramSource(const TDeviceSettings &s);
QString MainProgramFileName(const TDeviceSettings &s);

// Whole run: reads generate.ini from the temporary folder, writes the project.
// Problems are added to errors (first problem only). True when written.
bool GenerateDeviceProject(const QString &tempFolder, QStringList &errors);
// Saves device.err when there is at least one line.
void SaveDeviceErrors(const QString &tempFolder, const QStringList &errors);

} // namespace quintor
