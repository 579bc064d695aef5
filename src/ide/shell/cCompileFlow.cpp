#include "cCompileFlow.h"

#include "cCompilerOptions.h"
#include "cDocuments.h"
#include "cPaths.h"
#include "cPortChoice.h"
#include "cProgrammer.h"
#include "cResults.h"

#include <QDir>
#include <QFileInfo>

using namespace velmar;

namespace quillpad {

TCompileFlow::TCompileFlow(TCompileView &view, TDocumentList &documents, TCompilerOptions &compiler,
                           TCompileResults &results, TProgrammer &programmer,
                           const TPortChoice &ports)
    : m_view(view), m_documents(documents), m_compiler(compiler), m_results(results),
      m_programmer(programmer), m_ports(ports) {}

bool TCompileFlow::Refused() {
    const TFileItem *it = m_documents.Current();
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
    [&] {
        const TFileItem *it = m_documents.Current();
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
        if (saveFirst && !m_documents.SaveAll())
            return;
        m_view.ClearMarks();
        TFileItem *cur = m_documents.Current();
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
            m_view.ShowResults(true);
            if (!(m_results.NoCompileErrors && m_results.AssemblerOk))
                m_view.StatusFailed();
            if (m_view.JumpToFirstError())
                m_results.JumpToFirstError();
        }
        m_view.EndBusy();
        m_view.CompileEnded();
    }();
    for (int i = 0; i < m_documents.Count(); ++i)
        m_documents.CheckChangedOnDisk(m_documents.Item(i));
    return result;
}

void TCompileFlow::Program(const QString &hexFile, const QString &device) {
    if (!m_view.TakeTypedPort())
        return;
    const QString dir = QDir::currentPath();
    // The programmer talks through the port chosen for the debugger.
    m_programmer.RunProgrammer(hexFile, device, m_ports.Current(), m_compiler.Path);
    QDir::setCurrent(dir);
}

void TCompileFlow::CompileCommand() {
    if (Refused())
        return;
    m_results.ICDBuild = false;
    Compile(true);
}

void TCompileFlow::CompileProgramCommand() {
    if (Refused())
        return;
    m_results.ICDBuild = false;
    if (Compile(true))
        Program(m_results.HexFile, m_view.TargetDevice());
}

void TCompileFlow::ProgramCommand() {
    const TFileItem *it = m_documents.Current();
    if (!it)
        return;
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
    m_results.ICDBuild = false;
    if (Refused())
        return;
    if (Compile(true))
        Program(m_results.HexFile, m_view.TargetDevice());
}

} // namespace quillpad
