/*
 * Checks the wizard's text fields page by page, normalises numbers and project names, and writes
 * the collected settings to the INI file that the code generators read. PositiveIntegerValue is
 * the one number parser: ValidatePage applies it through the kNumberRules table, and
 * GeneratorNumber uses it to rewrite accepted "0x" numbers into the "$" form before
 * WriteGenerateIni stores VendorID and ProductID. CleanProjectName runs both when page 3 is
 * checked and when the name is written, so the stored name is always the cleaned one. The list and
 * folder helpers supply fixed choices and default values.
 */
#include "cWizardData.h"
#include "cIniFile.h"
#include "cLanguage.h"
#include "cPaths.h"
#include <QDir>
#include <QStandardPaths>
#include <limits>

using namespace velmar;

namespace quintor {

// The character loop refuses anything but digits of the chosen base, so text such as "-1", "1 2",
// "12h" or "$0x10" gives no value rather than reaching toULongLong.
std::optional<qint64> PositiveIntegerValue(const QString &text) {
    QString digits = text;
    int base = 10;
    if (digits.startsWith(QLatin1Char('$'))) {
        digits = digits.mid(1);
        base = 16;
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = digits.mid(2);
        base = 16;
    }
    // A bare "$" or "0x" leaves no digits and is refused here.
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits) {
        const bool dec = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hex = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!dec && !(base == 16 && hex))
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok, base);
    // Zero is accepted. Anything above 2147483647, the qint32 maximum, is refused, e.g.
    // "$80000000", as is a digit string too long for toULongLong.
    if (!ok || v > qulonglong(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint64(v);
}

// Example: "0x04d8" becomes "$04d8" with the digits' case kept, while "1240", "$04D8" and the
// unparsable "0xZZ" come back unchanged. ParseNumber in pbpgen reads only "$" as a hex mark, which
// is why the "0x" form is rewritten.
QString GeneratorNumber(const QString &text) {
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && PositiveIntegerValue(text))
        return QLatin1Char('$') + text.mid(2);
    return text;
}

// Example: "$4D8" gives 1240 and then "04d8"; "70000" is above 0xFFFF and gives an empty string.
QString LsusbId(const QString &text) {
    const auto v = PositiveIntegerValue(text);
    if (!v || *v > 0xFFFF)
        return QString();
    return QStringLiteral("%1").arg(*v, 4, 16, QLatin1Char('0'));
}

QString ProjectNameMessage() {
    return QStringLiteral(
        "The field 'Project Name' needs a letter or digit: only A-Z, a-z, 0-9 and _ are kept, "
        "and leading digits are dropped.");
}

namespace {
// One numeric check: the page it belongs to, the field reported on failure, the label used in each
// of the two messages, inclusive bounds, and a pointer-to-member that picks the string out of
// TWizardFields.
struct Rule {
    int page;
    TWizardField field;
    const char *label; // as it appears in the positive-integer message
    const char *rangeLabel;
    qint64 lo, hi;
    QString TWizardFields::*member;
};

// Table order is the order of the checks. The output buffer's first message has
// no blank before the parenthesis, as the wizard has always shown it.
const Rule kNumberRules[] = {
    {1, TWizardField::VendorID, "Vendor ID", "Vendor ID", 0, 65535, &TWizardFields::VendorID},
    {1, TWizardField::ProductID, "Product ID", "Product ID", 0, 65535, &TWizardFields::ProductID},
    {2, TWizardField::PollingInput, "Polling (Input)", "Polling (Input)", 1, 255,
     &TWizardFields::PollingInput},
    {2, TWizardField::PollingOutput, "Polling (Output)", "Polling (Output)", 1, 255,
     &TWizardFields::PollingOutput},
    {2, TWizardField::BusPower, "Bus Power", "Bus Power", 1, 255, &TWizardFields::BusPower},
    {2, TWizardField::BufferInput, "Buffer (Input)", "Buffer (Input)", 1, 64,
     &TWizardFields::BufferInput},
    {2, TWizardField::BufferOutput, "Buffer(Output)", "Buffer (Output)", 1, 64,
     &TWizardFields::BufferOutput},
};

TValidation fail(TWizardField f, const QString &msg) {
    return {false, f, msg};
}

// Text of only blanks counts as empty. On success the default TValidation is returned: Ok true,
// Field None, no message.
TValidation requireValue(TWizardField f, const QString &label, const QString &value) {
    if (value.trimmed().isEmpty())
        return fail(f, QStringLiteral("The field '%1' requires a value.").arg(label));
    return {};
}
} // namespace

// Page 0 checks CompanyName before ProductName, so only the first empty one is reported. Any page
// number other than 0 to 3 passes.
TValidation ValidatePage(int page, const TWizardFields &fields) {
    switch (page) {
    case 0: {
        TValidation v = requireValue(TWizardField::CompanyName, QStringLiteral("Company Name"),
                                     fields.CompanyName);
        if (!v.Ok)
            return v;
        return requireValue(TWizardField::ProductName, QStringLiteral("Product Name"),
                            fields.ProductName);
    }
    case 1:
    case 2:
        for (const Rule &r : kNumberRules) {
            if (r.page != page)
                continue;
            // A non-number is reported with label, an out-of-range number with rangeLabel.
            // Example: BufferInput "100" parses but exceeds 64, giving "The field 'Buffer (Input)'
            // must be in the range 1 to 64."
            const auto value = PositiveIntegerValue(fields.*(r.member));
            if (!value)
                return fail(r.field,
                            QStringLiteral("The field '%1' must be a positive integer number.")
                                .arg(QLatin1String(r.label)));
            if (*value < r.lo || *value > r.hi)
                return fail(r.field, QStringLiteral("The field '%1' must be in the range %2 to %3.")
                                         .arg(QLatin1String(r.rangeLabel))
                                         .arg(r.lo)
                                         .arg(r.hi));
        }
        return {};
    case 3: {
        TValidation v = requireValue(TWizardField::ProjectName, QStringLiteral("Project Name"),
                                     fields.ProjectName);
        // The empty check comes first. Text such as "123" or "!!" passes it but cleans to nothing,
        // which gives ProjectNameMessage instead.
        if (v.Ok && CleanProjectName(fields.ProjectName).isEmpty())
            return fail(TWizardField::ProjectName, ProjectNameMessage());
        return v;
    }
    default:
        return {};
    }
}

// Only ASCII letters, digits and "_" survive, so accented letters and blanks are dropped. Example:
// "3d Printer!" keeps "3dPrinter", then the leading "3" goes, giving "dPrinter"; "2_" leaves "_",
// which is returned as empty.
QString CleanProjectName(const QString &name) {
    QString kept;
    for (QChar c : name) {
        const ushort u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_')
            kept += c;
    }
    int i = 0;
    while (i < kept.size() && kept[i].isDigit())
        ++i;
    kept = kept.mid(i).trimmed();
    // "_" alone names nothing; a name needs a letter or digit.
    for (QChar c : kept)
        if (c != QLatin1Char('_'))
            return kept;
    return QString();
}

// Built once on first call from a lambda; later calls return the same list.
const QStringList &ProductIDList() {
    static const QStringList list = [] {
        QStringList l;
        for (int i = 2000; i <= 2009; ++i)
            l << QString::number(i);
        return l;
    }();
    return list;
}

const QStringList &MicrocontrollerList() {
    static const QStringList list = {QStringLiteral("18F2455"), QStringLiteral("18F2550"),
                                     QStringLiteral("18F4455"), QStringLiteral("18F4550")};
    return list;
}

// Example: "C:\\Users\\x\\\\" loses both backslashes and gets "/", giving "C:\\Users\\x/". The
// size guard keeps a lone "/" as "/".
QString WithTrailingSeparator(const QString &folder) {
    QString f = folder;
    while (f.size() > 1 && (f.endsWith(QLatin1Char('/')) || f.endsWith(QLatin1Char('\\'))))
        f.chop(1);
    if (f.endsWith(QLatin1Char('/')))
        return f;
    return f + QLatin1Char('/');
}

// writableLocation returns an empty string when no documents folder is known, hence the fallback.
QString DefaultProjectFolder(const QString &programFolder) {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = programFolder;
    return WithTrailingSeparator(docs);
}

// Section and key names match those ReadDeviceSettings in pbpgen reads. Of the numbers, only
// VendorID and ProductID go through GeneratorNumber; the rest are written as typed.
bool WriteGenerateIni(const QString &fileName, const TWizardFields &f, const TLanguageItem &device,
                      const TLanguageItem &host) {
    TIniFile ini(fileName);
    const QString dev = QStringLiteral("DEVICE");
    ini.WriteString(dev, QStringLiteral("CompanyName"), f.CompanyName);
    ini.WriteString(dev, QStringLiteral("ProductName"), f.ProductName);
    ini.WriteString(dev, QStringLiteral("SerialNumber"), f.SerialNumber);
    ini.WriteString(dev, QStringLiteral("VendorID"), GeneratorNumber(f.VendorID));
    ini.WriteString(dev, QStringLiteral("ProductID"), GeneratorNumber(f.ProductID));
    ini.WriteString(dev, QStringLiteral("PollingInput"), f.PollingInput);
    ini.WriteString(dev, QStringLiteral("PollingOutput"), f.PollingOutput);
    ini.WriteString(dev, QStringLiteral("BusPower"), f.BusPower);
    ini.WriteString(dev, QStringLiteral("BufferInput"), f.BufferInput);
    ini.WriteString(dev, QStringLiteral("BufferOutput"), f.BufferOutput);
    const QString prj = QStringLiteral("PROJECT");
    ini.WriteString(prj, QStringLiteral("Name"), CleanProjectName(f.ProjectName));
    ini.WriteString(prj, QStringLiteral("Path"), f.ProjectFolder);
    const QString usb = QStringLiteral("USBDEVICE");
    ini.WriteString(usb, QStringLiteral("TargetFolder"), device.TargetFolder);
    ini.WriteString(usb, QStringLiteral("Device"), f.Microcontroller);
    // Booleans are stored as "1" or "0".
    ini.WriteString(usb, QStringLiteral("ServiceInterrupt"),
                    f.ServiceInterrupt ? QStringLiteral("1") : QStringLiteral("0"));
    const QString hst = QStringLiteral("HOST");
    ini.WriteString(hst, QStringLiteral("TargetFolder"), host.TargetFolder);
    ini.WriteString(hst, QStringLiteral("TrayApplication"),
                    f.TrayApplication ? QStringLiteral("1") : QStringLiteral("0"));
    // The WriteString results are not checked; only UpdateFile's result is returned.
    return ini.UpdateFile();
}

} // namespace quintor
