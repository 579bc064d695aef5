/*
 * Reads and writes the debugger's .icd model files and holds one loaded device model. The icdcodec
 * functions write tagged little-endian values, and TReader walks them back with a cursor.
 * EncodeICDModel and ReadModel must visit the sections in the same order, with the same version
 * gates, or every later value is read under the wrong tag. TICDModel finds a file by device name
 * across its user and base folders. Load and LoadFile then clear the model and fill the SFRs, RAM
 * cells and image, EEPROM image, holes, banks, oscillators and monitor lines, while Oscillator can
 * fill the oscillator table from the monitor text of a version-3 model.
 */
#include "cICDModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace velmar {

namespace {
enum : uint8_t {
    tagEndOfList = 0x00,
    tagList = 0x01,
    tagInt8 = 0x02,
    tagInt16 = 0x03,
    tagInt32 = 0x04,
    tagString = 0x06,
    tagLString = 0x0C,
};

// XOR with one mask is its own inverse, so the same call scrambles on write and unscrambles on
// read.
QByteArray ScrambleBytes(QByteArray bytes) {
    for (auto &c : bytes)
        c = char(uint8_t(c) ^ kModelStringMask);
    return bytes;
}
} // namespace

namespace icdcodec {

// Picks the smallest tag whose signed range holds the value: 100 takes tagInt8 and one byte, 200
// takes tagInt16 with bytes C8 00 (low byte first), and 40000 takes tagInt32 with four bytes.
void PutInteger(QByteArray &out, int32_t value) {
    if (value >= -128 && value <= 127) {
        out.append(char(tagInt8));
        out.append(char(int8_t(value)));
    } else if (value >= -32768 && value <= 32767) {
        out.append(char(tagInt16));
        const uint16_t v = uint16_t(int16_t(value));
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    } else {
        out.append(char(tagInt32));
        const uint32_t v = uint32_t(value);
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    }
}

void PutString(QByteArray &out, const QByteArray &bytes) {
    // Lengths 0 to 255 fit the single length byte; from 256 on, the length is written as four
    // little-endian bytes.
    if (bytes.size() < 256) {
        out.append(char(tagString));
        out.append(char(uint8_t(bytes.size())));
    } else {
        out.append(char(tagLString));
        const uint32_t n = uint32_t(bytes.size());
        for (int i = 0; i < 4; ++i)
            out.append(char((n >> (8 * i)) & 0xFF));
    }
    out.append(bytes);
}

void PutScrambledInteger(QByteArray &out, int32_t value) {
    // The mask is applied before the tag is chosen, so the stored size follows the masked value: 0
    // becomes 165 and needs tagInt16, while 165 becomes 0 and fits tagInt8.
    PutInteger(out, value ^ int32_t(kModelIntegerMask));
}

// Strings are stored byte for byte (Latin-1), so any byte of a monitor line survives.
void PutScrambledString(QByteArray &out, const QString &text) {
    PutString(out, ScrambleBytes(text.toLatin1()));
}

bool TReader::Byte(uint8_t &b) {
    // Every read goes through here, so running off the end surfaces as false instead of an
    // out-of-range index.
    if (m_pos >= m_data.size())
        return false;
    b = uint8_t(m_data[m_pos++]);
    return true;
}

bool TReader::Integer(int32_t &out) {
    uint8_t tag = 0;
    if (!Byte(tag))
        return false;
    int n = 0;
    switch (tag) {
    case tagInt8:
        n = 1;
        break;
    case tagInt16:
        n = 2;
        break;
    case tagInt32:
        n = 4;
        break;
    default:
        return false;
    }
    // Checks that all n payload bytes remain before reading any of them; a truncated value fails
    // with the cursor left just after its tag.
    if (m_data.size() - m_pos < n)
        return false;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(uint8_t(m_data[m_pos + i])) << (8 * i);
    m_pos += n;
    // The width decides sign extension: a one-byte 0xFF reads as -1, a two-byte FF FF also reads
    // as -1, and a four-byte value is taken as is.
    if (n == 1)
        out = int8_t(v);
    else if (n == 2)
        out = int16_t(v);
    else
        out = int32_t(v);
    return true;
}

bool TReader::String(QByteArray &out) {
    uint8_t tag = 0;
    if (!Byte(tag))
        return false;
    // qint64 holds any four-byte length, so the comparison against the remaining bytes cannot
    // overflow; a length larger than what is left fails instead of returning a short string.
    qint64 len = 0;
    if (tag == tagString) {
        uint8_t b = 0;
        if (!Byte(b))
            return false;
        len = b;
    } else if (tag == tagLString) {
        if (m_data.size() - m_pos < 4)
            return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(m_data[m_pos + i])) << (8 * i);
        m_pos += 4;
        len = v;
    } else {
        return false;
    }
    if (m_data.size() - m_pos < len)
        return false;
    out = m_data.mid(m_pos, len);
    m_pos += len;
    return true;
}

bool TReader::ScrambledInteger(int32_t &out) {
    if (!Integer(out))
        return false;
    out ^= int32_t(kModelIntegerMask);
    return true;
}

bool TReader::ScrambledString(QString &out) {
    QByteArray b;
    if (!String(b))
        return false;
    // Unscrambles the bytes and maps each one to one character, which reverses
    // PutScrambledString's Latin-1 conversion.
    out = QString::fromLatin1(ScrambleBytes(b));
    return true;
}

bool TReader::ListStart() {
    uint8_t b = 0;
    return Byte(b) && b == tagList;
}

// At the end of the data it returns true so the caller's loop stops, but it clears ok; every loop
// must therefore check ok afterwards to tell a closed list from a truncated file. Any other byte
// is left unread for the element reader.
bool TReader::ListEnd(bool &ok) {
    if (m_pos >= m_data.size()) {
        ok = false;
        return true;
    }
    if (uint8_t(m_data[m_pos]) == tagEndOfList) {
        ++m_pos;
        return true;
    }
    return false;
}

} // namespace icdcodec

using namespace icdcodec;

QByteArray EncodeICDModel(const TICDModelData &d) {
    QByteArray out;
    // Signature and version are written unscrambled; ReadModel reads them with plain Integer
    // before anything else.
    PutInteger(out, kModelSignature);
    PutInteger(out, d.version);
    PutScrambledString(out, d.identity);
    out.append(char(tagList));
    for (const auto &s : d.sfrs) {
        PutScrambledString(out, s.name);
        PutScrambledInteger(out, s.address);
    }
    out.append(char(tagEndOfList));
    PutScrambledInteger(out, d.ramStart);
    PutScrambledInteger(out, d.ramEnd);
    // The extended flag exists only from version 2 on, and the oscillator list only up to version
    // 2. ReadModel applies the same gates, so data.version decides the layout of the whole rest of
    // the file.
    if (d.version >= 2)
        PutScrambledInteger(out, d.extended);
    PutScrambledInteger(out, d.eepromStart);
    PutScrambledInteger(out, d.eepromEnd);
    out.append(char(tagList));
    for (const auto &r : d.unimplemented) {
        PutScrambledInteger(out, r.first);
        PutScrambledInteger(out, r.last);
    }
    out.append(char(tagEndOfList));
    out.append(char(tagList));
    for (const auto &b : d.banks) {
        PutScrambledInteger(out, b.start);
        PutScrambledInteger(out, b.end);
        PutScrambledInteger(out, b.IRP);
    }
    out.append(char(tagEndOfList));
    if (d.version <= 2) {
        out.append(char(tagList));
        for (const auto &o : d.oscillators) {
            PutScrambledInteger(out, o.OSC);
            PutScrambledInteger(out, o.baud);
            PutScrambledInteger(out, o.SPBRG);
            PutScrambledInteger(out, o.TXSTA);
        }
        out.append(char(tagEndOfList));
    }
    out.append(char(tagList));
    for (const auto &line : d.monitor)
        PutScrambledString(out, line);
    out.append(char(tagEndOfList));
    return out;
}

bool WriteICDModelFile(const QString &path, const TICDModelData &data, QString *error) {
    // QSaveFile writes to a temporary file and replaces path only on commit, which gives the
    // all-or-nothing result promised for this function; a short write or a failed commit reports
    // errorString.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QByteArray bytes = EncodeICDModel(data);
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

namespace {
// A file in the folder whose name equals `name` without regard to case
// (device names are compared that way throughout); "" when there is none.
QString FindFileNoCase(const QString &folder, const QString &name) {
    // Trying the exact name first spares a directory listing in the common case; the listing also
    // includes hidden files.
    const QString exact = folder + QLatin1Char('/') + name;
    if (QFileInfo(exact).isFile())
        return exact;
    const QDir dir(folder);
    if (!dir.exists())
        return QString();
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + e;
    return QString();
}
} // namespace

QString UserModelFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Trailing separators are dropped, but a lone "/" is kept. An empty documents location yields
    // "", which FindFile treats as no user folder.
    while (documents.size() > 1 &&
           (documents.endsWith(QLatin1Char('/')) || documents.endsWith(QLatin1Char('\\'))))
        documents.chop(1);
    return documents.isEmpty() ? QString() : documents + QStringLiteral("/Forgemark/Models");
}

TICDModel::TICDModel()
    : m_baseFolder(QCoreApplication::applicationDirPath()), m_userFolder(UserModelFolder()) {}
TICDModel::~TICDModel() = default;

QString TICDModel::FindFile(const QString &device) const {
    // An empty device name finds nothing rather than matching a file called ".icd".
    if (device.isEmpty())
        return QString();
    const QString name = device + QLatin1String(".icd");
    // Search order is the user folder, then base/ICDModels, then base itself; the first hit wins,
    // and each folder is compared without regard to case.
    QString p = m_userFolder.isEmpty() ? QString() : FindFileNoCase(m_userFolder, name);
    if (p.isEmpty())
        p = FindFileNoCase(m_baseFolder + QLatin1String("/ICDModels"), name);
    if (p.isEmpty())
        p = FindFileNoCase(m_baseFolder, name);
    return p;
}

bool TICDModel::Exists(const QString &device) const {
    return !FindFile(device).isEmpty();
}

void TICDModel::Clear() {
    // m_ramEnd of -1 with m_ramStart of 0 describes an empty span. m_osc and m_idCode are not
    // reset here, so they survive a reload.
    m_version = 0;
    m_sfrs.clear();
    m_sfrByName.clear();
    m_banks.clear();
    m_cells.clear();
    m_ram.clear();
    m_eeprom.clear();
    m_ramStart = 0;
    m_ramEnd = -1;
    m_extended = false;
    m_unimplemented.clear();
    m_oscillators.clear();
    m_oscByText.clear();
    m_monitor.clear();
}

int TICDModel::Load(const QString &device) {
    // Clearing first means a device with no model leaves an empty model behind, not the previous
    // one.
    Clear();
    const QString path = FindFile(device);
    if (path.isEmpty())
        return ICD_ERROR_MODEL_NOMODEL;
    return LoadFile(path);
}

int TICDModel::LoadFile(const QString &path) {
    // LoadFile clears on its own because it can be called directly; a file that cannot be opened
    // leaves the model empty.
    Clear();
    QByteArray data;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return ICD_ERROR_MODEL_BADFILE;
        data = f.readAll();
        // closed here in every case
    }
    return ReadModel(data, QFileInfo(path).fileName());
}

int TICDModel::ReadModel(const QByteArray &data, const QString &fileName) {
    TReader r(data);
    int32_t sig = 0;
    // Each failure returns at once and leaves whatever was read so far in the model, so a non-zero
    // result comes with a partly filled model.
    if (!r.Integer(sig) || sig != kModelSignature)
        return ICD_ERROR_MODEL_BADFILE;
    int32_t version = 0;
    if (!r.Integer(version))
        return ICD_ERROR_MODEL_BADFILE;
    // m_version is stored before the version checks, so a caller can report the version of a file
    // that is too new.
    m_version = version;
    if (version > kModelCurrentVersion)
        return ICD_ERROR_MODEL_VERSION;
    if (version < 1) // no such format was ever written
        return ICD_ERROR_MODEL_BADFILE;

    QString identity;
    if (!r.ScrambledString(identity))
        return ICD_ERROR_MODEL_BADFILE;
    // The identity must name the file itself, ignoring case: identity "16F877A.icd" is accepted
    // from 16f877a.icd, but a copy under another name is rejected with BADMODELID.
    if (identity.compare(fileName, Qt::CaseInsensitive) != 0)
        return ICD_ERROR_MODEL_BADMODELID;

    bool ok = true;
    if (!r.ListStart())
        return ICD_ERROR_MODEL_BADFILE;
    while (!r.ListEnd(ok)) {
        TSFRItem s;
        if (!r.ScrambledString(s.name) || !r.ScrambledInteger(s.address))
            return ICD_ERROR_MODEL_BADFILE;
        const QString key = s.name.toLower();
        // Only the first SFR of a given lower-cased name is indexed, so SFRByName returns the
        // earliest duplicate, while SFR(index) still reaches all of them.
        if (!m_sfrByName.contains(key))
            m_sfrByName.insert(key, int(m_sfrs.size()));
        m_sfrs.push_back(std::move(s));
    }
    if (!ok)
        return ICD_ERROR_MODEL_BADFILE;

    int32_t ramStart = 0, ramEnd = 0;
    if (!r.ScrambledInteger(ramStart) || !r.ScrambledInteger(ramEnd))
        return ICD_ERROR_MODEL_BADFILE;
    // Computed in 64 bits so extreme values cannot overflow. For example, start 0x20 and end 0x7F
    // give 96 cells. An end below the start gives zero or less, which becomes an empty image, and
    // anything above kModelMaxImage is refused before any allocation.
    const int64_t cells = int64_t(ramEnd) - int64_t(ramStart) + 1;
    if (cells > kModelMaxImage)
        return ICD_ERROR_MODEL_BADFILE;
    m_ramStart = ramStart;
    m_ramEnd = ramEnd;
    // The cells and the RAM image are indexed from 0, not from m_ramStart.
    ResizeMem(cells > 0 ? int(cells) : 0);

    if (version >= 2) {
        int32_t ext = 0;
        if (!r.ScrambledInteger(ext))
            return ICD_ERROR_MODEL_BADFILE;
        // Any positive value turns extended on; zero or a negative value leaves it off.
        m_extended = ext > 0;
    }

    int32_t eeStart = 0, eeEnd = 0;
    if (!r.ScrambledInteger(eeStart) || !r.ScrambledInteger(eeEnd))
        return ICD_ERROR_MODEL_BADFILE;
    const int64_t eeBytes = int64_t(eeEnd) - int64_t(eeStart) + 1;
    if (eeBytes > kModelMaxImage)
        return ICD_ERROR_MODEL_BADFILE;
    ResizeEEPROM(eeBytes > 0 ? int(eeBytes) : 0);

    if (!r.ListStart())
        return ICD_ERROR_MODEL_BADFILE;
    // A broken range breaks out of the loop instead of returning, so the ranges already read are
    // still marked before the error is reported.
    while (!r.ListEnd(ok)) {
        TICDRange range;
        if (!r.ScrambledInteger(range.first) || !r.ScrambledInteger(range.last)) {
            ok = false;
            break;
        }
        m_unimplemented.append(range);
    }
    MarkUnimplemented();
    if (!ok)
        return ICD_ERROR_MODEL_BADFILE;

    if (!r.ListStart())
        return ICD_ERROR_MODEL_BADFILE;
    while (!r.ListEnd(ok)) {
        TBankItem b;
        if (!r.ScrambledInteger(b.start) || !r.ScrambledInteger(b.end) ||
            !r.ScrambledInteger(b.IRP))
            return ICD_ERROR_MODEL_BADFILE;
        // A bank whose end is equal to or below its start is kept, but flagged as having no range.
        b.hasRange = b.end > b.start;
        m_banks.push_back(b);
    }
    if (!ok)
        return ICD_ERROR_MODEL_BADFILE;

    if (version <= 2) {
        if (!r.ListStart())
            return ICD_ERROR_MODEL_BADFILE;
        while (!r.ListEnd(ok)) {
            TOscItem o;
            if (!r.ScrambledInteger(o.OSC) || !r.ScrambledInteger(o.baud) ||
                !r.ScrambledInteger(o.SPBRG) || !r.ScrambledInteger(o.TXSTA))
                return ICD_ERROR_MODEL_BADFILE;
            // AddOscillator keeps the list and the text index in step; a repeated OSC stays
            // reachable by position but not by value.
            AddOscillator(o);
        }
        if (!ok)
            return ICD_ERROR_MODEL_BADFILE;
    }

    if (!r.ListStart())
        return ICD_ERROR_MODEL_BADFILE;
    while (!r.ListEnd(ok)) {
        QString line;
        if (!r.ScrambledString(line))
            return ICD_ERROR_MODEL_BADFILE;
        m_monitor.append(line);
    }
    if (!ok)
        return ICD_ERROR_MODEL_BADFILE;
    return 0;
}

void TICDModel::MarkUnimplemented() {
    // Only cells that exist are marked; a range past RAM end is clipped. The ranges
    // are merged first so that a file repeating wide ranges costs one pass over RAM.
    std::vector<std::pair<int64_t, int64_t>> spans;
    spans.reserve(size_t(m_unimplemented.size()));
    for (const TICDRange &range : m_unimplemented) {
        // Clips each range to the cells that exist; a range lying wholly outside gives from > to
        // and is dropped.
        const int64_t from = std::max<int64_t>(range.first, 0);
        const int64_t to = std::min<int64_t>(range.last, int64_t(m_cells.size()) - 1);
        if (from <= to)
            spans.emplace_back(from, to);
    }
    // Sorting by start lets one sweep, with next, skip cells already marked. For example, spans
    // 5-10 and 8-20 mark cells 5 through 20 and visit 8-10 only once.
    std::sort(spans.begin(), spans.end());
    int64_t next = 0; // first cell not yet marked
    for (const auto &[from, to] : spans) {
        for (int64_t i = std::max(from, next); i <= to; ++i)
            m_cells[size_t(i)].implemented = false;
        next = std::max(next, to + 1);
    }
}

void TICDModel::AddOscillator(const TOscItem &item) {
    const QString key = QString::number(item.OSC);
    if (!m_oscByText.contains(key))
        m_oscByText.insert(key, int(m_oscillators.size()));
    m_oscillators.push_back(item);
}

const TSFRItem *TICDModel::SFR(int index) const {
    return index >= 0 && index < SFRCount() ? &m_sfrs[size_t(index)] : nullptr;
}

const TSFRItem *TICDModel::SFRByName(const QString &name) const {
    const auto it = m_sfrByName.constFind(name.toLower());
    return it == m_sfrByName.constEnd() ? nullptr : &m_sfrs[size_t(*it)];
}

TBankItem *TICDModel::Bank(int index) {
    return index >= 0 && index < BankCount() ? &m_banks[size_t(index)] : nullptr;
}
const TBankItem *TICDModel::Bank(int index) const {
    return index >= 0 && index < BankCount() ? &m_banks[size_t(index)] : nullptr;
}

TMemItem *TICDModel::Mem(int index) {
    return index >= 0 && index < MemCount() ? &m_cells[size_t(index)] : nullptr;
}
const TMemItem *TICDModel::Mem(int index) const {
    return index >= 0 && index < MemCount() ? &m_cells[size_t(index)] : nullptr;
}

void TICDModel::ResizeMem(int count) {
    // Both the implemented flags and the RAM image are reset to count entries, all implemented and
    // all zero; a negative count gives empty ones.
    m_cells.assign(size_t(std::max(count, 0)), TMemItem{});
    m_ram = QByteArray(std::max(count, 0), '\0');
}

void TICDModel::ResizeEEPROM(int count) {
    m_eeprom = QByteArray(std::max(count, 0), '\0');
}

uint8_t TICDModel::RAMByte(int address) const {
    // Addresses outside the image read as 0, so a caller cannot tell a missing byte from a stored
    // zero.
    return address >= 0 && address < m_ram.size() ? uint8_t(m_ram[address]) : 0;
}

uint8_t TICDModel::EEPROMByte(int address) const {
    return address >= 0 && address < m_eeprom.size() ? uint8_t(m_eeprom[address]) : 0;
}

void TICDModel::StoreRAM(int address, const QByteArray &bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The sum is formed in 64 bits, so a large address plus an offset does not overflow int.
        // Bytes that land before 0 or past the end are skipped one by one, so a block that partly
        // overlaps the image stores only its inside part.
        const qint64 a = qint64(address) + i;
        if (a >= 0 && a < m_ram.size())
            m_ram[a] = bytes[i];
    }
}

void TICDModel::StoreEEPROM(int address, const QByteArray &bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const qint64 a = qint64(address) + i;
        if (a >= 0 && a < m_eeprom.size())
            m_eeprom[a] = bytes[i];
    }
}

const TOscItem *TICDModel::Oscillator(int osc) {
    // Version-3 files store no oscillator list, so while the list is empty the baud rate is parsed
    // from the monitor lines joined with newlines.
    if (m_version == 3 && m_oscillators.empty()) {
        // A version-3 monitor names its baud rate per oscillator in its own text.
        const QString text = m_monitor.join(QLatin1Char('\n'));
        qsizetype at =
            text.indexOf(QStringLiteral("#ifdef _OSC_%1").arg(osc, 2, 10, QLatin1Char('0')));
        if (at < 0)
            at = text.indexOf(QLatin1String("#ifndef ICD_BAUDRATE_SET"));
        if (at >= 0) {
            qsizetype p = text.indexOf(QLatin1String("HSER_BAUD"), at);
            if (p >= 0) {
                // Skips the nine characters of HSER_BAUD, then any blanks, then takes up to eleven
                // ASCII digits: "HSER_BAUD 19200" yields 19200. With no digits, toLongLong fails
                // and nothing is added.
                p += 9;
                while (p < text.size() &&
                       (text[p] == QLatin1Char(' ') || text[p] == QLatin1Char('\t')))
                    ++p;
                QString digits;
                while (p < text.size() && digits.size() < 11 && text[p].isDigit() &&
                       text[p].unicode() < 128)
                    digits += text[p++];
                bool ok = false;
                const qlonglong baud = digits.toLongLong(&ok);
                // Values above INT32_MAX are dropped so the cast cannot wrap; a parsed entry keeps
                // SPBRG and TXSTA at 0.
                if (ok && baud <= INT32_MAX) {
                    TOscItem o;
                    o.OSC = osc;
                    o.baud = int32_t(baud);
                    AddOscillator(o);
                }
            }
        }
    }
    // The lookup uses the decimal text of osc, the same key AddOscillator builds.
    const auto it = m_oscByText.constFind(QString::number(osc));
    return it == m_oscByText.constEnd() ? nullptr : &m_oscillators[size_t(*it)];
}

QString ICDIdentificationCode(const QString &device, qint64 programSize) {
    // XORs the low byte of each character. For example, device "AB" gives 0x41^0x42 = 03, and a
    // programSize of 300 (0x012C) adds "01" and "2C", giving "03012C". Sizes of 65536 or more keep
    // only their low 16 bits.
    int x = 0;
    for (const QChar c : device)
        x ^= c.unicode() & 0xFF;
    return QStringLiteral("%1%2%3")
        .arg(x, 2, 16, QLatin1Char('0'))
        .arg(int((programSize >> 8) & 0xFF), 2, 16, QLatin1Char('0'))
        .arg(int(programSize & 0xFF), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QStringList JoinWrappedListingLines(const QStringList &lines) {
    constexpr qsizetype kWidth = 132;
    constexpr qsizetype kIndent = 28;
    QStringList out;
    out.reserve(lines.size());
    qsizetype wrapped = -1; // the line in out cut at the width, waiting for its rest
    bool header = false;    // inside a page header (a page may begin between the parts)
    for (const QString &l : lines) {
        // While a wrapped line waits, a form feed starts a page header. The header's lines pass
        // through unchanged and wrapped stays set, so the continuation after the header still
        // joins the line cut before it.
        if (wrapped >= 0 && (l.startsWith(QLatin1Char('\f')) || header)) {
            // The header: form feed and title, two blank lines, the column
            // captions on two lines, a blank line.
            header =
                !(l.isEmpty() && out.size() > 0 && out.last().trimmed() == QLatin1String("VALUE"));
            out << l;
            continue;
        }
        // A continuation must be longer than 28 characters and blank in all of its first 28
        // columns; its text from column 28 on is appended.
        const bool indented = l.size() > kIndent && l.left(kIndent).trimmed().isEmpty();
        if (wrapped >= 0 && indented) {
            out[wrapped] += l.mid(kIndent);
            // A continuation that is itself exactly 132 characters was cut again, so wrapped stays
            // on the same line for the next part.
            if (l.size() != kWidth)
                wrapped = -1;
            continue;
        }
        out << l;
        // Only a line of exactly 132 characters counts as cut; any other line ends the wait.
        wrapped = l.size() == kWidth ? out.size() - 1 : -1;
    }
    return out;
}

} // namespace velmar
