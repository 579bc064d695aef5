#pragma once
// The debugger's model file (".icd"): one PIC device's SFRs, RAM extent and holes,
// RAM windows, EEPROM size, program-address width and the monitor source.
//
// The file is a flat sequence of tagged values (little-endian):
//   0x00 end of list, 0x01 start of list, 0x02/0x03/0x04 integer of 1/2/4 bytes
//   (signed), 0x06 string with a 1-byte length, 0x0C string with a 4-byte length.
// Most values are scrambled (strings byte-wise with kModelStringMask, integers
// with kModelIntegerMask before encoding) so that the file is not plain text.
#include "cICDTypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace velmar {

// Result codes of loading a model (0 = success).
enum : int {
    ICD_ERROR_MODEL_NOMODEL = 170,
    ICD_ERROR_MODEL_BADFILE = 171,
    ICD_ERROR_MODEL_NOMONITOR = 172,
    ICD_ERROR_MODEL_NOOSC = 173,
    ICD_ERROR_MODEL_VERSION = 192,
    ICD_ERROR_MODEL_BADMODELID = 193,
};

constexpr int32_t kModelSignature = 271201;
constexpr int kModelCurrentVersion = 3;
constexpr uint8_t kModelStringMask = 0x5A;
constexpr uint8_t kModelIntegerMask = 0xA5;
// Largest RAM or EEPROM image a model may ask for; a corrupt file must not make
// the debugger allocate gigabytes.
constexpr int32_t kModelMaxImage = 1 << 24;

struct TICDRange {
    int32_t first = 0;
    int32_t last = 0;
};

// Everything a model file holds, as the writer takes it.
struct TICDModelData {
    int version = kModelCurrentVersion; // 1, 2 or 3
    QString identity;                   // the file's own name, e.g. 16F877A.icd
    QList<TSFRItem> sfrs;
    int32_t ramStart = 0;
    int32_t ramEnd = 0;
    int32_t extended = 0; // versions 2 and 3
    int32_t eepromStart = 0;
    int32_t eepromEnd = 0;
    QList<TICDRange> unimplemented;
    QList<TBankItem> banks;      // start, end, IRP
    QList<TOscItem> oscillators; // versions 1 and 2
    QStringList monitor;
};

// Low-level encoding, shared by the writer and the reader.
namespace icdcodec {
void PutInteger(QByteArray &out, int32_t value);          // shortest tag
void PutString(QByteArray &out, const QByteArray &bytes); // 0x06 below 256 bytes, else 0x0C
void PutScrambledInteger(QByteArray &out, int32_t value);
void PutScrambledString(QByteArray &out, const QString &text);

// A cursor over the file's bytes; every read returns false on a wrong tag or
// when the data ends early.
class TReader {
public:
    explicit TReader(const QByteArray &data) : m_data(data) {}
    bool Integer(int32_t &out);
    bool String(QByteArray &out);
    bool ScrambledInteger(int32_t &out);
    bool ScrambledString(QString &out);
    bool ListStart();
    // true when the next byte ends the list (and consumes it); false at an element.
    // ok is cleared when the data ends.
    bool ListEnd(bool &ok);

private:
    bool Byte(uint8_t &b);
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};
} // namespace icdcodec

// The encoded file for the given data.
QByteArray EncodeICDModel(const TICDModelData &data);
// Writes the model file atomically: either the whole new file is in place or
// the old one is untouched. false (with a reason) when it could not be written.
bool WriteICDModelFile(const QString &path, const TICDModelData &data, QString *error = nullptr);

// Where Forgemark's window writes the models a user builds:
// <documents>/Forgemark/Models.
QString UserModelFolder();

class TICDModel {
public:
    TICDModel();
    ~TICDModel();
    TICDModel(const TICDModel &) = delete;
    TICDModel &operator=(const TICDModel &) = delete;

    // Folders searched for models: the user's folder first (a model the user
    // built wins over a shipped one), then <base>/ICDModels/<device>.icd, then
    // <base>/<device>.icd. The base defaults to the running program's folder,
    // the user's folder to UserModelFolder(); "" searches no user folder.
    void SetBaseFolder(const QString &folder) { m_baseFolder = folder; }
    void SetUserFolder(const QString &folder) { m_userFolder = folder; }
    QString UserFolder() const { return m_userFolder; }
    QString BaseFolder() const { return m_baseFolder; }
    // The path of the device's model file, "" when there is none.
    QString FindFile(const QString &device) const;
    bool Exists(const QString &device) const;

    int Load(const QString &device);
    // Reads the given file; the stored identity must equal its file name.
    int LoadFile(const QString &path);
    void Clear();

    int SFRCount() const { return int(m_sfrs.size()); }
    const TSFRItem *SFR(int index) const;
    const TSFRItem *SFRByName(const QString &name) const;

    int BankCount() const { return int(m_banks.size()); }
    TBankItem *Bank(int index);
    const TBankItem *Bank(int index) const;

    int MemCount() const { return int(m_cells.size()); }
    TMemItem *Mem(int index);
    const TMemItem *Mem(int index) const;
    int32_t RAMStart() const { return m_ramStart; }
    int32_t RAMEnd() const { return m_ramEnd; }

    int RAMLength() const { return int(m_ram.size()); }
    uint8_t RAMByte(int address) const;
    // Copies bytes into the RAM image from the address on; what lies outside is dropped.
    void StoreRAM(int address, const QByteArray &bytes);

    int EEPROMLength() const { return int(m_eeprom.size()); }
    uint8_t EEPROMByte(int address) const;
    void StoreEEPROM(int address, const QByteArray &bytes);

    const TOscItem *Oscillator(int osc);
    int OscillatorCount() const { return int(m_oscillators.size()); }

    const QStringList &MonitorLines() const { return m_monitor; }
    bool Extended() const { return m_extended; }
    int Version() const { return m_version; }
    const QList<TICDRange> &Unimplemented() const { return m_unimplemented; }

    // The program's OSC in MHz (default 4) and the identification code; both are
    // set by the monitor build.
    int OSC() const { return m_osc; }
    void SetOSC(int osc) { m_osc = osc; }
    QString IdentificationCode() const { return m_idCode; }
    void SetIdentificationCode(const QString &code) { m_idCode = code; }

    void ResizeMem(int count);
    void ResizeEEPROM(int count);

private:
    int ReadModel(const QByteArray &data, const QString &fileName);
    void AddOscillator(const TOscItem &item);
    void MarkUnimplemented();

    QString m_baseFolder;
    QString m_userFolder;
    int m_version = 0;
    std::vector<TSFRItem> m_sfrs;
    QHash<QString, int> m_sfrByName; // lower-cased name -> first index
    std::vector<TBankItem> m_banks;
    std::vector<TMemItem> m_cells;
    QByteArray m_ram;
    QByteArray m_eeprom;
    int32_t m_ramStart = 0;
    int32_t m_ramEnd = -1;
    bool m_extended = false;
    QList<TICDRange> m_unimplemented;
    std::vector<TOscItem> m_oscillators;
    QHash<QString, int> m_oscByText; // decimal OSC text -> index
    QStringList m_monitor;
    int m_osc = 4;
    QString m_idCode;
};

// The identification code a debug build carries and the debugger expects:
// six upper-case hex characters, the XOR of the processor name's character
// codes, then bits 8-15 and 0-7 of the program source's size in bytes.
QString ICDIdentificationCode(const QString &device, qint64 programSize);

// The lines of an assembler listing with wrapped lines joined again. gpasm cuts
// listing lines at 132 columns and continues them on the next line after 28
// blanks (the address, code and line-number columns); a long source path in a
// statement comment would otherwise lose its line number and text.
QStringList JoinWrappedListingLines(const QStringList &lines);

} // namespace velmar
