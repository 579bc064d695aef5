#pragma once
// The compile operation of the "Results" panel: runs the compiler, classifies
// every line of its output and of the assembler's ".err" file, finds the
// earliest error, reads the listing for the memory used and, for ICD builds,
// writes the ".sym" file the debugger reads. The panel window shows Entries
// and forwards double-clicks; everything else lives here.
#include "cConsole.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace quillpad {

class TCompilerOptions;

enum class TResultKind { Plain, Error, Warning, FileMessage, FileWarning, FileError };

// Who said it: with the kind, what decides how the panel shows an entry.
enum class TResultSource {
    Output,    // a line of the tools' output that tells no error or warning
    Compiler,  // the compiler's error, warning or message
    Assembler, // an assembler error or warning
    ICDNotice, // the notice that heads an ICD build's results
    Notice,    // the IDE's own line (a start failure, a programmer's end)
    ErrorNotice
};

// One classified line: kinds and fields only. The results panel
// (views/cResultsFormat.h) turns them into the text shown and copied.
struct TResultItem {
    TResultKind Kind = TResultKind::Plain;
    TResultSource Source = TResultSource::Output;
    QString File;    // as on disk (original letter case); "" when unknown
    QString Text;    // the line, control characters made blanks, trimmed
    int Line = -1;   // 1-based; 0 or -1 when none
    QString Message; // with a file: what is said of it, without file, line and final "."
    QString Output;  // the line as the tool printed it (Windows paths mapped)
};

class TCompileResults {
public:
    explicit TCompileResults(TCompilerOptions &options);

    // Set by the caller before Compile.
    QString SourceFile;
    QString ExtraOptions;
    QString TargetDevice;
    bool ICDBuild = false;

    // Results of the last compile.
    QString HexFile;
    bool Compiling = false;
    bool NoCompileErrors = true;
    bool AssemblerOk = true;
    QString Banner;
    QString UsageText;
    std::vector<std::unique_ptr<TResultItem>> Entries; // in display order
    TResultItem *FirstError = nullptr;

    std::function<void(const QString &)> OnStatus;
    std::function<void(TResultItem *, bool byUser)> OnJumpToItem;

    TConsole Console;

    bool Compile();
    // Replaces the entries by the classification of the lines.
    void Classify(const QStringList &lines);
    // Reads "<source>.lst" for the usage text and, for ICD builds, writes "<source>.sym".
    void ReadListing();
    // Appends a line of the IDE's own (a start failure, a programmer's end),
    // an ErrorNotice when it tells an error; no jump target.
    void AddNotice(const QString &text, bool error);
    void JumpToFirstError();
    // A double-click on an entry of the panel: OnJumpToItem with byUser true.
    void ActivateEntry(int index);
    void SetWaitCallback(std::function<void()> cb) { Console.OnWait = std::move(cb); }

    static const QString ICDNotice;

private:
    void Status(const QString &s) {
        if (OnStatus)
            OnStatus(s);
    }
    TCompilerOptions &Options;
};

// Classification helpers, exposed for the tests.
// The key of a line: lower-cased, characters below 32 or above 127 made blanks, trimmed.
QString ResultKey(const QString &line);
// "%-32s %s" of a symbol-table listing line, or "" when it is not a symbol.
QString SymbolLineOf(const QString &listingLine);

} // namespace quillpad
