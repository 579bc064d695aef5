#pragma once
// The write, verify, read and erase strategies of one core family behind one
// interface: TPic16Writer (14-bit cores) and TPic18Writer (16-bit cores).
// A writer speaks only through the TBootLink it is given and reports through
// its TWriterHost: progress, pending events, verify differences and the one
// failure that ends a step, at the moment it happens. It shows nothing itself.
#include "cBootLink.h"
#include "cHexImage.h"
#include "cLoaderSetup.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace vxloader {

enum class TStepResult {
    Ok,
    Cancelled,      // the user cancelled or chose to stop
    CommsError,     // the bootloader did not answer as the protocol says
    WriteMismatch,  // a written location read back different (TStepFault says where)
    CodeProtected,  // the image reaches into the bootloader's own code
    DataOutOfRange, // the image's EEPROM data lies past the chip's EEPROM
    NotAvailable,   // the family or chip cannot do this step
};

// A short English description of a result, for logs and messages.
QString StepResultText(TStepResult result);

// Where a WriteMismatch happened.
struct TStepFault {
    uint32_t address = 0; // word address (14-bit code, EEPROM) or byte address (16-bit code)
    bool eeprom = false;
};

class TWriterHost {
public:
    virtual ~TWriterHost() = default;
    virtual void Progress(long long done, long long total) = 0;
    virtual void Caption(const QString &caption) = 0;
    // Lets pending events run; false once the operation is cancelled.
    virtual bool Pump() = 0;
    // A verified location differs; true to go on verifying.
    virtual bool VerifyMismatch(uint32_t address, uint16_t read, uint16_t expected,
                                bool eeprom) = 0;
    // The step ends with this result (never Ok), before anything else is shown.
    virtual void Failed(TStepResult result, const TStepFault &fault) = 0;
};

struct TWriterContext {
    TBootLink &link;
    const THexImage &image;
    const TTargetProfile &profile;
    const TLoaderOptions &options;
    TWriterHost &host;
};

class TCoreWriter {
public:
    explicit TCoreWriter(const TWriterContext &context);
    virtual ~TCoreWriter() = default;

    // Whether the whole image fits the identified chip: code below the
    // user-code limit, EEPROM data inside the EEPROM (each as far as the options
    // write it). Sends nothing; a misfit is reported as the step's failure
    // (CodeProtected, DataOutOfRange), so that it is refused before the first
    // erase or write and the chip keeps its program.
    virtual TStepResult CheckImage() = 0;
    // Writes the image's code and EEPROM data as the options ask; checks the
    // image first.
    virtual TStepResult Program() = 0;
    // Reads back and compares; clean is false when a difference was found (and
    // the user chose to go on).
    virtual TStepResult Verify(bool &clean) = 0;
    // Reads the user code and EEPROM of the chip.
    virtual TStepResult Read(std::vector<uint16_t> &code, std::vector<uint8_t> &data) = 0;
    // Builds the image from a complete read.
    virtual void StoreReadBack(THexImage &image, const std::vector<uint16_t> &code,
                               const std::vector<uint8_t> &data) const = 0;
    // Erases the user area; NotAvailable where the chip has no erase command.
    virtual TStepResult Erase() = 0;

protected:
    // Reports the failure to the host; always false, to end the step.
    bool fail(TStepResult result, uint32_t address = 0, bool eeprom = false);
    // Sends a command and expects its ACK; a CommsError otherwise.
    bool command(uint8_t c);
    bool receive(uint8_t &b);
    bool receiveWord(uint16_t &w);
    void send(uint8_t b) { m_link.Send(b); }
    void sendWord(uint16_t w) { m_link.SendWord(w); }
    bool pump();
    void progress(long long done, long long total) { m_host.Progress(done, total); }
    void caption(const QString &c) { m_host.Caption(c); }
    bool verifyError(uint32_t address, uint16_t read, uint16_t expected, bool eeprom);
    TStepResult result(bool ok) const { return ok ? TStepResult::Ok : m_failure; }

    TBootLink &m_link;
    const THexImage &m_image;
    const TTargetProfile &m_profile;
    const TLoaderOptions &m_opt;
    TWriterHost &m_host;
    long long m_progressDone = 0;

private:
    TStepResult m_failure = TStepResult::Ok;
};

// The writer for the target's core family.
std::unique_ptr<TCoreWriter> MakeCoreWriter(bool is14Bit, const TWriterContext &context);

} // namespace vxloader
