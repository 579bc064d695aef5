// TSearchThread: depth-first search for a file, cancel flag, progress texts.
#include "TestUtil.h"
#include "cSearchThread.h"
#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

using namespace testutil;
using namespace quillpad;

// The search finds the folder holding any wanted name, compared without case, so PBPX.EXE matches
// pbpx.exe. It leaves the current folder as it was and reports the found folder through Progress.
TEST(SearchThread, FindsTheFolderOfAnyWantedNameIgnoringCase) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/a/x.txt", "x");
    WriteFile(dir.path() + "/b/c/PBPX.EXE", "x");
    const QString before = QDir::currentPath();
    TSearchThread t({"nothing.exe", "pbpx.exe"});
    t.SetRoots({dir.path()});
    QStringList progress;
    QObject::connect(&t, &TSearchThread::Progress, [&](const QString &s) { progress << s; });
    t.start();
    ASSERT_TRUE(t.wait(30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(t.Found());
    EXPECT_EQ(t.Folder(), dir.path() + "/b/c");
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_TRUE(progress.contains(TSearchThread::ProgressText(dir.path() + "/b/c")));
}

// A root that does not exist is passed over, and Cancel before start ends with no result and an
// empty Folder.
TEST(SearchThread, NothingFoundOrCancelledGivesNoResult) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/a/b/pbpx.exe", "x");
    TSearchThread t({"other.exe"});
    t.SetRoots({dir.path(), dir.path() + "/missing"});
    t.start();
    ASSERT_TRUE(t.wait(30000));
    EXPECT_FALSE(t.Found());

    TSearchThread c({"pbpx.exe"});
    c.SetRoots({dir.path()});
    c.Cancel();
    c.start();
    ASSERT_TRUE(c.wait(30000));
    EXPECT_FALSE(c.Found());
    EXPECT_TRUE(c.Folder().isEmpty());
}

// Folders are counted as they are entered, the root first: a bound of 3 stops before a/b/c and
// sets Exhausted, 4 reaches the file, and 0 sets no bound.
TEST(SearchThread, TheFolderBoundEndsTheSearch) {
    QTemporaryDir dir;
    // Root, a, a/b, a/b/c: the file lies in the fourth folder entered.
    WriteFile(dir.path() + "/a/b/c/prog.bin", "x");
    struct Case {
        int max;
        bool found, exhausted;
    } cases[] = {{3, false, true}, {4, true, false}, {0, true, false}};
    for (const Case &k : cases) {
        TSearchThread t({"prog.bin"});
        t.SetRoots({dir.path()});
        t.SetMaxFolders(k.max);
        t.start();
        ASSERT_TRUE(t.wait(30000));
        EXPECT_EQ(t.Found(), k.found) << k.max;
        EXPECT_EQ(t.Exhausted(), k.exhausted) << k.max;
    }
}

// links/loop points back at the whole tree; the link is not followed, so the search ends and finds
// the file under real.
TEST(SearchThread, LinkedFoldersAreNotFollowed) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/real/target.bin", "x");
    QDir().mkpath(dir.path() + "/links");
    ASSERT_TRUE(QFile::link(dir.path(), dir.path() + "/links/loop"));
    TSearchThread t({"target.bin"});
    t.SetRoots({dir.path() + "/links", dir.path() + "/real"});
    t.start();
    ASSERT_TRUE(t.wait(30000));
    EXPECT_TRUE(t.Found());
    EXPECT_EQ(t.Folder(), dir.path() + "/real");
}

// Long paths keep their first three characters and their last part, with "..." between, for either
// separator. DefaultRoots starts with the home folder and puts /usr/local before /usr.
TEST(SearchThread, ProgressTextAndRoots) {
    EXPECT_EQ(TSearchThread::ProgressText("/opt"), "/opt");
    EXPECT_EQ(TSearchThread::ProgressText("/home/user/samples"), "/ho.../samples");
    EXPECT_EQ(TSearchThread::ProgressText("c:\\pbp"), "c:\\pbp");
    EXPECT_EQ(TSearchThread::ProgressText("c:\\proj\\x\\samples"), "c:\\...\\samples");
    const QStringList roots = TSearchThread::DefaultRoots();
    ASSERT_FALSE(roots.isEmpty());
    EXPECT_EQ(roots.first(), QDir::cleanPath(QDir::homePath()));
    EXPECT_LT(roots.indexOf("/usr/local"), roots.indexOf("/usr"));
}
