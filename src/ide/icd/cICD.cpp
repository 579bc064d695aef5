/*
 * Connects to an in-circuit debug monitor over a serial port and turns what it reports into source
 * positions. Connect and Prepare load the device model, parse the assembler listing into a table
 * from program address to source file and line, load the variables and take the baud rate from the
 * oscillator setting. Each device operation runs as a batch on a single TICDThread worker. The
 * worker's callbacks only set flags or record a position, and BatchEnded, queued back to this
 * object's thread, starts deferred follow-up batches and then fires the public callbacks.
 * TICDExecution adds timed run and animate modes by chaining its own handlers onto those
 * callbacks.
 */
#include "cICD.h"

#include "cICDBuild.h"
#include "cICDSerialIn.h"
#include "cPaths.h"
#include "cSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

using namespace velmar;

namespace quillpad {

namespace {
const QString kICDKey = QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000\\ICD");

// Replaces every character below 32 or above 127 with the given one, so tabs in listing lines
// become a searchable separator; for example "\t00012" filled with '*' gives "*00012".
QString fill(const QString &s, QChar with) {
    QString out = s;
    for (QChar &c : out)
        if (c.unicode() < 32 || c.unicode() > 127)
            c = with;
    return out;
}

// Returns the longest leading run of hex digits, or an empty string. With upperOnly, "1Fa3" gives
// "1F"; without it, it gives "1Fa3".
QString leadingHex(const QString &s, bool upperOnly) {
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool upper = c >= QLatin1Char('A') && c <= QLatin1Char('F');
        const bool lower = c >= QLatin1Char('a') && c <= QLatin1Char('f');
        if (!(digit || upper || (!upperOnly && lower)))
            break;
        ++i;
    }
    return s.left(i);
}

// The leading run of decimal digits must be exactly five long: "00123 x" gives 123, while "0123"
// and "001234" both fail.
bool fiveDigits(const QString &s, int &line) {
    int n = 0;
    while (n < s.size() && s[n] >= QLatin1Char('0') && s[n] <= QLatin1Char('9'))
        ++n;
    if (n != 5)
        return false;
    line = s.left(5).toInt();
    return true;
}

// True only for non-empty text made entirely of digits; a sign or a blank fails.
bool isDecimalText(const QString &s) {
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
} // namespace

TICD::TICD(QObject *parent) : QObject(parent) {
    // Port 1 is the default; LoadSettings may then replace it with a stored port name.
    Port.SetPort(1);
    LoadSettings();
}

TICD::~TICD() {
    // The worker is stopped and joined before the port is closed, and the settings are written on
    // every destruction.
    if (m_worker) {
        m_worker->RequestStop();
        m_worker->wait();
        m_worker.reset();
    }
    Port.Close();
    SaveSettings();
}

void TICD::LoadSettings() {
    TRegistry reg;
    // A missing key leaves the defaults; a blank port name and a failed BankOptimise read are both
    // ignored.
    if (!reg.OpenKey(kICDKey, false))
        return;
    QString port;
    if (reg.ReadString(QStringLiteral("PortNumber"), port) == TReadResult::Ok &&
        !port.trimmed().isEmpty())
        Port.SetPortName(port.trimmed());
    bool bank = true;
    if (reg.ReadBool(QStringLiteral("BankOptimise"), bank) == TReadResult::Ok)
        BankOptimise = bank;
}

void TICD::SaveSettings() {
    TRegistry reg;
    // If the key cannot be opened, nothing is saved.
    if (!reg.OpenKey(kICDKey, true))
        return;
    reg.WriteString(QStringLiteral("PortNumber"), Port.PortName());
    reg.WriteBool(QStringLiteral("BankOptimise"), BankOptimise);
    reg.Sync();
}

// --- connecting ---------------------------------------------------------------

int TICD::Connect(const QString &sourcePath, const QString &device, const QString &compilerFolder) {
    // The search path is the source folder, plus ";" and the compiler folder when one is given,
    // e.g. "C:/proj;C:/tools". Prepare later uses the part from the ';' onward.
    SearchPath = QFileInfo(sourcePath).absolutePath() +
                 (compilerFolder.isEmpty() ? QString() : QLatin1Char(';') + compilerFolder);
    const int code = Prepare(sourcePath, device);
    if (code != 0)
        return code;
    ClearLines();
    Open();
    return 0;
}

int TICD::Prepare(const QString &sourcePath, const QString &device) {
    // SearchPath is derived here only when Prepare is called without Connect having set it.
    if (SearchPath.isEmpty())
        SearchPath = QFileInfo(sourcePath).absolutePath();
    GPR.Clear();
    // "PIC18F452" becomes "18F452", which starts with "18" and so gives true; "16F877" gives
    // false.
    m_pic18 =
        device.trimmed().toUpper().remove(QStringLiteral("PIC")).startsWith(QLatin1String("18"));
    int code = Model.Load(device);
    // The identification code is applied only when the model loaded.
    if (code == 0) {
        QString id;
        if (icdbuild::IdentificationCode(sourcePath, device, id) == 0)
            Model.SetIdentificationCode(id);
    }
    const QString lst = ChangeExtension(sourcePath, QStringLiteral(".lst"));
    const QString sym = ChangeExtension(sourcePath, QStringLiteral(".sym"));
    if (!QFileInfo::exists(lst) || !QFileInfo::exists(sym)) {
        // When either file is missing the result is build-required, and that replaces any model
        // load error.
        code = ICD_ERROR_BUILDREQUIRED;
    } else {
        QStringList lines;
        QFile f(lst);
        if (f.open(QIODevice::ReadOnly)) {
            // Lines are split on '\n' with a trailing '\r' removed, so CRLF and LF files give the
            // same lines. The empty piece after a final newline is dropped. If the file cannot be
            // opened, the list stays empty and parsing yields an empty map.
            const QByteArray all = f.readAll();
            for (const QByteArray &l : all.split('\n')) {
                QByteArray t = l;
                if (t.endsWith('\r'))
                    t.chop(1);
                lines << QString::fromLatin1(t);
            }
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
        }
        // The map is cleared first so that addresses from an earlier listing cannot survive.
        m_map.clear();
        const int parsed = ParseListing(lines, device);
        // A model load error takes precedence over the parse result.
        if (code == 0)
            code = parsed;
    }
    if (code != 0)
        return code;
    const qsizetype semi = SearchPath.indexOf(QLatin1Char(';'));
    // The text passed includes the leading ';' (e.g. ";C:/tools"); it is empty when no compiler
    // folder was given.
    code = GPR.Load(semi < 0 ? QString() : SearchPath.mid(semi), sourcePath);
    if (code != 0)
        return code;
    // Breakpoints are rechecked against the newly built address map.
    RevalidateBreakpoints();
    const TOscItem *osc = Model.Oscillator(GPR.OSC());
    // The oscillator named by the loaded variables must exist in the model, because the baud rate
    // comes from it.
    if (!osc)
        return ICD_ERROR_MODEL_NOOSC;
    Port.SetBaud(osc->baud);
    RecomputeBankFlags();
    return 0;
}

// A bank with a range is marked as having variables when any variable or array starts in it, ends
// in it (a+s) or spans it. For bank 0x20..0x7F, a 4-byte array at 0x1E has a+s = 0x22, which lies
// inside, so the flag is set. It is marked as having SFRs when any SFR address lies in the range.
// Both loops stop at the first hit, and banks without a range get both flags false.
void TICD::RecomputeBankFlags() {
    for (int i = 0; i < Model.BankCount(); ++i) {
        TBankItem *b = Model.Bank(i);
        if (!b->hasRange) {
            b->hasVariables = b->hasSFR = false;
            continue;
        }
        b->hasVariables = false;
        for (int v = 0; v < GPR.VariableCount() && !b->hasVariables; ++v) {
            const TGPRItem *g = GPR.Variable(v);
            if (g->kind != gkVariable && g->kind != gkArray)
                continue;
            const int a = g->address, s = g->SizeInBytes();
            if ((a >= b->start && a <= b->end) || (a + s >= b->start && a + s <= b->end) ||
                (a < b->start && a + s > b->end))
                b->hasVariables = true;
        }
        b->hasSFR = false;
        for (int s = 0; s < Model.SFRCount() && !b->hasSFR; ++s) {
            const int a = Model.SFR(s)->address;
            b->hasSFR = a >= b->start && a <= b->end;
        }
    }
}

void TICD::Open() {
    // Any earlier session is torn down first. OnOpened fires on success; a port that fails to open
    // sets ICD_ERROR_PORT and fires OnClosed.
    Disconnect();
    m_error = 0;
    ClearLines();
    if (Port.Open()) {
        if (OnOpened)
            OnOpened();
    } else {
        m_error = ICD_ERROR_PORT;
        if (OnClosed)
            OnClosed();
    }
}

void TICD::Disconnect() {
    // Captured before teardown so that OnClosed fires only when a worker or port was actually
    // active.
    const bool active = m_worker || Port.IsOpen();
    if (m_worker) {
        m_worker->RequestStop();
        m_worker->wait();
        m_worker.reset();
        ++m_batchId; // the queued end of that batch is ignored
    }
    // Pending writes, the refresh and rereads are dropped, so nothing restarts on a later
    // connection.
    m_pendingRefresh = m_pendingWriteRAM = m_pendingWriteEEPROM = false;
    m_rereadRAM = m_rereadEEPROM = false;
    Port.Close();
    if (active && OnClosed)
        OnClosed();
}

// --- batches ------------------------------------------------------------------

bool TICD::StartBatch(const TICDRequest &req) {
    // Only one batch can exist at a time. False tells the caller that it was refused; each caller
    // then either queues the request or drops it.
    if (m_worker)
        return false;
    TICDRequest r = req;
    // BankOptimise is read at start, so a change applies from the next batch.
    r.bankOptimise = BankOptimise;
    auto w = std::make_unique<TICDThread>(Port, Model, r, m_terminal);
    TICDThread *wp = w.get();
    // The worker pointer is captured so that a breakpoint reached in PositionReported stops this
    // batch's run.
    w->OnAddress = [this, wp](int a) { PositionReported(a, wp); };
    // The text is stored under the lock for SerialOutText and forwarded to OnSerialOut by a queued
    // call on this object's thread.
    w->OnSerialOut = [this](const QByteArray &text) {
        {
            std::lock_guard g(m_serialLock);
            m_serialOut = text;
        }
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                if (OnSerialOut)
                    OnSerialOut(text);
            },
            Qt::QueuedConnection);
    };
    // These only set flags; BatchEnded reads and clears them on the owner thread.
    w->OnRAMRead = [this] { m_ramReadDone = true; };
    w->OnEEPROMRead = [this] { m_eepromReadDone = true; };
    w->OnRAMWritten = [this] { m_ramWritten = true; };
    w->OnEEPROMWritten = [this] { m_eepromWritten = true; };
    w->OnConnected = [this] { m_connectedFlag = true; };
    w->InputStatement = [this](int a) { return SourceLine(a); };
    w->OnError = [this](int code) { m_error = code; };
    // The id is bound into the finished handler; BatchEnded ignores any end whose id no longer
    // matches, for example after Disconnect bumps the counter.
    const quint64 id = ++m_batchId;
    connect(
        wp, &QThread::finished, this, [this, id] { BatchEnded(id); }, Qt::QueuedConnection);
    // The worker is stored before it starts, so StartBatch refuses new requests for the whole run.
    m_worker = std::move(w);
    m_worker->StartBatch();
    return true;
}

void TICD::BatchEnded(quint64 id) {
    // The worker is joined and freed before follow-ups start, because StartBatch refuses while
    // m_worker is set.
    if (id != m_batchId || !m_worker)
        return;
    m_worker->wait();
    m_worker.reset();
    // A completed write turns into a reread request so that the display shows the chip's own
    // contents.
    if (m_ramWritten.exchange(false))
        m_rereadRAM = true;
    if (m_eepromWritten.exchange(false))
        m_rereadEEPROM = true;
    if (Port.IsOpen()) {
        // Follow-ups are tried in a fixed order: refresh, then the RAM write or reread, then the
        // EEPROM write or reread. Once one starts, the later ones find a worker. A pending write
        // stays set until it starts, and this method runs again when that batch ends.
        if (m_pendingRefresh && !m_worker) {
            TICDRequest r;
            r.reset = r.readRAM = r.readEEPROM = true;
            if (StartBatch(r))
                m_pendingRefresh = false;
        }
        if (m_pendingWriteRAM) {
            if (!m_worker) {
                TICDRequest r;
                r.writeRAM = true;
                r.ramAddress = m_pendingRAMAddress;
                r.ramData = m_pendingRAMBytes;
                if (StartBatch(r))
                    m_pendingWriteRAM = false;
            }
        } else if (m_rereadRAM) {
            m_rereadRAM = false;
            if (!m_worker) {
                TICDRequest r;
                r.readRAM = true;
                StartBatch(r);
            }
        }
        if (m_pendingWriteEEPROM) {
            if (!m_worker) {
                TICDRequest r;
                r.writeEEPROM = true;
                r.eepromAddress = m_pendingEEAddress;
                r.eepromData = m_pendingEEBytes;
                if (StartBatch(r))
                    m_pendingWriteEEPROM = false;
            }
        } else if (m_rereadEEPROM) {
            m_rereadEEPROM = false;
            if (!m_worker) {
                TICDRequest r;
                r.readEEPROM = true;
                StartBatch(r);
            }
        }
    }
    // The position is taken and cleared so that each reported position fires OnPosition once.
    const TICDItem *pos = m_lastPosition;
    m_lastPosition = nullptr;
    if (pos && OnPosition)
        OnPosition(pos);
    // exchange(false) reads and clears each flag in one step, so every completion is delivered
    // exactly once.
    if (m_ramReadDone.exchange(false) && OnRAMRead)
        OnRAMRead();
    if (m_eepromReadDone.exchange(false) && OnEEPROMRead)
        OnEEPROMRead();
    if (m_connectedFlag.exchange(false) && OnConnected)
        OnConnected();
    if (OnBatchEnded)
        OnBatchEnded();
}

void TICD::RefreshAll() {
    TICDRequest r;
    r.reset = r.readRAM = r.readEEPROM = true;
    // A refresh asked for during a batch is remembered and started from BatchEnded.
    if (!StartBatch(r))
        m_pendingRefresh = true;
}

void TICD::Handshake() {
    TICDRequest r;
    r.handshake = r.reset = r.readRAM = r.readEEPROM = true;
    // This and the single requests below are dropped, not queued, when a batch is already running.
    StartBatch(r);
}

void TICD::Step() {
    TICDRequest r;
    r.step = true;
    StartBatch(r);
}

void TICD::StepAndRead(bool ram, bool eeprom) {
    TICDRequest r;
    r.step = true;
    r.readRAM = ram;
    r.readEEPROM = eeprom;
    StartBatch(r);
}

void TICD::Run() {
    TICDRequest r;
    r.run = true;
    StartBatch(r);
}

void TICD::StopRunning() {
    // This only clears the worker's run state; the batch then ends and BatchEnded follows as
    // usual.
    if (m_worker)
        m_worker->ClearRun();
}

void TICD::ReadRAM() {
    TICDRequest r;
    r.readRAM = true;
    StartBatch(r);
}

void TICD::ReadEEPROM() {
    TICDRequest r;
    r.readEEPROM = true;
    StartBatch(r);
}

void TICD::ReadAll() {
    TICDRequest r;
    r.readRAM = r.readEEPROM = true;
    StartBatch(r);
}

QString TICD::WriteRefusal(int address, int size) const {
    const TSFRItem *status = Model.SFRByName(QStringLiteral("STATUS"));
    // No refusal is made for PIC18 or for a model without STATUS.
    if (m_pic18 || !status)
        return QString();
    // The monitor answers for STATUS in every bank (the low seven address bits).
    for (int a = address; a < address + std::max(size, 1); ++a)
        if ((a & 0x7F) == (status->address & 0x7F))
            return QStringLiteral(
                "STATUS cannot be written on this device: the debug monitor resumes each "
                "statement with its own bank and flags.");
    return QString();
}

void TICD::WriteRAM(int address, const QByteArray &bytes) {
    // A refused write is dropped silently; the caller gets the reason from WriteRefusal.
    if (!WriteRefusal(address, int(bytes.size())).isEmpty())
        return;
    TICDRequest r;
    r.writeRAM = true;
    r.ramAddress = address;
    r.ramData = bytes;
    if (!StartBatch(r)) {
        // Only one pending RAM write is kept, and a newer one replaces the older.
        m_pendingWriteRAM = true;
        m_pendingRAMAddress = address;
        m_pendingRAMBytes = bytes;
    }
}

void TICD::WriteEEPROM(int address, const QByteArray &bytes) {
    // EEPROM writes get no refusal check. Here too, one pending write is kept and a newer one
    // replaces it.
    TICDRequest r;
    r.writeEEPROM = true;
    r.eepromAddress = address;
    r.eepromData = bytes;
    if (!StartBatch(r)) {
        m_pendingWriteEEPROM = true;
        m_pendingEEAddress = address;
        m_pendingEEBytes = bytes;
    }
}

QByteArray TICD::SerialOutText() const {
    // Returns a copy taken under the lock, because the worker replaces the text.
    std::lock_guard g(m_serialLock);
    return m_serialOut;
}

void TICD::RevalidateBreakpoints() {
    // Every breakpoint is invalidated first. Only those whose file and line match a map entry
    // become valid again, with their hit state reset. Empty slots in the map are skipped.
    Breakpoints.InvalidateAll();
    for (const auto &e : m_map) {
        if (!e)
            continue;
        if (TBreakpointItem *b = Breakpoints.Find(e->file, e->line)) {
            b->valid = true;
            b->hitCounter = 0;
            b->hit = false;
        }
    }
}

// Reads the file on every call with 1-based line numbers, giving the Latin-1 line trimmed. It
// returns empty for an unknown address, an unreadable file or a line past the end.
QString TICD::SourceLine(int address) const {
    const TICDItem *e = MapEntry(address);
    if (!e)
        return QString();
    QFile f(e->file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    for (int n = 1; !f.atEnd(); ++n) {
        const QByteArray l = f.readLine();
        if (n == e->line)
            return QString::fromLatin1(l).trimmed();
    }
    return QString();
}

const TICDItem *TICD::MapEntry(int address) const {
    // The index is the program address; negative values, values past the end and gaps all give
    // null.
    return address >= 0 && address < int(m_map.size()) ? m_map[size_t(address)].get() : nullptr;
}

void TICD::PositionReported(int address, TICDThread *worker) {
    // An address with no map entry only records ICD_ERROR_ADDRESS and leaves the position
    // unchanged.
    const TICDItem *e = MapEntry(address);
    if (!e) {
        m_error = ICD_ERROR_ADDRESS;
        return;
    }
    // The previous line is saved before the current one is overwritten.
    m_previousLine = m_currentLine.load();
    m_currentLine = e->line;
    m_lastPosition = e;
    if (TBreakpointItem *b = Breakpoints.Find(e->file, e->line)) {
        // Reached decides whether this visit stops; when it does, the run of the worker that
        // reported is cleared.
        if (TICDBreakpoint::Reached(*b) && worker)
            worker->ClearRun();
    }
}

// --- listing parsers ------------------------------------------------------------

QString TICD::ResolveFile(const QString &name) const {
    // A path that exists is used as it is, made absolute. Otherwise only the name after the last
    // '\' or '/' is searched along SearchPath, so "C:\src\main.bas" looks for "main.bas". When
    // nothing is found, the name comes back unchanged.
    if (QFileInfo(name).isFile())
        return QFileInfo(name).absoluteFilePath();
    // The listing may name the file in either separator style.
    const qsizetype sep =
        std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    const QString found = TPicBasicParse::Locate(name.mid(sep + 1), SearchPath);
    return found.isEmpty() ? name : QFileInfo(found).absoluteFilePath();
}

void TICD::Store(int address, const QString &file, int line) {
    // Addresses outside 0..2^24 are ignored. The map grows to address+1 with null gaps, and a
    // later store at the same address replaces the entry.
    if (address < 0 || address > (1 << 24))
        return;
    if (size_t(address) >= m_map.size())
        m_map.resize(size_t(address) + 1);
    auto item = std::make_unique<TICDItem>();
    item->file = file;
    item->line = line;
    item->address = address;
    m_map[size_t(address)] = std::move(item);
}

int TICD::CommentForm(const QString &line, bool formA, QString &file, int &srcLine) {
    const qsizetype semi = line.indexOf(QLatin1Char(';'));
    if (semi < 0)
        return ICD_ERROR_PARSE;
    const QString text = line.mid(semi + 1).trimmed();
    QString rest;
    if (formA) {
        const qsizetype star = text.indexOf(QLatin1Char('*'));
        file = star < 0 ? text : text.left(star);
        rest = star < 0 ? QString() : text.mid(star);
        rest = rest.trimmed().replace(QLatin1Char('*'), QLatin1Char(' ')).trimmed();
    } else {
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        if (dot < 0)
            return ICD_ERROR_PARSE;
        const qsizetype blank = text.indexOf(QLatin1Char(' '), dot);
        file = blank < 0 ? text : text.left(blank);
        rest = blank < 0 ? QString() : text.mid(blank).trimmed();
    }
    if (!fiveDigits(rest, srcLine))
        return ICD_ERROR_LINETRUNCATE;
    file = ResolveFile(file.trimmed());
    return 0;
}

int TICD::ParseListing(const QStringList &wrapped, const QString &device) {
    // Wrapped lines are joined first, and the first joined line decides which parser is used.
    const QStringList lines = JoinWrappedListingLines(wrapped);
    if (lines.isEmpty())
        return 0;
    const QString first = lines.first().toLower();
    if (first.contains(QLatin1String("picmicro macro assembler")) ||
        first.contains(QLatin1String("pm assembler")))
        return ParseA(lines);
    return ParseB(lines, device.trimmed().startsWith(QLatin1String("18")));
}

// A line with m1 opens a statement, whose source is taken from the nearest earlier line holding a
// ';'. The next m2 line closes it. Starting two lines later, the first line whose code before any
// ';' holds a '-' supplies the address. The address is the uppercase hex after '+', or after the
// first blank when there is no '+': "+01F4 x" gives 0x1F4 = 500. An m2 line reached while nothing
// is open, or one with no '-' line after it, only clears the open state.
int TICD::ParseA(const QStringList &lines) {
    const QString m1 = QStringLiteral("DCALL?L\t_VLXMonitor");
    const QString m2 = QStringLiteral("goto    _VLXMonitor");
    bool pending = false;
    QString file;
    int srcLine = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &l = lines[i];
        // #define lines go to the variable loader with control characters turned into blanks.
        if (l.contains(QLatin1String("#define")))
            GPR.AddDefine(fill(l, QLatin1Char(' ')));
        if (i > 0 && !pending && l.contains(m1)) {
            qsizetype j = i - 1;
            while (j >= 0 && !lines[j].contains(QLatin1Char(';')))
                --j;
            if (j < 0)
                return ICD_ERROR_PARSE;
            const int code = CommentForm(fill(lines[j], QLatin1Char('*')), true, file, srcLine);
            if (code != 0)
                return code;
            pending = true;
        } else if (l.contains(m2)) {
            if (pending && i + 2 < lines.size()) {
                qsizetype j = i + 2;
                for (; j < lines.size(); ++j) {
                    const QString &c = lines[j];
                    const qsizetype semi = c.indexOf(QLatin1Char(';'));
                    if ((semi < 0 ? c : c.left(semi)).contains(QLatin1Char('-')))
                        break;
                }
                if (j < lines.size()) {
                    const QString t = fill(lines[j], QLatin1Char(' ')).trimmed();
                    const qsizetype plus = t.indexOf(QLatin1Char('+'));
                    QString after;
                    if (plus >= 0) {
                        after = t.mid(plus + 1);
                    } else {
                        const qsizetype blank = t.indexOf(QLatin1Char(' '));
                        after = blank < 0 ? QString() : t.mid(blank + 1);
                    }
                    const QString hex = leadingHex(after, true);
                    if (hex.isEmpty())
                        return ICD_ERROR_PARSE;
                    Store(hex.toInt(nullptr, 16), file, srcLine);
                    pending = false;
                } else {
                    pending = false;
                }
            } else {
                pending = false;
            }
        }
    }
    // A statement still open at the end means the listing lacks the closing marker, reported as
    // build-required.
    return pending ? ICD_ERROR_BUILDREQUIRED : 0;
}

// Matching is done on lowercased text. PIC18 statements close on m2, while others close on m2 or
// m3. The address is the leading hex of the closing line, and for non-PIC18 it is stored one
// higher, so 0x0123 is stored as 0x124.
int TICD::ParseB(const QStringList &lines, bool pic18) {
    const QString m1 = QStringLiteral("dcall?l _vlxmonitor");
    const QString m2 = pic18 ? QStringLiteral("m label") : QStringLiteral("goto    _vlxmonitor");
    const QString m3 = QStringLiteral("bra     _vlxmonitor");
    bool pending = false;
    QString file;
    int srcLine = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString lower = lines[i].toLower();
        if (lower.contains(QLatin1String("#define")))
            GPR.AddDefine(fill(lines[i], QLatin1Char(' ')));
        if (i > 0 && !pending && lower.contains(m1)) {
            qsizetype j = i - 1;
            while (j >= 0 && !lines[j].contains(QLatin1Char(';')))
                --j;
            if (pic18) {
                // The comment is the nearest line whose text before its ";" is a
                // decimal number (gpasm's line-number column).
                while (j >= 0) {
                    const qsizetype semi = lines[j].indexOf(QLatin1Char(';'));
                    if (semi >= 0 && isDecimalText(lines[j].left(semi).trimmed()))
                        break;
                    --j;
                }
            }
            if (j < 0)
                return ICD_ERROR_PARSE;
            const int code = CommentForm(fill(lines[j], QLatin1Char(' ')), false, file, srcLine);
            if (code != 0)
                return code;
            pending = true;
        } else if (pending && (lower.contains(m2) || (!pic18 && lower.contains(m3)))) {
            const QString hex = leadingHex(fill(lines[i], QLatin1Char(' ')).trimmed(), false);
            if (!hex.isEmpty()) {
                const int a = hex.toInt(nullptr, 16);
                Store(pic18 ? a : a + 1, file, srcLine);
                pending = false;
            } else if (pic18) {
                return ICD_ERROR_PARSE;
            }
        }
    }
    return pending ? ICD_ERROR_BUILDREQUIRED : 0;
}

// --- execution modes ------------------------------------------------------------

TICDExecution::TICDExecution(TICD &icd, QObject *parent) : QObject(parent), m_icd(icd) {
    // The timer starts at 10 ms. chain puts this object's handler before whatever callback was
    // installed already, and keeps that one. OnPosition is wrapped by hand because it takes an
    // argument.
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &TICDExecution::Tick);
    auto chain = [](std::function<void()> &slot, std::function<void()> mine) {
        auto prev = slot;
        slot = [prev, mine] {
            mine();
            if (prev)
                prev();
        };
    };
    chain(m_icd.OnConnected, [this] { HandleConnected(); });
    chain(m_icd.OnBatchEnded, [this] { HandleBatchEnded(); });
    chain(m_icd.OnClosed, [this] { HandleClosed(); });
    auto prevPos = m_icd.OnPosition;
    m_icd.OnPosition = [this, prevPos](const TICDItem *item) {
        HandlePosition(item);
        if (prevPos)
            prevPos(item);
    };
}

void TICDExecution::UpdateTimer() {
    // The timer uses 100 ms when animating and 10 ms otherwise. It runs only while connected,
    // unpaused and with the port open.
    m_timer.setInterval(m_animate ? 100 : 10);
    if (m_connected && !m_paused && m_icd.IsOpen())
        m_timer.start();
    else
        m_timer.stop();
}

void TICDExecution::ReadForMode() {
    // UpdateAll takes precedence, then EEPROMShowing; otherwise RAM is read.
    if (UpdateAll)
        m_icd.ReadAll();
    else if (EEPROMShowing)
        m_icd.ReadEEPROM();
    else
        m_icd.ReadRAM();
}

void TICDExecution::Tick() {
    if (!m_icd.IsOpen()) {
        m_timer.stop();
        return;
    }
    // Ticks are skipped while a batch runs, since StartBatch would refuse them anyway. Full speed
    // issues Run, and animation steps with the reads that match the view.
    if (m_icd.Busy())
        return;
    if (!m_animate)
        m_icd.Run();
    else if (UpdateAll)
        m_icd.StepAndRead(true, true);
    else if (EEPROMShowing)
        m_icd.StepAndRead(false, true);
    else
        m_icd.StepAndRead(true, false);
}

void TICDExecution::StepCommand() {
    // Ignored while the timer runs, that is, while connected and unpaused. Outside animation it is
    // a plain step with no reads.
    if (m_timer.isActive())
        return;
    if (!m_animate)
        m_icd.Step();
    else if (UpdateAll)
        m_icd.StepAndRead(true, true);
    else if (EEPROMShowing)
        m_icd.StepAndRead(false, true);
    else
        m_icd.StepAndRead(true, false);
}

void TICDExecution::SetAnimate(bool on) {
    // The current run is stopped first. Turning animation on from a pause reads everything so that
    // the view is current.
    m_icd.StopRunning();
    const bool wasPaused = m_paused;
    m_animate = on;
    UpdateTimer();
    if (on && wasPaused && m_connected)
        m_icd.ReadAll();
}

void TICDExecution::SetPaused(bool on) {
    // Only a change from running to paused counts, and every call cancels a deferred read.
    const bool pausing = on && !m_paused;
    m_paused = on;
    m_readWhenIdle = false;
    UpdateTimer();
    // Running at full speed reads nothing: a pause shows what the chip holds
    // now, not what it held when the session began. A run batch still under
    // way is let end first.
    if (pausing && m_connected && !m_animate) {
        if (m_icd.Busy())
            m_readWhenIdle = true;
        else
            ReadForMode();
    }
}

void TICDExecution::HandleConnected() {
    m_connected = true;
    UpdateTimer();
}

void TICDExecution::HandlePosition(const TICDItem *item) {
    if (OnPositionChanged)
        OnPositionChanged(item);
    // A hit breakpoint's flag is consumed here and the mode pauses. Full-speed runs read nothing,
    // so memory is read now; animation steps already read it.
    TBreakpointItem *b = m_icd.Breakpoints.Find(item->file, item->line);
    if (b && b->hit) {
        b->hit = false;
        m_paused = true;
        UpdateTimer();
        if (!m_animate)
            ReadForMode();
        if (OnBreakpointStop)
            OnBreakpointStop(item);
    }
}

void TICDExecution::HandleBatchEnded() {
    // Any error ends the session; Disconnect then fires OnClosed, which reaches HandleClosed.
    if (m_icd.ErrorCode() != 0) {
        m_icd.Disconnect();
        return;
    }
    // BatchEnded may already have started a follow-up before this handler runs. In that case the
    // read deferred by SetPaused waits for a later batch end.
    if (m_readWhenIdle && m_paused && !m_animate && !m_icd.Busy()) {
        m_readWhenIdle = false;
        ReadForMode();
    }
}

void TICDExecution::HandleClosed() {
    // Stops the timer directly, since UpdateTimer would also stop it once m_connected is false.
    m_connected = false;
    m_timer.stop();
}

} // namespace quillpad
