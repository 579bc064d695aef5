#pragma once
// The compile and program commands of the shell: which document is compiled,
// what is saved before and after, running the compiler (TCompileResults) and
// the programmer (TProgrammer), and the messages and results panel that
// follow, in the order the window shows them. The window implements
// TCompileView for what they show and ask.
#include "cMessageBox.h" // TMsgKind, TMsgResult and the buttons (no widgets are used)

#include <QList>
#include <QString>

namespace quillpad {

class TCompileResults;
class TCompilerOptions;
class TDocumentList;
class TPortChoice;
class TProgrammer;

class TCompileView {
public:
    virtual ~TCompileView() = default;
    // A message box (MessageDlg's arguments and answer).
    virtual velmar::TMsgResult Ask(const QString &title, const QString &text, velmar::TMsgKind kind,
                                   int buttons) = 0;
    // The folder search for a missing compiler; true when one was found.
    virtual bool SearchCompilerFolder() = 0;
    // The compiler settings were read again (long words, the window title).
    virtual void CompilerChanged() = 0;
    // The processor chosen for the build.
    virtual QString TargetDevice() const = 0;
    virtual bool IsAssemblerFile(const QString &fileName) const = 0;
    // Takes the shown document's editor state into its item.
    virtual void StoreShown() = 0;
    // The error, jump and duplicate marks go before a build.
    virtual void ClearMarks() = 0;
    // A wait cursor around the build.
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
    // The results panel: shown or hidden; its list drawn again from the entries.
    virtual void ShowResults(bool show) = 0;
    virtual void ShowEntries() = 0;
    // The editor drawn before the compiler starts (the panel just closed).
    virtual void RepaintEditor() = 0;
    // The status text stays; its image says ready or failed.
    virtual void StatusReady() = 0;
    virtual void StatusFailed() = 0;
    // Settings read at each build: forget the undo history after a good
    // build; jump to the first error after a failed one.
    virtual bool ClearUndoAfterCompile() const = 0;
    virtual bool JumpToFirstError() const = 0;
    // Forgets the undo history of the document in the editor.
    virtual void ClearUndo() = 0;
    // The build is over (the busy image stops blinking).
    virtual void CompileEnded() = 0;
    // A port typed and not yet chosen counts as chosen; false (with the
    // reason shown) when it is no usable port.
    virtual bool TakeTypedPort() = 0;
};

class TCompileFlow {
public:
    TCompileFlow(TCompileView &view, TDocumentList &documents, TCompilerOptions &compiler,
                 TCompileResults &results, TProgrammer &programmer, const TPortChoice &ports);

    // An assembler document is no program: the user is told, true.
    bool Refused();
    // Compiles the current document. saveFirst: the documents the compiler
    // reads (the current one and the open documents it includes, directly or
    // through other files) are saved before; a save that does not happen stops
    // the build and says so. Otherwise the current one is saved after a good
    // build, all of them after a failed one. The files of every document are
    // checked for changes afterwards. True when the build produced a program.
    bool Compile(bool saveFirst);
    // The open documents (indexes, the program first) whose text a compile of
    // the document at index reads: its INCLUDE files, looked up in the
    // including file's folder, the program's folder, then the compiler's.
    QList<int> CompileInputs(int index) const;
    // Runs the programmer on a hex file for a device through the chosen port;
    // the current folder is kept.
    void Program(const QString &hexFile, const QString &device);

    // The commands: compile; compile and program; program (the current
    // document's hex file, offering to build it when there is none).
    void CompileCommand();
    void CompileProgramCommand();
    void ProgramCommand();

    // The program was started with "-w": compiling from drive A asks first.
    bool FloppyWarning() const { return m_floppyWarning; }
    void SetFloppyWarning(bool on) { m_floppyWarning = on; }

private:
    bool SaveInputs();

    TCompileView &m_view;
    TDocumentList &m_documents;
    TCompilerOptions &m_compiler;
    TCompileResults &m_results;
    TProgrammer &m_programmer;
    const TPortChoice &m_ports;
    bool m_floppyWarning = false;
    bool m_standInTold = false; // the stand-in compiler's notice is shown once
};

} // namespace quillpad
