// pbpgen run as the real program. The descriptor source it writes is read back
// into bytes and decoded as a USB HID device; gpasm assembles it and must place
// the same bytes at the same labels.
#include "QuintorTestUtil.h"
#include "cPbpGen.h"
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quintor;

namespace {
// Returns the path of the built pbpgen executable below the build output folder.
QString pbpgen() {
    return QuintorOutFolder() + "/CodeGenerators/pbpgen/pbpgen";
}

// Holds each generate.ini value as raw text, so a test can pass hex values with "$", values out of
// range or malformed values unchanged.
struct Settings {
    QByteArray company, product, serial, vid, pid, pollIn, pollOut, power, bufIn, bufOut, device,
        interrupt;
};

// Builds the generate.ini that pbpgen reads, with the sections DEVICE, PROJECT, USBDEVICE and
// HOST. The path is written as given, and callers pass it with a trailing slash.
QByteArray iniText(const Settings &s, const QString &path, const QByteArray &name = "USBProject") {
    return "[DEVICE]\nCompanyName=" + s.company + "\nProductName=" + s.product +
           "\nSerialNumber=" + s.serial + "\nVendorID=" + s.vid + "\nProductID=" + s.pid +
           "\nPollingInput=" + s.pollIn + "\nPollingOutput=" + s.pollOut + "\nBusPower=" + s.power +
           "\nBufferInput=" + s.bufIn + "\nBufferOutput=" + s.bufOut + "\n[PROJECT]\nName=" + name +
           "\nPath=" + path.toUtf8() + "\n[USBDEVICE]\nTargetFolder=PBP\nDevice=" + s.device +
           "\nServiceInterrupt=" + s.interrupt + "\n[HOST]\nTargetFolder=VB\nTrayApplication=0\n";
}

// A "$" prefix means hex, and anything else is read as decimal: "$FFFF" gives 65535 and "22213"
// gives 22213. Text that cannot be parsed gives 0.
int num(const QByteArray &t) {
    return t.startsWith('$') ? t.mid(1).toInt(nullptr, 16) : t.toInt();
}

// Label -> bytes of the "db" lines under it; equates alongside.
struct Source {
    // Maps each label to the bytes of the db lines that follow it.
    QMap<QString, std::vector<int>> tables;
    QMap<QString, int> equates;
    // Keeps labels in the order they appear, so the test can check the layout of the file.
    QStringList order;
};

// Sorts each line into an equate, a label or an indented db line. Any other line, including a db
// line before the first label, is reported as a test failure.
Source parseSource(const QString &text) {
    Source s;
    QString current;
    static const QRegularExpression label(R"(^([A-Za-z_]\w*)\s*$)");
    static const QRegularExpression equ(R"(^([A-Za-z_]\w*)\s+equ\s+(\d+)\s*$)",
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression db(R"(^\s+db\s+(.*)$)",
                                       QRegularExpression::CaseInsensitiveOption);
    for (QString line : text.split('\n')) {
        line.remove('\r');
        // Drops everything from the first semicolon on, which removes assembler comments.
        line = line.section(';', 0, 0);
        if (line.trimmed().isEmpty())
            continue;
        if (auto m = equ.match(line); m.hasMatch()) {
            s.equates[m.captured(1)] = m.captured(2).toInt();
        } else if (auto m = label.match(line); m.hasMatch()) {
            current = m.captured(1);
            s.order << current;
            // Creates the entry even when no db line follows, so a label with no bytes still shows
            // up in tables.
            s.tables[current];
        } else if (auto m = db.match(line); m.hasMatch() && !current.isEmpty()) {
            for (const QString &v : m.captured(1).split(',')) {
                bool ok = false;
                // Base 0 accepts "0x" hex, a leading-zero octal form and decimal, so "0x09" gives
                // 9. Every value must fit in one byte.
                const int b = v.trimmed().toInt(&ok, 0);
                EXPECT_TRUE(ok && b >= 0 && b <= 255) << v.toStdString();
                // The value is stored even when the check fails, so the later size checks still
                // line up.
                s.tables[current].push_back(b);
            }
        } else {
            ADD_FAILURE() << "unexpected line: " << line.toStdString();
        }
    }
    return s;
}

// Reads a little-endian 16-bit value: the bytes 0x00, 0x02 give 0x0200.
int w16(const std::vector<int> &b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}

// Skips bLength and bDescriptorType, then turns each byte pair into one UTF-16 code unit. A
// surrogate pair stays as two QChars, just as in the expected QString, and an odd trailing byte is
// ignored.
QString utf16(const std::vector<int> &d) {
    QString out;
    for (size_t i = 2; i + 1 < d.size(); i += 2)
        out += QChar(char16_t(w16(d, i)));
    return out;
}

// Checks the short items of a report descriptor; returns input and output bits.
void decodeReport(const std::vector<int> &r, int &inputBits, int &outputBits) {
    int depth = 0, size = 0, count = 0, usagePage = -1;
    bool application = false;
    inputBits = outputBits = 0;
    for (size_t i = 0; i < r.size();) {
        const int prefix = r[i];
        // ASSERT macros return from this void function, so decoding stops at the first malformed
        // item.
        ASSERT_NE(prefix, 0xFE) << "long items are not expected";
        const int len = (prefix & 3) == 3 ? 4 : (prefix & 3);
        ASSERT_LE(i + 1 + len, r.size()) << "item runs past the end";
        int data = 0;
        for (int k = 0; k < len; ++k)
            data |= r[i + 1 + k] << (8 * k);
        const int type = (prefix >> 2) & 3, tag = prefix >> 4;
        if (type == 1) { // global
            if (tag == 0)
                usagePage = data;
            if (tag == 7)
                size = data;
            if (tag == 9)
                count = data;
            if (tag == 8)
                ADD_FAILURE() << "no report ID expected";
        } else if (type == 0) { // main
            // Tag 0xA is Collection and tag 0xC is End Collection. Only the outermost collection
            // must have data 1, which means Application.
            if (tag == 0xA) {
                if (depth == 0)
                    application = data == 1;
                ++depth;
            } else if (tag == 0xC) {
                ASSERT_GT(depth, 0);
                --depth;
            } else if (tag == 0x8 || tag == 0x9) {
                EXPECT_GT(depth, 0) << "main item outside the collection";
                // Bit 0 of Input and Output data is the Constant flag, and it must be clear.
                EXPECT_EQ(data & 1, 0) << "data, not constant";
                (tag == 0x8 ? inputBits : outputBits) += size * count;
            }
        }
        i += 1 + len;
    }
    EXPECT_EQ(depth, 0);
    EXPECT_TRUE(application);
    // Usage pages 0xFF00 to 0xFFFF are vendor-defined.
    EXPECT_GE(usagePage, 0xFF00) << "vendor-defined usage page";
}

// Checks the device, configuration, report and string tables of the parsed source against the
// settings that produced them.
void decodeDevice(const Source &src, const Settings &s) {
    const auto &dev = src.tables["USBDeviceDescriptor"];
    // The device descriptor is 18 bytes long, has type 1 and declares USB 2.0 as 0x0200.
    ASSERT_EQ(dev.size(), 18u);
    EXPECT_EQ(dev[0], 18);
    EXPECT_EQ(dev[1], 1);
    EXPECT_EQ(w16(dev, 2), 0x0200);
    EXPECT_EQ(dev[4], 0); // class defined by the interface
    // bMaxPacketSize0 must be one of the control endpoint sizes that USB allows.
    EXPECT_TRUE(dev[7] == 8 || dev[7] == 16 || dev[7] == 32 || dev[7] == 64);
    // idVendor is at offset 8 and idProduct at offset 10. Both are compared with the ini text
    // decoded by num.
    EXPECT_EQ(w16(dev, 8), num(s.vid));
    EXPECT_EQ(w16(dev, 10), num(s.pid));
    EXPECT_EQ(dev[17], 1);

    const auto &cfg = src.tables["USBConfigurationDescriptor"];
    ASSERT_GE(cfg.size(), 9u);
    EXPECT_EQ(cfg[0], 9);
    EXPECT_EQ(cfg[1], 2);
    // wTotalLength must equal all the bytes under this label, so the interface, HID and endpoint
    // descriptors have to follow it in the same table.
    ASSERT_EQ(size_t(w16(cfg, 2)), cfg.size()) << "wTotalLength";
    EXPECT_EQ(src.equates["USB_CONFIGURATION_TOTAL_LENGTH"], int(cfg.size()));
    EXPECT_EQ(cfg[4], 1);            // interfaces
    // bmAttributes must have bit 7 set and the self-powered bit 6 clear.
    EXPECT_EQ(cfg[7] & 0xC0, 0x80);  // bit 7 set, bus powered
    // bMaxPower is in units of 2 mA, so BusPower "50" means 100 mA.
    EXPECT_EQ(cfg[8], num(s.power)); // units of 2 mA

    const auto &report = src.tables["USBReportDescriptor"];
    EXPECT_EQ(src.equates["USB_REPORT_DESCRIPTOR_LENGTH"], int(report.size()));
    int interfaces = 0, endpoints = 0, declaredEndpoints = 0, hid = 0;
    // Steps through the sub-descriptors after the 9-byte header, using each one's bLength.
    for (size_t i = 9; i < cfg.size();) {
        const int len = cfg[i], type = cfg[i + 1];
        ASSERT_GE(len, 2);
        ASSERT_LE(i + size_t(len), cfg.size()) << "descriptor runs past wTotalLength";
        if (type == 4) {
            ASSERT_EQ(len, 9);
            ++interfaces;
            // bNumEndpoints of the interface, checked against the endpoints actually found.
            declaredEndpoints = cfg[i + 4];
            EXPECT_EQ(cfg[i + 5], 3) << "HID class";
        } else if (type == 0x21) {
            ASSERT_EQ(len, 9);
            ++hid;
            EXPECT_EQ(interfaces, 1) << "HID descriptor follows its interface";
            EXPECT_EQ(endpoints, 0) << "and precedes the endpoints";
            // Requires bcdHID 1.11, one class descriptor of type 0x22 (Report) and a length equal
            // to the report table.
            EXPECT_EQ(w16(cfg, i + 2), 0x0111);
            EXPECT_EQ(cfg[i + 5], 1);
            EXPECT_EQ(cfg[i + 6], 0x22);
            EXPECT_EQ(size_t(w16(cfg, i + 7)), report.size());
        } else if (type == 5) {
            ASSERT_EQ(len, 7);
            ++endpoints;
            // Bit 7 of the endpoint address gives the direction. Both endpoints must be number 1.
            const bool in = cfg[i + 2] & 0x80;
            EXPECT_EQ(cfg[i + 2] & 0x0F, 1);
            EXPECT_EQ(cfg[i + 3] & 3, 3) << "interrupt transfer";
            const int maxPacket = w16(cfg, i + 4);
            EXPECT_LE(maxPacket, 64);
            // wMaxPacketSize comes from BufferInput or BufferOutput, and bInterval from
            // PollingInput or PollingOutput, chosen by direction.
            EXPECT_EQ(maxPacket, num(in ? s.bufIn : s.bufOut));
            EXPECT_EQ(cfg[i + 6], num(in ? s.pollIn : s.pollOut));
            EXPECT_GE(cfg[i + 6], 1);
        } else {
            ADD_FAILURE() << "unexpected descriptor type " << type;
        }
        i += size_t(len);
    }
    EXPECT_EQ(interfaces, 1);
    EXPECT_EQ(hid, 1);
    EXPECT_EQ(endpoints, 2);
    EXPECT_EQ(declaredEndpoints, 2);

    int inBits = 0, outBits = 0;
    decodeReport(report, inBits, outBits);
    // Each buffer byte is one report byte: BufferInput 64 must give 512 input bits.
    EXPECT_EQ(inBits, 8 * num(s.bufIn));
    EXPECT_EQ(outBits, 8 * num(s.bufOut));

    // String descriptor 0 lists one language, 0x0409 (US English), stored little-endian.
    EXPECT_EQ(src.tables["USBStringDescriptor0"], std::vector<int>({4, 3, 0x09, 0x04}));
    // Index 0 is left empty so that strings[i] matches string descriptor i.
    const QString strings[] = {QString(), QString::fromUtf8(s.company),
                               QString::fromUtf8(s.product), QString::fromUtf8(s.serial)};
    // The count includes descriptor 0, and the serial string exists only when one was given:
    // "SN-0001" gives 4 and "" gives 3.
    const int stringCount = s.serial.isEmpty() ? 3 : 4;
    EXPECT_EQ(src.equates["USB_STRING_COUNT"], stringCount);
    EXPECT_EQ(dev[14], 1);
    EXPECT_EQ(dev[15], 2);
    // iManufacturer is 1 and iProduct is 2. iSerialNumber is 3, or 0 when there is no serial
    // string.
    EXPECT_EQ(dev[16], s.serial.isEmpty() ? 0 : 3);
    for (int i = 1; i < stringCount; ++i) {
        const auto &d = src.tables[QString("USBStringDescriptor%1").arg(i)];
        ASSERT_GE(d.size(), 2u);
        EXPECT_EQ(size_t(d[0]), d.size());
        EXPECT_EQ(d[1], 3);
        // bLength is one byte and the header takes 2 of it, so at most 126 code units fit (2 +
        // 2*126 = 254). The 150-character company name is expected cut to that length.
        EXPECT_EQ(utf16(d), strings[i].left(126));
    }
    EXPECT_FALSE(src.tables.contains(QString("USBStringDescriptor%1").arg(stringCount)));
}

// Assembles the descriptor source with gpasm; returns label -> address and the
// program memory bytes.
bool assemble(const QString &folder, const QString &descFile, const QString &device,
              QMap<QString, int> &labels, QMap<int, int> &memory) {
    // The caller passes the device upper-cased, so "18F4550".mid(3) is "4550" and the chip becomes
    // "18f4550".
    const QString chip = "18f" + device.mid(3);
    // The wrapper selects the processor, includes its header, places the descriptors at 0x1000 and
    // includes the generated file.
    WriteText(folder + "/wrap.asm", ("        LIST p=" + chip + "\n        #include <p" + chip +
                                     ".inc>\n"
                                     "        org 0x1000\n        #include \"" +
                                     descFile + "\"\n        end\n")
                                        .toUtf8());
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start("gpasm", {"-p" + chip, "wrap.asm"});
    // A run that takes longer than 30 seconds or exits with a nonzero code fails the test with the
    // process output.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAll().toStdString();
        return false;
    }
    // Symbol table of the listing: "Name   0000ADDR".
    static const QRegularExpression sym(R"(^(USB\w+Descriptor\d*)\s+([0-9A-Fa-f]{8})\s*$)",
                                        QRegularExpression::MultilineOption);
    for (auto it = sym.globalMatch(QString::fromLatin1(ReadAll(folder + "/wrap.lst")));
         it.hasNext();) {
        const auto m = it.next();
        labels[m.captured(1)] = m.captured(2).toInt(nullptr, 16);
    }
    int upper = 0;
    // Parses Intel HEX: mid(1) drops the ':', byte 0 is the count, bytes 1-2 the address and byte
    // 3 the record type. Type 4 sets the upper 16 address bits and type 0 carries data. For
    // example, upper 0 and address 0x1000 fill memory from 0x1000.
    for (const QByteArray &line : ReadAll(folder + "/wrap.hex").split('\n')) {
        const QByteArray rec = QByteArray::fromHex(line.trimmed().mid(1));
        // Skips blank and short lines. A shorter record cannot hold the count, the address, the
        // type and a checksum.
        if (rec.size() < 5)
            continue;
        const int n = quint8(rec[0]), addr = (quint8(rec[1]) << 8) | quint8(rec[2]),
                  type = quint8(rec[3]);
        if (type == 4)
            upper = (quint8(rec[4]) << 8) | quint8(rec[5]);
        else if (type == 0)
            for (int k = 0; k < n; ++k)
                memory[(upper << 16) + addr + k] = quint8(rec[4 + k]);
    }
    return true;
}

// temp is the folder that holds generate.ini and device.err; work receives the generated project.
class PbpGenTest : public ::testing::Test {
protected:
    QTemporaryDir temp, work;
    QString deviceErr() const { return temp.path() + "/device.err"; }
};

// The baseline settings, with no serial number, for an 18F4550 that uses the interrupt.
const Settings kDefaults{"MyCompany", "MyProduct", "",  "22213", "2000",    "10",
                         "10",        "50",        "8", "8",     "18F4550", "1"};
} // namespace

TEST_F(PbpGenTest, DescriptorsDecodeAsAValidHidDevice) {
    // The cases cover "$" hex ids, minimum and maximum values, a lower-case device name, non-ASCII
    // text and a company name longer than a string descriptor can hold.
    const Settings cases[] = {
        kDefaults,
        {"Velmar Studio", "Data Logger", "SN-0001", "$1234", "$FFFF", "255", "1", "255", "64", "64",
         "18F2455", "0"},
        {"A", "B", "", "0", "0", "1", "255", "1", "1", "1", "18f2550", "0"},
        {"Société Générale", "Ünïcode ✓", "x", "65535", "2009", "20", "30", "100", "7", "33",
         "18F4455", "1"},
        {QByteArray(150, 'C'), "P", "", "1", "2", "3", "4", "5", "6", "7", "18F4550", "0"},
    };
    // The gpasm cross-check runs only when gpasm is on the PATH. The decoding checks run either
    // way.
    const bool haveGpasm = !QStandardPaths::findExecutable("gpasm").isEmpty();
    for (const Settings &s : cases) {
        SCOPED_TRACE(s.product.toStdString() + " " + s.device.toStdString());
        // Each case starts from an empty project folder, so the file list check sees only this
        // run's output.
        QDir(work.path()).removeRecursively();
        QDir().mkpath(work.path());
        ASSERT_TRUE(
            WriteText(temp.path() + "/generate.ini", iniText(s, work.path() + "/", "My USB")));
        ASSERT_TRUE(RunWithTemp(pbpgen(), temp.path()));
        // If device.err exists, its text is printed as the reason for the failure.
        ASSERT_FALSE(QFileInfo::exists(deviceErr())) << ReadAll(deviceErr()).constData();

        const QDir out(work.path() + "/MyUSB/PBP");
        EXPECT_EQ(out.entryList(QDir::Files, QDir::Name),
                  QStringList({"MyUSB.bas", "MyUSBDesc.asm"}));
        const QByteArray raw = ReadAll(out.filePath("MyUSBDesc.asm"));
        const Source src = parseSource(QString::fromUtf8(raw));
        // String descriptor 3 is expected only when a serial number was given.
        EXPECT_EQ(
            src.order,
            QStringList({"USBDeviceDescriptor", "USBConfigurationDescriptor", "USBReportDescriptor",
                         "USBStringDescriptor0", "USBStringDescriptor1", "USBStringDescriptor2"}) +
                (s.serial.isEmpty() ? QStringList() : QStringList({"USBStringDescriptor3"})));
        decodeDevice(src, s);

        if (haveGpasm) {
            QMap<QString, int> labels;
            QMap<int, int> memory;
            ASSERT_TRUE(assemble(out.path(), "MyUSBDesc.asm", s.device.toUpper(), labels, memory));
            // Every label must have been found in the symbol table. The regular expression in
            // assemble matches only names of the form USB...Descriptor.
            ASSERT_EQ(labels.size(), src.order.size());
            for (const QString &name : src.order) {
                const auto &bytes = src.tables[name];
                for (size_t k = 0; k < bytes.size(); ++k)
                    ASSERT_EQ(memory.value(labels[name] + int(k), -1), bytes[k])
                        << name.toStdString() << " byte " << k;
            }
        }
    }
}

TEST_F(PbpGenTest, MainProgramServicesByPollingOrInterrupt) {
    for (const char *interrupt : {"0", "1"}) {
        Settings s = kDefaults;
        s.interrupt = interrupt;
        // "12" is decimal and "$10" is hex, so the report sizes below are 12 and 16.
        s.bufIn = "12";
        s.bufOut = "$10";
        ASSERT_TRUE(WriteText(temp.path() + "/generate.ini", iniText(s, work.path() + "/")));
        ASSERT_TRUE(RunWithTemp(pbpgen(), temp.path()));
        const QByteArray raw = ReadAll(work.path() + "/USBProject/PBP/USBProject.bas");
        ASSERT_FALSE(raw.isEmpty());
        // Every line must end in CR LF: no bare LF may exist.
        EXPECT_EQ(raw.count("\n"), raw.count("\r\n")) << "CR LF lines";
        const QString bas = QString::fromUtf8(raw);
        const bool irq = *interrupt == '1';
        EXPECT_TRUE(bas.contains("'  Device  : PIC18F4550\r\n"));
        EXPECT_TRUE(bas.contains("'  Compiler: PICBASIC PRO with its USB library"));
        EXPECT_TRUE(bas.contains("\r\nUSBInit"));
        EXPECT_TRUE(bas.contains("IN_REPORT_SIZE  CON 12\r\n"));
        EXPECT_TRUE(bas.contains("OUT_REPORT_SIZE CON 16\r\n"));
        EXPECT_TRUE(bas.contains("USBIn 1, USBBufferOut, USBCount, SendReport"));
        EXPECT_TRUE(bas.contains("USBOut 1, USBBufferIn, IN_REPORT_SIZE, Main"));
        EXPECT_TRUE(bas.contains("#include \"USBProjectDesc.asm\""));
        EXPECT_EQ(bas.contains("ON INTERRUPT GOTO USBInterrupt"), irq);
        EXPECT_EQ(bas.contains("PIE2.5 = 1"), irq);
        // Polling services the bus from the loop, the interrupt variant from its handler only.
        EXPECT_EQ(bas.count("USBService"), irq ? 1 : 2);
        // The text between "Main:" and the first "GOTO Main" is the main loop body.
        EXPECT_EQ(bas.section("Main:", 1).section("GOTO Main", 0, 0).contains("USBService"), !irq);
    }
}

TEST_F(PbpGenTest, FailuresGoToDeviceErr) {
    // A plain file named USBProject sits where the project folder must be created, so creating it
    // fails.
    ASSERT_TRUE(WriteText(work.path() + "/blocked/USBProject", "x"));
    Settings badDevice = kDefaults, badBuffer = kDefaults, badVendor = kDefaults;
    badDevice.device = "16F84";
    badBuffer.bufIn = "65";
    // Only decimal and "$" hex are expected to be accepted, so "0x10" is rejected.
    badVendor.vid = "0x10";
    const struct {
        QByteArray ini;
        const char *line;
    } cases[] = {
        {"", "Unable to read initialisation file"},
        {iniText(kDefaults, work.path() + "/missing/"), "Unable to locate project folder"},
        {iniText(kDefaults, work.path() + "/blocked/"), "Unable to create target folder"},
        {iniText(badDevice, work.path() + "/"), "Unsupported microcontroller 16F84"},
        {iniText(badBuffer, work.path() + "/"), "Invalid value for BufferInput"},
        {iniText(badVendor, work.path() + "/"), "Invalid value for VendorID"},
    };
    for (const auto &c : cases) {
        // Removes the previous case's file, so the empty case really has none.
        QFile::remove(temp.path() + "/generate.ini");
        if (!c.ini.isEmpty()) {
            ASSERT_TRUE(WriteText(temp.path() + "/generate.ini", c.ini));
        }
        ASSERT_TRUE(RunWithTemp(pbpgen(), temp.path()));
        // device.err must hold exactly the message followed by CR LF.
        EXPECT_EQ(ReadAll(deviceErr()), QByteArray(c.line) + "\r\n");
    }
    // None of the failed runs may have created anything in the work folder.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"blocked"}));
    // A good run removes the error file of the failed one.
    ASSERT_TRUE(WriteText(temp.path() + "/generate.ini", iniText(kDefaults, work.path() + "/")));
    ASSERT_TRUE(RunWithTemp(pbpgen(), temp.path()));
    EXPECT_FALSE(QFileInfo::exists(deviceErr()));
}

// StringDescriptor must keep its length within what the one-byte bLength can express.
TEST(PbpGenStrings, LongTextsAreCutToWhatBLengthHolds) {
    const TBytes d = StringDescriptor(QString(200, 'x'));
    // 200 characters are cut to 126: 2 + 2*126 = 254 bytes.
    EXPECT_EQ(d.size(), 254u);
    EXPECT_EQ(d[0], 254);
    // A surrogate pair is not split at the limit.
    QString t(125, 'y');
    t += QString::fromUtf8("😀");
    // 125 'y' plus a surrogate pair would make 127 code units. The pair is dropped whole, which
    // leaves 2 + 250 bytes.
    EXPECT_EQ(StringDescriptor(t)[0], 2 + 2 * 125);
}
