/*
 * Builds a project file for a hex file from a line template, filling three placeholders: the hex
 * file's short file name, a device code looked up by device name, and a development mode parsed
 * from ParameterText. The device table and the template each come from a file in Folder when that
 * file exists and opens, or else from the built-in arrays below. DeviceCode loads the table on
 * first use, while WriteProject reloads both table and template on every call, so changes to the
 * files are picked up. The project is saved beside the hex file with CRLF line endings, through
 * QSaveFile.
 */
#include "cMPLAB.h"
#include "cPaths.h"
#include "cPlatform.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <iterator>

using namespace velmar;

namespace quillpad {

namespace {
// One entry of the built-in device table, a device name and its code, used only when
// mplab-device.tpl is missing or cannot be opened.
struct TDeviceCodeRow {
    const char *Name;
    int Code;
};
// Names are lowercased when copied into Codes, and DeviceCode trims and lowercases its argument,
// so the letter case of these names does not affect lookups.
static const TDeviceCodeRow BuiltInDeviceCodes[] = {
    {"12C508", 0x2508},   {"12C508A", 0x508a}, {"12C509", 0x2509},  {"12C509A", 0x509a},
    {"12CR509A", 0xd09a}, {"12CE518", 0x2518}, {"12CE519", 0x2519}, {"12C671", 0x2671},
    {"12C672", 0x2672},   {"12CE673", 0x2673}, {"12CE674", 0x2674}, {"14000", 0x4000},
    {"16C432", 0x6432},   {"16C433", 0x6433},  {"16C505", 0x2505},  {"16C52", 0x6c52},
    {"16C54", 0x6c54},    {"16CR54", 0xdc54},  {"16C54A", 0x654a},  {"16CR54A", 0xd54a},
    {"16C54B", 0x654b},   {"16CR54B", 0xd54b}, {"16C54C", 0x654c},  {"16CR54C", 0xd54c},
    {"16HV540", 0x6540},  {"16C55", 0x6c55},   {"16C55A", 0x655a},  {"16C554", 0x6554},
    {"16C558", 0x6558},   {"16C56", 0x6c56},   {"16C56A", 0x656a},  {"16CR56A", 0xd56a},
    {"16C57", 0x6c57},    {"16CR57A", 0xd57a}, {"16CR57B", 0xd57b}, {"16C57C", 0x657c},
    {"16CR57C", 0xd57c},  {"16C58A", 0x658a},  {"16CR58A", 0xd58a}, {"16C58B", 0x658b},
    {"16CR58B", 0xd58b},  {"16C61", 0x6c61},   {"16C62", 0x6c62},   {"16CR62", 0xdc62},
    {"16C62A", 0x662a},   {"16C62B", 0x662b},  {"16C620", 0x6620},  {"16C620A", 0x620a},
    {"16CR620A", 0xd20a}, {"16C621", 0x6621},  {"16C621A", 0x621a}, {"16C622", 0x6622},
    {"16C622A", 0x622a},  {"16CE623", 0x6623}, {"16CE624", 0x6624}, {"16CE625", 0x6625},
    {"16F627", 0x6627},   {"16F628", 0x6628},  {"16C63", 0x6c63},   {"16CR63", 0x6d63},
    {"16C63A", 0x663a},   {"16C64", 0x6c64},   {"16CR64", 0xdc64},  {"16C64A", 0x664a},
    {"16C642", 0x6642},   {"16C65", 0x6c65},   {"16CR65", 0x6d65},  {"16C65A", 0x665a},
    {"16C65B", 0x665b},   {"16C66", 0x6c66},   {"16C662", 0x6662},  {"16C67", 0x6c67},
    {"16C71", 0x6c71},    {"16C710", 0x6710},  {"16C711", 0x6711},  {"16C712", 0x6712},
    {"16C715", 0x6715},   {"16C716", 0x6716},  {"16C717", 0x6717},  {"16C72", 0x6c72},
    {"16CR72", 0x6d72},   {"16C72A", 0x672a},  {"16C73", 0x6c73},   {"16F73", 0x673f},
    {"16C73A", 0x673a},   {"16C73B", 0x673b},  {"16C74", 0x6c74},   {"16F74", 0x674f},
    {"16C74A", 0x674a},   {"16C74B", 0x674b},  {"16C745", 0x6745},  {"16C76", 0x6c76},
    {"16F76", 0x676f},    {"16C765", 0x6765},  {"16C77", 0x6c77},   {"16F77", 0x677f},
    {"16C770", 0x6770},   {"16C771", 0x6771},  {"16C773", 0x6773},  {"16C774", 0x6774},
    {"16C781", 0x6781},   {"16C782", 0x6782},  {"16CR83", 0xdc83},  {"16F83", 0x6c83},
    {"16F83A", 0x6f83},   {"16C84", 0x6c84},   {"16CR84", 0xdc84},  {"16F84", 0x684a},
    {"16F84A", 0x6F84},   {"16F85", 0x6f85},   {"16F86", 0x6f86},   {"16F870", 0x870f},
    {"16F871", 0x871f},   {"16F872", 0x872f},  {"16F873", 0x873f},  {"16F874", 0x874f},
    {"16F876", 0x876f},   {"16F877", 0x877f},  {"16F877A", 0x877a}, {"16C923", 0x6923},
    {"16C924", 0x6924},   {"16C925", 0x6925},  {"16C926", 0x6926},  {"17C42", 0x7c42},
    {"17CR42", 0xe42a},   {"17C42A", 0x742a},  {"17C43", 0x7c43},   {"17CR43", 0xec43},
    {"17C44", 0x7c44},    {"17C752", 0x7752},  {"17C756", 0x7756},  {"17C756A", 0x756a},
    {"17C762", 0x7762},   {"17C766", 0x7766},  {"18F020", 0x8020},  {"18C242", 0x8242},
    {"18F242", 0x242f},   {"18F248", 0x8248},  {"18C252", 0x8252},  {"18F252", 0x252f},
    {"18F258", 0x8258},   {"18C442", 0x8442},  {"18F442", 0x442f},  {"18F448", 0x8448},
    {"18C452", 0x8452},   {"18F452", 0x452f},  {"18F458", 0x8458},  {"18C601", 0x8601},
    {"18C658", 0x8658},   {"18C801", 0x8801},  {"18C858", 0x8858},  {"12F629", 0x2629},
    {"12F675", 0x2675},   {"16F876A", 0x876A}};

// The built-in template, one line per entry. WriteProject joins the lines with CRLF and replaces
// only the first occurrence of $hex-filename$, $dev-mode$ and $target-device$.
static const char *const BuiltInTemplate[] = {"[PROJECT]",
                                              "Target=$hex-filename$",
                                              "Development_Mode=$dev-mode$",
                                              "Processor=$target-device$",
                                              "ToolSuite=microEngineering Labs Inc.",
                                              "[Fuses]",
                                              "Frequency=4000000.000000",
                                              "ClockSource=1",
                                              "Mode=0",
                                              "WDTEnable=0",
                                              "WDTBreak=0",
                                              "WDTPrescale=713",
                                              "StackBreak=0",
                                              "Freeze=1",
                                              "EmulatorMemory=1",
                                              "ShortWrites=0",
                                              "PwrSetting=0",
                                              "OSC_Settings=0",
                                              "ProgBankRegEnable=0",
                                              "BankRegStartAddress=0",
                                              "BankRegEndAddress=0",
                                              "DisableIoPins=0",
                                              "12CXXX_MCLR_ENABLE=0",
                                              "CPP2_ENABLE=0",
                                              "LPSC_ENABLE=0",
                                              "MCLRPU_ENABLE=0",
                                              "[Directories]",
                                              "Include=",
                                              "Library=",
                                              "LinkerScript=",
                                              "[Target Data]",
                                              "FileList=",
                                              "BuildTool=",
                                              "OptionString=",
                                              "AdditionalOptionString=",
                                              "BuildRequired=0",
                                              "[Trace-Config]",
                                              "GetAddress=1",
                                              "AddressWidth=5.000000",
                                              "GetOpcode=1",
                                              "OpcodeWidth=5.000000",
                                              "GetLabel=1",
                                              "LabelWidth=8.000000",
                                              "GetInstruction=1",
                                              "InstructionWidth=10.000000",
                                              "InstructionRaw=1",
                                              "GetSrcAddr=1",
                                              "SrcAddrWidth=4.000000",
                                              "SrcAddrRaw=1",
                                              "GetSrcValue=1",
                                              "SrcValueWidth=4.000000",
                                              "GetDstAddr=1",
                                              "DstAddrWidth=4.000000",
                                              "DstAddrRaw=1",
                                              "GetDstValue=1",
                                              "DstValueWidth=4.000000",
                                              "GetExtInputs=1",
                                              "ExtInputsWidth=9.000000",
                                              "ExtInputsHexFmt=0",
                                              "GetTimeStamp=1",
                                              "TimeStampWidth=11.000000",
                                              "TimeStampDiplay=0",
                                              "TraceLines=100",
                                              "TraceFull=0",
                                              "CodeCoverageReset=1"};
} // namespace

// Taken from the array size, so it stays right when entries are added or removed.
int TMPLAB::BuiltInDeviceCount() {
    return int(std::size(BuiltInDeviceCodes));
}
int TMPLAB::BuiltInTemplateLines() {
    return int(std::size(BuiltInTemplate));
}

// Folder is where mplab-device.tpl and mplab.tpl are looked for. Nothing is read until a load or
// DeviceCode runs.
TMPLAB::TMPLAB(const QString &applicationFolder) : Folder(applicationFolder) {}

// Sets ok to whether the file opened, and returns an empty list when it did not. An empty file
// that opens gives ok true and no lines, which the callers treat as a valid file.
static QStringList ReadTextLines(const QString &path, bool &ok) {
    QStringList lines;
    QFile f(path);
    ok = f.open(QIODevice::ReadOnly);
    if (!ok)
        return lines;
    QTextStream ts(&f);
    while (!ts.atEnd())
        lines << ts.readLine();
    return lines;
}

// Each line is lowercased, then split at its first '='. Lines without one are skipped, and both
// sides are trimmed. For example, "Abc = 0x1F" stores key "abc" with code 31.
void TMPLAB::LoadDeviceCodes() {
    Codes.clear();
    // Set before reading, so DeviceCode never reloads, even when the file gives no entries.
    CodesLoaded = true;
    const QString file = Folder + velmar::NativeSeparator() + QStringLiteral("mplab-device.tpl");
    bool ok = false;
    if (QFileInfo(file).isFile()) {
        const QStringList lines = ReadTextLines(file, ok);
        if (ok) {
            for (const QString &raw : lines) {
                const QString l = raw.toLower();
                const int eq = int(l.indexOf(QLatin1Char('=')));
                if (eq < 0)
                    continue;
                const QString name = l.left(eq).trimmed();
                const QString value = l.mid(eq + 1).trimmed();
                bool num = false;
                // A "0x" prefix selects hex parsing of the rest. Any other value is parsed as
                // decimal.
                int code = value.startsWith(QLatin1String("0x")) ? value.mid(2).toInt(&num, 16)
                                                                 : value.toInt(&num, 10);
                // A value that does not parse, such as "0xzz" or an empty string, is stored as 0.
                Codes.insert(name, num ? code : 0);
            }
            // Once the file opens, only its lines are used, even if it holds none. The built-in
            // table fills Codes only when the file is missing or fails to open.
            return;
        }
    }
    for (const auto &r : BuiltInDeviceCodes)
        Codes.insert(QString::fromLatin1(r.Name).toLower(), r.Code);
}

// Follows the same rule as LoadDeviceCodes. An openable mplab.tpl replaces the built-in template
// completely, even when it is empty.
void TMPLAB::LoadTemplate() {
    Lines.clear();
    const QString file = Folder + velmar::NativeSeparator() + QStringLiteral("mplab.tpl");
    bool ok = false;
    if (QFileInfo(file).isFile()) {
        Lines = ReadTextLines(file, ok);
        if (ok)
            return;
    }
    for (const char *l : BuiltInTemplate)
        Lines << QString::fromLatin1(l);
}

// Unknown names give code 0. The code is formatted as at least four hex digits, zero-padded and
// upper-cased after a lowercase "0x". For example, code 0x2a gives "0x002A" and an unknown device
// gives "0x0000".
QString TMPLAB::DeviceCode(const QString &device) {
    if (!CodesLoaded)
        LoadDeviceCodes();
    const auto it = Codes.constFind(device.trimmed().toLower());
    const int code = it == Codes.constEnd() ? 0 : it.value();
    return QStringLiteral("0x") + QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
}

// ParameterText is read as comma-separated key=value parts, ignoring case and spaces. Only parts
// whose key is "mode" count, and the last one wins. For example, "speed=2, Mode=3" gives 3,
// "mode=3,mode=x" gives 1, and text with no mode part gives 1.
int TMPLAB::DevelopmentMode() const {
    const QString text = ParameterText.toLower().trimmed();
    if (text.isEmpty())
        return 1;
    int mode = 1;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString p = part.trimmed();
        const int eq = int(p.indexOf(QLatin1Char('=')));
        if (eq < 0 || p.left(eq).trimmed() != QLatin1String("mode"))
            continue;
        bool ok = false;
        const int v = p.mid(eq + 1).trimmed().toInt(&ok);
        // A non-numeric value resets the result to 1 rather than keeping an earlier valid mode.
        mode = ok ? v : 1;
    }
    return mode;
}

// Replaces just the first match. When the text does not contain it, the text is left as it was.
static void ReplaceFirst(QString &text, const QString &what, const QString &with) {
    const int i = int(text.indexOf(what));
    if (i >= 0)
        text.replace(i, what.size(), with);
}

// Calling LoadDeviceCodes directly bypasses DeviceCode's loaded-once check, so every write uses
// the current mplab-device.tpl. Returns the project's short path, or an empty string when the file
// cannot be opened or committed.
QString TMPLAB::WriteProject(const QString &hexFile, const QString &targetDevice) {
    LoadDeviceCodes();
    LoadTemplate();
    // Joining puts CRLF only between lines, which is why a final CRLF is written after the text.
    QString text = Lines.join(QStringLiteral("\r\n"));
    // Only the file-name part of the hex file's short path goes into the project, not its folder.
    ReplaceFirst(text, QStringLiteral("$hex-filename$"), ExtractFileName(ShortPathName(hexFile)));
    ReplaceFirst(text, QStringLiteral("$target-device$"), DeviceCode(targetDevice));
    ReplaceFirst(text, QStringLiteral("$dev-mode$"), QString::number(DevelopmentMode()));
    // The project sits beside the hex file under the same base name. For example, a hex path of
    // dir/prog.hex gives dir/prog.pjt.
    const QString project = StripExtension(hexFile) + QStringLiteral(".pjt");
    QSaveFile f(project);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // The text is encoded with the local 8-bit codepage, not UTF-8.
    f.write(text.toLocal8Bit());
    f.write("\r\n");
    // QSaveFile replaces the target only when commit succeeds, so a failed write leaves any
    // existing project file unchanged.
    if (!f.commit())
        return QString();
    return ShortPathName(project);
}

} // namespace quillpad
