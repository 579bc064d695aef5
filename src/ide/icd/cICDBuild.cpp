/*
 * Prepares and runs a debug build of a program. BindMonitor loads the device model and fills the
 * placeholders of the model's monitor source. RewriteProgram edits the user's lines so that serial
 * output is framed, serial input is announced and END or STOP loops in place. BindMonitor must run
 * first, because the identification code it stores in the model is what RewriteProgram embeds.
 * BuildForDebug writes both files, compiles and puts the user's bytes back. A '|'-joined list of
 * program paths in the settings records the backups still outstanding, and
 * RestorePendingICDBackups works through that list.
 */
#include "cICDBuild.h"

#include "PicBasic.h"
#include "cICDGPR.h"
#include "cICDModel.h"
#include "cPaths.h"
#include "cResults.h"
#include "cSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cstring>
#include <exception>

using namespace velmar;

namespace quillpad {

namespace {
// The settings key and value that hold the '|'-joined paths of programs whose backups have not yet
// been cleared.
const QString kICDKey = QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000\\ICD");
const QString kPendingValue = QStringLiteral("PendingBackups");

bool readFile(const QString &path, QByteArray &out) {
    return ReadFileBytes(path, out);
}

bool writeFileAtomic(const QString &path, const QByteArray &data) {
    QString ignored; // the build reports which file failed
    return WriteBytesAtomic(path, data, ignored);
}

// Empty when the key or the value is absent; empty parts from doubled separators are dropped.
QStringList pendingBackups() {
    TRegistry reg;
    QString v;
    if (reg.OpenKey(kICDKey, false))
        reg.ReadString(kPendingValue, v);
    return v.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// An empty list deletes the value instead of storing empty text; nothing is written when the key
// cannot be opened for writing.
void setPendingBackups(const QStringList &list) {
    TRegistry reg;
    if (!reg.OpenKey(kICDKey, true))
        return;
    if (list.isEmpty())
        reg.DeleteValue(kPendingValue);
    else
        reg.WriteString(kPendingValue, list.join(QLatin1Char('|')));
    reg.Sync();
}

// Position of the next occurrence of needle in the lower-cased line outside
// strings, from `from` on; -1 when none. A double quote toggles strings.
qsizetype findOutside(const QString &lower, const QString &needle, qsizetype from) {
    // The scan starts at 0 rather than at `from`, so the quote state at `from` is known. For
    // example, in `a "[" [`, a search for "[" skips index 3 because it lies inside the quotes and
    // returns 6.
    bool inString = false;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        if (lower[i] == QLatin1Char('"')) {
            inString = !inString;
            continue;
        }
        if (i >= from && !inString && lower.mid(i, needle.size()) == needle)
            return i;
    }
    return -1;
}

bool isIdent(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Keyword occurrences (outside strings, whole words, not the "2" forms).
QList<qsizetype> keywordsOutside(const QString &lower, const QString &kw) {
    QList<qsizetype> out;
    qsizetype p = 0;
    // Each search resumes after the match, and a match touching a letter, digit or underscore is
    // dropped. So "hserout2" and "xhserout" do not count as "hserout".
    while ((p = findOutside(lower, kw, p)) >= 0) {
        const qsizetype e = p + kw.size();
        const bool startOk = p == 0 || !isIdent(lower[p - 1]);
        const bool endOk = e >= lower.size() || !isIdent(lower[e]);
        if (startOk && endOk)
            out << p;
        p = e;
    }
    return out;
}

// END and STOP statements of a line (outside strings and comments) become a
// loop that passes the monitor: the program still stays there, but every step
// is answered with the statement's own position instead of never.
void loopEnds(QString &line, int &counter) {
    // Statements are split at colons outside strings. The scan stops at an apostrophe or semicolon
    // outside strings, so the last part ends before the comment.
    QList<std::pair<qsizetype, qsizetype>> parts; // start and length of each statement
    bool inString = false;
    qsizetype start = 0, i = 0;
    for (; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('"'))
            inString = !inString;
        else if (inString)
            continue;
        else if (c == QLatin1Char('\'') || c == QLatin1Char(';'))
            break;
        else if (c == QLatin1Char(':')) {
            parts << std::make_pair(start, i - start);
            start = i + 1;
        }
    }
    parts << std::make_pair(start, i - start);
    // Right to left, because each replacement lengthens the line and would shift the offsets of
    // later parts.
    for (qsizetype k = parts.size() - 1; k >= 0; --k) {
        const QString t = line.mid(parts[k].first, parts[k].second).trimmed().toLower();
        if (t != QLatin1String("end") && t != QLatin1String("stop"))
            continue;
        // The counter runs across the whole program, so labels stay unique: the first END becomes
        // "VLXEnd1: GOTO VLXEnd1" and the next one uses VLXEnd2.
        const QString label = QStringLiteral("VLXEnd") + QString::number(++counter);
        QString text = line.mid(parts[k].first, parts[k].second);
        // The keyword starts at the first non-blank character, so leading indentation survives; t
        // is trimmed, so its size is the keyword's length, 3 or 4.
        const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("\\S")));
        text.replace(at, t.size(), label + QStringLiteral(": GOTO ") + label);
        line.replace(parts[k].first, parts[k].second, text);
    }
}

// Each byte is printed as unsigned 0-255; "AB" gives "65,66".
QString decimalList(const QByteArray &bytes) {
    QStringList parts;
    for (const char c : bytes)
        parts << QString::number(uint8_t(c));
    return parts.join(QLatin1Char(','));
}
} // namespace

namespace icdbuild {

// A missing or empty program file yields a size of zero or less and no code.
int IdentificationCode(const QString &programPath, const QString &device, QString &code) {
    const qint64 size = FileSizeOf(programPath);
    if (size <= 0)
        return ICD_ERROR_MODEL_NOCHIPID;
    code = ICDIdentificationCode(device, size);
    return 0;
}

// The scan stops at the first DEFINE OSC. The value must be plain decimal: "20" gives 20, while
// "+20", "0x14" or text gives 4, as does a program with no such define.
int ProgramOSC(const QString &programPath) {
    int osc = 4;
    TPicBasicParse scan;
    scan.Scan(programPath, QString(), [&](const TPicBasicItem &item, bool &stop) {
        if (item.Kind == TPicBasicItemKind::Define &&
            QString::fromStdString(item.Name).compare(QLatin1String("osc"), Qt::CaseInsensitive) ==
                0) {
            bool ok = false;
            const QString value = QString::fromStdString(item.ValueText);
            const int v = value.toInt(&ok, 10);
            osc = ok && !value.startsWith(QLatin1Char('+')) ? v : 4;
            stop = true;
        }
    });
    return osc;
}

// The extended forms are one byte longer than the plain ones.
QString SerialInMarker(bool extended) {
    return extended ? QStringLiteral("255,255,254") : QStringLiteral("255,254");
}
QString SerialOutMarker(bool extended) {
    return extended ? QStringLiteral("255,255,255") : QStringLiteral("255,255");
}
// The identification code's Latin-1 codes are placed between zeros: "0A1B2C" gives
// "0,48,65,49,66,50,67,0".
QString SerialOutTerminator(const QString &idCode) {
    return QStringLiteral("0,") + decimalList(idCode.toLatin1()) + QStringLiteral(",0");
}

// Order matters: the model is loaded before the code and OSC are set on it. Any failure up to the
// missing-monitor check returns at once. Later binding failures only record an error and still
// fill out.
int BindMonitor(TICDModel &model, const QString &programPath, const QString &device,
                QStringList &out) {
    out.clear();
    int code = model.Load(device);
    if (code != 0)
        return code;
    QString id;
    code = IdentificationCode(programPath, device, id);
    if (code != 0)
        return code;
    model.SetIdentificationCode(id);
    const int osc = ProgramOSC(programPath);
    model.SetOSC(osc);

    int error = 0;
    QString spbrg, txsta;
    // Only versions 1 and 2 take baud settings from the oscillator table. A missing entry records
    // ICD_ERROR_MODEL_NOOSC and binding goes on, which leaves the later register placeholders
    // empty or unreplaced.
    if (model.Version() == 1 || model.Version() == 2) {
        const TOscItem *o = model.Oscillator(osc);
        if (!o) {
            error = ICD_ERROR_MODEL_NOOSC;
        } else {
            spbrg = QString::number(o->SPBRG);
            txsta = QString::number(o->TXSTA);
        }
    }
    // Returning here drops an oscillator error recorded above.
    if (model.MonitorLines().isEmpty())
        return ICD_ERROR_MODEL_NOMONITOR;
    QString text = model.MonitorLines().join(QLatin1Char('\n'));

    // Prefixes the first match, in any case, with an apostrophe, the comment mark that loopEnds
    // and RewriteProgram also treat as a comment start; absent text is ignored.
    auto commentOut = [&](const QString &what) {
        const qsizetype p = text.indexOf(what, 0, Qt::CaseInsensitive);
        if (p >= 0)
            text.insert(p, QLatin1Char('\''));
    };
    // Replaces only the first occurrence and reports false when the placeholder is absent, which
    // callers turn into ICD_ERROR_MODEL_BIND.
    auto replaceFirst = [&](const QString &what, const QString &with, Qt::CaseSensitivity cs) {
        const qsizetype p = text.indexOf(what, 0, cs);
        if (p < 0)
            return false;
        text.replace(p, what.size(), with);
        return true;
    };
    if (model.Version() == 3) {
        // The oscillator goes in as two zero-padded digits: 4 gives "_OSC_04" and 20 gives
        // "_OSC_20".
        if (!replaceFirst(QStringLiteral("_OSC_XX"),
                          QStringLiteral("_OSC_%1").arg(osc, 2, 10, QLatin1Char('0')),
                          Qt::CaseInsensitive))
            error = ICD_ERROR_MODEL_BIND;
        // Each optional define is disabled when the device lacks that feature. This covers
        // extended addressing, a single FSR where FSR0 or FSR0L exists, extended EEPROM up to 256
        // bytes, and the no-EEPROM define where there are at least 2 bytes.
        if (!model.Extended())
            commentOut(QStringLiteral("#DEFINE _EXTENDED_ADDRESS"));
        if (model.SFRByName(QStringLiteral("FSR0")) || model.SFRByName(QStringLiteral("FSR0L")))
            commentOut(QStringLiteral("#DEFINE _SINGLE_FSR"));
        if (model.EEPROMLength() <= 256)
            commentOut(QStringLiteral("#DEFINE _EXTENDED_EEPROM"));
        if (model.EEPROMLength() >= 2)
            commentOut(QStringLiteral("#DEFINE _NO_EEPROM"));
    } else {
        if (!replaceFirst(QStringLiteral("$DEBUGSTACK_VAR$"),
                          QStringLiteral("DEBUG_STACK     var     byte bank0 system"),
                          Qt::CaseSensitive))
            error = ICD_ERROR_MODEL_BIND;
        if (!replaceFirst(QStringLiteral("$DEBUGSTACK_SET$"), QStringLiteral("DEBUG_STACK = 0"),
                          Qt::CaseSensitive))
            error = ICD_ERROR_MODEL_BIND;
        if (!replaceFirst(QStringLiteral("$SPBRG$"), spbrg, Qt::CaseSensitive))
            error = ICD_ERROR_MODEL_BIND;
        // TXSTA and the chip identification below are replaced only while no error has been
        // recorded.
        if (error == 0 && !replaceFirst(QStringLiteral("$TXSTA$"), txsta, Qt::CaseSensitive))
            error = ICD_ERROR_MODEL_BIND;
    }
    if (error == 0 && !replaceFirst(QStringLiteral("$CHIPID$"), id, Qt::CaseSensitive))
        error = ICD_ERROR_MODEL_BIND;
    // out is filled even when an error code is returned.
    out = text.split(QLatin1Char('\n'));
    return error;
}

void RewriteProgram(QStringList &lines, bool extended, const QString &idCode) {
    static const char *const hserNames[] = {"hser_txsta ", "hser_spbrg ", "hser_baud ",
                                            "hser_rcsta ", "hser_even ",  "hser_odd "};
    const QString outMarker = SerialOutMarker(extended);
    const QString inMarker = SerialInMarker(extended);
    const QString terminator = SerialOutTerminator(idCode);
    // ends numbers the END/STOP labels across all lines. While inAsm is set, every line from ASM
    // through ENDASM is left untouched.
    int ends = 0;
    bool inAsm = false;
    for (QString &line : lines) {
        {
            const QString t = line.trimmed().toLower();
            // The first word is taken up to whitespace, an apostrophe, a colon or a semicolon, so
            // "asm:" and "endasm ' x" are still recognised.
            const QString word = t.section(QRegularExpression(QStringLiteral("[\\s':;]")), 0, 0);
            if (inAsm) {
                inAsm = word != QLatin1String("endasm");
                continue;
            }
            if (word == QLatin1String("asm")) {
                inAsm = true;
                continue;
            }
            // Lines starting with '@' are not scanned for END or STOP.
            if (!t.startsWith(QLatin1Char('@')))
                loopEnds(line, ends);
        }
        // 1. DEFINE of the hardware-serial settings: the monitor owns the UART setup.
        if (line.toLower().contains(QLatin1String("define "))) {
            // Cutting at the first apostrophe keeps DEFINE names inside a trailing comment from
            // being renamed.
            QString lower = line.toLower();
            const qsizetype quote = lower.indexOf(QLatin1Char('\''));
            if (quote >= 0)
                lower.truncate(quote);
            bool changed = false;
            qsizetype p = 0;
            while ((p = findOutside(lower, QStringLiteral("define"), p)) >= 0) {
                qsizetype q = p + 6;
                // "define" touching an identifier character, as in "undefined", is skipped.
                if ((p > 0 && isIdent(lower[p - 1])) || (q < lower.size() && isIdent(lower[q]))) {
                    p = q;
                    continue;
                }
                while (q < lower.size() &&
                       (lower[q] == QLatin1Char(' ') || lower[q] == QLatin1Char('\t')))
                    ++q;
                // Each name carries a trailing space, so it must be followed by a space. "DEFINE
                // HSER_BAUD 9600" turns into "define ICD_hser_baud 9600 ' DEFINE HSER_BAUD 9600":
                // the rewritten statement in lower case, followed by the original line as a
                // comment.
                for (const char *n : hserNames)
                    if (lower.mid(q, qsizetype(strlen(n))) == QLatin1String(n)) {
                        lower.insert(q, QLatin1String("ICD_"));
                        changed = true;
                        break;
                    }
                p = q;
            }
            if (changed) {
                while (!lower.isEmpty() && lower.back().isSpace())
                    lower.chop(1);
                line = lower + QStringLiteral(" ' ") + line.trimmed();
            }
        }
        // 2. HSEROUT: frame the text so that the debugger can tell it from the monitor's replies.
        {
            const QString lower = line.toLower();
            const qsizetype first = lower.indexOf(QLatin1String("hserout"));
            if (first >= 0 && lower.mid(first, 8) != QLatin1String("hserout2")) {
                const QList<qsizetype> kws = keywordsOutside(lower, QStringLiteral("hserout"));
                // Right to left, so that earlier positions stay valid.
                for (qsizetype k = kws.size() - 1; k >= 0; --k) {
                    // The positions come from the lower-cased copy and are used on line, whose
                    // length they share for ordinary text.
                    const qsizetype open = findOutside(lower, QStringLiteral("["), kws[k]);
                    if (open < 0)
                        continue;
                    const qsizetype close = findOutside(lower, QStringLiteral("]"), open + 1);
                    if (close < 0)
                        continue;
                    // When the "[" lies past the next HSEROUT, this keyword has no list of its
                    // own.
                    if (k + 1 < kws.size() && open > kws[k + 1])
                        continue; // that list belongs to the next statement
                    // Empty lists get no framing.
                    if (line.mid(open + 1, close - open - 1).trimmed().isEmpty())
                        continue;
                    // The terminator goes in before "]" first, so the earlier "[" position stays
                    // valid. With id "0A1B2C", `HSEROUT ["Hi"]` becomes `HSEROUT
                    // [255,255,"Hi",0,48,65,49,66,50,67,0]`.
                    line.insert(close, QLatin1Char(',') + terminator);
                    line.insert(open + 1, outMarker + QLatin1Char(','));
                }
            }
        }
        // 3. HSERIN: announce the wait so that the debugger feeds the input.
        {
            const QString lower = line.toLower();
            const qsizetype first = lower.indexOf(QLatin1String("hserin"));
            if (first >= 0 && lower.mid(first, 7) != QLatin1String("hserin2")) {
                const QList<qsizetype> kws = keywordsOutside(lower, QStringLiteral("hserin"));
                for (qsizetype k = kws.size() - 1; k >= 0; --k) {
                    const qsizetype open = findOutside(lower, QStringLiteral("["), kws[k]);
                    if (open < 0 || findOutside(lower, QStringLiteral("]"), open + 1) < 0)
                        continue;
                    // Inserted before each HSERIN that has a bracket pair, so `HSERIN [B0]`
                    // becomes `hserout [255,254] : HSERIN [B0]`. Step 2 has already run, so this
                    // added HSEROUT is not framed.
                    line.insert(kws[k],
                                QStringLiteral("hserout [") + inMarker + QStringLiteral("] : "));
                }
            }
        }
    }
}

QString MonitorFileName(const QString &folder) {
    return UniqueFileName(folder, QStringLiteral("VLXMonitor.bas"));
}

QString BackupPathFor(const QString &programPath) {
    return programPath + QStringLiteral(".icdbackup");
}

// Entries whose backup file no longer exists are dropped from the list. A failed read or write
// keeps the entry for the next start.
QStringList RestorePendingICDBackups() {
    QStringList restored;
    QStringList still;
    for (const QString &program : pendingBackups()) {
        const QString backup = BackupPathFor(program);
        if (!QFileInfo::exists(backup))
            continue;
        QByteArray user;
        if (readFile(backup, user) && writeFileAtomic(program, user)) {
            QFile::remove(backup);
            restored << program;
        } else {
            still << program; // try again at the next start; the backup stays
        }
    }
    setPendingBackups(still);
    return restored;
}

QString RestoredNotice(const QStringList &files) {
    return QStringLiteral(
               "A debug build did not finish. The program text was restored from its backup:\n") +
           files.join(QLatin1Char('\n'));
}

// results is captured by reference and must outlive the returned function; its ICDBuild flag is
// restored after the compile returns.
std::function<bool(const QString &)> CompileThrough(TCompileResults &results) {
    return [&results](const QString &program) {
        const bool wasICD = results.ICDBuild;
        results.SourceFile = program;
        results.ICDBuild = true;
        const bool ok = results.Compile();
        results.ICDBuild = wasICD;
        return ok;
    };
}

} // namespace icdbuild

bool TICDMonitorBuild::BuildForDebug(const QString &programPath, const QString &device,
                                     const QStringList *editorLines) {
    using namespace icdbuild;
    m_error = 0;
    m_errorText.clear();
    m_monitorPath.clear();
    Status(QStringLiteral("Building..."));
    // A refused save fails the build with error code 0.
    if (SaveAll && !SaveAll()) {
        Status(QStringLiteral("Ready"));
        return false;
    }
    QStringList monitor;
    // The monitor is bound before any file is touched, so a binding error leaves the disk
    // unchanged.
    m_error = BindMonitor(m_model, programPath, device, monitor);
    if (m_error != 0) {
        Status(QStringLiteral("Ready"));
        return false;
    }
    QByteArray user;
    if (!readFile(programPath, user)) {
        m_error = ICD_ERROR_MODEL_NOCHIPID;
        m_errorText = QStringLiteral("The program file could not be read.");
        Status(QStringLiteral("Ready"));
        return false;
    }
    const QString folder = QFileInfo(programPath).absolutePath();
    const QString monitorName = MonitorFileName(folder);
    // One CRLF anywhere in the saved file makes both written files use CRLF throughout.
    const bool crlf = user.contains("\r\n");
    const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");

    QStringList lines;
    // Editor lines are used as given. Otherwise the saved bytes are read as Latin-1, split at any
    // line-ending kind, and the empty element after a final newline is dropped.
    if (editorLines) {
        lines = *editorLines;
    } else if (!user.isEmpty()) {
        lines = QString::fromLatin1(user).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    // The include shares the first line, joined by ':', so every program line keeps its number.
    const QString include = QStringLiteral("include \"") + monitorName + QLatin1Char('"');
    if (lines.isEmpty())
        lines << include;
    else
        lines[0] = include + QLatin1Char(':') + lines[0];
    RewriteProgram(lines, m_model.Extended(), m_model.IdentificationCode());

    // Keep the user's text safe before the program file is overwritten.
    const QString backup = BackupPathFor(programPath);
    // The backup holds the saved bytes even when editor lines are given, and those bytes are what
    // the restore writes back.
    if (!writeFileAtomic(backup, user)) {
        m_errorText = QStringLiteral("Unable to write the backup ") + backup;
        Status(QStringLiteral("Ready"));
        return false;
    }
    // The path is recorded in the settings before the program file is overwritten, so an
    // interruption from here on is found at the next start.
    QStringList pending = pendingBackups();
    if (!pending.contains(programPath))
        pending << programPath;
    setPendingBackups(pending);

    m_monitorPath = folder + QLatin1Char('/') + monitorName;
    // The monitor file is written first; a failure there skips the program write and the compile.
    bool ok = writeFileAtomic(m_monitorPath, monitor.join(eol).toLatin1() + eol.toLatin1());
    if (ok && writeFileAtomic(programPath, lines.join(eol).toLatin1() + eol.toLatin1())) {
        try {
            // An unset Compile counts as a failed build.
            ok = Compile && Compile(programPath);
        } catch (const std::exception &e) {
            ok = false;
            m_error = ICD_ERROR_SYSTEM;
            m_errorText =
                QStringLiteral("The compile step failed: ") + QString::fromLocal8Bit(e.what());
        } catch (...) {
            ok = false;
            m_error = ICD_ERROR_SYSTEM;
            m_errorText = QStringLiteral("The compile step failed.");
        }
    } else {
        ok = false;
        m_errorText = QStringLiteral("Unable to write the program for the debug build.");
    }
    // The monitor file is removed whatever the outcome.
    QFile::remove(m_monitorPath);
    // Put the user's text back; the backup goes only once that worked.
    if (writeFileAtomic(programPath, user)) {
        QFile::remove(backup);
        pending = pendingBackups();
        pending.removeAll(programPath);
        setPendingBackups(pending);
    } else {
        m_errorText =
            QStringLiteral("The program file could not be restored; your text is kept in ") +
            backup;
        ok = false;
    }
    Status(QStringLiteral("Ready"));
    return ok;
}

} // namespace quillpad
