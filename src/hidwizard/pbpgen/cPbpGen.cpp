/*
 * Reads generate.ini into TDeviceSettings, builds the USB descriptor bytes from it, and writes two
 * text files into the project's target folder: an assembler file of descriptor tables and a
 * PICBASIC PRO main program that includes it. GenerateDeviceProject drives the whole path:
 * ReadDeviceSettings checks each value, BuildDescriptors turns them into byte vectors,
 * DescriptorSource and MainProgramSource render text, and writeFile stores it with CRLF line ends.
 * The first failure stops the run with one message in errors, which SaveDeviceErrors writes to
 * device.err. Both file names derive from ProgramName, so the include line and the written
 * descriptor file agree.
 */
#include "cPbpGen.h"
#include "cIniFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace velmar;

namespace quintor {

// The same four chips the wizard offers; ReadDeviceSettings stores this spelling of the matching
// entry.
const QStringList &SupportedDevices() {
    static const QStringList list = {QStringLiteral("18F2455"), QStringLiteral("18F2550"),
                                     QStringLiteral("18F4455"), QStringLiteral("18F4550")};
    return list;
}

// Only "$" marks hexadecimal. Decimal text must start with a digit, so "+5", "-5" and "0x10" fail.
// Example: "$10000" parses to 65536 and fails a 0..65535 range. value is left untouched on
// failure.
bool ParseNumber(const QString &text, int lo, int hi, int &value) {
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (!t.isEmpty() && t[0].isDigit())
        v = t.toLongLong(&ok, 10);
    if (!ok || v < lo || v > hi)
        return false;
    value = int(v);
    return true;
}

bool ReadDeviceSettings(const QString &iniFile, TDeviceSettings &s, QString &error) {
    // A missing file is reported here, before TIniFile is used.
    if (!QFileInfo(iniFile).isFile()) {
        error = QStringLiteral("Unable to read initialisation file");
        return false;
    }
    TIniFile ini(iniFile);
    // A missing key reads as an empty string, which ParseNumber refuses, so an absent number is
    // reported as an invalid value.
    auto read = [&ini](const char *section, const char *key) {
        return ini.ReadString(QLatin1String(section), QLatin1String(key), QString());
    };
    s.CompanyName = read("DEVICE", "CompanyName");
    s.ProductName = read("DEVICE", "ProductName");
    s.SerialNumber = read("DEVICE", "SerialNumber");
    const struct {
        const char *key;
        int lo, hi;
        int *value;
    } numbers[] = {
        {"VendorID", 0, 65535, &s.VendorID},       {"ProductID", 0, 65535, &s.ProductID},
        {"PollingInput", 1, 255, &s.PollingInput}, {"PollingOutput", 1, 255, &s.PollingOutput},
        {"BusPower", 1, 255, &s.BusPower},         {"BufferInput", 1, 64, &s.BufferInput},
        {"BufferOutput", 1, 64, &s.BufferOutput},
    };
    // Keys are checked in table order and only the first bad one is named, e.g. "Invalid value for
    // BufferInput".
    for (const auto &n : numbers) {
        if (!ParseNumber(read("DEVICE", n.key), n.lo, n.hi, *n.value)) {
            error = QStringLiteral("Invalid value for ") + QLatin1String(n.key);
            return false;
        }
    }
    s.ProgramName = read("PROJECT", "Name");
    // Only blanks are removed; any other character stays as written.
    s.ProgramName.remove(QLatin1Char(' '));
    s.Path = read("PROJECT", "Path");
    s.TargetFolder = read("USBDEVICE", "TargetFolder");
    s.ServiceInterrupt =
        ini.ReadBool(QStringLiteral("USBDEVICE"), QStringLiteral("ServiceInterrupt"), false);
    const QString device = read("USBDEVICE", "Device");
    s.Device.clear();
    // The match ignores case, so "18f4550" is stored as "18F4550".
    for (const QString &d : SupportedDevices())
        if (d.compare(device, Qt::CaseInsensitive) == 0)
            s.Device = d;
    if (s.Device.isEmpty()) {
        error = QStringLiteral("Unsupported microcontroller ") + device;
        return false;
    }
    // The name is checked after the device, so with both wrong only the device is reported.
    if (s.ProgramName.isEmpty()) {
        error = QStringLiteral("Invalid value for Name");
        return false;
    }
    return true;
}

// UTF-16 little endian after a two-byte header, bLength = 2 + 2n and type 3. Example: "Acme" gives
// 10 bytes: 0x0A, 0x03, 'A', 0, 'c', 0, 'm', 0, 'e', 0. At 126 units bLength is 254, the largest
// even value a byte holds.
TBytes StringDescriptor(const QString &text) {
    // bLength is one byte: at most 126 UTF-16 code units fit.
    QString t = text.left(126);
    // A high surrogate in the last kept position would be half of a pair, so it is dropped and 125
    // units remain.
    if (t.size() == 126 && t[125].isHighSurrogate())
        t.chop(1);
    TBytes b{uint8_t(2 + 2 * t.size()), 0x03};
    for (QChar c : t) {
        b.push_back(uint8_t(c.unicode() & 0xFF));
        b.push_back(uint8_t(c.unicode() >> 8));
    }
    return b;
}

// Little endian: 0x0200 is appended as 0x00, 0x02.
static void put16(TBytes &b, int v) {
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t((v >> 8) & 0xFF));
}

// The string indices 1, 2 and 3 in the device descriptor are the positions at which the strings
// are pushed at the end.
TUsbDescriptors BuildDescriptors(const TDeviceSettings &s) {
    TUsbDescriptors d;

    // Vendor-defined report: BufferInput bytes in, BufferOutput bytes out, no report ID.
    d.Report = {
        0x06, 0x00,
        0xFF,       // Usage Page (vendor defined 0xFF00)
        0x09, 0x01, // Usage (1)
        0xA1, 0x01, // Collection (Application)
        0x15, 0x00, //   Logical Minimum (0)
        0x26, 0xFF,
        0x00,                          //   Logical Maximum (255)
        0x75, 0x08,                    //   Report Size (8 bits)
        0x09, 0x02,                    //   Usage (2)
        0x95, uint8_t(s.BufferInput),  //   Report Count
        0x81, 0x02,                    //   Input (Data, Variable, Absolute)
        0x09, 0x03,                    //   Usage (3)
        0x95, uint8_t(s.BufferOutput), //   Report Count
        0x91, 0x02,                    //   Output (Data, Variable, Absolute)
        0xC0,                          // End Collection
    };

    // One flag decides both the iSerialNumber index and whether a fourth string is built.
    const bool serial = !s.SerialNumber.isEmpty();
    d.Device = {18, 0x01};
    put16(d.Device, 0x0200);                                // USB 2.0
    d.Device.insert(d.Device.end(), {0x00, 0x00, 0x00, 8}); // class in interface, EP0 8 bytes
    put16(d.Device, s.VendorID);
    put16(d.Device, s.ProductID);
    put16(d.Device, 0x0100); // device release 1.00
    // iManufacturer 1, iProduct 2, iSerialNumber 3 or 0 (none), and one configuration.
    d.Device.insert(d.Device.end(), {1, 2, uint8_t(serial ? 3 : 0), 1});

    TBytes &c = d.Configuration;
    // wTotalLength covers configuration, interface, HID and both endpoint descriptors: 9 + 9 + 9 +
    // 7 + 7 = 41 bytes, exactly what the inserts below append.
    const int total = 9 + 9 + 9 + 7 + 7;
    c = {9, 0x02};
    put16(c, total);
    // One interface, configuration value 1, no string, then bMaxPower in 2 mA units, so BusPower
    // 50 asks for 100 mA.
    c.insert(c.end(), {1, 1, 0, 0x80, uint8_t(s.BusPower)});    // bus powered
    // Interface 0, alternate setting 0, two endpoints, class 3 (HID), subclass and protocol 0, no
    // string.
    c.insert(c.end(), {9, 0x04, 0, 0, 2, 0x03, 0x00, 0x00, 0}); // HID, no boot protocol
    c.insert(c.end(), {9, 0x21});
    put16(c, 0x0111); // HID 1.11
    // Country code 0, then one class descriptor of type 0x22 (report) whose length follows; Report
    // is filled first so its size (27 bytes) is known here.
    c.insert(c.end(), {0, 1, 0x22});
    put16(c, int(d.Report.size()));
    // Address 0x81 is endpoint 1 IN, attribute 3 is interrupt; wMaxPacketSize is the report size
    // and bInterval the polling time in ms. Sizes are limited to 64, the full-speed interrupt
    // maximum.
    c.insert(c.end(), {7, 0x05, 0x81, 0x03}); // endpoint 1 IN, interrupt
    put16(c, s.BufferInput);
    c.push_back(uint8_t(s.PollingInput));
    c.insert(c.end(), {7, 0x05, 0x01, 0x03}); // endpoint 1 OUT, interrupt
    put16(c, s.BufferOutput);
    c.push_back(uint8_t(s.PollingOutput));

    // String 0 lists the supported languages: LANGID 0x0409.
    d.Strings.push_back({4, 0x03, 0x09, 0x04}); // English (United States)
    d.Strings.push_back(StringDescriptor(s.CompanyName));
    d.Strings.push_back(StringDescriptor(s.ProductName));
    if (serial)
        d.Strings.push_back(StringDescriptor(s.SerialNumber));
    return d;
}

static QString dbLines(const TBytes &b) {
    // Each line holds an even number of bytes except the last: an odd line
    // would be padded to a whole program word.
    QString out;
    // Example: the 18-byte device descriptor becomes lines of 8, 8 and 2 bytes.
    for (size_t i = 0; i < b.size(); i += 8) {
        out += QStringLiteral("        db      ");
        for (size_t j = i; j < std::min(b.size(), i + 8); ++j) {
            if (j > i)
                out += QStringLiteral(", ");
            out += QStringLiteral("0x") +
                   QStringLiteral("%1").arg(b[j], 2, 16, QLatin1Char('0')).toUpper();
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QString DescriptorFileName(const TDeviceSettings &s) {
    return s.ProgramName + QStringLiteral("Desc.asm");
}
QString MainProgramFileName(const TDeviceSettings &s) {
    return s.ProgramName + QStringLiteral(".bas");
}

// The equ lengths are byte counts of the same vectors that follow, e.g.
// USB_CONFIGURATION_TOTAL_LENGTH equ 41.
QString DescriptorSource(const TDeviceSettings &s, const TUsbDescriptors &d) {
    QString out;
    out += QStringLiteral("; USB descriptors of the %1 project for the PIC%2\n")
               .arg(s.ProgramName, s.Device);
    out += QStringLiteral(
        "; Every table starts with its own length; multi-byte fields are little endian.\n\n");
    out += QStringLiteral("USB_REPORT_DESCRIPTOR_LENGTH equ %1\n").arg(d.Report.size());
    out += QStringLiteral("USB_CONFIGURATION_TOTAL_LENGTH equ %1\n").arg(d.Configuration.size());
    out += QStringLiteral("USB_STRING_COUNT equ %1\n\n").arg(d.Strings.size());
    out += QStringLiteral(
        "; device: USB 2.0, class given by the interface, control endpoint 8 bytes,\n");
    out += QStringLiteral("; vendor ID %1, product ID %2, release 1.00, one configuration\n")
               .arg(s.VendorID)
               .arg(s.ProductID);
    out += QStringLiteral("USBDeviceDescriptor\n") + dbLines(d.Device) + QLatin1Char('\n');
    out +=
        QStringLiteral("; configuration (9 bytes, bus powered, %1 mA), interface (9, HID class),\n")
            .arg(s.BusPower * 2);
    out += QStringLiteral("; HID (9, version 1.11), endpoint 1 IN (7, %1 bytes every %2 ms),\n")
               .arg(s.BufferInput)
               .arg(s.PollingInput);
    out += QStringLiteral("; endpoint 1 OUT (7, %1 bytes every %2 ms)\n")
               .arg(s.BufferOutput)
               .arg(s.PollingOutput);
    out += QStringLiteral("USBConfigurationDescriptor\n") + dbLines(d.Configuration) +
           QLatin1Char('\n');
    out +=
        QStringLiteral("; vendor-defined report: %1 bytes input, %2 bytes output, no report ID\n")
            .arg(s.BufferInput)
            .arg(s.BufferOutput);
    out += QStringLiteral("USBReportDescriptor\n") + dbLines(d.Report) + QLatin1Char('\n');
    // Labels are numbered by vector position, matching the string indices placed in the device
    // descriptor.
    static const char *const what[] = {"language list", "manufacturer", "product", "serial number"};
    for (size_t i = 0; i < d.Strings.size(); ++i) {
        out += QStringLiteral("; string %1: %2\n").arg(i).arg(QLatin1String(what[i < 4 ? i : 3]));
        out += QStringLiteral("USBStringDescriptor%1\n").arg(i) + dbLines(d.Strings[i]) +
               QLatin1Char('\n');
    }
    return out;
}

// Two variants follow from ServiceInterrupt: with it, the USB module is serviced by an interrupt
// handler; without it, the main loop calls USBService on each pass, once before reading and once
// before writing.
QString MainProgramSource(const TDeviceSettings &s) {
    QString o;
    auto line = [&o](const QString &t = QString()) { o += t + QLatin1Char('\n'); };
    line(QStringLiteral("'****************************************************************"));
    line(QStringLiteral("'  Name    : ") + MainProgramFileName(s));
    line(QStringLiteral("'  Device  : PIC") + s.Device);
    line(QStringLiteral("'  Product : ") + s.ProductName);
    line(QStringLiteral("'  Company : ") + s.CompanyName);
    line(QStringLiteral("'  Notes   : USB HID device, vendor ID %1, product ID %2")
             .arg(s.VendorID)
             .arg(s.ProductID));
    line(QStringLiteral("'            the descriptors are in ") + DescriptorFileName(s));
    // velc has no USB stack: the user learns which compiler builds this before a
    // compile fails on USBInit.
    line(QStringLiteral("'  Compiler: PICBASIC PRO with its USB library; velc, the open"));
    line(QStringLiteral("'            compiler, does not translate the USB statements"));
    line(QStringLiteral("'****************************************************************"));
    line();
    line(QStringLiteral("' 20 MHz crystal, 96 MHz PLL: 48 MHz for the CPU and the USB module"));
    // PLLDIV = 5 divides the 20 MHz crystal to the 4 MHz the PLL takes, and CPUDIV = OSC1_PLL2
    // halves the 96 MHz PLL output to the 48 MHz that DEFINE OSC states.
    line(QStringLiteral("#CONFIG"));
    line(QStringLiteral("    CONFIG PLLDIV = 5, CPUDIV = OSC1_PLL2, USBDIV = 2, FOSC = HSPLL_HS"));
    line(QStringLiteral("    CONFIG PWRT = ON, BOR = OFF, VREGEN = ON, WDT = OFF, LVP = OFF, MCLRE "
                        "= ON, PBADEN = OFF"));
    line(QStringLiteral("#ENDCONFIG"));
    line(QStringLiteral("DEFINE OSC 48"));
    line();
    line(QStringLiteral("' report sizes in bytes (no report ID on the wire)"));
    line(QStringLiteral("IN_REPORT_SIZE  CON %1").arg(s.BufferInput));
    line(QStringLiteral("OUT_REPORT_SIZE CON %1").arg(s.BufferOutput));
    line(QStringLiteral(
        "USBBufferIn  VAR BYTE[IN_REPORT_SIZE]    ' input report, sent to the host"));
    line(QStringLiteral(
        "USBBufferOut VAR BYTE[OUT_REPORT_SIZE]   ' output report, received from the host"));
    line(QStringLiteral("USBCount     VAR BYTE"));
    line();
    if (s.ServiceInterrupt) {
        line(QStringLiteral("' the USB module is serviced from its interrupt"));
        line(QStringLiteral("ON INTERRUPT GOTO USBInterrupt"));
        line();
    }
    line(QStringLiteral(
        "USBInit                       ' attach to the bus and wait for enumeration"));
    // The interrupt sources are enabled only after USBInit has returned.
    if (s.ServiceInterrupt) {
        line(QStringLiteral("UIE = %01111111               ' USB interrupt sources"));
        line(QStringLiteral("PIE2.5 = 1                    ' USBIE"));
        line(QStringLiteral("INTCON = %11000000            ' GIE and PEIE"));
    }
    line();
    line(QStringLiteral("Main:"));
    if (!s.ServiceInterrupt)
        line(QStringLiteral(
            "    USBService                ' poll the USB module at least every 10 ms"));
    line(QStringLiteral("    USBCount = OUT_REPORT_SIZE"));
    line(QStringLiteral(
        "    USBIn 1, USBBufferOut, USBCount, SendReport  ' read the output report, if any"));
    line(QStringLiteral("    ' ** YOUR CODE HERE: USBBufferOut holds the host's report **"));
    line();
    line(QStringLiteral("SendReport:"));
    line(QStringLiteral("    ' ** YOUR CODE HERE: fill USBBufferIn for the host **"));
    if (!s.ServiceInterrupt)
        line(QStringLiteral("    USBService"));
    line(QStringLiteral("    USBOut 1, USBBufferIn, IN_REPORT_SIZE, Main  ' write the input "
                        "report, skip when busy"));
    line(QStringLiteral("    GOTO Main"));
    if (s.ServiceInterrupt) {
        line();
        line(QStringLiteral("DISABLE"));
        line(QStringLiteral("USBInterrupt:"));
        line(QStringLiteral("    USBService"));
        line(QStringLiteral("    PIR2.5 = 0                ' USBIF"));
        line(QStringLiteral("    RESUME"));
        line(QStringLiteral("ENABLE"));
    }
    line();
    line(QStringLiteral("' descriptor tables: data only, never executed"));
    line(QStringLiteral("ASM"));
    // The included name is the same DescriptorFileName that GenerateDeviceProject writes beside
    // this file.
    line(QStringLiteral("    #include \"") + DescriptorFileName(s) + QLatin1Char('"'));
    line(QStringLiteral("ENDASM"));
    return o;
}

// The text must hold bare "\n" line ends; a "\r\n" already present would become "\r\r\n".
static QByteArray crlf(const QString &text) {
    QByteArray out = text.toUtf8();
    out.replace("\n", "\r\n");
    return out;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves any earlier file intact.
static bool writeFile(const QString &fileName, const QString &text) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(crlf(text));
    return file.commit();
}

bool GenerateDeviceProject(const QString &tempFolder, QStringList &errors) {
    TDeviceSettings s;
    QString error;
    if (!ReadDeviceSettings(QDir(tempFolder).filePath(QStringLiteral("generate.ini")), s, error)) {
        errors << error;
        return false;
    }
    // Path must already exist; only the project folder and the target folder below it are created,
    // one level each.
    if (s.Path.isEmpty() || !QFileInfo(s.Path).isDir()) {
        errors << QStringLiteral("Unable to locate project folder");
        return false;
    }
    const QString projectFolder = QDir(s.Path).filePath(s.ProgramName);
    // The mkdir result is not checked; if the project folder cannot be made, the target folder
    // cannot be either, and the check below reports that.
    if (!QFileInfo(projectFolder).isDir())
        QDir().mkdir(projectFolder);
    const QString target = QDir(projectFolder).filePath(s.TargetFolder);
    if (!QFileInfo(target).isDir())
        QDir().mkdir(target);
    // An empty TargetFolder would make target equal projectFolder, which would pass isDir, so
    // emptiness is tested on its own.
    if (s.TargetFolder.isEmpty() || !QFileInfo(target).isDir()) {
        errors << QStringLiteral("Unable to create target folder");
        return false;
    }
    const QDir out(target);
    const TUsbDescriptors d = BuildDescriptors(s);
    // The descriptor file is written first; if the main program then fails, the descriptor file
    // stays on disk.
    if (!writeFile(out.filePath(DescriptorFileName(s)), DescriptorSource(s, d))) {
        errors << QStringLiteral("Unable to write file ") + DescriptorFileName(s);
        return false;
    }
    if (!writeFile(out.filePath(MainProgramFileName(s)), MainProgramSource(s))) {
        errors << QStringLiteral("Unable to write file ") + MainProgramFileName(s);
        return false;
    }
    return true;
}

// Lines are joined with "\n", ended with one more, then converted to CRLF. pbpgen removes any old
// device.err first, so no file after a run means no error.
void SaveDeviceErrors(const QString &tempFolder, const QStringList &errors) {
    if (errors.isEmpty())
        return;
    QSaveFile file(QDir(tempFolder).filePath(QStringLiteral("device.err")));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(crlf(errors.join(QLatin1Char('\n')) + QLatin1Char('\n')));
    file.commit();
}

} // namespace quintor
