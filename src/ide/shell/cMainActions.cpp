/*
 * Builds the main window's menus, toolbars and their actions from the command tables, keeping each
 * action in a slot indexed by TCommand, each menu by TMenuId and each toolbar by TToolbar. The
 * constructor's order matters: the View menu creates the "&Toolbars" submenu, and every toolbar
 * must exist before BuildToolbarsMenu lists them; the Compiler and Programmer menus are made with
 * the standard toolbars before the debug toolbar reuses them. Actions and buttons that have an
 * image are recorded in m_imaged so ApplyToolbarImages can repaint them when the icon size or grey
 * setting changes. The window attaches behaviour through On and OnToggle, and the View toggles
 * flip flags in the shared settings.
 */
#include "cMainActions.h"

#include "cCommandTables.h"
#include "cToolIcons.h"
#include "cWindowSettings.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace quillpad {

using namespace cmdtable;
using toolicons::TToolIcon;

namespace {
// The table entries take the image as a plain int, and -1 means no image (MakeAction skips those).
int Img(TToolIcon i) {
    return int(i);
}
QKeySequence Key(const char *k) {
    return QKeySequence(QString::fromLatin1(k));
}
} // namespace

// Order is required: BuildToolbarsMenu reads the "&Toolbars" menu made by BuildViewMenu and every
// bar made by the toolbar builders, and BuildDebugToolbar reuses the Compiler and Programmer menus
// made in BuildStandardToolbars.
TMainActions::TMainActions(QMainWindow &window, TMainWindowSettings &settings)
    : QObject(&window), m_window(window), m_settings(settings) {
    BuildFileMenu();
    BuildEditMenu();
    BuildViewMenu();
    BuildProjectAndHelpMenus();
    BuildStandardToolbars();
    BuildDebugToolbar();
    BuildMcuToolbar();
    BuildToolbarsMenu();
    BuildTabActions();
}

// The handler takes no arguments, so the checked flag of a checkable action is dropped here; use
// OnToggle when it matters.
void TMainActions::On(TCommand command, std::function<void()> handler) {
    connect(Action(command), &QAction::triggered, this,
            [handler = std::move(handler)] { handler(); });
}

// QAction::triggered passes the new checked state, which reaches the handler as on.
void TMainActions::OnToggle(TCommand command, std::function<void(bool)> handler) {
    connect(Action(command), &QAction::triggered, this,
            [handler = std::move(handler)](bool on) { handler(on); });
}

void TMainActions::SetEnabled(TCommand command, bool enabled) {
    Action(command)->setEnabled(enabled);
}

// The action is owned by the window. Only actions with an icon of 0 or more are recorded for
// ApplyToolbarImages, so an action made with -1 never gets a picture.
QAction *TMainActions::MakeAction(const QString &caption, const QString &hint, int icon) {
    auto *a = new QAction(caption, &m_window);
    if (!hint.isEmpty())
        a->setToolTip(hint);
    if (icon >= 0)
        m_imaged.append({a, icon});
    return a;
}

// A split button runs the action when its main part is clicked and drops down menu from its arrow.
QToolButton *TMainActions::MakeSplit(QToolBar *bar, const QString &caption, int icon, QMenu *menu,
                                     QAction *action) {
    auto *b = new QToolButton(bar);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setPopupMode(QToolButton::MenuButtonPopup);
    b->setMenu(menu);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, action, &QAction::trigger);
    // The button follows the action's enabled state, but only when the action emits changed;
    // nothing copies the state at creation.
    connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
    bar->addWidget(b);
    // Split buttons are always recorded for images, whatever icon is.
    m_imaged.append({b, icon});
    return b;
}

// The caption becomes the toolbar's window title, which Toolbar(caption) and the "&Toolbars"
// entries match on; the object name is what QMainWindow's saveState and restoreState use to tell
// the bars apart.
QToolBar *TMainActions::MakeToolbar(TToolbar id, const QString &caption, const char *name) {
    QToolBar *t = m_window.addToolBar(caption);
    t->setObjectName(QLatin1String(name));
    t->setFloatable(false);
    t->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    // Every toolbar's pop-up is the "&Toolbars" menu.
    connect(t, &QWidget::customContextMenuRequested, this, [this, t](const QPoint &p) {
        // The pop-up is refreshed first so its check marks show each bar's current visibility and
        // the current settings.
        RefreshToolbarsMenu();
        Menu(TMenuId::Toolbars)->exec(t->mapToGlobal(p));
    });
    m_bars[std::size_t(id)] = t;
    return t;
}

// --- Menus --------------------------------------------------------------------------------

void TMainActions::BuildFileMenu() {
    // MenuSlot returns a reference, so the new menu is stored by id and kept in menu in one step.
    QMenu *menu = MenuSlot(TMenuId::File) = m_window.menuBar()->addMenu(QStringLiteral("&File"));
    const auto make = [this](const QString &c, const QString &h, int i) {
        return MakeAction(c, h, i);
    };
    // Each entry gets the address of its command's slot, and the make callback builds the actions
    // through MakeAction so those with images are recorded.
    FillMenu(menu,
             {
                 Act("&New", Img(TToolIcon::New), Key("Ctrl+N"), &Slot(TCommand::New)),
                 Sep(),
                 Act("&Open", Img(TToolIcon::Open), Key("Ctrl+O"), &Slot(TCommand::Open)),
                 Act("&Save", Img(TToolIcon::Save), Key("Ctrl+S"), &Slot(TCommand::Save)),
                 Plain("S&ave As...", &Slot(TCommand::SaveAs)),
                 Act("Sa&ve All", Img(TToolIcon::SaveAll), {}, &Slot(TCommand::SaveAll)),
                 Plain("&Close", &Slot(TCommand::Close)),
                 Plain("C&lose All", &Slot(TCommand::CloseAll)),
                 Sep(),
                 Sub("&Reopen", &MenuSlot(TMenuId::Reopen)),
                 Sub("Reopen with &Encoding", &MenuSlot(TMenuId::Encoding)),
                 Sep(),
                 Act("Print Set&up...", -1, {}, &Slot(TCommand::PrintSetup)),
                 Act("Print Pre&view...", Img(TToolIcon::PrintPreview), {},
                     &Slot(TCommand::PrintPreview)),
                 Act("&Print", -1, Key("Ctrl+P"), &Slot(TCommand::Print)),
                 Sep(),
                 Plain("&Exit", &Slot(TCommand::Exit)),
             },
             make, this);
    // Save starts disabled; the window enables it through SetEnabled.
    SetEnabled(TCommand::Save, false);
}

void TMainActions::BuildEditMenu() {
    QMenu *menu = MenuSlot(TMenuId::Edit) = m_window.menuBar()->addMenu(QStringLiteral("&Edit"));
    const auto make = [this](const QString &c, const QString &h, int i) {
        return MakeAction(c, h, i);
    };
    // Ctrl+Y belongs to the editor (it deletes the line): Redo shows and takes
    // Ctrl+Shift+Z only. The editor handles the clipboard keys itself; the
    // menu only shows them.
    FillMenu(menu,
             {
                 Act("&Undo", Img(TToolIcon::Undo), Key("Ctrl+Z"), &Slot(TCommand::Undo)),
                 Act("&Redo", Img(TToolIcon::Redo), Key("Ctrl+Shift+Z"), &Slot(TCommand::Redo)),
                 Sep(),
                 Act("&Cut\tCtrl+X", Img(TToolIcon::Cut), {}, &Slot(TCommand::Cut)),
                 Act("C&opy\tCtrl+C", Img(TToolIcon::Copy), {}, &Slot(TCommand::Copy)),
                 Act("&Paste\tCtrl+V", Img(TToolIcon::Paste), {}, &Slot(TCommand::Paste)),
                 Sep(),
                 Act("&Delete\tCtrl+Del", Img(TToolIcon::Delete), {}, &Slot(TCommand::Delete)),
                 Act("&Select All", -1, Key("Ctrl+A"), &Slot(TCommand::SelectAll)),
                 Sep(),
                 Act("&Find...", Img(TToolIcon::Find), Key("Ctrl+F"), &Slot(TCommand::Find), {},
                     "Find - Ctrl+F"),
                 Act("&Replace...", Img(TToolIcon::Replace), Key("Ctrl+R"),
                     &Slot(TCommand::Replace), {}, "Replace  - Ctrl+R"),
                 Sep(),
                 Act("Find &Next", Img(TToolIcon::FindNext), QKeySequence(Qt::Key_F3),
                     &Slot(TCommand::FindNext)),
             },
             make, this);
    // Indent, Outdent, Comment and Uncomment have no menu entry: they are made here for the Edit
    // toolbar, which BuildStandardToolbars builds afterwards.
    Slot(TCommand::Indent) =
        MakeAction(QStringLiteral("Indent"), QString(), Img(TToolIcon::Indent));
    Slot(TCommand::Outdent) =
        MakeAction(QStringLiteral("Outdent"), QString(), Img(TToolIcon::Outdent));
    Slot(TCommand::Comment) = MakeAction(QStringLiteral("Comment"), QStringLiteral("Comment Block"),
                                         Img(TToolIcon::Comment));
    Slot(TCommand::Uncomment) = MakeAction(
        QStringLiteral("Uncomment"), QStringLiteral("Uncomment Block"), Img(TToolIcon::Uncomment));
}

void TMainActions::BuildViewMenu() {
    QMenu *menu = MenuSlot(TMenuId::View) = m_window.menuBar()->addMenu(QStringLiteral("&View"));
    const auto make = [this](const QString &c, const QString &h, int i) {
        return MakeAction(c, h, i);
    };
    // Entries listed with -1 have no image and stay out of ApplyToolbarImages.
    FillMenu(menu,
             {
                 Act("Code E&xplorer", Img(TToolIcon::Explorer), {}, &Slot(TCommand::Explorer)),
                 // The only way back to the panel after its close button.
                 Act("&Results", -1, {}, &Slot(TCommand::Results)),
                 Sep(),
                 Act("Linetalk Console...", Img(TToolIcon::Terminal), QKeySequence(Qt::Key_F4),
                     &Slot(TCommand::Linetalk)),
                 Act("Quintor USB Wizard...", Img(TToolIcon::Wizard), {}, &Slot(TCommand::Quintor)),
                 Act("Forge Mark...", Img(TToolIcon::ModelBuilder), {}, &Slot(TCommand::Forgemark)),
                 Sep(),
                 Act("&Loader", Img(TToolIcon::Loader), {}, &Slot(TCommand::Loader)),
                 Act("Loader O&ptions...", -1, {}, &Slot(TCommand::LoaderOptions)),
                 Sep(&Slot(TCommand::LoaderSeparator)),
                 Act("&Compile and Program Options...", Img(TToolIcon::Options), {},
                     &Slot(TCommand::CompilerOptions)),
                 Act("&Editor Options...", Img(TToolIcon::EditorOptions), {},
                     &Slot(TCommand::EditorOptions)),
                 Sep(),
                 Sub("&Toolbars", &MenuSlot(TMenuId::Toolbars)),
             },
             make, this);
    // Made checkable only after FillMenu, since the slots are filled by it.
    Action(TCommand::Explorer)->setCheckable(true);
    Action(TCommand::Results)->setCheckable(true);
}

void TMainActions::BuildProjectAndHelpMenus() {
    const auto make = [this](const QString &c, const QString &h, int i) {
        return MakeAction(c, h, i);
    };
    MenuSlot(TMenuId::Project) = m_window.menuBar()->addMenu(QStringLiteral("&Project"));
    // Menu(Project) is read back from the slot just assigned.
    FillMenu(Menu(TMenuId::Project),
             {
                 Act("&Compile", Img(TToolIcon::Compile), QKeySequence(Qt::Key_F9),
                     &Slot(TCommand::Compile)),
                 Act("Compile and &Program", Img(TToolIcon::CompileProgram),
                     QKeySequence(Qt::Key_F10), &Slot(TCommand::CompileProgram)),
                 Act("Program", Img(TToolIcon::Program), QKeySequence(Qt::Key_F11),
                     &Slot(TCommand::Program)),
                 Sep(),
                 Act("ICD Compile", Img(TToolIcon::ICDCompile), Key("Ctrl+F9"),
                     &Slot(TCommand::ICDCompile)),
                 Act("ICD Compile and Program", Img(TToolIcon::ICDCompileProgram), Key("Ctrl+F10"),
                     &Slot(TCommand::ICDCompileProgram)),
             },
             make, this);
    MenuSlot(TMenuId::Help) = m_window.menuBar()->addMenu(QStringLiteral("&Help"));
    FillMenu(Menu(TMenuId::Help),
             {
                 Act("&Help Topics", Img(TToolIcon::Help), {}, &Slot(TCommand::HelpTopics)),
                 Act("&Loader Help Topics", -1, {}, &Slot(TCommand::LoaderHelp)),
                 Sep(),
                 Act("Online &Forum", -1, {}, &Slot(TCommand::Forum)),
                 Sep(),
                 Act("&About...", Img(TToolIcon::About), {}, &Slot(TCommand::About)),
             },
             make, this);
}

// --- Toolbars -----------------------------------------------------------------------------

void TMainActions::BuildStandardToolbars() {
    const auto make = [this](const QString &c, const QString &h, int i) {
        return MakeAction(c, h, i);
    };
    const auto split = [this](QToolBar *bar, const QString &c, int i, QMenu *m, QAction *a) {
        return MakeSplit(bar, c, i, m, a);
    };
    // Print on this bar is a new action (PrintAll) that has no menu entry; the other buttons show
    // actions that the menus already made.
    FillToolbar(MakeToolbar(TToolbar::Standard, QStringLiteral("Standard"), "Standard"),
                {
                    ShowButton(&Slot(TCommand::New), "New"),
                    ShowButton(&Slot(TCommand::Open), "Open"),
                    ShowButton(&Slot(TCommand::Save), "Save"),
                    ToolSep(),
                    ShowButton(&Slot(TCommand::Cut), "Cut"),
                    ShowButton(&Slot(TCommand::Copy), "Copy"),
                    ShowButton(&Slot(TCommand::Paste), "Paste"),
                    ToolSep(),
                    ShowButton(&Slot(TCommand::Undo), "Undo"),
                    ShowButton(&Slot(TCommand::Redo), "Redo"),
                    ToolSep(),
                    NewButton("Print", Img(TToolIcon::Print), nullptr, &Slot(TCommand::PrintAll)),
                },
                make, split, &m_window);
    QToolBar *edit = MakeToolbar(TToolbar::Edit, QStringLiteral("Edit"), "Edit");
    FillToolbar(
        edit,
        {ShowButton(&Slot(TCommand::Find), "Find"), ShowButton(&Slot(TCommand::Replace), "Replace"),
         ToolSep(), ShowButton(&Slot(TCommand::Indent)), ShowButton(&Slot(TCommand::Outdent)),
         ToolSep(), ShowButton(&Slot(TCommand::Comment)), ShowButton(&Slot(TCommand::Uncomment))},
        make, split, &m_window);
    // The Edit bar is built but hidden at first; the "&Toolbars" menu can show it.
    edit->hide();
    // The break starts a new toolbar row, so the Compile and Program bar sits below Standard and
    // Edit.
    m_window.addToolBarBreak();
    // These two drop-down menus are created empty here and shared by the Compile bar's split
    // buttons and, later, by the ICD bar's.
    MenuSlot(TMenuId::Compiler) = new QMenu(&m_window);
    MenuSlot(TMenuId::Programmer) = new QMenu(&m_window);
    FillToolbar(
        MakeToolbar(TToolbar::Compile, QStringLiteral("Compile and Program"), "CompileAndProgram"),
        {
            SplitButton("Compile", Img(TToolIcon::Compile), Menu(TMenuId::Compiler),
                        &Slot(TCommand::Compile), nullptr, "Compile Only - F9"),
            SplitButton("Compile Program", Img(TToolIcon::CompileProgram),
                        Menu(TMenuId::Programmer), &Slot(TCommand::CompileProgram), nullptr,
                        "Compile and Program - F10"),
            ToolSep(),
            NewButton("Information", Img(TToolIcon::Information), "Loader Information",
                      &Slot(TCommand::Information)),
        },
        make, split, &m_window);
}

void TMainActions::BuildDebugToolbar() {
    const auto make = [this](const QString &c, const QString &h, int i) {
        return MakeAction(c, h, i);
    };
    const auto split = [this](QToolBar *bar, const QString &c, int i, QMenu *m, QAction *a) {
        return MakeSplit(bar, c, i, m, a);
    };
    // The debugger's toolbar, hidden at first; its commands go to the debugger.
    QToolBar *bar = MakeToolbar(TToolbar::ICD, QStringLiteral("In Circuit Debug (ICD)"), "ICD");
    m_debugPortBox = new QComboBox(bar);
    m_debugPortBox->setToolTip(QStringLiteral("ICD Serial Port"));
    // At least its classic width, wider for a device path (/dev/ttyUSB0),
    // which would otherwise be cut to a few letters.
    m_debugPortBox->setMinimumWidth(85);
    m_debugPortBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The single-space labels pad the port box on both sides.
    FillToolbar(bar,
                {
                    SplitButton("ICD Compile", Img(TToolIcon::ICDCompile), Menu(TMenuId::Compiler),
                                &Slot(TCommand::ICDCompile), nullptr, "ICD Compile - Ctrl+F9"),
                    SplitButton("ICD Compile Program", Img(TToolIcon::ICDCompileProgram),
                                Menu(TMenuId::Programmer), &Slot(TCommand::ICDCompileProgram),
                                nullptr, "ICD Compile and Program - Ctrl+F10"),
                    ToolSep(),
                    NewButton("Run", Img(TToolIcon::Run), "ICD Run - F5", &Slot(TCommand::Run), {},
                              Qt::Key_F5, true),
                    NewButton("Stop", Img(TToolIcon::Stop), "ICD Stop - F6", &Slot(TCommand::Stop),
                              {}, Qt::Key_F6),
                    NewButton("Pause", Img(TToolIcon::Pause), "ICD Pause - F7",
                              &Slot(TCommand::Pause), {}, Qt::Key_F7, true),
                    NewButton("Step", Img(TToolIcon::Step), "ICD Step - F8", &Slot(TCommand::Step),
                              {}, Qt::Key_F8),
                    ToolWidget(new QLabel(QStringLiteral(" "), bar)),
                    ToolWidget(m_debugPortBox),
                    ToolWidget(new QLabel(QStringLiteral(" "), bar)),
                    NewButton("Breakpoint", Img(TToolIcon::Breakpoint), "Toggle Breakpoint",
                              &Slot(TCommand::Breakpoint)),
                    NewButton("Animate", Img(TToolIcon::Animate), "ICD Animate - F2",
                              &Slot(TCommand::Animate), {}, Qt::Key_F2, true),
                },
                make, split, &m_window);
    // Animate starts checked.
    Action(TCommand::Animate)->setChecked(true);
    bar->hide();
}

void TMainActions::BuildMcuToolbar() {
    // A second break puts the MCU bar on a row of its own.
    m_window.addToolBarBreak();
    QToolBar *bar = MakeToolbar(TToolbar::MCU, QStringLiteral("MCU"), "MCU");
    // Text only: this bar holds labels and input boxes, and ApplyToolbarImages never sets its icon
    // size.
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->setAllowedAreas(Qt::TopToolBarArea);
    bar->addWidget(new QLabel(QStringLiteral(" Microcontroller "), bar));
    m_targetBox = new QComboBox(bar);
    m_targetBox->setToolTip(QStringLiteral("Target Processor"));
    // Fixed width in pixels, so changing the target never resizes the bar.
    m_targetBox->setFixedWidth(139);
    bar->addWidget(m_targetBox);
    bar->addWidget(new QLabel(QStringLiteral(" Port "), bar));
    m_portBox = new QComboBox(bar);
    m_portBox->setObjectName(QStringLiteral("PortBox"));
    // Editable so a device path can be typed; NoInsert keeps typed text out of the list on Enter.
    m_portBox->setEditable(true);
    m_portBox->setInsertPolicy(QComboBox::NoInsert);
    m_portBox->setToolTip(
        QStringLiteral("Serial port of the programmer and the debugger: choose one, or type a "
                       "device path such as /dev/ttyACM0 and press Enter"));
    m_portBox->setMinimumWidth(150);
    bar->addWidget(m_portBox);
    bar->addWidget(new QLabel(QStringLiteral(" Optional Command Line "), bar));
    m_commandLine = new QLineEdit(bar);
    m_commandLine->setToolTip(QStringLiteral("Optional Command Line Parameters"));
    bar->addWidget(m_commandLine);
}

// --- "&Toolbars" (also every toolbar's pop-up) and the View toggles ---------------------------

void TMainActions::BuildToolbarsMenu() {
    // The submenu is the one BuildViewMenu created.
    QMenu *menu = Menu(TMenuId::Toolbars);
    // Captions must equal the toolbar titles given to MakeToolbar: RefreshToolbarsMenu finds each
    // bar again by the caption stored as the entry's data.
    const std::pair<TToolbar, QString> bars[] = {
        {TToolbar::Standard, QStringLiteral("Standard")},
        {TToolbar::Compile, QStringLiteral("Compile and Program")},
        {TToolbar::ICD, QStringLiteral("In Circuit Debug (ICD)")},
        {TToolbar::Edit, QStringLiteral("Edit")},
        {TToolbar::MCU, QStringLiteral("MCU")}};
    for (const auto &[id, caption] : bars) {
        // MCU is set apart from the other bars by a separator.
        if (id == TToolbar::MCU)
            menu->addSeparator();
        QToolBar *const bar = Bar(id);
        QAction *a = menu->addAction(caption);
        a->setCheckable(true);
        // The data carries the caption; RefreshToolbarsMenu skips entries whose data is empty (the
        // View toggles below), so only these five are matched to bars.
        a->setData(caption);
        // Flips visibility: a hidden bar is shown and a shown one hidden.
        connect(a, &QAction::triggered, this, [bar] { bar->setVisible(bar->isHidden()); });
    }
    menu->addSeparator();
    // Each toggle gets a command slot (so RefreshToolbarsMenu can check it) and flips one bool
    // member of the settings through a pointer to member.
    const auto view = [this, menu](TCommand command, const QString &caption,
                                   bool TMainWindowSettings::*flag) {
        QAction *a = Slot(command) = menu->addAction(caption);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, flag] { Toggle(flag); });
    };
    view(TCommand::LargeIcons, QStringLiteral("Large Toolbar Icons"),
         &TMainWindowSettings::LargeIcons);
    view(TCommand::LargeTabs, QStringLiteral("Large Tabs"), &TMainWindowSettings::LargeTabs);
    view(TCommand::GrayIcons, QStringLiteral("Gray Icons"), &TMainWindowSettings::DesaturateIcons);
    menu->addSeparator();
    view(TCommand::LockToolbar, QStringLiteral("Lock Toolbars"), &TMainWindowSettings::LockToolbar);
    // Checks are brought up to date each time the menu opens.
    connect(menu, &QMenu::aboutToShow, this, &TMainActions::RefreshToolbarsMenu);
}

// Flips the flag, then applies it. LockToolbar changes movability; LargeIcons and DesaturateIcons
// repaint the images; LargeTabs only flips here.
void TMainActions::Toggle(bool TMainWindowSettings::*flag) {
    m_settings.*flag = !(m_settings.*flag);
    if (flag == &TMainWindowSettings::LockToolbar)
        ApplyToolbarLock();
    else if (flag != &TMainWindowSettings::LargeTabs)
        ApplyToolbarImages(); // the window applies the tab size (its own handler)
}

void TMainActions::BuildTabActions() {
    // WidgetShortcut: Ctrl+S fires only while a widget this action is added to has focus, and it
    // is not added to the window here.
    QAction *save = Slot(TCommand::SavePage) = new QAction(QStringLiteral("&Save Page"), &m_window);
    save->setShortcut(Key("Ctrl+S"));
    save->setShortcutContext(Qt::WidgetShortcut);
    QAction *close = Slot(TCommand::ClosePage) =
        new QAction(QStringLiteral("C&lose Page"), &m_window);
    // Added to the window with the default window context, so Ctrl+F4 works anywhere in the
    // window.
    close->setShortcut(Key("Ctrl+F4"));
    m_window.addAction(close);
}

void TMainActions::RefreshToolbarsMenu() {
    for (QAction *a : Menu(TMenuId::Toolbars)->actions()) {
        const QString caption = a->data().toString();
        // Skips separators and the View toggles, which have no caption data.
        if (caption.isEmpty())
            continue;
        QToolBar *bar = Toolbar(caption);
        // A caption with no matching bar leaves the entry unchecked.
        a->setChecked(bar && !bar->isHidden());
        if (bar == Bar(TToolbar::ICD))
            a->setEnabled(DebuggerAvailable && DebuggerAvailable());
    }
    Action(TCommand::LargeIcons)->setChecked(m_settings.LargeIcons);
    Action(TCommand::LargeTabs)->setChecked(m_settings.LargeTabs);
    Action(TCommand::GrayIcons)->setChecked(m_settings.DesaturateIcons);
    Action(TCommand::LockToolbar)->setChecked(m_settings.LockToolbar);
}

void TMainActions::ApplyToolbarLock() {
    // MCU is left out of this loop: it is handled below.
    for (TToolbar t : {TToolbar::Standard, TToolbar::Edit, TToolbar::Compile, TToolbar::ICD})
        Bar(t)->setMovable(!m_settings.LockToolbar);
    // The MCU bar keeps its row whatever the lock says.
    Bar(TToolbar::MCU)->setMovable(false);
}

QIcon TMainActions::ActionIcon(int image, bool grey) {
    // Scalable images: toolbars and menus take the size they are set to.
    return toolicons::Icon(toolicons::TToolIcon(image), grey);
}

void TMainActions::ApplyToolbarImages() {
    // Icon edge in pixels: 24 for large icons, 16 otherwise.
    const int size = m_settings.LargeIcons ? 24 : 16;
    const bool grey = m_settings.DesaturateIcons;
    // The stored objects are actions or tool buttons; qobject_cast picks the matching setIcon, and
    // any other object is skipped.
    for (const auto &[object, index] : std::as_const(m_imaged)) {
        const QIcon icon = ActionIcon(index, grey);
        if (auto *a = qobject_cast<QAction *>(object))
            a->setIcon(icon);
        else if (auto *b = qobject_cast<QToolButton *>(object))
            b->setIcon(icon);
    }
    // The MCU bar is text only and keeps its icon size.
    for (TToolbar t : {TToolbar::Standard, TToolbar::Edit, TToolbar::Compile, TToolbar::ICD})
        Bar(t)->setIconSize(QSize(size, size));
    // The listener is told only whether icons are grey; the size stays in the settings.
    if (ImagesApplied)
        ImagesApplied(grey);
}

QList<QMenu *> TMainActions::MainMenus() const {
    return {Menu(TMenuId::File), Menu(TMenuId::Edit), Menu(TMenuId::View), Menu(TMenuId::Project),
            Menu(TMenuId::Help)};
}

// Linear search by window title; unfilled bar slots are skipped and nullptr means no bar has that
// caption.
QToolBar *TMainActions::Toolbar(const QString &caption) const {
    for (QToolBar *t : m_bars)
        if (t && t->windowTitle() == caption)
            return t;
    return nullptr;
}

// Each item is a new action in menu that triggers the main action; the enabled state is copied
// once, so the menu mirrors the actions only as they are when it is filled.
void TMainActions::FillEditorPopup(QMenu *menu, bool explorerShown) {
    const auto item = [menu](QAction *source, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setEnabled(source->isEnabled());
        connect(a, &QAction::triggered, source, &QAction::trigger);
        return a;
    };
    item(Action(TCommand::Cut), QStringLiteral("&Cut\tCtrl+X"));
    item(Action(TCommand::Copy), QStringLiteral("C&opy\tCtrl+C"));
    item(Action(TCommand::Paste), QStringLiteral("&Paste\tCtrl+V"));
    menu->addSeparator();
    item(Action(TCommand::Delete), QStringLiteral("&Delete\tCtrl+Del"));
    item(Action(TCommand::SelectAll), QStringLiteral("&Select All\tCtrl+A"));
    menu->addSeparator();
    item(Action(TCommand::Find), QStringLiteral("&Find...\tCtrl+F"));
    item(Action(TCommand::Replace), QStringLiteral("&Replace...\tCtrl+R"));
    menu->addSeparator();
    // The caption says Save Page, but the item triggers the main Save command.
    item(Action(TCommand::Save), QStringLiteral("&Save Page\tCtrl+S"));
    menu->addSeparator();
    // The copy is made checkable here and checked from explorerShown, not from the Explorer
    // action.
    QAction *explorer = item(Action(TCommand::Explorer), QStringLiteral("Code E&xplorer"));
    explorer->setCheckable(true);
    explorer->setChecked(explorerShown);
    menu->addSeparator();
    item(Action(TCommand::ClosePage), QStringLiteral("C&lose Page\tCtrl+F4"));
}

} // namespace quillpad
