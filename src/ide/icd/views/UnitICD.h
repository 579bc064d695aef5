#pragma once
// TFormICD, "ICD Explorer": the variables, registers, memory and EEPROM of the
// target while the debugger is connected, an edit panel that writes new values
// to the chip, and the run, animate and pause modes over the controller. The
// main window docks it on the right and wires its signals to the editor, the
// toolbar and the serial windows.
#include "cICD.h"
#include "cICDSerialIn.h"
#include "cICDViewData.h"

#include <QWidget>
#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillpad {

// Shows an editor hover hint from TFormICD::HintFor: up to 60 seconds on a
// pale yellow background.
void ShowICDHint(QWidget *editor, const QPoint &globalPos, const QString &text);

class TFormICD : public QWidget {
    Q_OBJECT
public:
    explicit TFormICD(QWidget *parent = nullptr);
    ~TFormICD() override;

    // --- the controller's operations offered to the main window ---
    TICD &ICD() { return *m_icd; }
    TICDExecution &Execution() { return *m_exec; }
    TICDSerialInTerminal &SerialInTerminal() { return m_terminal; }
    TICDBreakpoint &Breakpoints() { return m_icd->Breakpoints; }
    void SetPort(const QString &name) { m_icd->SetPort(name); }
    QString PortName() const { return m_icd->PortName(); }
    bool ModelExists(const QString &device) const { return m_icd->Model.Exists(device); }
    // Prepares and opens; 0 means the port is being opened (a port that fails
    // to open arrives as Error(161)), otherwise the code to show.
    int Connect(const QString &sourcePath, const QString &device, const QString &compilerFolder);
    void Disconnect();
    // Before an editing, compiling or document command: true when the
    // debugger is not connected, or the user chose "Shutdown the ICD" in the
    // "ICD Shutdown" dialog (the debugger is then disconnected); false when
    // the user returned.
    bool ConfirmShutdown(QWidget *dialogParent);
    bool IsConnected() const { return m_icd->IsOpen(); }
    void Step();
    void SetPaused(bool on);
    void SetAnimate(bool on);
    bool IsAnimating() const { return m_exec->Animate(); }
    bool IsPaused() const { return m_exec->Paused(); }
    void RevalidateBreakpoints() { m_icd->RevalidateBreakpoints(); }
    int ErrorCode() const { return m_icd->ErrorCode(); }
    int CurrentLine() const { return m_currentLine; }
    int PreviousLine() const { return m_previousLine; }
    QString CurrentFile() const { return m_currentFile; }
    QByteArray SerialOutText() const { return m_icd->SerialOutText(); }
    // The editor's hover hint for the word under the mouse; "" when none, and
    // always "" unless connected and animating.
    QString HintFor(const QString &word, const QString &lineLeftOfMouse) const;

    // --- view state (menus, tests) ---
    const icdview::TICDViewSettings &Settings() const { return m_settings; }
    const icdview::TICDPending &Pending() const { return m_pending; }
    bool UpdateAll() const { return m_settings.updateAll; }
    void SetUpdateAll(bool on);
    void SetTerminator(icdview::TICDTerminator t) { m_settings.terminator = t; }
    void SetAutoIncrement(bool on) { m_settings.autoIncrement = on; }
    void SetAutoClear(bool on) { m_settings.autoClear = on; }
    TICDViewKind CurrentView() const;
    void ShowView(TICDViewKind view);
    // The page tabs follow the main window's document tabs.
    void SetTabHeight(int pixels);
    bool ViewTabVisible(TICDViewKind view) const;
    const std::vector<TICDRow> &Rows(TICDViewKind view) const { return m_rows[size_t(view)]; }
    QTreeWidget *View(TICDViewKind view) const { return m_trees[size_t(view)]; }
    // Re-reads the images into the views (what a finished read does).
    void RefreshViews();

    // --- edit panel ---
    // Chooses a row for editing (what a left click on it does); child >= 0
    // picks an array element.
    bool SelectRow(TICDViewKind view, int row, int child = -1);
    const TICDRow *SelectedRow() const;
    bool EditPanelVisible() const;
    QString NumberCaption() const;
    bool StringTabVisible() const;
    QLineEdit *NumberBox() const { return m_number; }
    QLineEdit *StringBox() const { return m_string; }
    bool NumberInvalid() const { return m_numberInvalid; }
    // The message shown under the number when a write was refused ("" when none).
    QString NoteText() const;
    void SetNote(const QString &text);
    void EnterNumber();
    void EnterString();
    void CloseEditPanel();
    QMenu *ViewMenu() const { return m_viewMenu; }
    QMenu *EditMenu() const { return m_editMenu; }
    // Updates the two pop-up menus' items for the current state.
    void UpdateMenus();

    // Pop-up commands.
    void ResetMCU();
    void ClearEEPROM();
    void ShowSerialSettings();

signals:
    void Online();
    // The connection closed; a non-zero code is the error to show (once).
    void Stopped(int code);
    void Error(int code);
    void PositionChanged(int line, const QString &file, int previousLine);
    void BreakpointStop(int line, const QString &file);
    // 0 serial in, 1 serial out.
    void ShowSerialWindow(int which);
    void ViewsUpdated();
    void SerialOutput(const QByteArray &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildUi();
    void BuildMenus();
    void SyncView(TICDViewKind view);
    void FillItem(QTreeWidgetItem *item, const TICDRow &row);
    void PaintRows(TICDViewKind view);
    void UpdateTabs();
    void OnTabChanged();
    void OnItemClicked(QTreeWidgetItem *item);
    void ApplyWidths();
    void StoreWidths();
    void HandleOpened();
    void HandleConnected();
    void HandleClosed();
    void HandlePosition(const TICDItem *item);
    void HandleBreakpointStop(const TICDItem *item);
    void HandleRAMRead();
    void HandleEEPROMRead();

    std::unique_ptr<TICD> m_icd;
    std::unique_ptr<TICDExecution> m_exec;
    TICDSerialInTerminal m_terminal;
    icdview::TICDViewSettings m_settings;
    icdview::TICDPending m_pending;
    std::array<std::vector<TICDRow>, 4> m_rows;
    std::array<QTreeWidget *, 4> m_trees{};
    QTabWidget *m_views = nullptr;
    QTabWidget *m_edit = nullptr;
    QWidget *m_numberPage = nullptr;
    QWidget *m_stringPage = nullptr;
    QLineEdit *m_number = nullptr;
    QLabel *m_note = nullptr;
    QLineEdit *m_string = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QAction *m_actUpdateAll = nullptr, *m_actBankOpt = nullptr, *m_actClearEE = nullptr;
    QAction *m_actAutoInc = nullptr, *m_actAutoClear = nullptr;
    QMenu *m_terminatorMenu = nullptr;
    QList<QAction *> m_terminatorActions;
    TICDViewKind m_selView = TICDViewKind::Variables;
    int m_selRow = -1, m_selChild = -1;
    bool m_numberInvalid = false;
    int m_lastTab = -1;
    int m_currentLine = 0, m_previousLine = 0;
    QString m_currentFile;
};

} // namespace quillpad
