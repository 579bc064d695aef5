/*
 * Runs the compile and program commands in a fixed order. Compile asks the floppy question,
 * locates the compiler, saves the compile inputs, clears marks and feeds the source, options and
 * device to TCompileResults. It then shows status, notices and the results panel, saves afterwards
 * when it did not save before, and checks every document on disk. CompileInputs follows INCLUDE
 * statements breadth first through open texts and disk files, so saving covers every open document
 * the compiler reads. Program keeps the current folder around the programmer. The commands check
 * Refused and reset ICDBuild before building.
 */
#include "cCompileFlow.h"

#include "cCompilerOptions.h"
#include "cDocuments.h"
#include "cPaths.h"
#include "cPortChoice.h"
#include "cProgrammer.h"
#include "cResults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using namespace velmar;

namespace quillpad {

// The flow holds references only, so every object passed in must outlive it.
TCompileFlow::TCompileFlow(TCompileView &view, TDocumentList &documents, TCompilerOptions &compiler,
                           TCompileResults &results, TProgrammer &programmer,
                           const TPortChoice &ports)
    : m_view(view), m_documents(documents), m_compiler(compiler), m_results(results),
      m_programmer(programmer), m_ports(ports) {}

namespace {
// The names of the INCLUDE statements of a source text, in order. Comments
// (after ' or ;) and quoted text are skipped; statements split at colons.
QStringList IncludeNames(const QByteArray &utf8) {
    // The regex matches a statement that starts with INCLUDE in any case, followed by a quoted
    // name. The name is capture 1, and the regex is built once.
    static const QRegularExpression include(QStringLiteral("^\\s*include\\s*\"([^\"]+)\""),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    const QString text = QString::fromUtf8(utf8);
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        qsizetype start = 0;
        bool quoted = false;
        // i runs one past the end, where a colon is assumed, so a line's last statement is checked
        // too. Example: for include "x.bas" : y = 1 ' note, the segments include "x.bas" and y = 1
        // are tested, and the comment ends the scan.
        for (qsizetype i = 0; i <= line.size(); ++i) {
            const QChar c = i < line.size() ? line[i] : QLatin1Char(':');
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            // Inside quotes a colon, ' or ; is only text. At the assumed end colon an open quote
            // no longer hides it, and the regex then needs a closing quote to match.
            if (quoted && i < line.size())
                continue;
            const bool comment = c == QLatin1Char('\'') || c == QLatin1Char(';');
            if (c == QLatin1Char(':') || comment) {
                const auto m = include.match(line.mid(start, i - start).toString());
                if (m.hasMatch())
                    names << m.captured(1);
                start = i + 1;
                if (comment)
                    break;
            }
        }
    }
    return names;
}

QByteArray ReadFileBytes(const QString &name) {
    QFile f(name);
    // An unreadable file gives empty bytes, so it adds no includes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

QList<int> TCompileFlow::CompileInputs(int index) const {
    QList<int> out;
    if (index < 0 || index >= m_documents.Count())
        return out;
    const QString main = m_documents.Item(index)->FileName;
    const QString mainFolder = QFileInfo(main).absolutePath();
    const QString compilerFolder = m_compiler.Path;
    out << index;
    // Files still to read, with the folder their own includes start from.
    QStringList queue{main};
    // Keys are absolute lowercased paths, so one file reached by different spellings is read once;
    // the program is marked as seen from the start.
    QSet<QString> seen{QFileInfo(main).absoluteFilePath().toLower()};
    // The queue grows while it is walked. Reading stops after 1000 files.
    for (int n = 0; n < queue.size() && n < 1000; ++n) {
        const QString file = queue[n];
        const int open = m_documents.Find(file);
        // An open document's text is used, even unsaved, in preference to the file on disk.
        const QByteArray text =
            open >= 0 ? m_documents.Item(open)->Doc->Bytes() : ReadFileBytes(file);
        for (const QString &name : IncludeNames(text)) {
            QStringList candidates;
            if (QFileInfo(name).isAbsolute())
                candidates << name;
            else
                for (const QString &folder :
                     {QFileInfo(file).absolutePath(), mainFolder, compilerFolder})
                    if (!folder.isEmpty())
                        candidates << QDir::cleanPath(folder + QLatin1Char('/') + name);
            candidates << name; // a new document of that very name (from the code explorer)
            for (const QString &c : candidates) {
                const int doc = m_documents.Find(c);
                // A candidate counts only if it is an open document or an existing file.
                if (doc < 0 && !QFileInfo(c).isFile())
                    continue;
                const QString key = QFileInfo(c).absoluteFilePath().toLower();
                if (!seen.contains(key)) {
                    seen.insert(key);
                    queue << c;
                    // Only open documents are listed. Files found only on disk are still queued so
                    // their own includes are followed.
                    if (doc >= 0 && !out.contains(doc))
                        out << doc;
                }
                // The first candidate that exists wins, even one already seen, so later folders
                // are not tried.
                break;
            }
        }
    }
    return out;
}

bool TCompileFlow::SaveInputs() {
    m_view.StoreShown();
    const int current = m_documents.IndexOf(m_documents.Current());
    // With no current document there is nothing to save, and the build may go on.
    if (current < 0)
        return true;
    // The program first: a save-as gives it the folder its includes are found from.
    QList<int> inputs{current};
    // After the program is saved (n == 0), the list is rebuilt from its possibly new folder. The
    // program stays at index 0, so the loop goes on with its includes at n = 1.
    for (int n = 0; n < inputs.size(); ++n) {
        TFileItem *it = m_documents.Item(inputs[n]);
        // The first save that does not happen stops the build. Files saved before it stay saved.
        if (!m_documents.SaveItem(inputs[n])) {
            m_view.Ask(QStringLiteral("Compile"),
                       QStringLiteral("Compile cancelled: ") + it->FileName +
                           QStringLiteral(" was not saved."),
                       TMsgKind::Information, mbOK);
            return false;
        }
        if (n == 0)
            inputs = CompileInputs(current);
    }
    return true;
}

bool TCompileFlow::Refused() {
    const TFileItem *it = m_documents.Current();
    // Only an assembler file is refused; no current document passes.
    if (!it || !m_view.IsAssemblerFile(it->FileName))
        return false;
    m_view.Ask(QStringLiteral("Not a valid program..."),
               QStringLiteral("Unable to compile. The file '") + it->FileName +
                   QStringLiteral("' is not a valid PICBASIC program."),
               TMsgKind::Information, mbOK);
    return true;
}

bool TCompileFlow::Compile(bool saveFirst) {
    bool result = false;
    // The lambda lets each early return still reach the on-disk check below.
    [&] {
        const TFileItem *it = m_documents.Current();
        // The question is asked only with the warning on, a file on disk and a name whose
        // lowercase form starts with 'a'. Any answer but Yes ends the build here.
        if (m_floppyWarning && it && QFileInfo(it->FileName).isFile() &&
            it->FileName.toLower().startsWith(QLatin1Char('a'))) {
            if (m_view.Ask(QString(),
                           QStringLiteral("Do you really want to compile '") + it->Name +
                               QStringLiteral("' from floppy drive?"),
                           TMsgKind::Information, mbYes | mbNo) != TMsgResult::Yes)
                return;
        }
        m_compiler.LocateCompiler();
        if (!m_compiler.CompilerExists())
            m_view.SearchCompilerFolder(); // the compile goes on either way; the results panel
                                           // reports a missing compiler
        m_view.CompilerChanged();
        // A failed save ends the build before any marks are cleared.
        if (saveFirst && !SaveInputs())
            return;
        m_view.ClearMarks();
        TFileItem *cur = m_documents.Current();
        // A document with no file on disk ends here, after the saves.
        if (!cur || !QFileInfo(cur->FileName).isFile())
            return;
        m_view.StoreShown();
        m_view.BeginBusy();
        m_view.ShowResults(false);
        m_view.RepaintEditor();
        m_results.SourceFile = QFileInfo(cur->FileName).absoluteFilePath();
        m_results.ExtraOptions = cur->CommandLine;
        m_results.TargetDevice = m_view.TargetDevice();
        const bool compiled = m_results.Compile();
        m_view.ShowEntries();
        if (m_compiler.IsStandIn() && !m_standInTold) {
            m_standInTold = true;
            m_results.AddNotice(TCompilerOptions::StandInNotice, false);
            m_view.ShowEntries();
            m_view.ShowResults(true);
        }
        if (compiled) {
            // Without saveFirst, Save runs after success and SaveAll after failure.
            if (!saveFirst)
                m_documents.Save();
            m_view.StatusReady();
            if (!m_results.Entries.empty())
                m_view.ShowResults(true);
            if (m_view.ClearUndoAfterCompile())
                m_view.ClearUndo();
            result = true;
        } else {
            if (!saveFirst)
                m_documents.SaveAll();
            // The failed status is shown only when the compiler or the assembler reported failure.
            if (!(m_results.NoCompileErrors && m_results.AssemblerOk))
                m_view.StatusFailed();
            if (m_view.JumpToFirstError())
                m_results.JumpToFirstError();
            // After the jump: opening the file of the error (an include) closes
            // the panel, and the error text must stay in sight.
            m_view.ShowResults(true);
        }
        m_view.EndBusy();
        m_view.CompileEnded();
    }();
    // Runs after every path through the lambda, early returns included.
    for (int i = 0; i < m_documents.Count(); ++i)
        m_documents.CheckChangedOnDisk(m_documents.Item(i));
    return result;
}

void TCompileFlow::Program(const QString &hexFile, const QString &device) {
    // When the typed port is not usable, nothing is run.
    if (!m_view.TakeTypedPort())
        return;
    // The current folder is put back whatever the programmer leaves it as.
    const QString dir = QDir::currentPath();
    // The programmer talks through the port chosen for the debugger.
    m_programmer.RunProgrammer(hexFile, device, m_ports.Current(), m_compiler.Path);
    QDir::setCurrent(dir);
}

void TCompileFlow::CompileCommand() {
    if (Refused())
        return;
    // Each command resets ICDBuild before compiling.
    m_results.ICDBuild = false;
    Compile(true);
}

void TCompileFlow::CompileProgramCommand() {
    if (Refused())
        return;
    m_results.ICDBuild = false;
    // The programmer runs only after a good build, on the hex file the results name.
    if (Compile(true))
        Program(m_results.HexFile, m_view.TargetDevice());
}

void TCompileFlow::ProgramCommand() {
    const TFileItem *it = m_documents.Current();
    if (!it)
        return;
    // The hex file is the source's name with .hex in place of its extension.
    const QString hex = ChangeExtension(it->FileName, QStringLiteral(".hex"));
    if (QFileInfo(hex).isFile()) {
        Program(hex, m_view.TargetDevice());
        return;
    }
    const TMsgResult r = m_view.Ask(QStringLiteral("Unable to find *.hex file..."),
                                    QStringLiteral("Velmar Studio is unable to locate '") + hex +
                                        QStringLiteral("'. Do you want to compile and assemble '") +
                                        it->FileName + QStringLiteral("' now?"),
                                    TMsgKind::Confirmation, mbYes | mbNo);
    if (r != TMsgResult::Yes)
        return;
    // Here ICDBuild is reset before the Refused check, after the user has answered Yes.
    m_results.ICDBuild = false;
    if (Refused())
        return;
    if (Compile(true))
        Program(m_results.HexFile, m_view.TargetDevice());
}

} // namespace quillpad
