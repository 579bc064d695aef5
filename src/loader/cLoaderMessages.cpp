/*
 * Builds the TLoaderDialog values the engine shows: a heading, text, a fixed prompt and links
 * whose index ShowDialog returns. Most go through message(), which defaults to a single Cancel
 * link. The verify and series-mismatch dialogs put their continue link at index 0, the only answer
 * callers take as a go-ahead. Addresses and values appear as '$' plus zero-padded upper-case hex.
 */
#include "cLoaderMessages.h"

#include "cPortCheck.h"

namespace vxloader {

namespace LoaderMessages {
namespace {
const QString kPrompt = QStringLiteral("What do you want to do?");
const QString kCancel = QStringLiteral("Cancel");

// Pads with zeros up to digits and never truncates; e.g. 0x1F0 with 6 digits gives 0001F0, while
// 0x1234567 stays seven digits long.
QString hexDigits(uint32_t v, int digits) {
    return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper();
}

TLoaderDialog message(const QString &heading, const QString &text, QStringList links = {kCancel}) {
    TLoaderDialog d;
    d.heading = heading;
    d.text = text;
    d.prompt = kPrompt;
    d.links = std::move(links);
    return d;
}
} // namespace

TLoaderDialog FileError() {
    return message(
        QStringLiteral("File Read Error"),
        QStringLiteral(
            "Unable to open file. Please ensure that the file you are trying to load is a "
            "valid INHX8M or INHX32 formatted hex file."));
}

TLoaderDialog MissingPort(const QString &port) {
    return message(QStringLiteral("Port Access Error"),
                   QStringLiteral("The serial port %1 does not exist or is not a serial device. "
                                  "Nothing was sent.")
                       .arg(port));
}

TLoaderDialog PortAccess(const QString &port) {
    QString text = QStringLiteral("Unable to connect to the target PIC microcontroller using the "
                                  "assigned serial port.");
    // The permission hint is added only when the check reports that access was denied.
    if (PortPermissionDenied(port))
        text +=
            QStringLiteral("\nYou have no permission to use %1. Serial ports belong to the group "
                           "\"dialout\": add yourself with \"sudo usermod -aG dialout $USER\", "
                           "then log out and in again.")
                .arg(port);
    return message(QStringLiteral("Port Access Error"), text);
}

// Shows the version and device name from the last identification; both are empty after a failed
// connect.
TLoaderDialog Information(const TTargetProfile &profile) {
    return message(QStringLiteral("Loader Information"),
                   QStringLiteral("Firmware Version -") + profile.firmwareVersion +
                       QLatin1Char('\n') + profile.deviceName,
                   {QStringLiteral("Return")});
}

TLoaderDialog CommsError() {
    return message(QStringLiteral("Communications Error"),
                   QStringLiteral("Unable to communicate with the target PIC microcontroller "
                                  "executing the bootloader code"));
}

// EEPROM addresses get 4 hex digits and program addresses 6, e.g. program address 0x7F0 shows as
// $0007F0.
TLoaderDialog ProgramError(uint32_t address, bool eeprom) {
    TLoaderDialog d = message(
        QStringLiteral("Programming Error"),
        eeprom ? QStringLiteral("A problem occurred trying to write to the following EEPROM "
                                "Data location")
               : QStringLiteral("A problem occurred trying to write to the following program "
                                "location"));
    d.details.push_back(
        {QStringLiteral("Address  :"), QLatin1Char('$') + hexDigits(address, eeprom ? 4 : 6)});
    return d;
}

// Read and expected values use 2 digits for EEPROM bytes and 4 for program words, e.g. 0x3FFF and
// 0x0123 show as $3FFF and $0123.
TLoaderDialog VerifyError(uint32_t address, uint16_t read, uint16_t expected, bool eeprom) {
    TLoaderDialog d =
        eeprom ? message(
                     QStringLiteral("Data Verification Error"),
                     QStringLiteral("A problem occurred trying to verify the following EEPROM data "
                                    "location"),
                     {QStringLiteral("Continue Verifying"), kCancel})
               : message(QStringLiteral("Program Verification Error"),
                         QStringLiteral("A problem occurred trying to verify the following program "
                                        "location"),
                         {QStringLiteral("Continue Verifying"), kCancel});
    d.details.push_back(
        {QStringLiteral("Address  :"), QLatin1Char('$') + hexDigits(address, eeprom ? 4 : 6)});
    d.details.push_back(
        {QStringLiteral("Value Read :"), QLatin1Char('$') + hexDigits(read, eeprom ? 2 : 4)});
    d.details.push_back(
        {QStringLiteral("Expected :"), QLatin1Char('$') + hexDigits(expected, eeprom ? 2 : 4)});
    return d;
}

// The limit is printed with at least 4 digits, e.g. 32240 shows as $7DF0.
TLoaderDialog CodeProtect(int userCodeLimit) {
    return message(QStringLiteral("Bootloader Code Protect"),
                   QStringLiteral("Unable to write user code as the address extends into protected "
                                  "bootloader code space located at $") +
                       hexDigits(static_cast<uint32_t>(userCodeLimit), 4));
}

TLoaderDialog DataRange(const QString &deviceName) {
    return message(
        QStringLiteral("Data Write Error"),
        QStringLiteral("Unable to write EEPROM data as the address exceeds the allowable "
                       "range for the ") +
            deviceName);
}

TLoaderDialog SeriesMismatch() {
    return message(QStringLiteral("Microcontroller Series Mismatch"),
                   QStringLiteral("The target microcontroller uses a different "
                                  "instruction format from the loaded "
                                  "*.hex file. For example, you might be trying "
                                  "to program a 16F8xx(x) series with "
                                  "a *.hex file assembled for a 18Fxxx device."),
                   {QStringLiteral("Continue programming anyway"), kCancel});
}

TLoaderDialog NoErase() {
    return message(
        QStringLiteral("Microcontroller Erase"),
        QStringLiteral("This feature is only available for the 16F8x and 18Fxxx(x) series "
                       "of microcontroller devices."));
}

// Built without message(), so it has no prompt or links; it is shown through ResetDialogShow and
// closed by the engine or by its close box.
TLoaderDialog ResetRequired() {
    TLoaderDialog d;
    d.heading = QStringLiteral("Reset Required");
    d.text = QStringLiteral(
        "Please reset the target microcontroller in order to access the bootloader process...");
    return d;
}
} // namespace LoaderMessages

} // namespace vxloader
