#pragma once
// TDebuggerBridge: the in-circuit debugger in the main window. Wires the
// debugger's windows (ICD explorer, serial out and in) to the editor, the
// document tabs, the port lists and the ICD commands; the session rules live
// in TDebugSession, the debugger itself in TFormICD.
#include "cDebugSession.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QComboBox;
class QDockWidget;
class QMainWindow;
class QMenu;
class QToolBar;
class QsciScintilla;

namespace quillpad {

class TMainActions;
class TCompilerOptions;
class TFormICD;
class TFormICDSerialIn;
class TFormICDSerialOut;
class TFormResults;
class TICDSimulator;
class TFileItem;

// What the debugger asks of the main window: its documents, status bar,
// panels and the programmer's port.
class TDebuggerHost {
public:
    virtual ~TDebuggerHost() = default;
    virtual TFileItem *ShownDocument() const = 0;
    virtual bool IsAssemblerFile(const QString &name) const = 0;
    virtual bool ShownModified() const = 0;
    virtual bool SaveShown() = 0;
    virtual bool SaveAllDocuments() = 0;
    // A debug build put the user's text back into the files it rewrote.
    virtual void DocumentsRewritten() = 0;
    virtual bool ExplorerScanRunning() const = 0;
    // The status bar's text with its image (Keep leaves the image as it is).
    enum class TStatus { Keep, Ready, Busy, Failed };
    virtual void ShowStatus(const QString &text, TStatus status) = 0;
    virtual QString ShownStatus() const = 0;
    virtual void ShowResultsPanel(bool show) = 0;
    virtual void ClearLineMarks() = 0;
    virtual void GotoShownLine(int line) = 0;
    // Shows a file (its tab, or opened from disk) at a 1-based line.
    virtual void ShowFileLine(const QString &file, int line) = 0;
    virtual QMenu *EditorPopupMenu(int line) = 0;
    virtual void RunProgrammer(const QString &hexFile, const QString &device) = 0;
    // A serial port chosen for the debugger is the programmer's too.
    virtual void DebugPortChosen(const QString &port) = 0;
    virtual void RefreshPortChoice() = 0;
};

class TDebuggerBridge : public QObject {
    Q_OBJECT
public:
    // Builds the debugger's windows into the main window and wires them to
    // the editor, the target list and the port list. The window fills the port
    // lists once it holds the bridge (LoadICDPorts, UpdateICDEnabled).
    TDebuggerBridge(QMainWindow &window, TDebuggerHost &host, QsciScintilla *editor,
                    QComboBox *target, TFormResults *results, TCompilerOptions &compilerOptions,
                    TMainActions &actions);
    ~TDebuggerBridge() override;
    // The serial-in window borrows the ICD window's terminal: the window's
    // end closes it before anything else.
    void ReleaseSerialIn();

    TFormICD *ICDForm() const { return m_icd; }
    TFormICDSerialOut *ICDSerialOut() const { return m_serialOut; }
    TFormICDSerialIn *ICDSerialIn() const;
    QToolBar *ICDToolbar() const;
    QComboBox *ICDPortCombo() const;
    // The simulated target behind the port list's "Simulator" entry.
    TICDSimulator *ICDSimulator() const { return m_simulator; }
    QAction *
    ICDAction(const QString &caption) const; // by the toolbar caption ("Run", "Pause", ...)
    const TDebugSession &Session() const { return m_session; }
    // A model exists for the target processor.
    bool ModelExists() const;
    QString PortName() const;
    bool IsConnected() const;

    // Enables the toolbar and its commands when a model exists for the target
    // processor; disabling them while connected closes the debugger.
    void UpdateICDEnabled();
    void LoadICDPorts();
    // The programmer's port was chosen: the debugger takes it when idle.
    void ProgrammerPortChosen(const QString &port);
    void StopSimulator();
    // The debugger guard: true when the caller must drop its command (the
    // debugger is connected and the user chose to return in the shutdown
    // question); on "Shutdown the ICD" the debugger is closed first.
    bool ConfirmICDShutdown();
    void ICDCompileClick(bool program);
    void ICDRunClick(bool on);
    void ICDStopClick();
    void ICDPauseClick(bool on);
    void ICDStepClick();
    void ICDAnimateClick(bool on);
    // Adds or removes the breakpoint of a 1-based line of the shown document;
    // with allowAdd false only an existing one is removed.
    void ToggleBreakpoint(int line, bool allowAdd);
    void ICDBreakpointClick(); // the caret line
    void BreakpointPropertiesClick(int line);
    bool HasBreakpoint(const QString &file, int line) const;
    // Line numbers (1-based) of the shown document carrying an ICD marker:
    // which = 0 current-line background, 1 valid breakpoint, 2 invalid
    // breakpoint, 3 current-line image, 4 breakpoint-stop image.
    QList<int> ICDMarkedLines(int which) const;
    // The line colours and images of the debugger, redrawn from its state for
    // the document shown (the current tab's unless given).
    void RefreshICDMarks(const TFileItem *shown = nullptr);

    void ShowICDPanel(bool show);
    void ShowICDSerialOut(bool show);
    // The panels are shown by their commands only, whatever a stored layout held.
    void HidePanels();
    void LimitPanels();
    void SetTabHeight(int height);
    void SetGreyIcons(bool grey);

private:
    void DefineMarks();
    void WireEditor();
    void OnICDOnline();
    void OnICDStopped();
    void OnICDError(int code);
    void OnICDPosition(int line, const QString &file);
    void OnICDBreakpointStop(int line, const QString &file);
    bool ICDAsmRefused();
    static void SetChecked(QAction *a, bool on);

    QMainWindow &m_window;
    TDebuggerHost &m_host;
    QsciScintilla *m_editor;
    QComboBox *m_target;
    TFormResults *m_results;
    TCompilerOptions &m_compilerOptions;
    TMainActions &m_actions; // its toolbar rows send the commands to the bridge
    TDebugSession m_session;
    QDockWidget *m_icdDock = nullptr;
    QDockWidget *m_serialOutDock = nullptr;
    TFormICD *m_icd = nullptr;
    TICDSimulator *m_simulator = nullptr;
    TFormICDSerialOut *m_serialOut = nullptr;
    QPointer<TFormICDSerialIn> m_serialIn;
};

} // namespace quillpad
