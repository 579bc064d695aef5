/*
 * Drives a serial bootloader on the target chip. Each user operation opens the port and connects,
 * first by pinging, then optionally by pulsing DTR, then by asking the user to reset. It
 * identifies the chip into m_profile, may switch to the fast baud rate, and hands the work to a
 * core writer built from the link, image, profile and options. Writers report back through
 * Progress, Caption, Pump, VerifyMismatch and Failed, which relay to the view and can clear
 * m_continue. m_continue is the shared stop flag: operations set it true before connecting, while
 * Cancel, failures or a declined verify prompt set it false.
 */
#include "cLoaderEngine.h"

#include "cSettings.h"

#include <QLocale>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace velmar;

namespace vxloader {

using namespace LoaderCodes;

// LoadSettings and SaveSettings both use this one key; SaveSettings opens it with create,
// LoadSettings without.
const QString TLoaderEngine::kRegistryKey =
    QStringLiteral("\\Software\\TenburyUK\\VelmarLoader_5000");

// m_view may be null; every use of it below checks first, so the engine runs without a window.
TLoaderEngine::TLoaderEngine(TProgramView *view, std::unique_ptr<TLinkPort> port)
    : m_view(view), m_link(std::move(port)) {}

TLoaderEngine::~TLoaderEngine() = default;

// ------------------------------------------------------------------ image

TLoadResult TLoaderEngine::LoadFile(const QString &name, bool quickCheck) {
    return m_image.LoadFile(name, quickCheck);
}

// Reloads the remembered file and reports progress as a rounded percentage, e.g. 37 done of 50
// shows 74.
bool TLoaderEngine::ReloadWithProgress() {
    const QString name = m_image.FileName();
    if (name.isEmpty())
        return false;
    m_image.LoadFile(name, false, [this](int done, int total) {
        // The total > 0 test keeps a zero total from dividing by zero.
        if (total > 0 && m_view)
            m_view->StatusProgress(static_cast<int>(std::lround(100.0 * done / total)));
    });
    // Success is judged by the image still having a file name after the load, not by the
    // TLoadResult the load returns.
    return !m_image.FileName().isEmpty();
}

// ------------------------------------------------------------------ options

void TLoaderEngine::LoadSettings() {
    TRegistry reg;
    // Opened without create, so a first run with no stored key leaves every option at its default.
    if (!reg.OpenKey(kRegistryKey, false))
        return;
    // A missing or unreadable value ends the group: it and the rest keep their defaults.
    if (reg.ReadString(QStringLiteral("Com"), m_opt.Com) != TReadResult::Ok)
        return;
    if (reg.ReadInteger(QStringLiteral("Baudrate"), m_opt.Baudrate) != TReadResult::Ok)
        return;
    // The flags are read in this order and the loop stops at the first failed read, so flags
    // before it are already updated and those after keep their current values.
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

void TLoaderEngine::SaveSettings() const {
    TRegistry reg;
    // Opened with create so the key exists on a first save; the individual writes are not checked
    // before Sync.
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

// ------------------------------------------------------------------ what the steps report

int TLoaderEngine::show(const TLoaderDialog &dialog) {
    // Returns -1 without a view, the same value as Escape, so callers that treat anything but 0 as
    // a refusal stop.
    return m_view ? m_view->ShowDialog(dialog) : -1;
}

// Blocks the thread for ms + 1 milliseconds, e.g. waitMs(250) sleeps 251 ms, and the view is not
// pumped meanwhile.
void TLoaderEngine::waitMs(int ms) {
    // A short plain wait: the protocol's settle times, no message processing.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms + 1));
}

void TLoaderEngine::portAccessError() {
    show(PortAccessDialog(m_link.Serial().PortName()));
}

void TLoaderEngine::Failed(TStepResult result, const TStepFault &fault) {
    // Ok and NotAvailable leave m_continue alone; every other result shows its message, if it has
    // one, and then stops the operation.
    switch (result) {
    case TStepResult::Ok:
    case TStepResult::NotAvailable:
        return;
    case TStepResult::Cancelled:
        break; // the user's own choice; nothing more to say
    case TStepResult::CommsError:
        // After a cancel the exchange is abandoned on purpose: no message.
        if (m_continue)
            show(LoaderMessages::CommsError());
        break;
    case TStepResult::WriteMismatch:
        show(LoaderMessages::ProgramError(fault.address, fault.eeprom));
        break;
    case TStepResult::CodeProtected:
        show(LoaderMessages::CodeProtect(m_profile.userCodeLimit));
        break;
    case TStepResult::DataOutOfRange:
        show(LoaderMessages::DataRange(m_profile.deviceName));
        break;
    }
    m_continue = false;
}

// Link 0 of the verify dialog is "Continue Verifying"; Cancel, Escape or a missing view stop both
// the verify and the operation.
bool TLoaderEngine::VerifyMismatch(uint32_t address, uint16_t read, uint16_t expected,
                                   bool eeprom) {
    if (show(LoaderMessages::VerifyError(address, read, expected, eeprom)) == 0)
        return true;
    m_continue = false;
    return false;
}

// Writers call this between steps; the view's event handling may run Cancel, so the returned flag
// reflects a close box pressed during this very call.
bool TLoaderEngine::Pump() {
    if (m_view)
        m_view->ProcessMessages();
    return m_continue;
}

// Both flags are cleared so that the writer loop and the reset dialog's polling loop each end.
void TLoaderEngine::Cancel() {
    m_continue = false;
    m_resetNotCancelled = false;
}

void TLoaderEngine::Progress(long long done, long long total) {
    if (!m_view)
        return;
    // Computed as 100 / total * done, rounded and then clamped; e.g. done 3 of total 8 gives 37.5,
    // which rounds to 38. A total of zero or less shows 0, and done past total still shows 100.
    int p = total > 0 ? static_cast<int>(std::lround(100.0 / static_cast<double>(total) *
                                                     static_cast<double>(done)))
                      : 0;
    m_view->StatusProgress(std::clamp(p, 0, 100));
}

void TLoaderEngine::Caption(const QString &c) {
    if (m_view)
        m_view->StatusCaption(c);
}

// A new writer is made on each call and chosen by the device name identified at that moment, so it
// must come after Connect.
std::unique_ptr<TCoreWriter> TLoaderEngine::writer() {
    return MakeCoreWriter(Is14BitTarget(),
                          TWriterContext{m_link, m_image, m_profile, m_opt, *this});
}

// ------------------------------------------------------------------ connection

void TLoaderEngine::ApplyLinkSettings() {
    // The rate follows m_fast, not the Baudrate option; the fast rate is reached only through
    // SwitchSpeed.
    m_link.Serial().SetBaudRate(m_fast ? BAUD_FAST : BAUD_SLOW);
    m_link.Serial().SetPortName(m_opt.Com);
}

bool TLoaderEngine::Is14BitTarget() const {
    // The name is trimmed and its prefix compared case-insensitively; an empty or unknown name
    // counts as not 14-bit.
    return m_profile.deviceName.trimmed().startsWith(QLatin1String("PIC16F"), Qt::CaseInsensitive);
}

// With reuse, a port that is already open is kept and opened stays false, which tells the caller
// not to close it. Otherwise the settings are reapplied and the port is opened, and a failure
// shows the port-access message.
bool TLoaderEngine::openLink(bool reuse, bool &opened) {
    opened = false;
    if (reuse && m_link.Serial().IsOpen())
        return true;
    ApplyLinkSettings();
    if (!m_link.Serial().Open()) {
        portAccessError();
        return false;
    }
    opened = true;
    return true;
}

// Polls until the bootloader answers or the dialog's close box runs Cancel. Each round pumps the
// view, recovers and purges the port, and sends one ping. Only a ping that got some reply leads to
// QUICK_PINGS confirming pings, each of which must be acknowledged; one miss sends the poll back
// to the outer loop.
bool TLoaderEngine::resetDialog() {
    TSerialLink &serial = m_link.Serial();
    m_resetNotCancelled = true;
    bool found = false;
    if (m_view)
        m_view->ResetDialogShow(LoaderMessages::ResetRequired());
    while (!found && m_resetNotCancelled) {
        if (m_view)
            m_view->ProcessMessages();
        // Checked again because ProcessMessages may just have run Cancel.
        if (!m_resetNotCancelled)
            break;
        serial.Recover();
        serial.Purge();
        // Any byte in answer is worth confirming; only ACKs confirm.
        const TLinkResult first = m_link.Ping(RESET_PING_MS);
        if (first == TLinkResult::NotSent) {
            waitMs(10); // nothing to wait for on a dead port; do not spin
            continue;
        }
        // The ping's own timeout already served as the wait, so the loop retries at once.
        if (first == TLinkResult::NoReply)
            continue;
        bool confirmed = true;
        for (int i = 0; i < QUICK_PINGS && confirmed && m_resetNotCancelled; ++i) {
            if (m_view)
                m_view->ProcessMessages();
            serial.Purge();
            found = m_link.Ping(CONFIRM_PING_MS) == TLinkResult::Ok;
            confirmed = found;
        }
    }
    if (m_view)
        m_view->ResetDialogClose();
    // A cancel returns false even when the last ping was acknowledged.
    return found && m_resetNotCancelled;
}

// Clears the identity first so that a failed connect leaves no stale name or version. One PING at
// the current speed is tried; a live link, including one already at the fast rate, skips the
// fallback.
bool TLoaderEngine::Connect() {
    TSerialLink &serial = m_link.Serial();
    m_profile.firmwareVersion.clear();
    m_profile.deviceName.clear();
    serial.Purge();
    bool ack = m_link.Command(PING) == TLinkResult::Ok;
    if (!ack) {
        // Fallback: drop to the slow rate, reopen the port, optionally pulse DTR for 250 ms, try
        // QUICK_PINGS quick pings, and finally ask for a manual reset.
        m_fast = false;
        serial.Close();
        ApplyLinkSettings();
        waitMs(20);
        if (!serial.Open()) {
            portAccessError();
            return false;
        }
        if (m_opt.SoftwareReset) {
            // No-op on devices without modem lines (pseudo-terminals).
            serial.SetDTR(true);
            waitMs(250);
            serial.SetDTR(false);
        }
        for (int i = 0; i < QUICK_PINGS && !ack; ++i) {
            serial.Purge();
            ack = m_link.Ping(QUICK_PING_MS) == TLinkResult::Ok;
        }
        if (!ack) {
            ack = resetDialog();
            // A cancelled reset dialog also cancels the caller's operation; a bootloader that
            // answered keeps it going.
            m_continue = m_resetNotCancelled;
        }
    }
    if (!ack)
        return false;
    serial.Purge();
    // The identification follows whether or not its ACK came.
    (void)m_link.Command(IDENTIFY);
    uint8_t version = 0, device = 0, extended = 0;
    // The version and device bytes are required; a missing extended byte becomes 0, so Identify
    // uses the low nibble of the device byte.
    if (!receive(version) || !receive(device))
        return false;
    if (!receive(extended))
        extended = 0;
    bool ok = Identify(version, device, extended);
    if (ok) {
        // With auto-detect, only a chip reporting a non-zero speed class is switched; without it,
        // the fast Baudrate option forces the switch. A failed switch fails the connect.
        if (m_opt.AutoDetect) {
            if (m_profile.speedClass > 0)
                ok = SwitchSpeed();
        } else if (m_opt.Baudrate == BAUD_FAST) {
            ok = SwitchSpeed();
        }
    }
    serial.Purge();
    return ok;
}

// Version byte: the high nibble is the major and the low nibble the minor, e.g. 0x22 gives 2.2.
// Device byte: the high nibble is the speed class. The chip code is the extended byte or, when
// that is 0, the device byte's low nibble, and it is looked up in the target table.
bool TLoaderEngine::Identify(uint8_t version, uint8_t device, uint8_t extended) {
    TTargetProfile &p = m_profile;
    p.fourWord = p.rowErase = p.reloc8 = p.reloc4 = false;
    p.threeByteAddress = false;
    const int major = version >> 4;
    const int minor = version & 0x0F;
    // The shown version uses the locale's decimal point, while firmwareValue is parsed from a dot
    // form so the comparisons below work in any locale.
    p.firmwareVersion = QString::number(major) + QLocale().decimalPoint() + QString::number(minor);
    p.firmwareValue = QStringLiteral("%1.%2").arg(major).arg(minor).toDouble();
    p.speedClass = device >> 4;
    p.blockSize = 8;
    const int code = extended != 0 ? extended : (device & 0x0F);
    const TTargetRow row = TargetRow(code);
    p.deviceName = QString::fromLatin1(row.name);
    if (!row.known) {
        p.flashSize = p.eepromSize = p.userCodeLimit = 0;
    } else {
        p.flashSize = row.flash;
        p.eepromSize = row.eeprom;
        // A negative table limit leaves userCodeLimit as it was.
        if (row.limit >= 0)
            p.userCodeLimit = row.limit;
        p.fourWord = row.fourWord;
        p.rowErase = row.rowErase;
        p.reloc8 = row.reloc8;
        p.reloc4 = row.reloc4;
    }
    bool ok = true;
    bool garbage = false; // a report no chip can make fails whatever follows
    // From firmware 2.0 on, three little-endian flash-size bytes follow, then two bootloader-size
    // bytes. E.g. 00 80 00 gives 32768 and 00 02 gives 512, so the limit is 32768 - 512 - 16 =
    // 32240.
    if (p.firmwareValue >= 2.0) {
        p.threeByteAddress = true;
        uint8_t b0, b1, b2, c0, c1;
        if (receive(b0) && receive(b1) && receive(b2)) {
            p.flashSize = b2 * 65536 + b1 * 256 + b0;
            if (receive(c0) && receive(c1)) {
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
    // From 2.2 on, a block size byte follows; e.g. 16 is taken as is, while 0 or 7 falls back to
    // 8.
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
    // From 3.0 on, up to ten name bytes follow, stopping at the first missing byte; trailing NULs
    // are dropped and the result replaces the table's name.
    if (p.firmwareValue >= 3.0) {
        QString name;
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

// The link is marked fast only after the chip acknowledges SPEED. The rate code for the speed
// class is sent when the table has one, and the port is then reopened at BAUD_FAST.
bool TLoaderEngine::SwitchSpeed() {
    TSerialLink &serial = m_link.Serial();
    serial.Purge();
    if (m_link.Command(SPEED) != TLinkResult::Ok)
        return false;
    // m_fast is set before the reopen, so it stays true even if Open fails and the next
    // ApplyLinkSettings picks the fast rate.
    m_fast = true;
    const int rate = RateCode(m_profile.speedClass);
    if (rate >= 0)
        m_link.Send(static_cast<uint8_t>(rate));
    serial.Close();
    serial.SetBaudRate(BAUD_FAST);
    return serial.Open();
}

// ------------------------------------------------------------------ program, verify, read

bool TLoaderEngine::Program() {
    // The image is settled before the chip is touched: it is what the full
    // erase checks against the chip, and what is then written.
    if (m_opt.LoadBeforeProgram && !m_image.FileName().isEmpty()) {
        // A file that no longer loads must not leave an empty or stale image to program.
        if (m_image.LoadFile(m_image.FileName(), false) != TLoadResult::Ok) {
            show(FileErrorDialog());
            return false;
        }
    }
    // The full erase runs as its own connect-and-erase pass with the image check on, so an image
    // the chip cannot take is refused before anything is erased.
    if (m_opt.FullEraseBefore) {
        m_continue = true;
        m_checkImageBeforeErase = true;
        const bool connected = Erase(false);
        m_checkImageBeforeErase = false;
        if (!connected || !m_continue)
            return false;
    }
    Caption(QStringLiteral("Programming..."));
    Progress(0, 1);
    bool opened = false;
    // Without reuse, the settings are reapplied and the port is opened even if it is already open.
    if (!openLink(false, opened))
        return false;
    m_continue = true;
    if (!Connect()) {
        m_link.Serial().Close();
        return false;
    }
    // A different instruction width goes ahead only when the user picks link 0, "Continue
    // programming anyway"; Cancel, Escape or no view abort.
    if (Is14BitTarget() != m_image.Is14Bit() && show(LoaderMessages::SeriesMismatch()) != 0) {
        m_link.Serial().Close();
        return false;
    }
    if (writer()->CheckImage() != TStepResult::Ok) { // refused: the chip is untouched
        m_link.Serial().Close();
        return false;
    }
    // Set before writing, so ChipWritten reports true even when programming fails partway.
    m_chipWritten = true;
    // Success also needs m_continue, so a cancel during writing fails the operation.
    bool ok = writer()->Program() == TStepResult::Ok && m_continue;
    if (ok) {
        // Verify reuses the port that is already open here and so leaves it open; it still
        // connects again.
        if (m_opt.VerifyAfterProgram)
            ok = Verify();
        if (m_opt.RunAfterProgram && m_continue)
            Run();
    }
    m_link.Serial().Close();
    return ok;
}

// A verify passes only if the writer returns Ok, reports clean, and nothing cancelled.
bool TLoaderEngine::Verify() {
    Caption(QStringLiteral("Verifying..."));
    Progress(0, 1);
    bool opened = false;
    if (!openLink(true, opened))
        return false;
    m_continue = true;
    bool ok = Connect();
    if (ok) {
        bool clean = true;
        ok = writer()->Verify(clean) == TStepResult::Ok && clean;
    }
    if (opened)
        m_link.Serial().Close();
    return ok && m_continue;
}

bool TLoaderEngine::Read() {
    Caption(QStringLiteral("Reading..."));
    Progress(0, 1);
    bool opened = false;
    if (!openLink(false, opened))
        return false;
    m_continue = true;
    if (!Connect()) {
        m_link.Serial().Close();
        m_continue = false;
        return false;
    }
    const std::unique_ptr<TCoreWriter> w = writer();
    std::vector<uint16_t> code;
    std::vector<uint8_t> data;
    // The port is closed before the result is judged, so both outcomes release it.
    const bool complete = w->Read(code, data) == TStepResult::Ok;
    m_link.Serial().Close();
    if (!complete || !m_continue) {
        // An incomplete read never replaces the image.
        m_continue = false;
        return false;
    }
    w->StoreReadBack(m_image, code, data);
    return true;
}

// ------------------------------------------------------------------ erase, run, information

bool TLoaderEngine::Erase(bool showNotAvailable) {
    Progress(0, 1);
    TSerialLink &link = m_link.Serial();
    bool opened = false;
    // A port that is already open is kept, and only a port opened here is closed at the end.
    if (!link.IsOpen()) {
        ApplyLinkSettings();
        if (!link.Open()) {
            Caption(QStringLiteral("Erasing..."));
            portAccessError();
            m_continue = false;
            return false;
        }
        opened = true;
    }
    m_continue = true;
    // Reset so that Start's OP_ERASE sees only this erase's outcome.
    m_eraseDone = false;
    const bool connected = Connect();
    // Before a full erase for programming: an image the chip cannot take is
    // refused while the chip still holds its program.
    if (connected && (!m_checkImageBeforeErase || writer()->CheckImage() == TStepResult::Ok)) {
        // Set before the erase runs, so a failing erase still counts as having touched the chip.
        m_chipWritten = true;
        const TStepResult r = writer()->Erase();
        m_eraseDone = r == TStepResult::Ok;
        if (r == TStepResult::NotAvailable && showNotAvailable)
            show(LoaderMessages::NoErase());
    }
    if (opened)
        link.Close();
    // Returns whether the connect worked, not whether the erase did; Start combines this with
    // m_eraseDone.
    return connected;
}

// RUN is sent without waiting for a reply, and m_fast is cleared so the next connect starts at the
// slow rate. The port is closed even if it was already open.
bool TLoaderEngine::Run() {
    TSerialLink &link = m_link.Serial();
    if (!link.IsOpen()) {
        ApplyLinkSettings();
        if (!link.Open()) {
            portAccessError();
            return false;
        }
    }
    m_continue = true;
    const bool connected = Connect();
    if (connected) {
        m_link.Send(RUN);
        m_fast = false;
    }
    link.Close();
    return connected;
}

void TLoaderEngine::SetBaudrateOption(int baud) {
    m_opt.Baudrate = baud;
    SendRunAtCurrentSpeed();
}

void TLoaderEngine::SetAutoDetectOption(bool on) {
    m_opt.AutoDetect = on;
    SendRunAtCurrentSpeed();
}

// Sends RUN at whichever rate m_fast selects now, then clears m_fast.
void TLoaderEngine::SendRunAtCurrentSpeed() {
    if (m_link.Serial().IsOpen())
        return; // never in the middle of an operation
    ApplyLinkSettings();
    if (!m_link.Serial().Open())
        return;
    m_link.Send(RUN);
    m_fast = false;
    m_link.Serial().Close();
}

// The identity is cleared first so that an empty version afterwards means the connect failed;
// Start uses exactly that as its result. Unlike Run, it reapplies the settings before the open
// check.
void TLoaderEngine::Information() {
    m_profile.firmwareVersion.clear();
    m_profile.deviceName.clear();
    ApplyLinkSettings();
    if (!m_link.Serial().IsOpen() && !m_link.Serial().Open()) {
        portAccessError();
        return;
    }
    m_continue = true;
    Connect();
    m_link.Serial().Close();
}

// Run and Information skip the status window and leave m_chipWritten as it is. The other known
// operations show the window, run, and always close it. An unknown code returns false with nothing
// shown.
bool TLoaderEngine::Start(int operation) {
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
        // Counts as success only when the connect worked and the erase itself returned Ok.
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

} // namespace vxloader
