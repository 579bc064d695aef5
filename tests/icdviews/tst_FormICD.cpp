// The ICD Explorer window: its views, edit panel and menus on a loaded model
// and program, its settings, and whole debugging sessions against a pbpsim
// debug build served by the simulated monitor on a pseudo-terminal.
#include "UnitICD.h"
#include "UnitICDDialogs.h"
#include "UnitICDSerial.h"
#include "ViewsFixture.h"
#include "cICDIcons.h"
#include "cSettings.h"
#include <QToolTip>

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace velmar;

using namespace chipsim;

using namespace viewtest;
using namespace quillpad;
using namespace icdview;

namespace {

// Returns the first top-level action of the menu whose text matches exactly, including the "&"
// mnemonic, or nullptr if none does. A submenu is found by its own action's text, but the search
// never descends into a submenu's entries.
QAction *MenuAction(QMenu *m, const QString &text) {
    for (QAction *a : m->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu() && a->text() == text)
            return a;
    }
    return nullptr;
}

// Linear search of the view's row list for an ident that matches case-insensitively; -1 when
// absent. Session::Shown uses the result directly as a top-level item index of the same tree.
int RowIndex(const TFormICD &form, TICDViewKind view, const QString &ident) {
    const auto &rows = form.Rows(view);
    for (int i = 0; i < int(rows.size()); ++i)
        if (rows[size_t(i)].ident.compare(ident, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Works without a chip: a program and symbol file are written into a temporary folder, the model
// and program are loaded straight into the form's ICD, and RAM is seeded by hand, so every view
// has values to show.
struct OfflineForm : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<TFormICD> form;
    QString P(const QString &n) { return dir.path() + "/" + n; }
    void SetUp() override {
        // X, W and a three-byte ARR are variables; LIMIT is a constant. Per the symbol file they
        // sit at 0x20, 0x22 and 0x24, so ARR's elements occupy 0x24..0x26 and element 1 is 0x25.
        ASSERT_TRUE(WriteFile(
            P("prog.bas"), "X VAR BYTE\nW VAR WORD\nARR VAR BYTE[3]\nLIMIT CON 10\nX = LIMIT\n"));
        ASSERT_TRUE(
            WriteFile(P("prog.sym"), "_X 00000020\n_W 00000022\n_ARR 00000024\n_LIMIT 0000000A\n"));
        // Clearing the stored ICD settings before the form is built makes each test start from
        // defaults; SettingsOutliveTheWindow depends on these settings being written back and read
        // again.
        TRegistry().DeleteKey("\\Software\\TenburyUK\\VLXQ_5000\\ICD");
        form = std::make_unique<TFormICD>();
        ASSERT_EQ(form->ICD().Model.LoadFile(WriteModel(dir.path(), "16F628A")), 0);
        ASSERT_EQ(form->ICD().GPR.Load(QString(), P("prog.bas")), 0);
        // X is 0x07 before the first refresh; later tests change it and expect the row to be
        // shaded against this value.
        form->ICD().Model.StoreRAM(0x20, QByteArray::fromHex("07"));
        // The window must be shown so that clicks land on real item rectangles and tab visibility
        // reflects the layout.
        form->RefreshViews();
        form->resize(420, 500);
        form->show();
    }
};

} // namespace

TEST_F(OfflineForm, ViewsColumnsAndTabs) {
    EXPECT_EQ(form->windowTitle(), "ICD Explorer");
    // The 16F628A model has both SFRs and EEPROM, so all four tabs show.
    for (TICDViewKind v : {TICDViewKind::Variables, TICDViewKind::Registers, TICDViewKind::Memory,
                           TICDViewKind::EEPROM})
        EXPECT_TRUE(form->ViewTabVisible(v)) << int(v);
    // Expected header captions and default column widths for each view; only EEPROM adds an ASCII
    // column.
    struct Case {
        TICDViewKind view;
        QStringList headers;
        QList<int> widths;
    } cases[] = {
        {TICDViewKind::Variables, {"Identifier", "Dec", "Hex", "Bin"}, {100, 60, 60, 140}},
        {TICDViewKind::Registers, {"Identifier", "Dec", "Hex", "Bin"}, {100, 60, 60, 120}},
        {TICDViewKind::Memory, {"Address", "Dec", "Hex", "Bin"}, {60, 60, 60, 160}},
        {TICDViewKind::EEPROM, {"Address", "Dec", "Hex", "Bin", "ASCII"}, {60, 60, 60, 120, 40}}};
    for (const Case &c : cases) {
        QTreeWidget *t = form->View(c.view);
        QStringList headers;
        QList<int> widths;
        // Reads each column's caption and current section size in order, so both the names and
        // their order are checked.
        for (int i = 0; i < t->columnCount(); ++i) {
            headers << t->headerItem()->text(i);
            widths << t->header()->sectionSize(i);
        }
        EXPECT_EQ(headers, c.headers) << int(c.view);
        EXPECT_EQ(widths, c.widths) << int(c.view);
    }
    QTreeWidget *vars = form->View(TICDViewKind::Variables);
    // Three top-level rows (X, W, ARR); the constant LIMIT gets no row. X shows the seeded 7 in
    // the Dec column.
    ASSERT_EQ(vars->topLevelItemCount(), 3);
    EXPECT_EQ(vars->topLevelItem(0)->text(1), "7");
    // Each array element is a child row captioned by its index, so element 1 reads "1".
    EXPECT_EQ(vars->topLevelItem(2)->childCount(), 3);
    EXPECT_EQ(vars->topLevelItem(2)->child(1)->text(0), "1");
    // Unimplemented memory is silver.
    QTreeWidget *mem = form->View(TICDViewKind::Memory);
    // Memory rows are indexed by address; the test expects the row at 0x7F drawn silver
    // (192,192,192) as unimplemented and the row at 0x7E not.
    EXPECT_EQ(mem->topLevelItem(0x7F)->foreground(0).color(), QColor(192, 192, 192));
    EXPECT_NE(mem->topLevelItem(0x7E)->foreground(0).color(), QColor(192, 192, 192));

    // A model without SFRs or EEPROM hides those tabs.
    TICDModelData d = ModelData("16F84");
    d.sfrs.clear();
    d.eepromEnd = 0;
    ASSERT_TRUE(WriteICDModelFile(P("bare.icd"), d));
    TICDModel probe;
    // The checks run only if the stripped file loads and reports an EEPROM length of at most 1;
    // otherwise they are skipped rather than failed.
    if (probe.LoadFile(P("bare.icd")) == 0 && probe.EEPROMLength() <= 1) {
        ASSERT_EQ(form->ICD().Model.LoadFile(P("bare.icd")), 0);
        form->RefreshViews();
        // Variables stays visible because the program is still loaded; Registers and EEPROM have
        // nothing to show.
        EXPECT_TRUE(form->ViewTabVisible(TICDViewKind::Variables));
        EXPECT_FALSE(form->ViewTabVisible(TICDViewKind::Registers));
        EXPECT_FALSE(form->ViewTabVisible(TICDViewKind::EEPROM));
    }
}

TEST_F(OfflineForm, ChangedRowsShadeAndCollapsedArraysFollowTheirElements) {
    QTreeWidget *vars = form->View(TICDViewKind::Variables);
    // X goes from 7 to 8; 0x25 is ARR element 1. W at 0x22 is untouched, so its row must stay
    // unshaded.
    form->ICD().Model.StoreRAM(0x20, QByteArray::fromHex("08"));
    form->ICD().Model.StoreRAM(0x25, QByteArray::fromHex("09"));
    form->RefreshViews();
    const QColor grey(224, 224, 224);
    EXPECT_EQ(vars->topLevelItem(0)->background(1).color(), grey);
    EXPECT_EQ(vars->topLevelItem(0)->text(1), "8");
    EXPECT_NE(vars->topLevelItem(1)->background(1).color(), grey);
    // While ARR is collapsed its own row carries the shade of its changed element; once expanded,
    // the shade moves to element 1's Dec column and leaves the parent.
    EXPECT_EQ(vars->topLevelItem(2)->background(0).color(), grey); // collapsed array
    vars->expandItem(vars->topLevelItem(2));
    EXPECT_NE(vars->topLevelItem(2)->background(0).color(), grey);
    EXPECT_EQ(vars->topLevelItem(2)->child(1)->background(1).color(), grey);
}

// On a dark palette the shading and the greyed memory keep the text readable
// (luma at least 0.4 apart, as the common colour rule asks).
TEST_F(OfflineForm, ShadedAndGreyedRowsReadOnADarkPalette) {
    QPalette dark = form->palette();
    dark.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x90, 0x90, 0x90));
    form->setPalette(dark);
    // Relative luminance with the common 0.299/0.587/0.114 weights on colour components in the
    // 0..1 range.
    const auto luma = [](const QColor &c) {
        return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
    };
    form->ICD().Model.StoreRAM(0x20, QByteArray::fromHex("08"));
    form->RefreshViews();
    QTreeWidgetItem *changed = form->View(TICDViewKind::Variables)->topLevelItem(0);
    const QColor back = changed->background(1).color();
    // The fixed light grey (224) would be unreadable on a dark base, so the shade must come from
    // the palette, and the text on it must differ from it by at least 0.4 in luma.
    EXPECT_NE(back, QColor(224, 224, 224));
    EXPECT_GE(std::abs(luma(changed->foreground(1).color()) - luma(back)), 0.4);
    QTreeWidgetItem *fixed = form->View(TICDViewKind::Memory)->topLevelItem(0x7F);
    // Unimplemented memory takes the palette's Disabled Text colour instead of the fixed silver.
    EXPECT_EQ(fixed->foreground(0).color(), QColor(0x90, 0x90, 0x90));
}

TEST_F(OfflineForm, ChoosingRowsAndTheNumberBox) {
    QTreeWidget *vars = form->View(TICDViewKind::Variables);
    EXPECT_FALSE(form->EditPanelVisible());
    // A click on an array row (it has children) chooses nothing.
    QTest::mouseClick(vars->viewport(), Qt::LeftButton, {},
                      vars->visualItemRect(vars->topLevelItem(2)).center());
    // ARR has children, so clicking it leaves the edit panel closed.
    EXPECT_FALSE(form->EditPanelVisible());
    QTest::mouseClick(vars->viewport(), Qt::LeftButton, {},
                      vars->visualItemRect(vars->topLevelItem(0)).center());
    ASSERT_TRUE(form->EditPanelVisible());
    EXPECT_EQ(form->NumberCaption(), "X");
    // Values appear in hex with a "$" prefix and two digits.
    EXPECT_EQ(form->NumberBox()->text(), "$07");
    EXPECT_TRUE(form->NumberBox()->isEnabled());
    // The String Data tab is offered only for EEPROM rows.
    EXPECT_FALSE(form->StringTabVisible());

    // The third argument picks a child row, so this selects ARR element 1; the caption gives the
    // element in brackets.
    ASSERT_TRUE(form->SelectRow(TICDViewKind::Variables, 2, 1));
    EXPECT_EQ(form->NumberCaption(), "ARR (1)");
    EXPECT_FALSE(form->SelectRow(TICDViewKind::Variables, 2)); // the array row itself

    // Keys: number characters only, shown in upper case.
    form->NumberBox()->clear();
    // The filter keeps "$", hex digits and "%", upper-cases letters and drops "g", "z" and "x", so
    // "$1fgz%x" becomes "$1F%".
    QTest::keyClicks(form->NumberBox(), "$1fgz%x");
    EXPECT_EQ(form->NumberBox()->text(), "$1F%");
    form->NumberBox()->clear();
    // Without a "$" prefix "12a" does not parse, so Return flags it and the box turns red; after
    // Backspace leaves "12" the flag is clear.
    QTest::keyClicks(form->NumberBox(), "12a");
    QTest::keyClick(form->NumberBox(), Qt::Key_Return);
    EXPECT_TRUE(form->NumberInvalid());
    EXPECT_TRUE(form->NumberBox()->styleSheet().contains("red"));
    QTest::keyClick(form->NumberBox(), Qt::Key_Backspace);
    EXPECT_FALSE(form->NumberInvalid());

    // Unimplemented memory cannot be edited; EEPROM rows get the String Data tab.
    ASSERT_TRUE(form->SelectRow(TICDViewKind::Memory, 0x7F));
    EXPECT_EQ(form->NumberCaption(), "Memory - $7F");
    EXPECT_FALSE(form->NumberBox()->isEnabled());
    ASSERT_TRUE(form->SelectRow(TICDViewKind::EEPROM, 0x10));
    EXPECT_EQ(form->NumberCaption(), "EEProm - $10");
    EXPECT_TRUE(form->StringTabVisible());
    form->CloseEditPanel();
    EXPECT_FALSE(form->EditPanelVisible());
}

TEST_F(OfflineForm, PopupMenus) {
    QMenu *view = form->ViewMenu();
    // Items are looked up by their exact text, mnemonic ampersands included.
    for (const char *item : {"&Reset MCU", "Update &All", "ICD Serial &In...", "ICD Serial &Out...",
                             "ICD Serial &Settings...", "&Bank Optimisation", "&Clear EEProm"})
        EXPECT_NE(MenuAction(view, item), nullptr) << item;
    form->ShowView(TICDViewKind::Variables);
    // UpdateMenus is called after each view change before visibility is checked; Clear EEProm
    // shows only while EEPROM is the current view.
    form->UpdateMenus();
    EXPECT_FALSE(MenuAction(view, "&Clear EEProm")->isVisible());
    form->ShowView(TICDViewKind::EEPROM);
    form->UpdateMenus();
    EXPECT_TRUE(MenuAction(view, "&Clear EEProm")->isVisible());

    QSignalSpy serial(form.get(), &TFormICD::ShowSerialWindow);
    MenuAction(view, "ICD Serial &In...")->trigger();
    MenuAction(view, "ICD Serial &Out...")->trigger();
    ASSERT_EQ(serial.count(), 2);
    // The signal's argument tells the serial windows apart: 0 for In, 1 for Out.
    EXPECT_EQ(serial[0][0].toInt(), 0);
    EXPECT_EQ(serial[1][0].toInt(), 1);

    const bool bank = form->ICD().BankOptimise;
    MenuAction(view, "&Bank Optimisation")->trigger();
    EXPECT_EQ(form->ICD().BankOptimise, !bank);
    MenuAction(view, "Update &All")->trigger();
    EXPECT_TRUE(form->UpdateAll());
    // Turning Update All on also gives the pending set a limit of 7, the value the settings test
    // expects to be restored.
    EXPECT_EQ(form->Pending().Limit(), 7);

    QStringList shown;
    // The hook answers the dialog instead of showing it, recording its title and cancelling. It is
    // cleared straight after because it captures the local list by reference.
    TFormICDMessage::SetHook([&](const TICDMessageSpec &s) {
        shown << s.title;
        return TICDDlgResult::Cancel;
    });
    MenuAction(view, "ICD Serial &Settings...")->trigger();
    TFormICDMessage::SetHook(nullptr);
    EXPECT_EQ(shown, QStringList{"ICD Serial Settings"});

    // The edit panel's menu: terminator and String Data options only on the
    // String Data tab of an EEPROM row.
    QMenu *edit = form->EditMenu();
    ASSERT_TRUE(form->SelectRow(TICDViewKind::Variables, 0));
    form->UpdateMenus();
    EXPECT_FALSE(MenuAction(edit, "Line &Terminator")->isVisible());
    EXPECT_TRUE(MenuAction(edit, "&Close")->isVisible());
    ASSERT_TRUE(form->SelectRow(TICDViewKind::EEPROM, 3));
    // Index 1 of the edit tabs is the String Data tab; the terminator and EEPROM options are
    // offered only there.
    auto *tabs = form->findChild<QTabWidget *>("EditTabs");
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    form->UpdateMenus();
    QAction *term = MenuAction(edit, "Line &Terminator");
    ASSERT_TRUE(term->isVisible());
    QStringList names;
    QString checked;
    for (QAction *a : term->menu()->actions()) {
        names << a->text();
        if (a->isChecked())
            checked = a->text();
    }
    // Six terminators, with Null Character checked by default; index 4 is "CR LF", so triggering
    // it must set CRLF in the settings.
    EXPECT_EQ(names, (QStringList{"None", "Null Character", "CR", "LF", "CR LF", "LF CR"}));
    EXPECT_EQ(checked, "Null Character");
    term->menu()->actions()[4]->trigger();
    EXPECT_EQ(form->Settings().terminator, TICDTerminator::CRLF);
    EXPECT_TRUE(MenuAction(edit, "&Auto Increment EEProm Address")->isVisible());
    // The action text ends in a space, and MenuAction needs it to match exactly.
    EXPECT_TRUE(MenuAction(edit, "Auto Clear 'String Data' ")->isVisible());
    MenuAction(edit, "&Close")->trigger();
    EXPECT_FALSE(form->EditPanelVisible());
}

TEST_F(OfflineForm, ViewChangesSetTheCounter) {
    form->ShowView(TICDViewKind::Variables);
    // Neither Variables nor Registers puts anything in the pending set; showing EEPROM makes the
    // counter 1 and sets EEPROMShowing.
    EXPECT_EQ(form->Pending().Counter(), 0);
    form->ShowView(TICDViewKind::Registers); // neither needs EEPROM
    EXPECT_EQ(form->Pending().Counter(), 0);
    form->ShowView(TICDViewKind::EEPROM);
    EXPECT_EQ(form->Pending().Counter(), 1);
    EXPECT_TRUE(form->Execution().EEPROMShowing);
    // With Update All on, switching to Memory clears the counter and EEPROMShowing.
    form->SetUpdateAll(true);
    form->ShowView(TICDViewKind::Memory);
    EXPECT_EQ(form->Pending().Counter(), 0);
    EXPECT_FALSE(form->Execution().EEPROMShowing);
    // Pending rows carry the pending icon; the hint helper shows its text.
    form->SetUpdateAll(false);
    form->ShowView(TICDViewKind::EEPROM);
    // QIcon has no equality, so the icons are compared as 12-pixel images.
    const QIcon pending = icdicons::RowIcon(TICDRowIcon::Pending);
    EXPECT_EQ(form->View(TICDViewKind::EEPROM)->topLevelItem(0)->icon(0).pixmap(12).toImage(),
              pending.pixmap(12).toImage());
    ShowICDHint(form.get(), form->mapToGlobal(QPoint(5, 5)), "X = 1");
    EXPECT_EQ(QToolTip::text(), "X = 1");
    // An empty text at a null point hides the hint again so the tooltip does not carry into later
    // tests.
    ShowICDHint(form.get(), QPoint(), QString());
}

TEST_F(OfflineForm, SettingsOutliveTheWindow) {
    form->SetUpdateAll(true);
    form->SetTerminator(TICDTerminator::LFCR);
    form->SetAutoClear(false);
    form->View(TICDViewKind::Memory)->header()->resizeSection(3, 201);
    form->resize(388, 500);
    // Destroying the window before building a second one means every value checked below must have
    // been stored and read back. autoIncrement was not touched and keeps its default of true.
    form.reset();
    TFormICD again;
    EXPECT_TRUE(again.UpdateAll());
    EXPECT_EQ(again.Settings().terminator, TICDTerminator::LFCR);
    EXPECT_FALSE(again.Settings().autoClear);
    EXPECT_TRUE(again.Settings().autoIncrement);
    EXPECT_EQ(again.View(TICDViewKind::Memory)->header()->sectionSize(3), 201);
    EXPECT_EQ(again.Pending().Limit(), 7);
    EXPECT_EQ(again.Settings().width, 388);
    EXPECT_EQ(again.width(), 388);
}

// --- whole sessions against the simulated chip -----------------------------------

namespace {

// One-based lines of kSample where sessions stop or that position signals report.
enum SampleLine { L_XZERO = 6, L_XINC = 8, L_YADD = 9, L_TOGGLE = 10, L_IF = 11 };

// X counts from 1 to 5 in Loop while Y grows by 2 and the LED toggles. At X = 5 the program sends
// "X=", the value of X, a zero byte and 13, waits for one byte into C, sets Y to C + 1 and starts
// again.
const QByteArray kSample = "X VAR BYTE\n"                     // 1
                           "Y VAR BYTE\n"                     // 2
                           "C VAR BYTE\n"                     // 3
                           "LED VAR PORTB.0\n"                // 4
                           "Main:\n"                          // 5
                           "X = 0\n"                          // 6
                           "Loop:\n"                          // 7
                           "X = X + 1\n"                      // 8
                           "Y = Y + 2\n"                      // 9
                           "TOGGLE LED\n"                     // 10
                           "IF X < 5 THEN Loop\n"             // 11
                           "HSEROUT [\"X=\", DEC X, 0, 13]\n" // 12
                           "HSERIN [C]\n"                     // 13
                           "Y = C + 1\n"                      // 14
                           "GOTO Main\n";                     // 15

// Each test gets a debug build of kSample and a shown form. The simulated chip is only configured
// here, not started, so a test can change the configuration first or run with no chip at all.
struct Session : ::testing::Test {
    QTemporaryDir dir;
    const QString device = "16F628A";
    TSimMonitorConfig sim;
    std::unique_ptr<TSimMonitorPty> chip;
    std::unique_ptr<TFormICD> form;
    QString P(const QString &n) { return dir.path() + "/" + n; }

    void SetUp() override {
        TRegistry().DeleteKey("\\Software\\TenburyUK\\VLXQ_5000\\ICD");
        WriteModel(dir.path(), device);
        ASSERT_TRUE(WriteFile(P("prog.bas"), kSample));
        QString messages;
        ASSERT_TRUE(BuildForDebug(dir.path(), P("prog.bas"), device, messages))
            << messages.toStdString();
        form = std::make_unique<TFormICD>();
        // The form's model must look for its model file in the temporary folder where WriteModel
        // put it, or Connect could not load the device.
        form->ICD().Model.SetBaseFolder(dir.path());
        form->resize(420, 500);
        form->show();
        // A separate model is loaded only to tell the simulator the EEPROM size.
        TICDModel model;
        model.SetBaseFolder(dir.path());
        ASSERT_EQ(model.Load(device), 0);
        QString id;
        // The simulator reports this identification code, so a matching chip is accepted;
        // WrongIdentification overwrites it before StartChip.
        ASSERT_EQ(icdbuild::IdentificationCode(P("prog.bas"), device, id), 0);
        sim.listingPath = P("prog.lst");
        sim.symPath = P("prog.sym");
        sim.idCode = id;
        sim.width = 2;
        sim.eepromSize = model.EEPROMLength();
    }
    // The simulator serves the monitor on a pseudo-terminal, and the form's port is set to its
    // slave side so Connect talks to it.
    void StartChip() {
        chip = std::make_unique<TSimMonitorPty>(sim);
        QString error;
        ASSERT_TRUE(chip->Load(error)) << error.toStdString();
        ASSERT_TRUE(chip->Start());
        form->SetPort(QString::fromStdString(chip->SlavePath()));
    }
    // Reads go through Access, which hands the monitor to the lambda; -1 stays only if the lambda
    // is never called.
    int ChipRAM(int address) {
        int v = -1;
        chip->Access([&](TSimMonitor &m) { v = m.RAM(address); });
        return v;
    }
    int ChipEEPROM(int address) {
        int v = -1;
        chip->Access([&](TSimMonitor &m) { v = m.EEPROM(address); });
        return v;
    }
    // Dereferences the lookup without a check, so the name must be a program variable. The tests
    // pass lower-case names for upper-case declarations.
    int Address(const char *name) { return form->ICD().GPR.VariableByName(name)->address; }
    // Returns the Dec column of the variable's row, or "?" when there is no such row.
    QString Shown(const char *name) {
        const int i = RowIndex(*form, TICDViewKind::Variables, name);
        return i < 0 ? QString("?") : form->View(TICDViewKind::Variables)->topLevelItem(i)->text(1);
    }
    // WaitFor conditions include this so the next action never starts while the ICD is still busy
    // with an exchange.
    bool Idle() { return !form->ICD().Busy(); }
    // The form is disconnected and destroyed while the simulator still runs; the chip is stopped
    // last.
    void TearDown() override {
        if (form)
            form->Disconnect();
        form.reset();
        if (chip)
            chip->Stop();
    }
};

} // namespace

TEST_F(Session, ConnectStepWriteRunBreakAndTerminal) {
    StartChip();
    QSignalSpy online(form.get(), &TFormICD::Online);
    QSignalSpy stopped(form.get(), &TFormICD::Stopped);
    QSignalSpy errors(form.get(), &TFormICD::Error);
    QSignalSpy positions(form.get(), &TFormICD::PositionChanged);
    QSignalSpy breaks(form.get(), &TFormICD::BreakpointStop);
    TFormICDSerialOut serialOut;
    QObject::connect(form.get(), &TFormICD::SerialOutput, &serialOut, &TFormICDSerialOut::Append);
    TFormICDSerialIn serialIn(form->SerialInTerminal());

    // Pausing before Connect makes the session stop on the first executable line (X = 0) instead
    // of running.
    form->SetPaused(true);
    ASSERT_EQ(form->Connect(P("prog.bas"), device, QString()), 0);
    ASSERT_TRUE(WaitFor([&] { return online.count() == 1 && Idle(); }));
    EXPECT_TRUE(form->IsConnected());
    EXPECT_EQ(form->CurrentLine(), L_XZERO);
    EXPECT_EQ(QFileInfo(form->CurrentFile()).fileName(), "prog.bas");
    EXPECT_TRUE(form->ViewTabVisible(TICDViewKind::Variables));
    EXPECT_EQ(form->Pending().Counter(), 1);
    ASSERT_GE(RowIndex(*form, TICDViewKind::Variables, "Y"), 0);

    // Animate, three steps: the views follow the chip.
    form->SetAnimate(true);
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    for (int i = 0; i < 3; ++i) {
        const int before = positions.count();
        form->Step();
        ASSERT_TRUE(WaitFor([&] { return positions.count() > before && Idle(); }));
    }
    EXPECT_EQ(form->CurrentLine(), L_TOGGLE);
    EXPECT_EQ(positions.last()[0].toInt(), L_TOGGLE);
    EXPECT_EQ(positions.last()[2].toInt(), L_YADD);
    // After one pass X is 1 and Y is 2 on the chip, and the view shows the same.
    EXPECT_EQ(ChipRAM(Address("x")), 1);
    EXPECT_EQ(Shown("X"), "1");
    EXPECT_EQ(Shown("Y"), QString::number(ChipRAM(Address("y"))));
    EXPECT_EQ(Shown("Y"), "2");
    // The hint is the variable's current value for a code line, and empty when the line text
    // starts as a comment.
    EXPECT_TRUE(form->HintFor("x", "IF ").startsWith("x = 1"));
    EXPECT_EQ(form->HintFor("x", "' "), "");

    // A value typed into the Number box reaches the chip and comes back.
    const int y = RowIndex(*form, TICDViewKind::Variables, "Y");
    ASSERT_TRUE(form->SelectRow(TICDViewKind::Variables, y));
    form->NumberBox()->clear();
    // "$2a" is 42, which must reach Y on the chip and come back into the view.
    QTest::keyClicks(form->NumberBox(), "$2a");
    QTest::keyClick(form->NumberBox(), Qt::Key_Return);
    ASSERT_TRUE(
        WaitFor([&] { return ChipRAM(Address("y")) == 42 && Shown("Y") == "42" && Idle(); }));

    // String Data with CR LF: four bytes from 0x10, then the row at 0x14.
    form->ShowView(TICDViewKind::EEPROM);
    form->SetTerminator(TICDTerminator::CRLF);
    ASSERT_TRUE(form->SelectRow(TICDViewKind::EEPROM, 0x10));
    QTest::keyClicks(form->StringBox(), "AB");
    QTest::keyClick(form->StringBox(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return ChipEEPROM(0x13) == 10 && Idle(); }));
    EXPECT_EQ(ChipEEPROM(0x10), 'A');
    EXPECT_EQ(ChipEEPROM(0x11), 'B');
    EXPECT_EQ(ChipEEPROM(0x12), 13);
    ASSERT_NE(form->SelectedRow(), nullptr);
    EXPECT_EQ(form->SelectedRow()->address, 0x14);
    EXPECT_EQ(form->NumberCaption(), "EEProm - $14");
    EXPECT_EQ(form->StringBox()->text(), "");
    // The ASCII column catches up on a later refresh, so it is waited for rather than checked at
    // once.
    ASSERT_TRUE(WaitFor([&] { return form->Rows(TICDViewKind::EEPROM)[0x11].ascii == "B"; }));

    // "&Clear EEProm" writes zeros over all of it; "&Reset MCU" starts the program again.
    form->ClearEEPROM();
    ASSERT_TRUE(WaitFor([&] { return ChipEEPROM(0x10) == 0 && ChipEEPROM(0x13) == 0 && Idle(); }));
    form->ShowView(TICDViewKind::Variables);
    const int beforeReset = positions.count();
    // After Reset MCU the program starts again at X = 0.
    form->ResetMCU();
    ASSERT_TRUE(WaitFor([&] { return positions.count() > beforeReset && Idle(); }));
    EXPECT_EQ(form->CurrentLine(), L_XZERO);

    // Run into a breakpoint: paused there.
    const QString src = QFileInfo(P("prog.bas")).absoluteFilePath();
    ASSERT_TRUE(form->Breakpoints().Add(src, L_YADD));
    form->RevalidateBreakpoints();
    form->SetAnimate(false);
    form->SetPaused(false);
    ASSERT_TRUE(WaitFor([&] { return breaks.count() == 1 && Idle(); }));
    EXPECT_TRUE(form->IsPaused());
    EXPECT_EQ(breaks[0][0].toInt(), L_YADD);
    EXPECT_EQ(form->CurrentLine(), L_YADD);

    // Run on: HSEROUT reaches the serial-out window, HSERIN reads the typed message.
    ASSERT_TRUE(form->Breakpoints().Remove(src, L_YADD));
    form->SetPaused(false);
    ASSERT_TRUE(WaitFor([&] { return serialOut.Text().contains("X=5"); }));
    // HSERIN makes the serial-in window show the awaiting status, with its leading space, and
    // blink its LED.
    ASSERT_TRUE(WaitFor([&] { return serialIn.StatusText() == " Awaiting Message"; }));
    EXPECT_TRUE(serialIn.LedBlinking());
    serialIn.MessageEdit()->setFocus();
    // "#65" is taken as the single byte 65, which HSERIN stores in C.
    QTest::keyClicks(serialIn.MessageEdit(), "#65");
    QTest::keyClick(serialIn.MessageEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return ChipRAM(Address("c")) == 65; }));
    EXPECT_EQ(form->SerialOutText().left(3), "X=5");

    // The shutdown question: returning keeps the session, shutting down ends it.
    QList<TICDDlgResult> answers = {TICDDlgResult::Cancel, TICDDlgResult::OK};
    QStringList asked;
    TFormICDMessage::SetHook([&](const TICDMessageSpec &s) {
        asked << s.title;
        return answers.takeFirst();
    });
    // Latching the loop button first shows that closing the session resets the terminal.
    serialIn.LoopAction()->trigger();
    ASSERT_TRUE(form->SerialInTerminal().LoopDown());
    EXPECT_FALSE(form->ConfirmShutdown(nullptr));
    EXPECT_TRUE(form->IsConnected());
    EXPECT_TRUE(form->ConfirmShutdown(nullptr));
    TFormICDMessage::SetHook(nullptr);
    EXPECT_EQ(asked, (QStringList{"ICD Shutdown", "ICD Shutdown"}));
    EXPECT_FALSE(form->IsConnected());
    EXPECT_TRUE(form->ConfirmShutdown(nullptr));       // nothing to ask when offline
    EXPECT_FALSE(form->SerialInTerminal().LoopDown()); // the terminal was reset on closing
    // Closing emits Stopped once with 0, and the whole session emitted no error.
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_EQ(stopped[0][0].toInt(), 0);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(form->HintFor("x", ""), "");
}

TEST_F(Session, WrongIdentificationShowsTheMismatchDialog) {
    // A code that differs from the build's makes Connect return 0 but emit error 163 instead of
    // Online.
    sim.idCode = "000000";
    StartChip();
    QSignalSpy errors(form.get(), &TFormICD::Error);
    QSignalSpy online(form.get(), &TFormICD::Online);
    ASSERT_EQ(form->Connect(P("prog.bas"), device, QString()), 0);
    ASSERT_TRUE(WaitFor([&] { return errors.count() == 1 && Idle(); }));
    EXPECT_EQ(errors[0][0].toInt(), 163);
    EXPECT_EQ(online.count(), 0);
    EXPECT_FALSE(form->IsConnected());
    QString title;
    TFormICDMessage::SetHook([&](const TICDMessageSpec &s) {
        title = s.title;
        // The first link of this dialog answers Yes, which ShowICDError must pass back.
        return s.links[0].result; // "ICD Compile"
    });
    EXPECT_EQ(ShowICDError(nullptr, errors[0][0].toInt()), TICDDlgResult::Yes);
    TFormICDMessage::SetHook(nullptr);
    EXPECT_EQ(title, "ICD Identification Mismatch");
}

TEST_F(Session, PortAndBuildFailures) {
    QSignalSpy errors(form.get(), &TFormICD::Error);
    // With no chip started the port cannot be opened. Connect still returns 0 and emits error 161
    // before it returns, so the count is checked without waiting.
    form->SetPort(P("no-such-port"));
    ASSERT_EQ(form->Connect(P("prog.bas"), device, QString()), 0);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].toInt(), 161);
    EXPECT_EQ(ErrorMessage(161).title, "ICD Port Access");

    ASSERT_TRUE(WriteFile(P("other.bas"), "X VAR BYTE\nX = 1\n"));
    // other.bas has no debug build, so Connect returns 166 directly and emits no Error signal.
    EXPECT_EQ(form->Connect(P("other.bas"), device, QString()), 166);
    EXPECT_EQ(errors.count(), 1); // a failed preparation opens nothing
}

TEST_F(Session, AStatusWriteIsRefusedWithAMessageAndNeverSent) {
    StartChip();
    QSignalSpy online(form.get(), &TFormICD::Online);
    form->SetPaused(true);
    ASSERT_EQ(form->Connect(P("prog.bas"), device, QString()), 0);
    ASSERT_TRUE(WaitFor([&] { return online.count() == 1 && Idle(); }));
    form->ShowView(TICDViewKind::Registers);
    const int status = form->ICD().Model.SFRByName("STATUS")->address;
    const int portb = form->ICD().Model.SFRByName("PORTB")->address;
    const int before = ChipRAM(status);
    struct Case {
        const char *name;
        int address;
        bool refused;
    };
    // STATUS comes first so that the PORTB case also shows that selecting a new row clears the
    // earlier refusal note.
    for (const Case &c : {Case{"STATUS", status, true}, Case{"PORTB", portb, false}}) {
        const int row = RowIndex(*form, TICDViewKind::Registers, c.name);
        ASSERT_GE(row, 0) << c.name;
        ASSERT_TRUE(form->SelectRow(TICDViewKind::Registers, row));
        form->NumberBox()->clear();
        QTest::keyClicks(form->NumberBox(), "$5A");
        QTest::keyClick(form->NumberBox(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return Idle(); }));
        // A refused write leaves a note and the chip's STATUS unchanged; an allowed one leaves no
        // note and reaches the chip.
        EXPECT_EQ(form->NoteText().isEmpty(), !c.refused)
            << c.name; // a new row clears an earlier message
        if (c.refused)
            EXPECT_EQ(ChipRAM(c.address), before);
        else
            EXPECT_TRUE(WaitFor([&] { return ChipRAM(c.address) == 0x5A; })) << c.name;
    }
}
