#pragma once
// TLoaderEngine: the loader engine. It owns the hex image and the bootloader
// link, connects to and identifies the chip, and runs the user-level
// operations (program, verify, read, erase, run, information) with the writer
// of the chip's core family, turning each step's typed result into the
// message the user sees. What it shows and asks goes through TProgramView,
// implemented by the status window, by the console front end and by tests.
#include "cBootLink.h"
#include "cCoreWriter.h"
#include "cHexImage.h"
#include "cLoaderCodes.h"
#include "cLoaderMessages.h"
#include "cLoaderSetup.h"
#include "cSerialLink.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace vxloader {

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
    // closing it calls TLoaderEngine::Cancel().
    virtual void ResetDialogShow(const TLoaderDialog &dialog) = 0;
    virtual void ResetDialogClose() = 0;
    // Lets the window handle pending events (it may call Cancel()).
    virtual void ProcessMessages() = 0;
};

class TLoaderEngine : private TWriterHost {
public:
    static const QString kRegistryKey;

    explicit TLoaderEngine(TProgramView *view,
                           std::unique_ptr<TLinkPort> port = MakeSerialDevicePort());
    ~TLoaderEngine() override;

    // ---- image
    LoaderCodes::TLoadResult LoadFile(const QString &name, bool quickCheck);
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
    TSerialLink &Link() { return m_link.Serial(); }
    // The dialog the main window shows after Information.
    TLoaderDialog InformationDialog() const { return LoaderMessages::Information(m_profile); }
    static TLoaderDialog FileErrorDialog() { return LoaderMessages::FileError(); }
    // The port named on the command line does not exist or is no device.
    static TLoaderDialog MissingPortDialog(const QString &port) {
        return LoaderMessages::MissingPort(port);
    }
    // A port that cannot be opened; says how to get access when permission is
    // what is missing.
    static TLoaderDialog PortAccessDialog(const QString &port) {
        return LoaderMessages::PortAccess(port);
    }

private:
    // TWriterHost: what the writers report, shown as the operation goes.
    void Progress(long long done, long long total) override;
    void Caption(const QString &caption) override;
    bool Pump() override;
    bool VerifyMismatch(uint32_t address, uint16_t read, uint16_t expected, bool eeprom) override;
    void Failed(TStepResult result, const TStepFault &fault) override;

    std::unique_ptr<TCoreWriter> writer();
    bool receive(uint8_t &b) { return m_link.Receive(b) == TLinkResult::Ok; }
    static void waitMs(int ms);
    bool openLink(bool reuse, bool &opened);
    bool resetDialog();
    void portAccessError();
    int show(const TLoaderDialog &dialog);

    TProgramView *m_view;
    TBootLink m_link;
    THexImage m_image;
    TLoaderOptions m_opt;
    TTargetProfile m_profile;
    bool m_fast = false;
    bool m_continue = true;
    bool m_resetNotCancelled = true;
    bool m_eraseDone = false;
    bool m_chipWritten = false;           // the last Erase erased the user area
    bool m_checkImageBeforeErase = false; // the erase is the first step of Program
};

} // namespace vxloader
