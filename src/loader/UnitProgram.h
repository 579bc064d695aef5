#pragma once
// TFormProgram: the loader engine. It owns the hex image and the serial link,
// speaks the bootloader protocol and runs the user-level operations (program,
// verify, read, erase, run, information). What it shows and asks goes through
// TProgramView, implemented by the status window, by the console front end and
// by tests.
#include "cHexImage.h"
#include "cLoaderCodes.h"
#include "cSerialLink.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// One message of the loader: caption, bold heading, text, optional label/value
// lines, the prompt and the links the user picks from.
struct TLoaderDialog {
    QString caption = QStringLiteral("Loader Message");
    QString heading;
    QString text;
    std::vector<std::pair<QString, QString>> details; // e.g. {"Address  :", "$000123"}
    QString prompt;
    QStringList links;
};

class TProgramView {
public:
    virtual ~TProgramView() = default;
    // The status window: shown for an operation, its caption and bar, closed.
    virtual void StatusShow(int operation, const QString &caption) = 0;
    virtual void StatusCaption(const QString &caption) = 0;
    virtual void StatusProgress(int percent) = 0;
    virtual void StatusClose() = 0;
    // A modal message; returns the index of the chosen link, -1 for Escape/close.
    virtual int ShowDialog(const TLoaderDialog &dialog) = 0;
    // The reset dialog stays up while the engine polls for the bootloader;
    // closing it calls TFormProgram::Cancel().
    virtual void ResetDialogShow(const TLoaderDialog &dialog) = 0;
    virtual void ResetDialogClose() = 0;
    // Lets the window handle pending events (it may call Cancel()).
    virtual void ProcessMessages() = 0;
};

struct TLoaderOptions {
    QString Com = QStringLiteral("/dev/ttyS0");
    int Baudrate = 19200;
    bool AutoDetect = true;
    bool ProgramCode = true;
    bool ProgramData = true;
    bool VerifyCode = true;
    bool VerifyData = true;
    bool ProgramVerifyCode = true;
    bool ProgramVerifyData = true;
    bool RunAfterProgram = true;
    bool VerifyAfterProgram = false;
    bool LoadBeforeProgram = false;
    bool SoftwareReset = true;
    bool FullEraseBefore = false;
};

struct TTargetProfile {
    QString firmwareVersion; // major, decimal separator, minor
    double firmwareValue = 0;
    QString deviceName;
    int speedClass = 0;
    int flashSize = 8192;
    int eepromSize = 256;
    int userCodeLimit = 7936;
    int blockSize = 8;
    bool threeByteAddress = false;
    bool fourWord = false;
    bool rowErase = false;
    bool reloc8 = false;
    bool reloc4 = false;
};

class TFormProgram {
public:
    static const QString kRegistryKey;

    explicit TFormProgram(TProgramView *view,
                          std::unique_ptr<TLinkPort> port = MakeSerialDevicePort());
    ~TFormProgram();

    // ---- image
    int LoadFile(const QString &name, bool quickCheck);
    // Loads the remembered file again behind the status window; true when it loaded.
    bool ReloadWithProgress();
    void ClearImage() { m_image.Clear(); }
    int CodeWordCount() const { return m_image.CodeWordCount(); }
    int DataWordCount() const { return m_image.DataWordCount(); }
    void CodeListing(QStringList &list) const { m_image.CodeListing(list); }
    void DataListing(QStringList &list) const { m_image.DataListing(list); }
    THexImage &Image() { return m_image; }
    const QString &FileName() const { return m_image.FileName(); }

    // ---- operations
    // Runs one operation behind the status window (run and information without it).
    bool Start(int operation);
    bool Program();
    bool Verify();
    bool Read();
    bool Erase(bool showNotAvailable);
    bool Run();
    void Information();
    // The status window's or the reset dialog's close box.
    void Cancel();
    bool Continuing() const { return m_continue; }
    // The last program or erase got as far as changing the chip's memory.
    bool ChipWritten() const { return m_chipWritten; }

    // ---- protocol
    bool Connect();
    bool Identify(uint8_t version, uint8_t device, uint8_t extended); // true = identified
    bool SwitchSpeed();
    void ApplyLinkSettings();

    // ---- options
    TLoaderOptions &Options() { return m_opt; }
    const TLoaderOptions &Options() const { return m_opt; }
    // The main window's baud choices: store the value, then send RUN at the
    // speed the link runs at now (both ends fall back to 19200 at the next connect).
    void SetBaudrateOption(int baud);
    void SetAutoDetectOption(bool on);
    void SendRunAtCurrentSpeed();
    void LoadSettings();
    void SaveSettings() const;

    const TTargetProfile &Profile() const { return m_profile; }
    bool FastLink() const { return m_fast; }
    bool Is14BitTarget() const;
    TSerialLink &Link() { return m_link; }
    // The dialog the main window shows after Information.
    TLoaderDialog InformationDialog() const;
    static TLoaderDialog FileErrorDialog();
    // The port named on the command line does not exist or is no device.
    static TLoaderDialog MissingPortDialog(const QString &port);
    // A port that cannot be opened; says how to get access when permission is
    // what is missing.
    static TLoaderDialog PortAccessDialog(const QString &port);

private:
    // receive primitives
    bool expectAck();
    bool receive(uint8_t &b);
    bool receiveWord(uint16_t &w);
    void send(uint8_t b) { m_link.QueueByte(b); }
    void sendWord(uint16_t w) {
        send(static_cast<uint8_t>(w & 0xFF));
        send(static_cast<uint8_t>(w >> 8));
    }
    void sendAddress16(uint32_t byteAddress);
    static void waitMs(int ms);

    bool openLink(bool reuse, bool &opened);
    bool resetDialog();
    bool commsError();
    void portAccessError();
    void programError(uint32_t address, bool eeprom);
    bool verifyError(uint32_t address, uint16_t read, uint16_t expected, bool eeprom);
    void addressError();
    void dataAddressError();
    bool seriesMismatch();
    void noEraseDialog();
    bool pump(); // process messages; false once cancelled

    void progress(long long done, long long total);
    void caption(const QString &c);

    // exchanges
    bool erase14(uint16_t row);
    bool erase16(uint32_t byteAddress);
    bool eraseRowZero14();
    bool eraseBlockZero16(const std::vector<uint16_t> *map, const std::vector<uint8_t> *used);
    bool readCode14(uint16_t address, uint16_t &w);
    bool readData14(uint8_t address, uint8_t &b);
    bool readData16(uint16_t address, uint8_t &b);
    bool writeData16(uint16_t address, uint8_t value, bool &matched);

    // write methods
    bool programRecords14();
    bool programFourWord14(bool rowErase);
    bool programBlocks14(int blockWords);
    bool program16();
    bool programEepromRecord14(const THexLine &line, bool retries, long long total);
    bool programCodeRecord14(const THexLine &line, long long total);
    bool programFourWordRecord14(const THexLine &line, long long total);
    bool verify14();
    bool verify16();

    void buildMap(std::vector<uint16_t> &map, std::vector<uint8_t> &used, bool &outOfRange) const;

    TProgramView *m_view;
    TSerialLink m_link;
    THexImage m_image;
    TLoaderOptions m_opt;
    TTargetProfile m_profile;
    bool m_fast = false;
    bool m_continue = true;
    bool m_resetNotCancelled = true;
    bool m_inReset = false;
    long long m_progressDone = 0;
    bool m_eraseDone = false;
    bool m_chipWritten = false; // the last Erase erased the user area
};
