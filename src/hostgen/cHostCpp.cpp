/*
 * Produces a command-line C++ host project for the device: four embedded text templates (CMake
 * file, program source, udev rule, README) have their placeholders filled and are handed to
 * WriteHostFiles for the target folder. GenerateCppHostProject reads the settings, obtains the
 * target folder, binds every template and writes the files, stopping at the first step that fails,
 * with problems going to log. BindCppTemplate is the single substitution point, so a placeholder
 * added to a template needs a replace call there.
 */
#include "cHostCpp.h"

namespace hostgen {

// hex4 gives four lower-case, zero-padded digits with no prefix: 1240 becomes "04d8". The program
// template writes "0x" in front of it itself, and the udev rule compares it with sysfs values in
// the same form. Buffer sizes are inserted in decimal.
QString BindCppTemplate(const QString &text, const THostSettings &s) {
    auto hex4 = [](int v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')); };
    QString out = text;
    out.replace(QStringLiteral("$PROGRAM_NAME$"), s.ProgramName);
    out.replace(QStringLiteral("$VENDOR_HEX$"), hex4(s.VendorValue));
    out.replace(QStringLiteral("$PRODUCT_HEX$"), hex4(s.ProductValue));
    out.replace(QStringLiteral("$BUFFER_IN_SIZE$"), QString::number(s.BufferInputValue));
    out.replace(QStringLiteral("$BUFFER_OUT_SIZE$"), QString::number(s.BufferOutputValue));
    out.replace(QStringLiteral("$RULE_FILE$"), UdevRuleFileName(s));
    return out;
}

// Example: ProgramName "USBProject" gives "99-USBProject.rules". The high number makes the rule
// sort late, which the rule text takes into account by running the uaccess step itself.
QString UdevRuleFileName(const THostSettings &s) {
    return QStringLiteral("99-") + s.ProgramName + QStringLiteral(".rules");
}

// Each step returns early on failure, so no file is written unless the settings were read and a
// target folder was obtained.
bool GenerateCppHostProject(const QString &tempFolder, THostErrorLog &log) {
    THostSettings s;
    if (!ReadHostSettings(tempFolder, s, log))
        return false;
    const QString target = MakeHostTarget(s, log);
    if (target.isEmpty())
        return false;
    // Every file is bound with the same settings, so the file names given here and the names
    // inside the texts (source file, rule file) agree.
    auto bind = [&s](const char *text) { return BindCppTemplate(QString::fromUtf8(text), s); };
    return WriteHostFiles(
        target,
        {
            {QStringLiteral("CMakeLists.txt"), bind(THostCppTemplates::CMakeLists()), false},
            {s.ProgramName + QStringLiteral(".cpp"), bind(THostCppTemplates::Program()), false},
            {UdevRuleFileName(s), bind(THostCppTemplates::UdevRule()), false},
            {QStringLiteral("README.md"), bind(THostCppTemplates::Readme()), false},
        },
        log);
}

// add_executable names "$PROGRAM_NAME$.cpp", which must stay the same name GenerateCppHostProject
// gives the program file. hidapi is found through pkg-config as hidapi-hidraw.
const char *THostCppTemplates::CMakeLists() {
    return R"CM(cmake_minimum_required(VERSION 3.16)
project($PROGRAM_NAME$ LANGUAGES CXX)

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)

# hidapi on the hidraw back end (Debian and Ubuntu: libhidapi-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)

add_executable($PROGRAM_NAME$ $PROGRAM_NAME$.cpp)
target_link_libraries($PROGRAM_NAME$ PRIVATE PkgConfig::HIDAPI)
)CM";
}

// In the generated program, hid_exit runs on every path after a successful hid_init. --send fills
// a kOutputSize + 1 buffer with report ID 0 first, so "--send 01 ff" with 8-byte reports writes 9
// bytes: 00 01 ff 00 00 00 00 00 00. parseByte takes one or two hex digits, "f" giving 0x0f and
// "100" being refused; narrow prints every non-ASCII character as "?".
const char *THostCppTemplates::Program() {
    return R"CPP(// $PROGRAM_NAME$: talks to the USB HID device $VENDOR_HEX$:$PRODUCT_HEX$ through hidapi.
//
//   $PROGRAM_NAME$ --list              lists the attached devices with this ID
//   $PROGRAM_NAME$ --send HEX...       sends one output report ($BUFFER_OUT_SIZE$ data bytes,
//                                      missing bytes are 0), e.g. --send 01 ff 0a
//   $PROGRAM_NAME$ --read [MS]         waits up to MS milliseconds (default 1000) for
//                                      one input report ($BUFFER_IN_SIZE$ bytes) and prints it
//
// Exit code 0 on success, 1 on an error, 2 when --read saw no report in time.
#include <hidapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned short kVendorID = 0x$VENDOR_HEX$;
const unsigned short kProductID = 0x$PRODUCT_HEX$;
const std::size_t kInputSize = $BUFFER_IN_SIZE$;  // bytes of an input report
const std::size_t kOutputSize = $BUFFER_OUT_SIZE$; // bytes of an output report
const int kDefaultTimeoutMs = 1000;

void usage() {
    std::fprintf(stderr,
                 "usage: $PROGRAM_NAME$ --list\n"
                 "       $PROGRAM_NAME$ --send HEX...   (up to %zu bytes)\n"
                 "       $PROGRAM_NAME$ --read [MS]\n",
                 kOutputSize);
}

std::string narrow(const wchar_t *text) {
    std::string out;
    if (!text)
        return out;
    for (; *text; ++text)
        out += (*text >= 32 && *text < 127) ? char(*text) : '?';
    return out;
}

// One byte written as one or two hex digits, with or without "0x".
bool parseByte(const char *text, unsigned char &value) {
    if (std::strncmp(text, "0x", 2) == 0 || std::strncmp(text, "0X", 2) == 0)
        text += 2;
    const std::size_t n = std::strlen(text);
    if (n == 0 || n > 2)
        return false;
    unsigned v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = unsigned(c - 'A' + 10);
        else
            return false;
        v = v * 16 + d;
    }
    value = static_cast<unsigned char>(v);
    return true;
}

int listDevices() {
    hid_device_info *all = hid_enumerate(kVendorID, kProductID);
    if (!all) {
        std::printf("No device %04x:%04x found.\n", kVendorID, kProductID);
        return 0;
    }
    int count = 0;
    for (const hid_device_info *d = all; d; d = d->next) {
        ++count;
        std::printf("%s  %04x:%04x  %s / %s  serial %s\n", d->path, d->vendor_id, d->product_id,
                    narrow(d->manufacturer_string).c_str(), narrow(d->product_string).c_str(),
                    narrow(d->serial_number).c_str());
    }
    hid_free_enumeration(all);
    std::printf("%d device(s) %04x:%04x found.\n", count, kVendorID, kProductID);
    return 0;
}

hid_device *openDevice() {
    hid_device *dev = hid_open(kVendorID, kProductID, nullptr);
    if (!dev)
        std::fprintf(stderr,
                     "Cannot open device %04x:%04x: it is not attached, or you may not use it "
                     "(install the udev rule $RULE_FILE$, see README.md).\n",
                     kVendorID, kProductID);
    return dev;
}

int sendReport(int count, char **bytes) {
    if (count < 1 || std::size_t(count) > kOutputSize) {
        std::fprintf(stderr, "--send takes 1 to %zu hex bytes.\n", kOutputSize);
        return 1;
    }
    // The report ID comes first: 0, as the device uses no numbered reports.
    std::vector<unsigned char> report(kOutputSize + 1, 0);
    for (int i = 0; i < count; ++i) {
        if (!parseByte(bytes[i], report[std::size_t(i) + 1])) {
            std::fprintf(stderr, "Not a hex byte: %s\n", bytes[i]);
            return 1;
        }
    }
    hid_device *dev = openDevice();
    if (!dev)
        return 1;
    const int written = hid_write(dev, report.data(), report.size());
    int rc = 0;
    if (written < 0) {
        std::fprintf(stderr, "Write failed: %s\n", narrow(hid_error(dev)).c_str());
        rc = 1;
    } else {
        std::printf("Sent %zu bytes.\n", kOutputSize);
    }
    hid_close(dev);
    return rc;
}

int readReport(const char *msText) {
    int timeoutMs = kDefaultTimeoutMs;
    if (msText) {
        char *end = nullptr;
        const long v = std::strtol(msText, &end, 10);
        if (!end || *end != '\0' || v < 0 || v > 600000) {
            std::fprintf(stderr, "The time-out must be 0 to 600000 milliseconds.\n");
            return 1;
        }
        timeoutMs = int(v);
    }
    hid_device *dev = openDevice();
    if (!dev)
        return 1;
    std::vector<unsigned char> report(kInputSize + 1, 0);
    const int got = hid_read_timeout(dev, report.data(), report.size(), timeoutMs);
    int rc = 0;
    if (got < 0) {
        std::fprintf(stderr, "Read failed: %s\n", narrow(hid_error(dev)).c_str());
        rc = 1;
    } else if (got == 0) {
        std::printf("No input report within %d ms.\n", timeoutMs);
        rc = 2;
    } else {
        for (int i = 0; i < got; ++i)
            std::printf("%02x%s", report[std::size_t(i)], i + 1 < got ? " " : "\n");
    }
    hid_close(dev);
    return rc;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        usage();
        return 1;
    }
    const std::string command = argv[1];
    if (hid_init() != 0) {
        std::fprintf(stderr, "hidapi could not be initialised.\n");
        return 1;
    }
    int rc = 1;
    if (command == "--list" && argc == 2)
        rc = listDevices();
    else if (command == "--send")
        rc = sendReport(argc - 2, argv + 2);
    else if (command == "--read" && argc <= 3)
        rc = readReport(argc == 3 ? argv[2] : nullptr);
    else
        usage();
    hid_exit();
    return rc;
}
)CPP";
}

// ATTRS matches idVendor and idProduct on the parent USB device of the hidraw node; those sysfs
// values are four lower-case hex digits, which is why hex4 produces that form.
const char *THostCppTemplates::UdevRule() {
    return R"UDEV(# $PROGRAM_NAME$: gives the user logged in at the seat access to the hidraw node
# of the USB HID device $VENDOR_HEX$:$PRODUCT_HEX$.
# The uaccess tag is normally acted on by an earlier rules file; this file runs
# late, so it also runs the uaccess step itself.
SUBSYSTEM=="hidraw", ATTRS{idVendor}=="$VENDOR_HEX$", ATTRS{idProduct}=="$PRODUCT_HEX$", TAG+="uaccess", RUN{builtin}+="uaccess"
)UDEV";
}

// Step 2 copies the same rule file name that UdevRuleFileName gives the file written beside this
// README.
const char *THostCppTemplates::Readme() {
    return R"MD(# $PROGRAM_NAME$

A command-line host program for the USB HID device $VENDOR_HEX$:$PRODUCT_HEX$
(as `lsusb` shows it), built on hidapi. Input reports are $BUFFER_IN_SIZE$ bytes,
output reports $BUFFER_OUT_SIZE$ bytes.

It needs a compiler, CMake and hidapi; on Debian or Ubuntu:
`sudo apt-get install g++ cmake pkg-config libhidapi-dev`

1. Build:

       cmake -S . -B build && cmake --build build

2. Install the udev rule once, so that you may use the device without root:

       sudo cp $RULE_FILE$ /etc/udev/rules.d/ && sudo udevadm control --reload-rules && sudo udevadm trigger

3. Run (plug the device in first):

       ./build/$PROGRAM_NAME$ --list

Then `./build/$PROGRAM_NAME$ --send 01 02` sends an output report (report ID 0
first, then the bytes, the rest filled with 0) and `./build/$PROGRAM_NAME$ --read 2000`
waits up to two seconds for an input report and prints its bytes in hex.
)MD";
}

} // namespace hostgen
