/*
 * Drives a serial bootloader on a PIC target: reading, programming, verifying, erasing and
 * starting the chip over a byte link, using the hex image in m_image and the options in m_opt.
 * Start sets up the status window and dispatches to Read, Program, Verify, Erase, Run or
 * Information. Each of these opens the link and calls Connect, which pings the chip and identifies
 * it into m_profile; the profile then picks the 14-bit or 16-bit exchange routines. Most exchanges
 * are a command byte and an ACK from the target, then addresses and data. m_continue is shared by
 * every step: error dialogs and Cancel clear it, and pump returns it after letting the view
 * process messages, so a cleared flag stops the running loop at its next pump.
 */
#include "UnitProgram.h"

#include "cSettings.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace LoaderCodes;

const QString TFormProgram::kRegistryKey =
    QStringLiteral("\\Software\\TenburyUK\\VelmarLoader_5000");

namespace {
const QString kPrompt = QStringLiteral("What do you want to do?");
const QString kCancel = QStringLiteral("Cancel");

// Upper-case, zero-padded hex: hexDigits(0x1F0, 6) gives "0001F0"; a value wider than digits is
// printed in full.
QString hexDigits(uint32_t v, int digits) {
    return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper();
}

// Every loader dialog shares the prompt line, and links default to a single Cancel. The callers
// below treat a ShowDialog answer of 0 as the first link.
TLoaderDialog message(const QString &heading, const QString &text, QStringList links = {kCancel}) {
    TLoaderDialog d;
    d.heading = heading;
    d.text = text;
    d.prompt = kPrompt;
    d.links = std::move(links);
    return d;
}
} // namespace

TFormProgram::TFormProgram(TProgramView *view, std::unique_ptr<TLinkPort> port)
    : m_view(view), m_link(std::move(port)) {}

TFormProgram::~TFormProgram() = default;

// ------------------------------------------------------------------ image

int TFormProgram::LoadFile(const QString &name, bool quickCheck) {
    return m_image.LoadFile(name, quickCheck);
}

bool TFormProgram::ReloadWithProgress() {
    const QString name = m_image.FileName();
    if (name.isEmpty())
        return false;
    // Progress is a rounded percentage: 3 of 8 done shows lround(37.5) = 38; a zero total shows
    // nothing.
    m_image.LoadFile(name, false, [this](int done, int total) {
        if (total > 0 && m_view)
            m_view->StatusProgress(static_cast<int>(std::lround(100.0 * done / total)));
    });
    // LoadFile's own result is not used; success is judged by the image still having a file name
    // after the load.
    return !m_image.FileName().isEmpty();
}

TLoaderDialog TFormProgram::FileErrorDialog() {
    return message(
        QStringLiteral("File Read Error"),
        QStringLiteral(
            "Unable to open file. Please ensure that the file you are trying to load is a "
            "valid INHX8M or INHX32 formatted hex file."));
}

TLoaderDialog TFormProgram::MissingPortDialog(const QString &port) {
    return message(QStringLiteral("Port Access Error"),
                   QStringLiteral("The serial port %1 does not exist or is not a serial device. "
                                  "Nothing was sent.")
                       .arg(port));
}

TLoaderDialog TFormProgram::PortAccessDialog(const QString &port) {
    QString text = QStringLiteral("Unable to connect to the target PIC microcontroller using the "
                                  "assigned serial port.");
#ifndef Q_OS_WIN
    // On non-Windows systems, the permission note is added only when the port path exists but
    // cannot be opened for both reading and writing and errno says EACCES. A missing port or any
    // other failure keeps the plain text.
    const QByteArray path = QFile::encodeName(port);
    if (!port.isEmpty() && ::access(path.constData(), F_OK) == 0 &&
        ::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES)
        text +=
            QStringLiteral("\nYou have no permission to use %1. Serial ports belong to the group "
                           "\"dialout\": add yourself with \"sudo usermod -aG dialout $USER\", "
                           "then log out and in again.")
                .arg(port);
#endif
    return message(QStringLiteral("Port Access Error"), text);
}

// Shows the firmware version and device name that the last Connect stored in the profile; both are
// empty when that Connect did not get through identification.
TLoaderDialog TFormProgram::InformationDialog() const {
    TLoaderDialog d = message(QStringLiteral("Loader Information"),
                              QStringLiteral("Firmware Version -") + m_profile.firmwareVersion +
                                  QLatin1Char('\n') + m_profile.deviceName,
                              {QStringLiteral("Return")});
    return d;
}

// ------------------------------------------------------------------ options

void TFormProgram::LoadSettings() {
    // When the key cannot be opened, every option keeps its current value. Flags are read in the
    // array's order, so the rest that keep their defaults after a missing flag are the entries
    // listed after it.
    TRegistry reg;
    if (!reg.OpenKey(kRegistryKey, false))
        return;
    // A missing or unreadable value ends the group: it and the rest keep their defaults.
    if (reg.ReadString(QStringLiteral("Com"), m_opt.Com) != TReadResult::Ok)
        return;
    if (reg.ReadInteger(QStringLiteral("Baudrate"), m_opt.Baudrate) != TReadResult::Ok)
        return;
    const std::pair<const char *, bool *> flags[] = {
        {"AutoDetect", &m_opt.AutoDetect},
        {"ProgramCode", &m_opt.ProgramCode},
        {"ProgramData", &m_opt.ProgramData},
        {"VerifyCode", &m_opt.VerifyCode},
        {"VerifyData", &m_opt.VerifyData},
        {"ProgramVerifyCode", &m_opt.ProgramVerifyCode},
        {"ProgramVerifyData", &m_opt.ProgramVerifyData},
        {"RunAfterProgram", &m_opt.RunAfterProgram},
        {"VerifyAfterProgram", &m_opt.VerifyAfterProgram},
        {"LoadBeforeProgram", &m_opt.LoadBeforeProgram},
        {"SoftwareReset", &m_opt.SoftwareReset},
        {"FullEraseBefore", &m_opt.FullEraseBefore},
    };
    for (const auto &f : flags) {
        bool v = false;
        if (reg.ReadBool(QLatin1String(f.first), v) != TReadResult::Ok)
            return;
        *f.second = v;
    }
}

// Writes every name LoadSettings reads, Com and Baudrate first, so LoadSettings finds each value
// it asks for. Sync flushes the writes at the end.
void TFormProgram::SaveSettings() const {
    TRegistry reg;
    if (!reg.OpenKey(kRegistryKey, true))
        return;
    reg.WriteString(QStringLiteral("Com"), m_opt.Com);
    reg.WriteInteger(QStringLiteral("Baudrate"), m_opt.Baudrate);
    reg.WriteBool(QStringLiteral("AutoDetect"), m_opt.AutoDetect);
    reg.WriteBool(QStringLiteral("ProgramCode"), m_opt.ProgramCode);
    reg.WriteBool(QStringLiteral("ProgramData"), m_opt.ProgramData);
    reg.WriteBool(QStringLiteral("VerifyCode"), m_opt.VerifyCode);
    reg.WriteBool(QStringLiteral("VerifyData"), m_opt.VerifyData);
    reg.WriteBool(QStringLiteral("ProgramVerifyCode"), m_opt.ProgramVerifyCode);
    reg.WriteBool(QStringLiteral("ProgramVerifyData"), m_opt.ProgramVerifyData);
    reg.WriteBool(QStringLiteral("RunAfterProgram"), m_opt.RunAfterProgram);
    reg.WriteBool(QStringLiteral("VerifyAfterProgram"), m_opt.VerifyAfterProgram);
    reg.WriteBool(QStringLiteral("LoadBeforeProgram"), m_opt.LoadBeforeProgram);
    reg.WriteBool(QStringLiteral("SoftwareReset"), m_opt.SoftwareReset);
    reg.WriteBool(QStringLiteral("FullEraseBefore"), m_opt.FullEraseBefore);
    reg.Sync();
}

// ------------------------------------------------------------------ receive primitives

bool TFormProgram::expectAck() {
    // Consumes one reply byte within REPLY_TIMEOUT_MS; a timeout and any byte other than ACK both
    // give false.
    uint8_t b = 0;
    return m_link.ReadByte(b, REPLY_TIMEOUT_MS) && b == ACK;
}

bool TFormProgram::receive(uint8_t &b) {
    // Equivalent to polling for a byte for up to 100 ms, without spinning
    // (a byte already waiting comes back at once).
    return m_link.ReadByte(b, REPLY_TIMEOUT_MS);
}

bool TFormProgram::receiveWord(uint16_t &w) {
    // Words arrive low byte first: 0x34 then 0x12 gives 0x1234. w is left untouched when either
    // byte times out.
    uint8_t lo = 0, hi = 0;
    if (!receive(lo) || !receive(hi))
        return false;
    w = static_cast<uint16_t>(hi << 8 | lo);
    return true;
}

void TFormProgram::sendAddress16(uint32_t byteAddress) {
    // Byte addresses go out low byte first: 0x012345 sends 45 and 23, then 01 only with
    // threeByteAddress, so a two-byte target never sees the top byte.
    send(static_cast<uint8_t>(byteAddress & 0xFF));
    send(static_cast<uint8_t>((byteAddress >> 8) & 0xFF));
    if (m_profile.threeByteAddress)
        send(static_cast<uint8_t>((byteAddress >> 16) & 0xFF));
}

void TFormProgram::waitMs(int ms) {
    // A short plain wait: the protocol's settle times, no message processing.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms + 1));
}

// ------------------------------------------------------------------ dialogs

bool TFormProgram::commsError() {
    // The dialog appears only while m_continue is still set, so after a cancel or an earlier error
    // the user gets no second message. It always returns false, which lets callers write return
    // commsError().
    if (m_continue && m_view)
        m_view->ShowDialog(
            message(QStringLiteral("Communications Error"),
                    QStringLiteral("Unable to communicate with the target PIC microcontroller "
                                   "executing the bootloader code")));
    m_continue = false;
    return false;
}

void TFormProgram::portAccessError() {
    if (m_view)
        m_view->ShowDialog(PortAccessDialog(m_link.PortName()));
}

void TFormProgram::programError(uint32_t address, bool eeprom) {
    // Code addresses print as six hex digits and EEPROM addresses as four: 0x1A shows as $00001A
    // or $001A.
    TLoaderDialog d = message(
        QStringLiteral("Programming Error"),
        eeprom ? QStringLiteral("A problem occurred trying to write to the following EEPROM "
                                "Data location")
               : QStringLiteral("A problem occurred trying to write to the following program "
                                "location"));
    d.details.push_back(
        {QStringLiteral("Address  :"), QLatin1Char('$') + hexDigits(address, eeprom ? 4 : 6)});
    if (m_view)
        m_view->ShowDialog(d);
    m_continue = false;
}

bool TFormProgram::verifyError(uint32_t address, uint16_t read, uint16_t expected, bool eeprom) {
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
    // Answer 0, Continue Verifying, keeps the run going. Cancel, any other answer and a missing
    // view (-1) clear m_continue and stop it.
    const int choice = m_view ? m_view->ShowDialog(d) : -1;
    if (choice == 0)
        return true;
    m_continue = false;
    return false;
}

void TFormProgram::addressError() {
    if (m_view)
        m_view->ShowDialog(message(
            QStringLiteral("Bootloader Code Protect"),
            QStringLiteral("Unable to write user code as the address extends into protected "
                           "bootloader code space located at $") +
                hexDigits(static_cast<uint32_t>(m_profile.userCodeLimit), 4)));
    m_continue = false;
}

void TFormProgram::dataAddressError() {
    if (m_view)
        m_view->ShowDialog(message(
            QStringLiteral("Data Write Error"),
            QStringLiteral("Unable to write EEPROM data as the address exceeds the allowable "
                           "range for the ") +
                m_profile.deviceName));
    m_continue = false;
}

bool TFormProgram::seriesMismatch() {
    // Only the first link continues. Without a view the answer is -1, so a mismatch then always
    // stops programming.
    const int choice = m_view ? m_view->ShowDialog(message(
                                    QStringLiteral("Microcontroller Series Mismatch"),
                                    QStringLiteral("The target microcontroller uses a different "
                                                   "instruction format from the loaded "
                                                   "*.hex file. For example, you might be trying "
                                                   "to program a 16F8xx(x) series with "
                                                   "a *.hex file assembled for a 18Fxxx device."),
                                    {QStringLiteral("Continue programming anyway"), kCancel}))
                              : -1;
    return choice == 0;
}

void TFormProgram::noEraseDialog() {
    if (m_view)
        m_view->ShowDialog(message(
            QStringLiteral("Microcontroller Erase"),
            QStringLiteral("This feature is only available for the 16F8x and 18Fxxx(x) series "
                           "of microcontroller devices.")));
}

bool TFormProgram::pump() {
    // Long loops hand control to the view only here, so a Cancel raised by the view's events runs
    // inside this call, and its cleared flag is returned at once.
    if (m_view)
        m_view->ProcessMessages();
    return m_continue;
}

void TFormProgram::Cancel() {
    // Clearing m_resetNotCancelled as well ends the waiting loop in resetDialog, not just a
    // running operation.
    m_continue = false;
    m_resetNotCancelled = false;
}

void TFormProgram::progress(long long done, long long total) {
    if (!m_view)
        return;
    // Example: done 150 of total 400 gives lround(37.5) = 38. A zero total gives 0, and the clamp
    // keeps counts past the total at 100.
    int p = total > 0 ? static_cast<int>(std::lround(100.0 / static_cast<double>(total) *
                                                     static_cast<double>(done)))
                      : 0;
    m_view->StatusProgress(std::clamp(p, 0, 100));
}

void TFormProgram::caption(const QString &c) {
    if (m_view)
        m_view->StatusCaption(c);
}

// ------------------------------------------------------------------ connection

void TFormProgram::ApplyLinkSettings() {
    // The rate follows m_fast, which SwitchSpeed sets and which Connect, Run and
    // SendRunAtCurrentSpeed clear. Callers apply these settings just before Open.
    m_link.SetBaudRate(m_fast ? BAUD_FAST : BAUD_SLOW);
    m_link.SetPortName(m_opt.Com);
}

bool TFormProgram::Is14BitTarget() const {
    // The family comes from the device name Connect stored. A name beginning "pic16f" in any case,
    // after trimming, counts as 14-bit; any other name, an empty one included, selects the 16-bit
    // routines.
    return m_profile.deviceName.trimmed().startsWith(QLatin1String("PIC16F"), Qt::CaseInsensitive);
}

bool TFormProgram::openLink(bool reuse, bool &opened) {
    // With reuse, an already open link is kept and opened stays false, so Verify run from Program
    // does not close the link Program still needs. opened tells the caller whether the close is
    // its own.
    opened = false;
    if (reuse && m_link.IsOpen())
        return true;
    ApplyLinkSettings();
    if (!m_link.Open()) {
        portAccessError();
        return false;
    }
    opened = true;
    return true;
}

bool TFormProgram::resetDialog() {
    TLoaderDialog d;
    d.heading = QStringLiteral("Reset Required");
    d.text = QStringLiteral(
        "Please reset the target microcontroller in order to access the bootloader process...");
    // Set before the loop, so only a Cancel during this wait can end it.
    m_resetNotCancelled = true;
    bool found = false;
    if (m_view)
        m_view->ResetDialogShow(d);
    while (!found && m_resetNotCancelled) {
        if (m_view)
            m_view->ProcessMessages();
        if (!m_resetNotCancelled)
            break;
        // Each round purges the link before pinging, so a byte left over from the previous round
        // cannot count as an answer.
        m_link.Recover();
        m_link.Purge();
        uint8_t b = 0;
        if (!m_link.WriteByte(PING)) {
            waitMs(10); // nothing to wait for on a dead port; do not spin
            continue;
        }
        // Any reply byte here counts as the target waking; only the confirmation pings below must
        // answer ACK.
        if (!m_link.ReadByte(b, RESET_PING_MS))
            continue;
        bool confirmed = true;
        // found is cleared before each ping and the loop stops at the first miss, so found ends
        // true only when all QUICK_PINGS pings answered ACK. A miss sends the outer loop back to
        // waiting.
        for (int i = 0; i < QUICK_PINGS && confirmed && m_resetNotCancelled; ++i) {
            if (m_view)
                m_view->ProcessMessages();
            m_link.Purge();
            found = false;
            if (m_link.WriteByte(PING) && m_link.ReadByte(b, QUICK_PING_MS) && b == ACK)
                found = true;
            confirmed = found;
        }
    }
    if (m_view)
        m_view->ResetDialogClose();
    return found && m_resetNotCancelled;
}

// Reaches the bootloader and identifies the chip. A first ping is tried at the current speed.
// Without ACK, the link drops to the slow rate and reopens after 20 ms, DTR is pulsed for 250 ms
// when SoftwareReset is on, QUICK_PINGS pings are retried, and as a last step the user is asked to
// reset the chip. Once the chip answers, IDENTIFY yields the bytes the profile is built from, and
// the speed may then be raised.
bool TFormProgram::Connect() {
    // Cleared first, so a Connect that fails before identification leaves them empty, which Start
    // uses as the Information result.
    m_profile.firmwareVersion.clear();
    m_profile.deviceName.clear();
    m_link.Purge();
    send(PING);
    bool ack = expectAck();
    if (!ack) {
        m_fast = false;
        m_link.Close();
        ApplyLinkSettings();
        waitMs(20);
        if (!m_link.Open()) {
            portAccessError();
            return false;
        }
        if (m_opt.SoftwareReset) {
            // No-op on devices without modem lines (pseudo-terminals).
            m_link.SetDTR(true);
            waitMs(250);
            m_link.SetDTR(false);
        }
        for (int i = 0; i < QUICK_PINGS && !ack; ++i) {
            m_link.Purge();
            uint8_t b = 0;
            if (m_link.WriteByte(PING) && m_link.ReadByte(b, QUICK_PING_MS))
                ack = b == ACK;
        }
        if (!ack) {
            ack = resetDialog();
            // Cancelling the reset dialog stops the whole operation, not just this connection.
            m_continue = m_resetNotCancelled;
        }
    }
    if (!ack)
        return false;
    m_link.Purge();
    send(IDENTIFY);
    // The IDENTIFY acknowledgement is not checked; the required version and device reads below
    // decide whether identification goes on.
    expectAck();
    uint8_t version = 0, device = 0, extended = 0;
    if (!receive(version) || !receive(device))
        return false;
    // A missing third byte reads as 0, and Identify then takes the table code from the device
    // byte's low nibble.
    if (!receive(extended))
        extended = 0;
    bool ok = Identify(version, device, extended);
    if (ok) {
        // With AutoDetect, the speed is raised whenever the target reports a non-zero speed class;
        // otherwise only when the Baudrate option is BAUD_FAST.
        if (m_opt.AutoDetect) {
            if (m_profile.speedClass > 0)
                ok = SwitchSpeed();
        } else if (m_opt.Baudrate == BAUD_FAST) {
            ok = SwitchSpeed();
        }
    }
    m_link.Purge();
    return ok;
}

bool TFormProgram::Identify(uint8_t version, uint8_t device, uint8_t extended) {
    TTargetProfile &p = m_profile;
    p.fourWord = p.rowErase = p.reloc8 = p.reloc4 = false;
    p.threeByteAddress = false;
    // Version byte 0x22 gives major 2 and minor 2. firmwareVersion shows it with the locale's
    // decimal point, while firmwareValue is built with "." and parses as 2.2 whatever the locale.
    const int major = version >> 4;
    const int minor = version & 0x0F;
    p.firmwareVersion = QString::number(major) + QLocale().decimalPoint() + QString::number(minor);
    p.firmwareValue = QStringLiteral("%1.%2").arg(major).arg(minor).toDouble();
    p.speedClass = device >> 4;
    p.blockSize = 8;
    // A non-zero extended byte replaces the device byte's low nibble as the table code; the high
    // nibble is the speed class either way.
    const int code = extended != 0 ? extended : (device & 0x0F);
    const TTargetRow row = TargetRow(code);
    p.deviceName = QString::fromLatin1(row.name);
    if (!row.known) {
        p.flashSize = p.eepromSize = p.userCodeLimit = 0;
    } else {
        p.flashSize = row.flash;
        p.eepromSize = row.eeprom;
        // A negative table limit leaves userCodeLimit as it stood before this call.
        if (row.limit >= 0)
            p.userCodeLimit = row.limit;
        p.fourWord = row.fourWord;
        p.rowErase = row.rowErase;
        p.reloc8 = row.reloc8;
        p.reloc4 = row.reloc4;
    }
    bool ok = true;
    bool garbage = false; // a report no chip can make fails whatever follows
    // Firmware 2.0 and later appends a three-byte flash size and a two-byte amount taken off it,
    // and switches addresses to three bytes.
    if (p.firmwareValue >= 2.0) {
        p.threeByteAddress = true;
        uint8_t b0, b1, b2, c0, c1;
        if (receive(b0) && receive(b1) && receive(b2)) {
            p.flashSize = b2 * 65536 + b1 * 256 + b0;
            if (receive(c0) && receive(c1)) {
                // Example: flash bytes 00 40 00 give 16384 and then 00 02 give 512, so
                // userCodeLimit = 16384 - 512 - 16 = 15856.
                p.userCodeLimit = p.flashSize - (c1 * 256 + c0) - 16;
                // A report that leaves no room for user code is garbage, not a chip.
                if (p.userCodeLimit <= 0) {
                    p.userCodeLimit = 0;
                    ok = false;
                    garbage = true;
                }
            } else {
                ok = false;
            }
        } else {
            ok = false;
        }
    }
    // Firmware 2.2 and later appends the block size in bytes that code reads and writes use; 8 is
    // kept when it is missing or unusable.
    if (p.firmwareValue >= 2.2) {
        uint8_t bs = 0;
        if (receive(bs)) {
            // Blocks are moved as whole words; zero or odd sizes cannot be framed.
            if (bs >= 2 && (bs & 1) == 0) {
                p.blockSize = bs;
                ok = true;
            } else {
                p.blockSize = 8;
                ok = false;
            }
        } else {
            p.blockSize = 8;
            ok = false;
        }
    }
    if (p.firmwareValue >= 3.0) {
        QString name;
        // Firmware 3.0 and later sends up to ten name characters. Reading stops at the first
        // timeout and trailing zero bytes are cut, so a nine-character name padded with one zero
        // keeps nine characters.
        for (int i = 0; i < 10; ++i) {
            uint8_t c = 0;
            if (!receive(c))
                break;
            name += QChar::fromLatin1(static_cast<char>(c));
        }
        while (name.endsWith(QChar(0)))
            name.chop(1);
        p.deviceName = name;
        ok = false;
    }
    return ok && !garbage;
}

// Sends SPEED and, after ACK, the rate code for the reported speed class at the old rate, then
// reopens the link at BAUD_FAST. m_fast is set first so that later ApplyLinkSettings calls keep
// the fast rate.
bool TFormProgram::SwitchSpeed() {
    m_link.Purge();
    send(SPEED);
    if (!expectAck())
        return false;
    m_fast = true;
    const int rate = RateCode(m_profile.speedClass);
    // A negative rate code sends nothing, but the link still moves to the fast rate.
    if (rate >= 0)
        send(static_cast<uint8_t>(rate));
    m_link.Close();
    m_link.SetBaudRate(BAUD_FAST);
    return m_link.Open();
}

// ------------------------------------------------------------------ exchanges

bool TFormProgram::erase14(uint16_t row) {
    // The row address follows the ACK, and no reply is awaited.
    send(ERASE_BLOCK);
    if (!expectAck())
        return commsError();
    sendWord(row);
    return true;
}

bool TFormProgram::erase16(uint32_t byteAddress) {
    send(ERASE_BLOCK);
    if (!expectAck())
        return commsError();
    sendAddress16(byteAddress);
    return true;
}

// Erases row 0 without losing the chip's first four words. Each word is read through READ_VECTOR
// by index, the row is erased, the four are written back with WRITE_VECTOR at address 0, and the
// four echoed words are read and discarded.
bool TFormProgram::eraseRowZero14() {
    uint16_t kept[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        send(READ_VECTOR);
        if (!expectAck())
            return commsError();
        send(static_cast<uint8_t>(i));
        send(0x00);
        if (!receiveWord(kept[i]))
            return commsError();
    }
    if (!erase14(0))
        return false;
    send(WRITE_VECTOR);
    if (!expectAck())
        return commsError();
    send(0x00);
    send(0x00);
    for (uint16_t w : kept)
        sendWord(w);
    for (int i = 0; i < 4; ++i) {
        uint16_t e;
        if (!receiveWord(e))
            return commsError();
    }
    return true;
}

bool TFormProgram::eraseBlockZero16(const std::vector<uint16_t> *map,
                                    const std::vector<uint8_t> *used) {
    // Four words are read from address 0 before the erase. When the first is zero, the next two
    // move down one place. Only two kept words are written back; slots 2 and 3 come from the image
    // map when it holds them and are 0x0000 otherwise, as always when Erase passes null pointers.
    uint16_t kept[4] = {0, 0, 0, 0};
    send(READ_VECTOR);
    if (!expectAck())
        return commsError();
    sendAddress16(0);
    for (uint16_t &w : kept)
        if (!receiveWord(w))
            return commsError();
    if (!erase16(0))
        return false;
    send(WRITE_VECTOR);
    if (!expectAck())
        return commsError();
    sendAddress16(0);
    if (kept[0] == 0x0000) {
        kept[0] = kept[1];
        kept[1] = kept[2];
    }
    sendWord(kept[0]);
    sendWord(kept[1]);
    for (size_t slot = 2; slot < 4; ++slot) {
        const bool have = map && used && slot < used->size() && (*used)[slot];
        sendWord(have ? (*map)[slot] : 0x0000);
    }
    for (int i = 0; i < 4; ++i) {
        uint16_t e;
        if (!receiveWord(e))
            return commsError();
    }
    return true;
}

bool TFormProgram::readCode14(uint16_t address, uint16_t &w) {
    send(READ_CODE);
    if (!expectAck())
        return commsError();
    sendWord(address);
    if (!receiveWord(w))
        return commsError();
    return true;
}

bool TFormProgram::readData14(uint8_t address, uint8_t &b) {
    send(READ_DATA);
    if (!expectAck())
        return commsError();
    send(address);
    if (!receive(b))
        return commsError();
    return true;
}

// 16-bit data addresses go out as two bytes, with a zero third byte on targets that use three-byte
// addresses.
bool TFormProgram::readData16(uint16_t address, uint8_t &b) {
    send(READ_DATA);
    if (!expectAck())
        return commsError();
    sendWord(address);
    if (m_profile.threeByteAddress)
        send(0x00);
    if (!receive(b))
        return commsError();
    return true;
}

// The target echoes the byte it wrote. matched reports whether the echo equals value, and the
// caller decides whether that matters.
bool TFormProgram::writeData16(uint16_t address, uint8_t value, bool &matched) {
    send(WRITE_DATA);
    if (!expectAck())
        return commsError();
    sendWord(address);
    if (m_profile.threeByteAddress)
        send(0x00);
    send(value);
    uint8_t e = 0;
    if (!receive(e))
        return commsError();
    matched = e == value;
    return true;
}

// ------------------------------------------------------------------ program

bool TFormProgram::programEepromRecord14(const THexLine &l, bool retries, long long total) {
    // Each byte is its own WRITE_DATA exchange with a one-byte address and an echoed byte. The
    // range check runs after each ACK; for example, wordAddress 250 with 8 words on a 256-byte
    // EEPROM reaches 257 and fails. A matched or unverified byte adds to progress, and with
    // ProgramVerifyData off no pass ever repeats.
    const int n = l.WordCount();
    // With retries the record is sent again while any byte's echo differed, at
    // most five more times; a byte that never matched is an error.
    for (int pass = 0;; ++pass) {
        bool mismatch = false;
        for (const THexWord &w : l.Words()) {
            send(WRITE_DATA);
            if (!expectAck())
                return commsError();
            if (static_cast<int>(l.wordAddress) + n - 1 >= m_profile.eepromSize) {
                dataAddressError();
                return false;
            }
            send(static_cast<uint8_t>(w.address));
            send(w.lo);
            uint8_t e = 0;
            if (!receive(e))
                return commsError();
            if (m_opt.ProgramVerifyData && e != w.lo) {
                if (!retries || pass >= 5) {
                    programError(w.address, true);
                    return false;
                }
                mismatch = true;
            } else {
                ++m_progressDone;
            }
            progress(m_progressDone, total);
            if (!pump())
                return false;
        }
        if (!mismatch)
            return true;
    }
}

// Sends the whole record in one WRITE_CODE exchange: the word count, the first word's address,
// then each word with a two-byte echo after it. Example of the limit check: wordAddress 0x1F0 with
// 8 words ends at 0x1F7, allowed below a limit of 0x1F8 and refused at 0x1F4. Unlike EEPROM
// records, retries are always allowed here.
bool TFormProgram::programCodeRecord14(const THexLine &l, long long total) {
    const int n = l.WordCount();
    const uint16_t first = n > 0 ? l.GetWord(0).address : l.wordAddress;
    // The record is sent again while any word's echo differed (a word whose
    // write failed must be written again even when later words matched), at
    // most five more times; a word that never matched is an error.
    for (int pass = 0;; ++pass) {
        send(WRITE_CODE);
        if (!expectAck())
            return commsError();
        if (static_cast<int>(l.wordAddress) + n - 1 >= m_profile.userCodeLimit) {
            addressError();
            return false;
        }
        send(static_cast<uint8_t>(n));
        sendWord(first);
        bool mismatch = false;
        for (const THexWord &w : l.Words()) {
            send(w.lo);
            send(w.hi);
            uint16_t e;
            if (!receiveWord(e))
                return commsError();
            if (m_opt.ProgramVerifyCode && e != w.Value()) {
                if (pass >= 5) {
                    programError(w.address, false);
                    return false;
                }
                mismatch = true;
            } else {
                ++m_progressDone;
            }
        }
        progress(m_progressDone, total);
        if (!pump())
            return false;
        if (!mismatch)
            return true;
    }
}

bool TFormProgram::programRecords14() {
    // Records are written in file order, and total counts only the kinds the options enable.
    const long long total =
        (m_opt.ProgramCode ? CodeWordCount() : 0) + (m_opt.ProgramData ? DataWordCount() : 0);
    m_progressDone = 0;
    for (int li = 0; li < m_image.LineCount(); ++li) {
        const THexLine &l = m_image.Line(li);
        if (l.kind == KIND_CODE && m_opt.ProgramCode) {
            if (!programCodeRecord14(l, total))
                return false;
        } else if (l.kind == KIND_EEPROM14 && m_opt.ProgramData) {
            if (!programEepromRecord14(l, true, total))
                return false;
        }
    }
    return true;
}

// Words go out in groups of four from the record's start, each group with its first word's
// address. A short tail is padded with 0xFFFF, which is sent but not verified. Example: 6 words
// make groups at 0 and 4, the second sending two words and two pads.
bool TFormProgram::programFourWordRecord14(const THexLine &l, long long total) {
    const int n = l.WordCount();
    for (int c = 0; c < n; c += 4) {
        send(WRITE_CODE);
        if (!expectAck())
            return commsError();
        sendWord(l.GetWord(c).address);
        for (int k = 0; k < 4; ++k)
            sendWord(c + k < n ? l.GetWord(c + k).Value() : 0xFFFF);
        for (int k = 0; k < 4; ++k) {
            uint16_t e;
            if (!receiveWord(e))
                return commsError();
            if (m_opt.ProgramVerifyCode && c + k < n && e != l.GetWord(c + k).Value()) {
                programError(l.GetWord(c + k).address, false);
                return false;
            }
            ++m_progressDone;
        }
        progress(m_progressDone, total);
        if (!pump())
            return false;
    }
    return true;
}

bool TFormProgram::programFourWord14(bool rowErase) {
    const long long total =
        (m_opt.ProgramCode ? CodeWordCount() : 0) + (m_opt.ProgramData ? DataWordCount() : 0);
    m_progressDone = 0;
    const int limit = m_profile.userCodeLimit;
    // Rows span 32 addresses: a limit of 1000 gives (1000 + 31) / 32 = 32 rows, each erased at
    // most once.
    const int rows = limit > 0 ? (limit + 31) / 32 : 0;
    std::vector<uint8_t> erased(static_cast<size_t>(rows), 0);
    int nextRow = 0;
    bool firstCode = true;
    for (int li = 0; li < m_image.LineCount(); ++li) {
        const THexLine &l = m_image.Line(li);
        if (l.kind == KIND_CODE && m_opt.ProgramCode) {
            // With row erase, the row at flashSize - 32 is erased once, before the first code
            // record is written.
            if (rowErase && firstCode) {
                firstCode = false;
                if (!erase14(static_cast<uint16_t>(m_profile.flashSize - 32)))
                    return false;
            }
            const int n = l.WordCount();
            const int last = static_cast<int>(l.wordAddress) + n - 1;
            if (last >= limit) {
                addressError();
                return false;
            }
            if (rowErase && !m_opt.FullEraseBefore) {
                // Every row up to the one just past this record is erased before
                // the record is written, so a sparse image never writes onto an
                // unerased row.
                while (nextRow < rows && nextRow * 32 <= last + 8) {
                    if (!erased[static_cast<size_t>(nextRow)]) {
                        // Row 0 goes through eraseRowZero14 so the chip's first four words survive
                        // the erase.
                        const bool ok = nextRow == 0 ? eraseRowZero14()
                                                     : erase14(static_cast<uint16_t>(nextRow * 32));
                        if (!ok)
                            return false;
                        erased[static_cast<size_t>(nextRow)] = 1;
                    }
                    ++nextRow;
                }
            }
            if (!programFourWordRecord14(l, total))
                return false;
        } else if (l.kind == KIND_EEPROM14 && m_opt.ProgramData) {
            // EEPROM retries are allowed only when rows are not being erased.
            if (!programEepromRecord14(l, !rowErase, total))
                return false;
        }
    }
    return true;
}

// Writes code in blocks of B words laid out by address rather than by record, so words from
// several records share one WRITE_CODE exchange. Blocks without any image word are skipped, gaps
// are filled with 0xFFFF and not verified, and progress adds only the image words each block
// holds.
bool TFormProgram::programBlocks14(int B) {
    const long long total =
        (m_opt.ProgramCode ? CodeWordCount() : 0) + (m_opt.ProgramData ? DataWordCount() : 0);
    m_progressDone = 0;
    const int limit = m_profile.userCodeLimit;
    if (m_opt.ProgramCode && limit > 0) {
        // The image's code below the limit by address; code at or above it is not written.
        std::vector<int32_t> words(static_cast<size_t>(limit), -1);
        for (int li = 0; li < m_image.LineCount(); ++li) {
            const THexLine &l = m_image.Line(li);
            if (l.kind != KIND_CODE)
                continue;
            for (const THexWord &w : l.Words())
                if (w.address < limit)
                    words[w.address] = w.Value();
        }
        std::vector<uint16_t> buf(static_cast<size_t>(B));
        // Example: B = 8 with a limit of 20 gives blocks at 0, 8 and 16; in the last block,
        // addresses 20 to 23 lie past the limit and go out as 0xFFFF.
        for (int d = 0; d < limit; d += B) {
            int gathered = 0;
            for (int k = 0; k < B; ++k) {
                const int a = d + k;
                const int32_t v = a < limit ? words[static_cast<size_t>(a)] : -1;
                buf[static_cast<size_t>(k)] = v >= 0 ? static_cast<uint16_t>(v) : 0xFFFF;
                if (v >= 0)
                    ++gathered;
            }
            if (gathered == 0)
                continue;
            // Block 0 is written in two steps. First the image's first four words go to the
            // relocation address the target reports, with the rest of that block as 0xFFFF. Then
            // block 0 itself is written at address 0, with the chip's words in its first four
            // places.
            if (d == 0) {
                send(GET_RELOCATION);
                if (!expectAck())
                    return commsError();
                uint16_t r = 0;
                if (!receiveWord(r))
                    return commsError();
                send(WRITE_CODE);
                if (!expectAck())
                    return commsError();
                sendWord(r);
                for (int k = 0; k < B; ++k)
                    sendWord(k < 4 ? buf[static_cast<size_t>(k)] : 0xFFFF);
                for (int k = 0; k < B; ++k) {
                    uint16_t e;
                    if (!receiveWord(e))
                        return commsError();
                    const uint16_t want = buf[static_cast<size_t>(k)];
                    if (k < 4 && m_opt.ProgramVerifyCode && want != 0xFFFF && e != want) {
                        // The error names the word's index within the relocated block, not its
                        // relocation address.
                        programError(static_cast<uint32_t>(k), false);
                        return false;
                    }
                }
                // The bootloader's own first four words go back unchanged.
                for (int i = 0; i < 4; ++i)
                    if (!readCode14(static_cast<uint16_t>(i), buf[static_cast<size_t>(i)]))
                        return false;
            }
            send(WRITE_CODE);
            if (!expectAck())
                return commsError();
            sendWord(static_cast<uint16_t>(d));
            for (uint16_t w : buf)
                sendWord(w);
            for (int k = 0; k < B; ++k) {
                uint16_t e;
                if (!receiveWord(e))
                    return commsError();
                const uint16_t want = buf[static_cast<size_t>(k)];
                if (m_opt.ProgramVerifyCode && want != 0xFFFF && e != want) {
                    programError(static_cast<uint32_t>(d + k), false);
                    return false;
                }
            }
            m_progressDone += gathered;
            progress(m_progressDone, total);
            if (!pump())
                return false;
        }
    }
    if (m_opt.ProgramData)
        for (int li = 0; li < m_image.LineCount(); ++li) {
            const THexLine &l = m_image.Line(li);
            if (l.kind == KIND_EEPROM14 && !programEepromRecord14(l, true, total))
                return false;
        }
    return true;
}

void TFormProgram::buildMap(std::vector<uint16_t> &map, std::vector<uint8_t> &used,
                            bool &outOfRange) const {
    // userCodeLimit is in bytes and each slot holds one 16-bit word, so a limit of 32768 gives
    // 16384 slots. The first four slots start as 0x0000 and the rest as 0xFFFF; used marks the
    // slots the image fills.
    const int nSlots = std::max(0, m_profile.userCodeLimit / 2);
    map.assign(static_cast<size_t>(nSlots), 0xFFFF);
    used.assign(static_cast<size_t>(nSlots), 0);
    for (int i = 0; i < 4 && i < nSlots; ++i)
        map[static_cast<size_t>(i)] = 0x0000;
    outOfRange = false;
    uint32_t ext = 0;
    for (int li = 0; li < m_image.LineCount(); ++li) {
        const THexLine &l = m_image.Line(li);
        if (l.kind == KIND_EXTENDED) {
            ext = l.extValue;
        } else if (l.kind == KIND_CODE) {
            // Extended records set the upper 64 KiB of the byte address. Example: ext 1 and
            // wordAddress 16 give (32 + 65536) / 2 = slot 32784.
            const uint32_t base = ((uint32_t(l.wordAddress) * 2) + ext * 65536u) / 2;
            for (int i = 0; i < l.WordCount(); ++i) {
                const uint32_t slot = base + static_cast<uint32_t>(i);
                // Mapping stops at the first word past the last slot: outOfRange is set and later
                // records are not mapped, while the words already mapped stay for the caller to
                // write.
                if (slot >= static_cast<uint32_t>(nSlots)) {
                    outOfRange = true;
                    return;
                }
                map[slot] = l.GetWord(i).Value();
                used[slot] = 1;
            }
        }
    }
}

// Programs a 16-bit target from the slot map. Chunks of blockSize / 2 words are written in address
// order, each only when it holds an image word. Unless FullEraseBefore already erased the chip,
// each erase block is erased before the chunk reaching into it. EEPROM records follow as
// byte-by-byte writes.
bool TFormProgram::program16() {
    const int nSlots = std::max(0, m_profile.userCodeLimit / 2);
    const long long total =
        (m_opt.ProgramData ? DataWordCount() : 0) + (m_opt.ProgramCode ? nSlots : 0);
    m_progressDone = 0;
    const int half = m_profile.blockSize / 2;
    if (m_opt.ProgramCode) {
        std::vector<uint16_t> map;
        std::vector<uint8_t> used;
        bool outOfRange = false;
        buildMap(map, used, outOfRange);
        const int limit = m_profile.userCodeLimit;
        // Erase blocks span 64 bytes, so a limit of 32768 gives 512 of them; the last is erased
        // first, before any write.
        const int blocks = limit > 0 ? (limit + 63) / 64 : 0;
        std::vector<uint8_t> erased(static_cast<size_t>(blocks), 0);
        auto eraseBlock = [&](int b) {
            return b == 0 ? eraseBlockZero16(&map, &used) : erase16(static_cast<uint32_t>(b) * 64);
        };
        if (blocks > 0) {
            if (!eraseBlock(blocks - 1))
                return false;
            erased[static_cast<size_t>(blocks - 1)] = 1;
        }
        int next = 0;
        for (int r = 0; r < nSlots; r += half) {
            if (!m_opt.FullEraseBefore) {
                // Every block up to the one the chunk reaches is erased first, so a
                // firmware block size above the erase size never writes ahead of it.
                while (next < blocks &&
                       static_cast<long long>(next) * 64 <= 2LL * r + m_profile.blockSize) {
                    if (!erased[static_cast<size_t>(next)]) {
                        if (!eraseBlock(next))
                            return false;
                        erased[static_cast<size_t>(next)] = 1;
                    }
                    ++next;
                }
            }
            // The final chunk is shorter than half when nSlots is not a multiple of it.
            const int n = std::min(half, nSlots - r);
            bool any = false;
            for (int i = 0; i < n; ++i)
                any = any || used[static_cast<size_t>(r + i)];
            if (any) {
                send(WRITE_CODE);
                if (!expectAck())
                    return commsError();
                sendAddress16(static_cast<uint32_t>(2 * r));
                for (int i = 0; i < n; ++i)
                    sendWord(map[static_cast<size_t>(r + i)]);
                for (int i = 0; i < n; ++i) {
                    uint16_t e;
                    if (!receiveWord(e))
                        return commsError();
                    if (m_opt.ProgramVerifyCode && used[static_cast<size_t>(r + i)] &&
                        e != map[static_cast<size_t>(r + i)]) {
                        programError(static_cast<uint32_t>(2 * (r + i)), false);
                        return false;
                    }
                }
            } else if (r % 1024 == 0) {
                send(ACK);
                uint8_t b = 0;
                if (!m_link.ReadByte(b, REPLY_TIMEOUT_MS) || b != ACK)
                    return commsError();
            }
            // Progress counts half for every chunk, written or skipped, in step with the nSlots
            // counted in total.
            m_progressDone += half;
            progress(m_progressDone, total);
            if (!pump())
                return false;
        }
        if (outOfRange) {
            // Everything below the limit is written by now.
            addressError();
            return false;
        }
    }
    // The EEPROM range check runs for every KIND_EEPROM16 record even when ProgramData is off.
    // Example: wordAddress 250 with 4 words covers bytes 250 to 257, past a 256-byte EEPROM.
    for (int li = 0; li < m_image.LineCount(); ++li) {
        const THexLine &l = m_image.Line(li);
        if (l.kind != KIND_EEPROM16)
            continue;
        // The record covers two bytes per word.
        if (static_cast<int>(l.wordAddress) + 2 * l.WordCount() - 1 >= m_profile.eepromSize) {
            dataAddressError();
            return false;
        }
        if (m_opt.ProgramData) {
            for (int i = 0; i < l.WordCount(); ++i) {
                const THexWord &w = l.GetWord(i);
                // Each word is two bytes at consecutive addresses, low byte first; both echoes are
                // checked when ProgramVerifyData is on.
                const uint16_t a = static_cast<uint16_t>(l.wordAddress + 2 * i);
                bool matched = false;
                if (!writeData16(a, w.lo, matched))
                    return false;
                if (m_opt.ProgramVerifyData && !matched) {
                    programError(a, true);
                    return false;
                }
                if (!writeData16(static_cast<uint16_t>(a + 1), w.hi, matched))
                    return false;
                if (m_opt.ProgramVerifyData && !matched) {
                    programError(static_cast<uint32_t>(a + 1), true);
                    return false;
                }
            }
            ++m_progressDone;
            progress(m_progressDone, total);
            if (!pump())
                return false;
        }
    }
    return true;
}

// Runs the whole programming sequence: an optional full erase, a fresh reload of the hex file when
// LoadBeforeProgram is set, then connect, a family check against the image and the writing routine
// the profile selects. The optional verify and run follow on the link that is still open.
bool TFormProgram::Program() {
    if (m_opt.FullEraseBefore) {
        m_continue = true;
        // Erase closes the link when it opened it itself; programming opens its link again below.
        const bool connected = Erase(false);
        if (!connected || !m_continue)
            return false;
    }
    caption(QStringLiteral("Programming..."));
    progress(0, 1);
    if (m_opt.LoadBeforeProgram && !m_image.FileName().isEmpty()) {
        // A file that no longer loads must not leave an empty or stale image to program.
        if (m_image.LoadFile(m_image.FileName(), false) != LOAD_OK) {
            if (m_view)
                m_view->ShowDialog(FileErrorDialog());
            return false;
        }
    }
    bool opened = false;
    if (!openLink(false, opened))
        return false;
    m_continue = true;
    if (!Connect()) {
        m_link.Close();
        return false;
    }
    // The chip's family, taken from its name, must match the image's unless the user chooses to go
    // on.
    if (Is14BitTarget() != m_image.Is14Bit() && !seriesMismatch()) {
        m_link.Close();
        return false;
    }
    // Set before the first write, so it stays true even when writing then fails.
    m_chipWritten = true;
    bool ok;
    // Routines are chosen in this priority: 16-bit targets, then row erase, four-word writes,
    // relocation with blocks of 4, then of 8, and plain records last.
    if (!Is14BitTarget())
        ok = program16();
    else if (m_profile.rowErase)
        ok = programFourWord14(true);
    else if (m_profile.fourWord)
        ok = programFourWord14(false);
    else if (m_profile.reloc4)
        ok = programBlocks14(4);
    else if (m_profile.reloc8)
        ok = programBlocks14(8);
    else
        ok = programRecords14();
    ok = ok && m_continue;
    if (ok) {
        // Verify and Run find the link open. Verify reuses it, and Run connects again, sends RUN
        // and closes it before the close below.
        if (m_opt.VerifyAfterProgram)
            ok = Verify();
        if (m_opt.RunAfterProgram && m_continue)
            Run();
    }
    m_link.Close();
    return ok;
}

// ------------------------------------------------------------------ verify

bool TFormProgram::verify14() {
    // Compares each image word with the chip, one READ_CODE or READ_DATA exchange per word. reloc4
    // targets skip every code word, and reloc8 targets skip addresses 0 to 3, which
    // programBlocks14 fills with the chip's own words. A skipped word still counts for progress.
    const long long total =
        (m_opt.VerifyCode ? CodeWordCount() : 0) + (m_opt.VerifyData ? DataWordCount() : 0);
    m_progressDone = 0;
    bool clean = true;
    for (int li = 0; li < m_image.LineCount(); ++li) {
        const THexLine &l = m_image.Line(li);
        if (l.kind == KIND_CODE && m_opt.VerifyCode) {
            for (const THexWord &w : l.Words()) {
                const bool skip = m_profile.reloc4 || (m_profile.reloc8 && w.address < 4);
                if (!skip) {
                    uint16_t v = 0;
                    if (!readCode14(w.address, v))
                        return false;
                    if (v != w.Value()) {
                        clean = false;
                        if (!verifyError(w.address, v, w.Value(), false))
                            return false;
                    }
                }
                progress(++m_progressDone, total);
                if (!pump())
                    return false;
            }
        } else if (l.kind == KIND_EEPROM14 && m_opt.VerifyData) {
            for (const THexWord &w : l.Words()) {
                uint8_t v = 0;
                if (!readData14(static_cast<uint8_t>(w.address), v))
                    return false;
                if (v != w.lo) {
                    clean = false;
                    if (!verifyError(w.address, v, w.lo, true))
                        return false;
                }
                progress(++m_progressDone, total);
                if (!pump())
                    return false;
            }
        }
    }
    // A mismatch the user chose to continue past still makes the result false.
    return clean;
}

// Reads code back in chunks of blockSize / 2 words, each chunk starting at the next used slot, and
// compares only used slots; data bytes follow with one READ_DATA exchange each. Example with
// 32-word chunks and used slots 5 and 40: one read covers 5 to 36, then the next starts at 40.
bool TFormProgram::verify16() {
    const int half = m_profile.blockSize / 2;
    std::vector<uint16_t> map;
    std::vector<uint8_t> used;
    bool outOfRange = false;
    if (m_opt.VerifyCode)
        buildMap(map, used, outOfRange);
    long long usedSlots = 0;
    for (uint8_t u : used)
        usedSlots += u;
    const long long total = (m_opt.VerifyData ? DataWordCount() : 0) + usedSlots;
    m_progressDone = 0;
    bool clean = true;
    if (m_opt.VerifyCode) {
        const int nSlots = static_cast<int>(map.size());
        int c = 0;
        while (c < nSlots) {
            if (!used[static_cast<size_t>(c)]) {
                ++c;
                continue;
            }
            send(READ_CODE);
            if (!expectAck())
                return commsError();
            sendAddress16(static_cast<uint32_t>(2 * c));
            for (int i = 0; i < half; ++i) {
                uint16_t v = 0;
                if (!receiveWord(v))
                    return commsError();
                const int s = c + i;
                if (s < nSlots && used[static_cast<size_t>(s)] &&
                    v != map[static_cast<size_t>(s)]) {
                    clean = false;
                    if (!verifyError(static_cast<uint32_t>(2 * s), v, map[static_cast<size_t>(s)],
                                     false))
                        return false;
                }
            }
            c += half;
            m_progressDone += half;
            progress(m_progressDone, total);
            if (!pump())
                return false;
        }
        if (outOfRange) {
            // Code past the limit was never written and cannot be read back.
            addressError();
            return false;
        }
    }
    if (m_opt.VerifyData) {
        for (int li = 0; li < m_image.LineCount(); ++li) {
            const THexLine &l = m_image.Line(li);
            if (l.kind != KIND_EEPROM16)
                continue;
            for (int i = 0; i < l.WordCount(); ++i) {
                const THexWord &w = l.GetWord(i);
                const uint16_t a = static_cast<uint16_t>(l.wordAddress + 2 * i);
                uint8_t v = 0;
                if (!readData16(a, v))
                    return false;
                if (v != w.lo) {
                    clean = false;
                    if (!verifyError(a, v, w.lo, true))
                        return false;
                }
                if (!readData16(static_cast<uint16_t>(a + 1), v))
                    return false;
                if (v != w.hi) {
                    clean = false;
                    if (!verifyError(static_cast<uint32_t>(a + 1), v, w.hi, true))
                        return false;
                }
                progress(++m_progressDone, total);
                if (!pump())
                    return false;
            }
        }
    }
    return clean;
}

// Reuses an open link, as when Program calls it after writing, and closes the link only when it
// opened it.
bool TFormProgram::Verify() {
    caption(QStringLiteral("Verifying..."));
    progress(0, 1);
    bool opened = false;
    if (!openLink(true, opened))
        return false;
    m_continue = true;
    bool ok = Connect();
    if (ok)
        ok = Is14BitTarget() ? verify14() : verify16();
    if (opened)
        m_link.Close();
    return ok && m_continue;
}

// ------------------------------------------------------------------ read

bool TFormProgram::Read() {
    // Reads the whole user code area and EEPROM into arrays and hands them to the image only when
    // every read succeeded. 14-bit targets read one word per address. 16-bit targets read
    // blockSize bytes per READ_CODE exchange and store them as words at byte address / 2.
    caption(QStringLiteral("Reading..."));
    progress(0, 1);
    bool opened = false;
    if (!openLink(false, opened))
        return false;
    m_continue = true;
    if (!Connect()) {
        m_link.Close();
        m_continue = false;
        return false;
    }
    const bool is14 = Is14BitTarget();
    const int limit = std::max(0, m_profile.userCodeLimit);
    const int eeprom = std::max(0, m_profile.eepromSize);
    std::vector<uint16_t> code;
    std::vector<uint8_t> data(static_cast<size_t>(eeprom), 0xFF);
    bool complete = true;
    if (is14) {
        code.assign(static_cast<size_t>(limit), 0);
        const long long total = limit + eeprom;
        for (int a = 0; a < limit && complete; ++a) {
            complete = readCode14(static_cast<uint16_t>(a), code[static_cast<size_t>(a)]) && pump();
            progress(a + 1, total);
        }
        for (int a = 0; a < eeprom && complete; ++a) {
            complete = readData14(static_cast<uint8_t>(a), data[static_cast<size_t>(a)]) && pump();
            progress(limit + a + 1, total);
        }
    } else {
        code.assign(static_cast<size_t>(limit / 2), 0xFFFF);
        // On 16-bit targets an EEPROM byte weighs 8 in progress: a limit of 32768 and 256 EEPROM
        // bytes give a total of 32768 + 2048.
        const long long total = limit + 8LL * eeprom;
        const int bs = m_profile.blockSize;
        // Example: blockSize 64 reads 32 words per request, so the request at byte 128 fills
        // code[64] to code[95].
        for (int a = 0; a < limit && complete; a += bs) {
            send(READ_CODE);
            if (!expectAck()) {
                // commsError returns false, so complete ends both loops.
                complete = commsError();
                break;
            }
            sendAddress16(static_cast<uint32_t>(a));
            for (int i = 0; i < bs / 2; ++i) {
                uint16_t w = 0;
                if (!receiveWord(w)) {
                    complete = commsError();
                    break;
                }
                const size_t idx = static_cast<size_t>(a / 2 + i);
                if (idx < code.size())
                    code[idx] = w;
            }
            complete = complete && pump();
            progress(std::min(a + bs, limit), total);
        }
        for (int a = 0; a < eeprom && complete; ++a) {
            complete = readData16(static_cast<uint16_t>(a), data[static_cast<size_t>(a)]) && pump();
            progress(limit + 8LL * (a + 1), total);
        }
        if (complete)
            caption(QStringLiteral("Processing..."));
    }
    m_link.Close();
    if (!complete || !m_continue) {
        // An incomplete read never replaces the image.
        m_continue = false;
        return false;
    }
    if (is14)
        m_image.BuildReadBack14(code, data);
    else
        m_image.BuildReadBack16(code, data);
    return true;
}

// ------------------------------------------------------------------ erase, run, information

bool TFormProgram::Erase(bool showNotAvailable) {
    // Erases the user code area in the steps the target's family allows, and returns whether the
    // connection succeeded; m_eraseDone records separately whether the erase loop ran to its end.
    // 16-bit targets erase 64-byte blocks, with block 0 keeping the chip's first words. 14-bit
    // row-erase targets erase 32-address rows, then the row at flashSize - 32. Other 14-bit
    // targets are not erased, and with showNotAvailable the user is told so.
    progress(0, 1);
    bool opened = false;
    if (!m_link.IsOpen()) {
        ApplyLinkSettings();
        if (!m_link.Open()) {
            caption(QStringLiteral("Erasing..."));
            portAccessError();
            m_continue = false;
            return false;
        }
        opened = true;
    }
    m_continue = true;
    // Cleared before connecting, so a failed connection or an unsupported target leaves it false.
    m_eraseDone = false;
    const bool connected = Connect();
    if (connected) {
        m_chipWritten = true;
        const int limit = m_profile.userCodeLimit;
        if (!Is14BitTarget()) {
            caption(QStringLiteral("Erasing..."));
            bool ok = true;
            for (int a = 0; a < limit && ok; a += 64) {
                ok =
                    a == 0 ? eraseBlockZero16(nullptr, nullptr) : erase16(static_cast<uint32_t>(a));
                if (ok) {
                    // Progress is clamped, so a last step of 64 that reaches past the limit still
                    // shows 100%.
                    progress(a + 64, limit);
                    ok = pump();
                }
            }
            m_eraseDone = ok;
        } else if (m_profile.rowErase) {
            caption(QStringLiteral("Erasing..."));
            bool ok = true;
            for (int a = 0; a < limit && ok; a += 32) {
                ok = a == 0 ? eraseRowZero14() : erase14(static_cast<uint16_t>(a));
                if (ok) {
                    progress(a + 32, limit);
                    ok = pump();
                }
            }
            if (ok)
                ok = erase14(static_cast<uint16_t>(m_profile.flashSize - 32));
            m_eraseDone = ok;
        } else if (showNotAvailable) {
            noEraseDialog();
        }
    }
    // A link that was already open when Erase began stays open for its owner.
    if (opened)
        m_link.Close();
    return connected;
}

// Connects and sends RUN with no reply awaited. m_fast is then cleared so the next
// ApplyLinkSettings picks the slow rate. The link is closed even when Run did not open it.
bool TFormProgram::Run() {
    if (!m_link.IsOpen()) {
        ApplyLinkSettings();
        if (!m_link.Open()) {
            portAccessError();
            return false;
        }
    }
    m_continue = true;
    const bool connected = Connect();
    if (connected) {
        send(RUN);
        m_fast = false;
    }
    m_link.Close();
    return connected;
}

// Changing a speed option sends RUN through SendRunAtCurrentSpeed, at the rate m_fast currently
// selects.
void TFormProgram::SetBaudrateOption(int baud) {
    m_opt.Baudrate = baud;
    SendRunAtCurrentSpeed();
}

void TFormProgram::SetAutoDetectOption(bool on) {
    m_opt.AutoDetect = on;
    SendRunAtCurrentSpeed();
}

// Sends RUN at the rate m_fast still selects, with no ping or identification first, then returns
// m_fast to the slow rate. A port that will not open is passed over without a message.
void TFormProgram::SendRunAtCurrentSpeed() {
    if (m_link.IsOpen())
        return; // never in the middle of an operation
    ApplyLinkSettings();
    if (!m_link.Open())
        return;
    send(RUN);
    m_fast = false;
    m_link.Close();
}

// The result lives in the profile: Start reports success when Connect filled in a firmware
// version.
void TFormProgram::Information() {
    m_profile.firmwareVersion.clear();
    m_profile.deviceName.clear();
    ApplyLinkSettings();
    if (!m_link.IsOpen() && !m_link.Open()) {
        portAccessError();
        return;
    }
    m_continue = true;
    Connect();
    m_link.Close();
}

// Run and Information are dispatched at once, without the status window. The other operations get
// a caption and the status window around them, and unknown codes return false. m_chipWritten is
// cleared first, and an erase counts as done only when it connected and its loop finished.
bool TFormProgram::Start(int operation) {
    QString cap;
    switch (operation) {
    case OP_READ:
        cap = QStringLiteral("Reading...");
        break;
    case OP_PROGRAM:
        cap = QStringLiteral("Programming...");
        break;
    case OP_VERIFY:
        cap = QStringLiteral("Verifying...");
        break;
    case OP_ERASE:
        cap = QStringLiteral("Erasing...");
        break;
    case OP_OPEN_HEX:
        cap = QStringLiteral("Opening Hex File...");
        break;
    case OP_RUN:
        return Run();
    case OP_INFORMATION:
        Information();
        return !m_profile.firmwareVersion.isEmpty();
    default:
        return false;
    }
    m_continue = true;
    m_chipWritten = false;
    if (m_view) {
        m_view->StatusShow(operation, cap);
        m_view->StatusProgress(0);
    }
    bool ok = false;
    switch (operation) {
    case OP_READ:
        ok = Read();
        break;
    case OP_PROGRAM:
        ok = Program();
        break;
    case OP_VERIFY:
        ok = Verify();
        break;
    case OP_ERASE:
        ok = Erase(true) && m_eraseDone;
        break;
    case OP_OPEN_HEX:
        ok = ReloadWithProgress();
        break;
    default:
        break;
    }
    if (m_view)
        m_view->StatusClose();
    return ok;
}
