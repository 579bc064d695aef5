/*
 * Drives one compile from start to end and turns the compiler's captured output into the result
 * list shown afterwards. Compile sets the hex file name and the working folder, builds the option
 * string from Options, and runs the compiler through Console. It passes the output lines to
 * Classify, then judges success from FirstError, AssemblerOk, whether the child ran and whether a
 * fresh hex file appeared, and on success reads the listing for memory usage. Classify sorts each
 * line into a compiler, assembler or plain output item, putting unnumbered items first in arrival
 * order and numbered ones after, sorted by line. The list reaches the editor only through
 * OnJumpToItem.
 */
#include "cResults.h"
#include "cCompilerOptions.h"
#include "cPaths.h"
#include "cPlatform.h"
#include "cWinePaths.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <algorithm>
#include <set>

using namespace velmar;

namespace quillpad {

const QString TCompileResults::ICDNotice =
    QStringLiteral("You have chosen to compile your program with ICD capability. The PICMicro will "
                   "not run unless activated "
                   "with the ICD toolbar.");

// The options are held by reference, so their owner must outlive these results. Compile reads Path
// and Filename from them anew on each run.
TCompileResults::TCompileResults(TCompilerOptions &options) : Options(options) {}

// Two lines that differ only in letter case, control characters or surrounding blanks give the
// same key, so Classify drops the second as a duplicate.
QString ResultKey(const QString &line) {
    QString k = line.toLower();
    for (QChar &c : k)
        if (c.unicode() < 32 || c.unicode() > 127)
            c = QLatin1Char(' ');
    return k.trimmed();
}

// The line with control characters made blanks, trimmed (original case).
static QString TextOf(const QString &line) {
    // Unlike the two keys, this keeps characters above 127.
    QString t = line;
    for (QChar &c : t)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return t.trimmed();
}

// Same transformation as ResultKey but keeping the letter case, so that file
// names found in the key can be taken with their real spelling.
static QString CaseKey(const QString &line) {
    // ToolFormat takes the file name from this text at a position it found in the lower-cased key.
    QString k = line;
    for (QChar &c : k)
        if (c.unicode() < 32 || c.unicode() > 127)
            c = QLatin1Char(' ');
    return k.trimmed();
}

// What a line says of its file: with the file's name taken out, the text after
// the first ":", without a final ".".
static QString MessageAfterFile(const QString &text, const QString &file) {
    QString msg = text;
    const int at = int(msg.indexOf(file, 0, Qt::CaseInsensitive));
    if (at >= 0)
        msg.remove(at, file.size());
    const int colon = int(msg.indexOf(QLatin1Char(':')));
    if (colon >= 0)
        msg = msg.mid(colon + 1);
    msg = msg.trimmed();
    if (msg.endsWith(QLatin1Char('.')))
        msg.chop(1);
    return msg;
}

static bool FileExists(const QString &p) {
    return !p.isEmpty() && QFileInfo(p).isFile();
}

// Decimal digits at the start of s (after `from`), -1 when none.
static int DigitsAt(const QString &s, int from) {
    // Only ASCII digits count. The loop stops once the value passes 100000000, so at most one more
    // digit is added and the int cannot overflow. Example: "(12)" read from position 1 gives 12.
    int i = from, v = 0;
    bool any = false;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
        v = v * 10 + (s[i].unicode() - '0');
        any = true;
        ++i;
        if (v > 100000000)
            break;
    }
    return any ? v : -1;
}

// Tool format: "<existing file>(<digits>)<any char><name>:".
static bool ToolFormat(const QString &key, const QString &caseKey, const QString &name,
                       QString &file) {
    // Example: the key "c:\p\a.bas(12) error: bad" finds "(", takes "C:\P\a.bas" from the cased
    // key and requires that file to exist. It then skips the digits to ")", skips ")" and one more
    // character, and finds "error: bad" starting with "error:".
    const int p = int(key.indexOf(QLatin1Char('(')));
    if (p < 0)
        return false;
    const QString f = caseKey.left(p).trimmed();
    if (!FileExists(f))
        return false;
    int i = p + 1;
    while (i < key.size() && key[i].isDigit())
        ++i;
    if (i >= key.size() || key[i] != QLatin1Char(')'))
        return false;
    if (!key.mid(i + 2).trimmed().startsWith(name + QLatin1Char(':')))
        return false;
    file = f;
    return true;
}

void TCompileResults::Classify(const QStringList &lines) {
    Entries.clear();
    Banner.clear();
    // FirstError points into an item that the vectors and then Entries own. Moving the unique_ptr
    // keeps that pointer valid.
    FirstError = nullptr;
    std::vector<std::unique_ptr<TResultItem>> unnumbered, numbered;
    std::set<QString> seen;

    // The notice goes in as an unnumbered item, so it heads the list.
    if (ICDBuild) {
        auto it = std::make_unique<TResultItem>();
        it->Source = TResultSource::ICDNotice;
        it->Text = it->Output = ICDNotice;
        unnumbered.push_back(std::move(it));
    }

    for (const QString &rawLine : lines) {
        // Files named by a compiler under wine are mapped to the Linux files.
        const QString line = MapWindowsPathsInLine(rawLine);
        const QString key = ResultKey(line);
        // Empty lines and lines whose key was already seen are dropped, so a message printed both
        // in standard output and in the ".err" lines that ExecutePBP appends appears once.
        if (key.isEmpty() || !seen.insert(key).second)
            continue;
        // The banner is kept apart from the list, and the rights line is dropped altogether.
        if (key.startsWith(QLatin1String("picbasic pro(tm)"))) {
            Banner = line;
            continue;
        }
        if (key.startsWith(QLatin1String("all rights reserved")))
            continue;

        const QString caseKey = CaseKey(line);
        auto item = std::make_unique<TResultItem>();
        bool compilerItem = false;
        QString file;
        static const struct {
            const char *name;
            TResultKind kind;
        } tools[] = {{"msg", TResultKind::FileMessage},
                     {"warning", TResultKind::FileWarning},
                     {"error", TResultKind::FileError}};
        // Kinds are tried in the order msg, warning, error, and the first match wins.
        for (const auto &t : tools)
            if (ToolFormat(key, caseKey, QLatin1String(t.name), file)) {
                item->Kind = t.kind;
                compilerItem = true;
                break;
            }
        if (!compilerItem) {
            // The tab test uses the lower-cased line, not the key, because the key has already
            // turned tabs into blanks. A "fatal" anywhere in the key also counts as an error.
            const QString low = line.toLower();
            if (low.contains(QLatin1String("\terror"))) {
                item->Kind = TResultKind::Error;
                compilerItem = true;
            } else if (low.contains(QLatin1String("\twarning"))) {
                item->Kind = TResultKind::Warning;
                compilerItem = true;
            } else if (key.contains(QLatin1String("fatal"))) {
                item->Kind = TResultKind::Error;
                compilerItem = true;
            }
        }

        item->Text = TextOf(line);
        item->Output = line;
        const QString lowText = item->Text.toLower();
        if (compilerItem) {
            item->Source = TResultSource::Compiler;
            // File: before the first "(", else before "error line " or "warning line ".
            // The position comes from the lower-cased text; the name keeps its case.
            int cut = int(lowText.indexOf(QLatin1Char('(')));
            if (cut < 0)
                cut = int(lowText.indexOf(QLatin1String("error line ")));
            if (cut < 0)
                cut = int(lowText.indexOf(QLatin1String("warning line ")));
            item->File = cut < 0 ? QString() : item->Text.left(cut).trimmed();
            const bool fileKind = item->Kind == TResultKind::FileMessage ||
                                  item->Kind == TResultKind::FileWarning ||
                                  item->Kind == TResultKind::FileError;
            const QString marker = fileKind ? QStringLiteral("(") : QStringLiteral("line ");
            const int m = int(lowText.indexOf(marker));
            item->Line = m < 0 ? -1 : DigitsAt(lowText, m + int(marker.size()));

            // With no file, Message stays empty.
            if (item->File.isEmpty()) {
                // Shown as it stands.
            } else if (fileKind) {
                static const char *names[] = {"msg:", "warning:", "error:"};
                const char *nm = item->Kind == TResultKind::FileMessage   ? names[0]
                                 : item->Kind == TResultKind::FileWarning ? names[1]
                                                                          : names[2];
                const int at = int(item->Text.indexOf(QLatin1String(nm), 0, Qt::CaseInsensitive));
                item->Message = at < 0 ? QString() : item->Text.mid(at + int(strlen(nm))).trimmed();
            } else {
                item->Message = MessageAfterFile(item->Text, item->File);
            }
            // Only numbered items that are not messages qualify. The strict "<" keeps the earliest
            // of several items with the same line number.
            if (item->Kind != TResultKind::FileMessage && item->Line >= 1 &&
                (!FirstError || item->Line < FirstError->Line))
                FirstError = item.get();
            (item->Line >= 1 ? numbered : unnumbered).push_back(std::move(item));
            continue;
        }

        bool asmItem = false;
        // These tests run only for lines that matched no compiler format. An error clears
        // AssemblerOk, which Classify never sets back; Compile sets it before each run.
        if (key.startsWith(QLatin1String("warning"))) {
            item->Kind = TResultKind::Warning;
            asmItem = true;
        } else if (key.startsWith(QLatin1String("error"))) {
            item->Kind = TResultKind::Error;
            asmItem = true;
            AssemblerOk = false;
        }
        if (asmItem) {
            item->Source = TResultSource::Assembler;
            const int rb = int(item->Text.indexOf(QLatin1Char(']')));
            QString f = rb < 0 ? QString() : item->Text.mid(rb + 1).trimmed();
            item->Line = 0;
            const int a = int(f.toLower().indexOf(QLatin1String(".asm ")));
            if (a >= 0) {
                const QString rest = f.mid(a + 5).trimmed();
                const int d = DigitsAt(rest, 0);
                item->Line = d < 0 ? 0 : d;
                f = f.left(a + 4).trimmed();
                // A file name that does not exist is cleared, so Message stays empty.
                if (!FileExists(f))
                    f.clear();
            }
            item->File = f;
            if (!item->File.isEmpty())
                item->Message = MessageAfterFile(item->Text, item->File);
            (item->Line >= 1 ? numbered : unnumbered).push_back(std::move(item));
            continue;
        }

        item->Kind = TResultKind::Plain;
        item->Source = TResultSource::Output;
        item->Line = -1;
        unnumbered.push_back(std::move(item));
    }

    // A stable sort keeps arrival order among equal line numbers, and numbered items follow all
    // unnumbered ones.
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto &a, const auto &b) { return a->Line < b->Line; });
    Entries = std::move(unnumbered);
    for (auto &e : numbered)
        Entries.push_back(std::move(e));
}

// The first blank splits name from value, and the value must be entirely hex digits, so a value
// with an inner blank is rejected. Example: "  MAIN   0004A " gives "MAIN" padded on the right to
// 32 characters, a blank, then "0004A".
QString SymbolLineOf(const QString &listingLine) {
    const QString t = listingLine.trimmed();
    const int sp = int(t.indexOf(QLatin1Char(' ')));
    if (sp < 0)
        return QString();
    const QString name = t.left(sp).trimmed();
    const QString value = t.mid(sp + 1).trimmed();
    if (name.isEmpty() || value.isEmpty())
        return QString();
    for (QChar c : value)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return QString();
    return QStringLiteral("%1 %2").arg(name, -32).arg(value);
}

// Nothing counts until a line starting with "symbol table", and that heading line itself is
// skipped. A missing listing returns before any ".sym" file is written.
void TCompileResults::ReadListing() {
    UsageText.clear();
    const QString base = StripExtension(SourceFile);
    QFile lst(base + QStringLiteral(".lst"));
    if (!lst.exists() || !lst.open(QIODevice::ReadOnly))
        return;
    QStringList symbols;
    bool inSection = false;
    QTextStream ts(&lst);
    while (!ts.atEnd()) {
        const QString line = ts.readLine();
        if (!inSection) {
            inSection = line.trimmed().toLower().startsWith(QLatin1String("symbol table"));
            continue;
        }
        if (ICDBuild) {
            const QString sym = SymbolLineOf(line);
            if (!sym.isEmpty()) {
                symbols << sym;
                continue;
            }
        }
        // Example: "Program Memory Words Used:  1234" gives "1234 words used.". A later matching
        // line replaces an earlier one.
        const QString low = line.toLower().trimmed();
        if (!low.startsWith(QLatin1String("program")))
            continue;
        const int colon = int(low.indexOf(QLatin1Char(':')));
        const QString after = colon < 0 ? QString() : low.mid(colon + 1).trimmed();
        if (low.contains(QLatin1String("memory words used")))
            UsageText = after + QStringLiteral(" words used.");
        else if (low.contains(QLatin1String("memory bytes used")))
            UsageText = after + QStringLiteral(" bytes used.");
    }
    if (ICDBuild) {
        // The file is replaced only when commit succeeds. It is still written, and left empty,
        // when no symbol lines were found.
        QSaveFile sym(base + QStringLiteral(".sym"));
        if (sym.open(QIODevice::WriteOnly)) {
            for (const QString &s : symbols) {
                sym.write(s.toLocal8Bit());
                sym.write("\n");
            }
            sym.commit();
        }
    }
}

bool TCompileResults::Compile() {
    const QString compilerFolder = Options.Path;
    const QString compilerName = Options.Filename;
    Banner.clear();
    Compiling = false;

    const QFileInfo src(SourceFile);
    const QString name = src.fileName();
    const int dot = int(name.indexOf(QLatin1Char('.')));
    // The hex name keeps the text before the first dot, so "prog.v2.bas" gives "prog.hex".
    HexFile = src.absolutePath() + velmar::NativeSeparator() + (dot < 0 ? name : name.left(dot)) +
              QStringLiteral(".hex");
    // Removed so that ExecutePBP does not append a previous run's errors to Output.
    QFile::remove(StripExtension(SourceFile) + QStringLiteral(".err"));

    const QString previous = QDir::currentPath();
    // The destructor restores the previous current folder on every return, including the early
    // "Unable to find compiler" one.
    struct Restore {
        QString dir;
        ~Restore() { QDir::setCurrent(dir); }
    } restore{previous};
    if (QFileInfo(src.absolutePath()).isDir())
        QDir::setCurrent(src.absolutePath());

    if (!Options.CompilerExists()) {
        Status(QStringLiteral("Unable to find compiler"));
        return false;
    }
    Compiling = true;
    Status(QStringLiteral("Compiling..."));
    const QString options = BuildCompilerOptions(Options, TargetDevice, ICDBuild, ExtraOptions);
    // Both flags are reset before each run; Classify can only clear AssemblerOk.
    NoCompileErrors = true;
    AssemblerOk = true;
    TConsole::AddAssemblerPath(FindMPLABAssembler());
    TConsole::AddAssemblerPath(FindMPLABXAssembler());
    // The hex file's time is taken before the run, so that a stale file left from an earlier
    // compile is not mistaken for new output.
    const QFileInfo hexBefore(HexFile);
    const bool hexExisted = hexBefore.exists();
    const QDateTime hexTime = hexExisted ? hexBefore.lastModified() : QDateTime();
    Console.ExecutePBP(compilerFolder, compilerName, SourceFile, options);
    Classify(Console.Output);
    Compiling = false;

    // A compiler that did not run, was ended on the time-out or left no new
    // hex file has not succeeded, whatever its output said: a stale hex file
    // must not go on to the programmer.
    if (!FirstError && AssemblerOk) {
        const QFileInfo hexAfter(HexFile);
        QString failure;
        // The status always reports the start failure, but the notice is added to the list only
        // when a reason is known.
        if (!Console.Started) {
            failure = QStringLiteral("Unable to start compiler");
            if (!Console.StartFailure.isEmpty()) {
                failure += QStringLiteral(": ") + Console.StartFailure;
                AddNotice(failure, true);
            }
        } else if (Console.TimedOut)
            failure = QStringLiteral("Compiler timed out");
        else if (!hexAfter.exists() || (hexExisted && hexAfter.lastModified() == hexTime))
            failure = QStringLiteral("Compilation failed: no hex file was produced");
        if (!failure.isEmpty()) {
            NoCompileErrors = false;
            Status(failure);
            return false;
        }
    }

    // Assembler errors alone leave NoCompileErrors true but still fail the result through
    // AssemblerOk.
    if (!FirstError && !AssemblerOk) {
        Status(QStringLiteral("Assembler errors"));
    } else if (FirstError) {
        NoCompileErrors = false;
        Status(QStringLiteral("Compilation errors"));
    }
    if (NoCompileErrors && AssemblerOk) {
        Status(QStringLiteral("Processing, please wait..."));
        // The listing is read only on success, so UsageText and the ".sym" file come only from a
        // good build.
        ReadListing();
        Status(UsageText.isEmpty() ? QStringLiteral("Success")
                                   : QStringLiteral("Success : ") + UsageText);
    }
    return NoCompileErrors && AssemblerOk;
}

// Notices are appended after the classified entries, and being unnumbered they never become
// FirstError.
void TCompileResults::AddNotice(const QString &text, bool error) {
    auto item = std::make_unique<TResultItem>();
    item->Kind = TResultKind::Plain;
    item->Source = error ? TResultSource::ErrorNotice : TResultSource::Notice;
    item->Text = item->Output = text;
    Entries.push_back(std::move(item));
}

void TCompileResults::JumpToFirstError() {
    // The hook gets false here and true from ActivateEntry, so it can tell the two callers apart.
    if (FirstError && OnJumpToItem)
        OnJumpToItem(FirstError, false);
}

void TCompileResults::ActivateEntry(int index) {
    // An index out of range, or an unset hook, does nothing.
    if (index >= 0 && index < int(Entries.size()) && OnJumpToItem)
        OnJumpToItem(Entries[size_t(index)].get(), true);
}

} // namespace quillpad
