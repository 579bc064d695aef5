// The main window's menus, toolbars, view settings and panels.
#include "MainFixture.h"
#include "UnitEditorOptions.h"
#include "UnitICD.h"
#include "cTabControl.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

using namespace velmar;

using namespace shelltest;
using namespace quillpad;

namespace {
// Captions of a menu in order, "-" for a separator, ">" before a sub-menu.
QStringList Captions(const QMenu *menu) {
    QStringList out;
    // Separators are tested before sub-menus, so an entry is exactly one of "-", ">" plus its
    // text, or its plain text; for example, the File menu's Reopen sub-menu comes out as
    // ">&Reopen", with its ampersand kept.
    for (const QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-")
                : a->menu()      ? QStringLiteral(">") + a->text()
                                 : a->text());
    return out;
}
// Captions of a toolbar's items in order ("-" separator, "#" any other widget).
QStringList Items(const QToolBar *bar) {
    QStringList out;
    // Only actions shown as a QToolButton give their text. A widget put on the bar, such as a
    // combo box, gives "#", so the MCU bar's six expected "#" entries are six non-button widgets.
    for (QAction *a : bar->actions()) {
        if (a->isSeparator()) {
            out << QStringLiteral("-");
        } else if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(a))) {
            out << b->text();
        } else {
            out << QStringLiteral("#");
        }
    }
    return out;
}
// Gives the first button whose text matches the caption exactly, or null. Some callers below use
// the result without checking it, so a renamed button there fails as a crash rather than an
// assertion.
QToolButton *Button(const QToolBar *bar, const QString &caption) {
    for (QAction *a : bar->actions())
        if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(a));
            b && b->text() == caption)
            return b;
    return nullptr;
}
// Matches the whole text, ampersands and any tab-separated key text included, and looks only at
// the menu's own actions, not into its sub-menus; null when nothing matches.
QAction *ByText(const QMenu *menu, const QString &caption) {
    for (QAction *a : menu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}
// Whether a command listens to an action's triggered signal. Toolbars listen
// to their actions themselves, so the count is compared with a blank action
// shown in the same places. (The count is protected in QObject; a member
// pointer taken through a subclass reaches it.)
struct TSignalPeek : QObject {
    using QObject::receivers;
};
int Receivers(const QAction *a) {
    // The using-declaration makes receivers reachable through TSignalPeek, but
    // &TSignalPeek::receivers still has the type pointer-to-member of QObject. That lets it be
    // applied to a const QAction, and SIGNAL builds the string form of the signature that
    // receivers expects.
    int (QObject::*count)(const char *) const = &TSignalPeek::receivers;
    return (a->*count)(SIGNAL(triggered(bool)));
}
bool Wired(QAction *a) {
    QAction blank;
    QList<QWidget *> places;
    // Tool buttons are left out, so only the menus and toolbars that list the action are counted;
    // those containers may connect to triggered themselves.
    for (QObject *o : a->associatedObjects())
        if (auto *w = qobject_cast<QWidget *>(o); w && !qobject_cast<QToolButton *>(w))
            places << w;
    // The blank action goes into exactly the same containers, so base counts only the listeners
    // they add. If a toolbar adds one, base is 1, and the action counts as wired only with at
    // least 2.
    for (QWidget *w : places)
        w->addAction(&blank);
    const int base = Receivers(&blank);
    // The blank lives on the stack, so it is taken out of every container before the function
    // returns.
    for (QWidget *w : places)
        w->removeAction(&blank);
    return Receivers(a) > base;
}
bool IsGrey(const QIcon &icon, int size) {
    // The pixmap is converted to ARGB32 so that pixel() gives plain RGB values whatever format the
    // icon was drawn in.
    const QImage img = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // Fully transparent pixels are ignored, and any visible pixel with unequal channels
            // makes the icon count as coloured. An icon that renders no pixels at all passes as
            // grey.
            if (qAlpha(p) && (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)))
                return false;
        }
    return true;
}
} // namespace

TEST_F(MainFixture, MenusAndToolbarsInTheirOrder) {
    Create();
    const QList<QMenu *> menus = form->Actions().MainMenus();
    // This is asserted first so that the fixed five-entry arrays below are never indexed past the
    // menus that exist.
    ASSERT_EQ(menus.size(), 5);
    // Captions that end in a tab carry their key text inside the caption itself. The keys table
    // below checks the real shortcut property of the others.
    const QStringList expected[5] = {
        {"&New", "-", "&Open", "&Save", "S&ave As...", "Sa&ve All", "&Close", "C&lose All", "-",
         ">&Reopen", ">Reopen with &Encoding", "-", "Print Set&up...", "Print Pre&view...",
         "&Print", "-", "&Exit"},
        {"&Undo", "&Redo", "-", "&Cut\tCtrl+X", "C&opy\tCtrl+C", "&Paste\tCtrl+V", "-",
         "&Delete\tCtrl+Del", "&Select All", "-", "&Find...", "&Replace...", "-", "Find &Next"},
        {"Code E&xplorer", "&Results", "-", "Linetalk Console...", "Quintor USB Wizard...",
         "Forge Mark...", "-", "&Loader", "Loader O&ptions...", "-",
         "&Compile and Program Options...", "&Editor Options...", "-", ">&Toolbars"},
        {"&Compile", "Compile and &Program", "Program", "-", "ICD Compile",
         "ICD Compile and Program"},
        {"&Help Topics", "&Loader Help Topics", "-", "Online &Forum", "-", "&About..."}};
    const char *titles[5] = {"&File", "&Edit", "&View", "&Project", "&Help"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(menus[i]->title(), QString::fromLatin1(titles[i]));
        // The menu title is streamed into the failure message, so a mismatch names the menu it
        // came from.
        EXPECT_EQ(Captions(menus[i]), expected[i]) << titles[i];
    }
    EXPECT_EQ(Captions(form->Actions().Menu(quillpad::TMenuId::Toolbars)),
              QStringList({"Standard", "Compile and Program", "In Circuit Debug (ICD)", "Edit", "-",
                           "MCU", "-", "Large Toolbar Icons", "Large Tabs", "Gray Icons", "-",
                           "Lock Toolbars"}));

    // Keys of the menus.
    const std::pair<const char *, const char *> keys[] = {
        {"&New", "Ctrl+N"},     {"&Open", "Ctrl+O"},
        {"&Save", "Ctrl+S"},    {"&Print", "Ctrl+P"},
        {"&Undo", "Ctrl+Z"},    {"&Select All", "Ctrl+A"},
        {"&Find...", "Ctrl+F"}, {"&Replace...", "Ctrl+R"},
        {"Find &Next", "F3"},   {"Linetalk Console...", "F4"},
        {"&Compile", "F9"},     {"ICD Compile", "Ctrl+F9"}};
    // Each caption is searched in the top menus in order and the first match wins. Because ByText
    // skips sub-menus, only top-level entries can be checked this way.
    for (const auto &[caption, key] : keys) {
        QAction *found = nullptr;
        for (QMenu *m : menus)
            if (!found)
                found = ByText(m, QString::fromLatin1(caption));
        ASSERT_TRUE(found) << caption;
        EXPECT_EQ(found->shortcut(), QKeySequence(QString::fromLatin1(key))) << caption;
    }

    const std::pair<const char *, QStringList> bars[] = {
        {"Standard",
         {"New", "Open", "Save", "-", "Cut", "Copy", "Paste", "-", "Undo", "Redo", "-", "Print"}},
        {"Edit", {"Find", "Replace", "-", "Indent", "Outdent", "-", "Comment", "Uncomment"}},
        {"Compile and Program", {"Compile", "Compile Program", "-", "Information"}},
        {"In Circuit Debug (ICD)",
         {"ICD Compile", "ICD Compile Program", "-", "Run", "Stop", "Pause", "Step", "#", "#", "#",
          "Breakpoint", "Animate"}},
        {"MCU", {"#", "#", "#", "#", "#", "#"}}};
    for (const auto &[caption, items] : bars) {
        QToolBar *bar = form->Actions().Toolbar(QString::fromLatin1(caption));
        ASSERT_TRUE(bar) << caption;
        EXPECT_EQ(Items(bar), items) << caption;
        // No bar may be torn off as a floating window; being movable is checked separately in the
        // settings test.
        EXPECT_FALSE(bar->isFloatable()) << caption;
    }
    // Hints as given; the rest show their caption.
    const std::tuple<const char *, const char *, const char *> hints[] = {
        {"Edit", "Find", "Find - Ctrl+F"},
        {"Edit", "Replace", "Replace  - Ctrl+R"},
        {"Edit", "Comment", "Comment Block"},
        {"Edit", "Uncomment", "Uncomment Block"},
        {"Compile and Program", "Information", "Loader Information"},
        {"Compile and Program", "Compile", "Compile Only - F9"},
        {"Compile and Program", "Compile Program", "Compile and Program - F10"},
        {"In Circuit Debug (ICD)", "ICD Compile", "ICD Compile - Ctrl+F9"},
        {"In Circuit Debug (ICD)", "Run", "ICD Run - F5"},
        {"In Circuit Debug (ICD)", "Breakpoint", "Toggle Breakpoint"},
        {"In Circuit Debug (ICD)", "Animate", "ICD Animate - F2"},
        {"Standard", "Open", "Open"}};
    for (const auto &[bar, caption, hint] : hints) {
        QToolButton *b =
            Button(form->Actions().Toolbar(QString::fromLatin1(bar)), QString::fromLatin1(caption));
        ASSERT_TRUE(b) << caption;
        // Ampersands are stripped before comparing, so a hint is matched as it is displayed,
        // double spaces included.
        EXPECT_EQ(b->toolTip().remove('&'), QString::fromLatin1(hint)) << caption;
    }
    // Initial states.
    EXPECT_FALSE(form->Actions().Toolbar("Standard")->isHidden());
    // Standard and Compile and Program start shown, Edit and ICD start hidden, and Save starts
    // disabled on a fresh window.
    EXPECT_FALSE(form->Actions().Toolbar("Compile and Program")->isHidden());
    EXPECT_TRUE(form->Actions().Toolbar("Edit")->isHidden());
    EXPECT_TRUE(form->Actions().Toolbar("In Circuit Debug (ICD)")->isHidden());
    EXPECT_FALSE(Button(form->Actions().Toolbar("Standard"), "Save")->isEnabled());
    EXPECT_TRUE(form->Debugger()->ICDAction("Animate")->isChecked());
    EXPECT_EQ(form->Mcu().DeviceBox()->width(), 139);
    // Its classic width at least; wider when a device path needs it.
    EXPECT_GE(form->Debugger()->ICDPortCombo()->width(), 85);
    // With MenuButtonPopup, clicking the button itself runs the command, while its arrow opens the
    // attached menu.
    EXPECT_EQ(Button(form->Actions().Toolbar("Compile and Program"), "Compile")->popupMode(),
              QToolButton::MenuButtonPopup);
}

TEST_F(MainFixture, NoDeadMenuEntries) {
    Create();
    QStringList dead;
    // A std::function is needed because a lambda cannot name itself when it recurses into
    // sub-menus.
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        emit menu->aboutToShow(); // the menus set their enabling when they open
        for (QAction *a : menu->actions()) {
            // Hidden entries cannot be chosen, so only visible, non-separator actions are judged.
            if (a->isSeparator() || !a->isVisible())
                continue;
            if (a->menu()) {
                walk(a->menu());
                continue;
            }
            // An enabled entry that nothing extra listens to is recorded as "menu title/entry
            // text" for the failure message.
            if (a->isEnabled() && !Wired(a))
                dead << menu->title() + "/" + a->text();
        }
    };
    for (QMenu *m : form->Actions().MainMenus())
        walk(m);
    // Widget actions such as combo boxes are skipped, since they are not driven by triggered. The
    // MCU bar is not in this list.
    for (const char *caption :
         {"Standard", "Edit", "Compile and Program", "In Circuit Debug (ICD)"})
        for (QAction *a : form->Actions().Toolbar(caption)->actions())
            if (!a->isSeparator() && a->isEnabled() && !qobject_cast<QWidgetAction *>(a) &&
                !Wired(a))
                dead << QString::fromLatin1(caption) + "/" + a->text();
    // The loader is the current programmer on a first start: its button works.
    EXPECT_TRUE(Button(form->Actions().Toolbar("Compile and Program"), "Information")->isEnabled());
    // The caller owns the editor popup, so it is deleted right after it has been walked.
    QMenu *popup = form->EditorPopupMenu(1);
    walk(popup);
    delete popup;
    EXPECT_TRUE(dead.isEmpty()) << dead.join(", ").toStdString();
}

TEST_F(MainFixture, ViewSettingsApplyAtOnceAndSurviveARestart) {
    Create();
    // First start: large tabs and icons, locked toolbars, colour icons.
    EXPECT_TRUE(form->WindowSettings().LargeTabs && form->WindowSettings().LargeIcons &&
                form->WindowSettings().LockToolbar);
    // On a first start tabs are 27 high, explorer headers 31, and toolbar icons 24 by 24; the
    // small settings give 20, 24 and 16 by 16.
    EXPECT_FALSE(form->WindowSettings().DesaturateIcons);
    EXPECT_EQ(form->Layout().TabControl()->TabHeight(), 27);
    EXPECT_EQ(form->Explorer()->HeaderHeight(), 31);
    EXPECT_EQ(form->Actions().Toolbar("Standard")->iconSize(), QSize(24, 24));
    EXPECT_FALSE(form->Actions().Toolbar("Standard")->isMovable());

    // The check marks are refreshed from the current window state before they are read.
    form->Actions().RefreshToolbarsMenu();
    QMenu *menu = form->Actions().Menu(quillpad::TMenuId::Toolbars);
    EXPECT_TRUE(ByText(menu, "Standard")->isChecked());
    EXPECT_FALSE(ByText(menu, "Edit")->isChecked());
    EXPECT_TRUE(ByText(menu, "Large Tabs")->isChecked());
    // Each trigger toggles one setting, and the test checks that it takes effect at once, without
    // a restart.
    ByText(menu, "Edit")->trigger();
    EXPECT_FALSE(form->Actions().Toolbar("Edit")->isHidden());
    ByText(menu, "Large Tabs")->trigger();
    EXPECT_EQ(form->Layout().TabControl()->TabHeight(), 20);
    EXPECT_EQ(form->Explorer()->HeaderHeight(), 24);
    ByText(menu, "Large Toolbar Icons")->trigger();
    EXPECT_EQ(form->Actions().Toolbar("Standard")->iconSize(), QSize(16, 16));
    ByText(menu, "Gray Icons")->trigger();
    EXPECT_TRUE(IsGrey(form->Debugger()->ICDAction("Run")->icon(), 16));
    // Unlocking makes the ordinary bars movable, while the MCU bar stays fixed in any case.
    ByText(menu, "Lock Toolbars")->trigger();
    EXPECT_TRUE(form->Actions().Toolbar("Standard")->isMovable());
    EXPECT_FALSE(form->Actions().Toolbar("MCU")->isMovable()) << "MCU keeps its row";
    // Hiding the MCU bar keeps its processor for compiling.
    const QString target = form->Mcu().DeviceBox()->currentText();
    // The device box is read before and after hiding the bar, so hiding it must not clear the
    // chosen processor.
    ByText(menu, "MCU")->trigger();
    EXPECT_TRUE(form->Actions().Toolbar("MCU")->isHidden());
    EXPECT_EQ(form->Mcu().DeviceBox()->currentText(), target);

    // This is the fixture's queued reply to a message the window asks while closing; FormClose
    // must then report that it closed.
    Answers() = {TMsgResult::No};
    ASSERT_TRUE(form->FormClose());
    // Destroying the window and building a new one makes the second Create() read back everything
    // the first window stored.
    form.reset();
    Create();
    EXPECT_FALSE(form->WindowSettings().LargeTabs);
    EXPECT_FALSE(form->WindowSettings().LargeIcons);
    EXPECT_TRUE(form->WindowSettings().DesaturateIcons);
    EXPECT_FALSE(form->WindowSettings().LockToolbar);
    EXPECT_EQ(form->Layout().TabControl()->TabHeight(), 20);
    EXPECT_TRUE(form->Actions().Toolbar("Standard")->isMovable());
    EXPECT_FALSE(form->Actions().Toolbar("Edit")->isHidden()) << "the toolbar layout is restored";
    EXPECT_TRUE(form->Actions().Toolbar("MCU")->isHidden());
    EXPECT_TRUE(IsGrey(form->Debugger()->ICDAction("Run")->icon(), 16));
}

TEST_F(MainFixture, DebuggerToolbarEntryFollowsTheProcessor) {
    Create();
    // A model file for one processor only.
    ASSERT_TRUE(WriteFile(dir.path() + "/ICDModels/16F628A.icd", "model"));
    form->Debugger()->ICDForm()->ICD().Model.SetBaseFolder(dir.path());
    const std::pair<const char *, bool> cases[] = {{"16F628A", true}, {"16F84A", false}};
    for (const auto &[device, supported] : cases) {
        form->Mcu().SelectDevice(device);
        // If the selection did not take, the enabled check below would be testing the wrong
        // device, so this stops the case.
        ASSERT_EQ(form->Mcu().DeviceBox()->currentText(), QString::fromLatin1(device));
        // The Toolbars menu decides its entries' enabling only when refreshed, so it is refreshed
        // after each device change.
        form->Actions().RefreshToolbarsMenu();
        EXPECT_EQ(
            ByText(form->Actions().Menu(quillpad::TMenuId::Toolbars), "In Circuit Debug (ICD)")
                ->isEnabled(),
            supported)
            << device;
    }
}

TEST_F(MainFixture, PanelsKeepTheirSizeRules) {
    Create();
    form->showNormal();
    form->resize(1200, 800);
    // Events are processed after each change so that the dock and splitter layouts settle before
    // widths are read.
    QCoreApplication::processEvents();
    auto *dock = form->Debugger()->ICDForm()->parentWidget();
    // The code climbs the parents of the ICD form until it reaches the dock widget that holds it.
    while (dock && !qobject_cast<QDockWidget *>(dock))
        dock = dock->parentWidget();
    ASSERT_TRUE(dock);
    form->Debugger()->ShowICDPanel(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(dock->width(), 364);
    // A narrowed panel keeps its width while shown; shown again it is reset.
    form->resizeDocks({static_cast<QDockWidget *>(dock)}, {250}, Qt::Horizontal);
    QCoreApplication::processEvents();
    form->Debugger()->ShowICDPanel(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(dock->width(), 250);
    form->Debugger()->ShowICDPanel(false);
    EXPECT_TRUE(dock->isHidden());
    form->Debugger()->ShowICDPanel(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(dock->width(), 364);

    // No panel collapses by dragging: the results stay 37 high at least.
    form->Layout().ShowResults(true);
    auto *split = qobject_cast<QSplitter *>(form->Results()->parentWidget());
    ASSERT_TRUE(split);
    // The splitter is asked to squeeze the results to 1 pixel, yet they must keep their 37-pixel
    // minimum. The explorer is likewise held at 31 wide below.
    split->setSizes({2000, 1});
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Results()->height(), 37);
    auto *hsplit = qobject_cast<QSplitter *>(form->Explorer()->parentWidget());
    ASSERT_TRUE(hsplit);
    hsplit->setSizes({1, 2000});
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Explorer()->width(), 31);

    // The command line box takes the MCU toolbar's remaining width.
    QLineEdit *box = form->Mcu().CommandLine();
    const int before = box->width();
    form->resize(1400, 800);
    QCoreApplication::processEvents();
    // Widening the window by 200 pixels must widen the box by exactly 200, so all the toolbar's
    // extra room goes to it.
    EXPECT_EQ(box->width(), before + 200);
    // Its right edge keeps about five pixels from the toolbar's end.
    EXPECT_NEAR(box->geometry().right() + 1, form->Actions().Toolbar("MCU")->width() - 5, 1);
}

TEST_F(MainFixture, EditorOptionsOkAppliesAndCancelKeeps) {
    Create();
    auto answer = [](int tabWidth, bool ok) {
        // A zero timer runs once the modal dialog's event loop has started, so the lambda finds
        // the dialog as the active modal widget and sets the spin box by its object name.
        QTimer::singleShot(0, [tabWidth, ok] {
            auto *dlg = qobject_cast<TFormEditorOptions *>(QApplication::activeModalWidget());
            ASSERT_TRUE(dlg);
            dlg->findChild<QSpinBox *>("SpinTabWidth")->setValue(tabWidth);
            if (ok)
                dlg->accept();
            else
                dlg->reject();
        });
    };
    // Cancel must leave the tab width at its default of 4, even though the spin box was set to 7.
    answer(7, false);
    form->ShowEditorOptions();
    EXPECT_EQ(form->Editor()->tabWidth(), 4);
    answer(7, true);
    form->ShowEditorOptions();
    EXPECT_EQ(form->Editor()->tabWidth(), 7);
    EXPECT_EQ(form->Options().TabWidth, 7);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TEditorSettings::OptionsKey, false));
    // The default of 0 makes a missing registry value fail instead of passing by chance.
    EXPECT_EQ(reg.ReadIntegerDef("TabWidth", 0), 7);
}

TEST_F(MainFixture, EditorPopupMenuOrder) {
    Create();
    QMenu *menu = form->EditorPopupMenu(1);
    // The popup differs from the Edit menu: Select All carries its key text here, and the popup
    // adds page entries and the explorer.
    EXPECT_EQ(
        Captions(menu),
        QStringList({"&Cut\tCtrl+X", "C&opy\tCtrl+C", "&Paste\tCtrl+V", "-", "&Delete\tCtrl+Del",
                     "&Select All\tCtrl+A", "-", "&Find...\tCtrl+F", "&Replace...\tCtrl+R", "-",
                     "&Save Page\tCtrl+S", "-", "Code E&xplorer", "-", "C&lose Page\tCtrl+F4"}));
    delete menu;
}
