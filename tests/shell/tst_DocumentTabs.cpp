// The document tabs over a real tab bar, a document list with a fake view and
// a fake window: what each switch asks of the window, and that the bar stays
// in step with the list.
#include "CoreFakes.h"
#include "cDocumentTabs.h"
#include "cDocuments.h"
#include "cFileHistory.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillpad;

namespace {

// Each host call only appends its name, and for items the document name, to Log, so a test can
// compare the exact order of calls the tabs make.
class TFakeTabsHost final : public TDocumentTabsHost {
public:
    void StoreShown() override { Log << "StoreShown"; }
    void ShowSelected() override { Log << "ShowSelected"; }
    void BeforeOpen() override { Log << "BeforeOpen"; }
    void ShowItem(TFileItem &item) override { Log << "ShowItem " + item.Name; }
    void Opened(TFileItem &item) override { Log << "Opened " + item.Name; }
    void CloseSelected() override { Log << "CloseSelected"; }
    QStringList Log;
};

// Members are built in order: view and history come before docs, which takes both, and tabs is
// declared last so it is destroyed before the bar, list and host it uses.
struct DocumentTabs : ::testing::Test {
    QTemporaryDir dir;
    coretest::TFakeView view;
    TFileHistory history;
    TDocumentList docs{view, history};
    QTabBar bar;
    TFakeTabsHost host;
    std::unique_ptr<TDocumentTabs> tabs;

    void SetUp() override {
        // The list's current document is the bar's selected tab, as in the window.
        QObject::connect(&bar, &QTabBar::currentChanged, [this](int i) { view.Current = i; });
        // The tabs are made after the connect, so every current-tab change they cause already
        // reaches view.Current.
        tabs = std::make_unique<TDocumentTabs>(&bar, docs, host);
    }
    QString File(const QString &name) {
        // Each file holds one CRLF line and lies in the fixture's temporary folder; the full path
        // is returned.
        const QString path = dir.path() + "/" + name;
        coretest::WriteAll(path, "x = 1\r\n");
        return path;
    }
    QStringList Captions() const {
        // The tab texts in bar order, marks included.
        QStringList out;
        for (int i = 0; i < bar.count(); ++i)
            out << bar.tabText(i);
        return out;
    }
};

TEST_F(DocumentTabs, ShowOpensOnceAndActivatesAfterwards) {
    const QString a = File("first.bas"), b = File("second.pbp");
    // The first Show of a path opens it: the shown document is stored before the open, and the new
    // item is shown before it is reported as opened.
    EXPECT_EQ(tabs->Show(a, TDocumentTabs::THow::FromDisk), TDocumentTabs::TShown::Opened);
    EXPECT_EQ(host.Log,
              (QStringList{"StoreShown", "BeforeOpen", "ShowItem first.bas", "Opened first.bas"}));
    EXPECT_EQ(tabs->Show(b, TDocumentTabs::THow::FromDisk), TDocumentTabs::TShown::Opened);
    // The caption drops the extension while the tooltip keeps the full path, and the list's shown
    // index follows the last document opened.
    EXPECT_EQ(Captions(), (QStringList{"first", "second"}));
    EXPECT_EQ(bar.tabToolTip(1), b);
    EXPECT_EQ(docs.Shown(), 1);

    host.Log.clear();
    // A second Show of the same path only switches to it, with no open and no new document.
    EXPECT_EQ(tabs->Show(a, TDocumentTabs::THow::FromDisk), TDocumentTabs::TShown::Activated);
    EXPECT_EQ(host.Log, (QStringList{"StoreShown", "ShowSelected"}))
        << "a switch stores the shown document and shows the selected one";
    EXPECT_EQ(docs.Count(), 2);
    EXPECT_EQ(tabs->Current(), 0);

    // Open never activates: two new documents may share their name.
    tabs->Open("Untitled.bas", TDocumentTabs::THow::AsNew);
    tabs->Open("Untitled.bas", TDocumentTabs::THow::AsNew);
    EXPECT_EQ(Captions(), (QStringList{"first", "second", "Untitled", "Untitled"}));
    // Current is the index of the last tab added, here 3.
    EXPECT_EQ(tabs->Current(), 3);
}

TEST_F(DocumentTabs, MarksFollowTheListAndClosingKeepsBarAndListInStep) {
    tabs->Show(File("a.bas"), TDocumentTabs::THow::FromDisk);
    tabs->Show(File("b.bas"), TDocumentTabs::THow::FromDisk);
    tabs->Show(File("c.bas"), TDocumentTabs::THow::FromDisk);
    docs.Item(1)->Modified = true;
    static_cast<coretest::TFakeDocument &>(*docs.Item(1)->Doc).Type("changed");
    // RefreshMarks reads the list's Modified flags and puts "*" after the caption of each modified
    // item.
    tabs->RefreshMarks();
    EXPECT_EQ(Captions(), (QStringList{"a", "b*", "c"}));

    // The modified one asks; Cancel keeps it and stops the close of all.
    view.Answers = {velmar::TMsgResult::Cancel};
    EXPECT_FALSE(tabs->CloseAll(true));
    EXPECT_EQ(Captions(), (QStringList{"b*", "c"}));
    EXPECT_EQ(docs.Count(), 2);
    EXPECT_EQ(docs.Item(0)->Name, "b.bas");

    // With false and no answer queued, both remaining documents close and the call returns true.
    EXPECT_TRUE(tabs->CloseAll(false));
    EXPECT_EQ(bar.count(), 0);
    EXPECT_EQ(docs.Count(), 0);
    EXPECT_EQ(docs.OpenAtClose().size(), 2) << "the names of the closed documents are kept";
}

TEST_F(DocumentTabs, RightClickSelectsAndCloseButtonClosesThatTab) {
    // The bar needs a size so that tabRect gives real rectangles and the centre of tab 0 lies on
    // it.
    bar.resize(400, 30);
    tabs->Show(File("a.bas"), TDocumentTabs::THow::FromDisk);
    tabs->Show(File("b.bas"), TDocumentTabs::THow::FromDisk);
    host.Log.clear();
    const QPoint onFirst = bar.tabRect(0).center();
    // The press goes straight to the bar, with no real mouse.
    QMouseEvent press(QEvent::MouseButtonPress, onFirst, bar.mapToGlobal(onFirst), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &press);
    EXPECT_EQ(tabs->Current(), 0) << "the pop-up acts on the tab clicked";
    EXPECT_EQ(host.Log, (QStringList{"StoreShown", "ShowSelected"}));

    host.Log.clear();
    // As the close button would: tab 1 is selected first, as in any switch, and only then is the
    // host asked to close the selected one; the fake host removes nothing, so tab 1 stays current.
    emit bar.tabCloseRequested(1);
    EXPECT_EQ(tabs->Current(), 1);
    EXPECT_EQ(host.Log, (QStringList{"StoreShown", "ShowSelected", "CloseSelected"}));
}

} // namespace
