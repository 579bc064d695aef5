/*
 * Shared plumbing for the core-family writers. Each helper wraps a link or host call in the form
 * "ok || fail(...)". fail records the result for result() and tells the host at once, then returns
 * false, so a step can chain calls with && and stop at the first failure. MakeCoreWriter picks the
 * family writer.
 */
#include "cCoreWriter.h"

#include "cPic16Writer.h"
#include "cPic18Writer.h"

namespace vxloader {

QString StepResultText(TStepResult result) {
    switch (result) {
    case TStepResult::Ok:
        return QStringLiteral("done");
    case TStepResult::Cancelled:
        return QStringLiteral("cancelled");
    case TStepResult::CommsError:
        return QStringLiteral("communications error");
    case TStepResult::WriteMismatch:
        return QStringLiteral("location did not take the value written");
    case TStepResult::CodeProtected:
        return QStringLiteral("address in the bootloader's code space");
    case TStepResult::DataOutOfRange:
        return QStringLiteral("EEPROM address out of range");
    case TStepResult::NotAvailable:
        return QStringLiteral("not available for this microcontroller");
    }
    return {};
}

TCoreWriter::TCoreWriter(const TWriterContext &c)
    : m_link(c.link), m_image(c.image), m_profile(c.profile), m_opt(c.options), m_host(c.host) {}

// The fault's address and eeprom flag matter only for WriteMismatch; other failures pass the
// defaults.
bool TCoreWriter::fail(TStepResult r, uint32_t address, bool eeprom) {
    m_failure = r;
    m_host.Failed(r, TStepFault{address, eeprom});
    return false;
}

// Any result other than Ok, whether NoReply or WrongReply, counts as CommsError.
bool TCoreWriter::command(uint8_t c) {
    return m_link.Command(c) == TLinkResult::Ok || fail(TStepResult::CommsError);
}

bool TCoreWriter::receive(uint8_t &b) {
    return m_link.Receive(b) == TLinkResult::Ok || fail(TStepResult::CommsError);
}

bool TCoreWriter::receiveWord(uint16_t &w) {
    return m_link.ReceiveWord(w) == TLinkResult::Ok || fail(TStepResult::CommsError);
}

// A false Pump means the operation was cancelled, so the step ends as Cancelled.
bool TCoreWriter::pump() {
    return m_host.Pump() || fail(TStepResult::Cancelled);
}

// When the user declines to go on after a difference, the step ends as Cancelled, not as
// WriteMismatch.
bool TCoreWriter::verifyError(uint32_t address, uint16_t read, uint16_t expected, bool eeprom) {
    return m_host.VerifyMismatch(address, read, expected, eeprom) || fail(TStepResult::Cancelled);
}

// true gives the 14-bit writer (TPic16Writer), false the 16-bit one (TPic18Writer).
std::unique_ptr<TCoreWriter> MakeCoreWriter(bool is14Bit, const TWriterContext &context) {
    if (is14Bit)
        return std::make_unique<TPic16Writer>(context);
    return std::make_unique<TPic18Writer>(context);
}

} // namespace vxloader
