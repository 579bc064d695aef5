#pragma once
// TMainActions: the main window's menus, toolbars and the actions behind them,
// built from the command tables and kept by command. The window says what each
// command does (On); the actions enable, check and picture themselves here.
#include <QObject>
#include <QString>
#include <array>
#include <functional>

class QAction;
class QComboBox;
class QLineEdit;
class QMainWindow;
class QMenu;
class QToolBar;
class QToolButton;
class QIcon;

namespace quillpad {

struct TMainWindowSettings;

// Every command of the menus, the toolbars, the tab pop-up and the View toggles.
enum class TCommand {
    New,
    Open,
    Save,
    SaveAs,
    SaveAll,
    Close,
    CloseAll,
    PrintSetup,
    PrintPreview,
    Print,
    PrintAll,
    Exit,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    Delete,
    SelectAll,
    Find,
    Replace,
    FindNext,
    Indent,
    Outdent,
    Comment,
    Uncomment,
    Explorer,
    Results,
    Linetalk,
    Quintor,
    Forgemark,
    Loader,
    LoaderOptions,
    LoaderSeparator,
    CompilerOptions,
    EditorOptions,
    Compile,
    CompileProgram,
    Program,
    ICDCompile,
    ICDCompileProgram,
    Run,
    Stop,
    Pause,
    Step,
    Breakpoint,
    Animate,
    Information,
    HelpTopics,
    LoaderHelp,
    Forum,
    About,
    SavePage,
    ClosePage,
    LargeIcons,
    LargeTabs,
    GrayIcons,
    LockToolbar,
    Count
};

enum class TToolbar { Standard, Edit, Compile, ICD, MCU, Count };
enum class TMenuId {
    File,
    Edit,
    View,
    Project,
    Help,
    Reopen,
    Encoding,
    Toolbars,
    Compiler,
    Programmer,
    Count
};

class TMainActions : public QObject {
    Q_OBJECT
public:
    // Builds the menus and toolbars into the window; the settings carry the
    // View toggles (icon size, grey icons, tab size, toolbar lock).
    TMainActions(QMainWindow &window, TMainWindowSettings &settings);

    QAction *Action(TCommand command) const { return m_actions[std::size_t(command)]; }
    // What a command does; the checked state goes to toggles.
    void On(TCommand command, std::function<void()> handler);
    void OnToggle(TCommand command, std::function<void(bool)> handler);
    void SetEnabled(TCommand command, bool enabled);

    QMenu *Menu(TMenuId id) const { return m_menus[std::size_t(id)]; }
    QList<QMenu *> MainMenus() const; // File, Edit, View, Project, Help
    QToolBar *Bar(TToolbar bar) const { return m_bars[std::size_t(bar)]; }
    QToolBar *Toolbar(const QString &caption) const; // "Standard", "Edit", "MCU", ...
    QComboBox *TargetBox() const { return m_targetBox; }
    QComboBox *PortBox() const { return m_portBox; }
    QComboBox *DebugPortBox() const { return m_debugPortBox; }
    QLineEdit *CommandLine() const { return m_commandLine; }

    // The toolbar picture of an action or button: the one place icons are asked for.
    static QIcon ActionIcon(int image, bool grey);
    void ApplyToolbarImages();
    void ApplyToolbarLock();
    // Checks the "&Toolbars" entries as the bars and settings are now.
    void RefreshToolbarsMenu();
    // The editing entries of the editor's pop-up, as the actions are enabled now.
    void FillEditorPopup(QMenu *menu, bool explorerShown);

    // Asked when the debugger's toolbar may be shown; told when images change.
    std::function<bool()> DebuggerAvailable;
    std::function<void(bool grey)> ImagesApplied;

private:
    QAction *&Slot(TCommand command) { return m_actions[std::size_t(command)]; }
    QMenu *&MenuSlot(TMenuId id) { return m_menus[std::size_t(id)]; }
    QAction *MakeAction(const QString &caption, const QString &hint, int icon);
    QToolButton *MakeSplit(QToolBar *bar, const QString &caption, int icon, QMenu *menu,
                           QAction *action);
    QToolBar *MakeToolbar(TToolbar id, const QString &caption, const char *name);
    void BuildFileMenu();
    void BuildEditMenu();
    void BuildViewMenu();
    void BuildProjectAndHelpMenus();
    void BuildStandardToolbars();
    void BuildDebugToolbar();
    void BuildMcuToolbar();
    void BuildToolbarsMenu();
    void BuildTabActions();
    void Toggle(bool TMainWindowSettings::*flag);

    QMainWindow &m_window;
    TMainWindowSettings &m_settings;
    std::array<QAction *, std::size_t(TCommand::Count)> m_actions{};
    std::array<QMenu *, std::size_t(TMenuId::Count)> m_menus{};
    std::array<QToolBar *, std::size_t(TToolbar::Count)> m_bars{};
    QList<QPair<QObject *, int>> m_imaged; // actions and buttons with their toolbar image
    QComboBox *m_targetBox = nullptr;
    QComboBox *m_portBox = nullptr;
    QComboBox *m_debugPortBox = nullptr;
    QLineEdit *m_commandLine = nullptr;
};

} // namespace quillpad
