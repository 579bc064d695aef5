/*
 * Checks the process helpers on a POSIX build by running small /bin/sh scripts written into a
 * temporary folder. writeScript creates each script, and waitFor polls for a file that the script
 * creates. The started program runs on its own, so the test learns of its progress only through
 * such files. The tests cover arguments passed without a shell, a close request followed by a
 * forced end, documents opened through an xdg-open found on PATH, and the empty record that a
 * failed start returns.
 */
#include "cProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace velmar;

namespace {
// Puts a /bin/sh shebang before the body and gives the owner read, write and execute rights, so
// StartProcess can run the file directly; returns the full path.
QString writeScript(const QString &dir, const QString &name, const QByteArray &body) {
    const QString path = dir + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Polls up to 100 times at 20 ms, about two seconds. The last exists check also counts a file that
// appeared during the final sleep.
bool waitFor(const QString &path) {
    for (int i = 0; i < 100 && !QFile::exists(path); ++i)
        QThread::msleep(20);
    return QFile::exists(path);
}
} // namespace

TEST(Process, ArgumentsReachTheProgramUnparsed) {
    QTemporaryDir tmp;
    const QString out = tmp.path() + "/args.txt";
    // The script writes each argument in brackets to a temporary file beside itself and only then
    // renames it to out, so waitFor never sees a half-written file.
    const QString script =
        writeScript(tmp.path(), "Rec.sh",
                    "for a in \"$@\"; do echo \"[$a]\"; done > \"$0.tmp\"; mv \"$0.tmp\" \"" +
                        out.toUtf8() + "\"\n");
    // Blanks, a semicolon, command substitution and quotes: each must arrive as one literal
    // argument, which the bracketed lines checked below confirm.
    TProcess p = StartProcess(script, {"a b", "x;rm -rf /", "$(id)", "\"q\""});
    ASSERT_FALSE(p.IsEmpty());
    // The recorded executable is lower-cased, so the script path, which may hold capitals, is
    // lowered before comparing.
    EXPECT_EQ(p.Executable, script.toLower());
    ASSERT_TRUE(waitFor(out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[a b]\n[x;rm -rf /]\n[$(id)]\n[\"q\"]\n"));
}

TEST(Process, CloseRequestThenForce) {
    QTemporaryDir tmp;
    const QString polite = writeScript(tmp.path(), "polite.sh", "exec sleep 30\n");
    TProcess p = StartProcess(polite, {});
    ASSERT_FALSE(p.IsEmpty());
    EXPECT_TRUE(IsProcessRunning(p));
    // A successful close returns 0 and empties the record, which is why the second call on the
    // same record also returns 0.
    EXPECT_EQ(CloseProcess(p), 0);
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_FALSE(IsProcessRunning(p));
    EXPECT_EQ(CloseProcess(p), 0); // nothing left to close

    // A program that ignores the close request is ended all the same.
    const QString ready = tmp.path() + "/ready";
    const QString stubborn =
        writeScript(tmp.path(), "stubborn.sh",
                    "trap '' TERM; touch \"" + ready.toUtf8() + "\"; while :; do sleep 1; done\n");
    TProcess q = StartProcess(stubborn, {});
    EXPECT_TRUE(waitFor(ready));
    // Closed even when the wait failed: a stray loop would hold the test run's output open.
    EXPECT_EQ(CloseProcess(q), 0);
    EXPECT_TRUE(q.IsEmpty());
}

// A file that is no program opens with the desktop's handler (xdg-open here),
// given its absolute path; without a handler nothing is started.
TEST(Process, DocumentsOpenWithTheDesktopHandler) {
    QTemporaryDir tmp;
    const QString bin = tmp.path() + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString out = tmp.path() + "/opened.txt";
    // This xdg-open lives in its own bin folder that is put first on PATH, so ShellStartProcess
    // finds it before the desktop's one; it records its first argument the same tmp-then-rename
    // way.
    writeScript(bin, "xdg-open",
                "echo \"[$1]\" > \"$0.tmp\"; mv \"$0.tmp\" \"" + out.toUtf8() + "\"\n");
    const QString doc = tmp.path() + "/help.chm";
    QFile f(doc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ":" + oldPath);
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    // A relative name with the current folder set to tmp; the argument the handler receives must
    // be the canonical absolute path, checked at the end.
    const TProcess opened = ShellStartProcess("help.chm", {});
    qputenv("PATH", tmp.path().toLocal8Bit()); // no handler there
    const TProcess none = ShellStartProcess(doc, {});
    // PATH and the current folder are restored before any EXPECT or ASSERT, so a failing check
    // cannot leave the rest of the run with them changed.
    QDir::setCurrent(oldCurrent);
    qputenv("PATH", oldPath);
    EXPECT_FALSE(opened.IsEmpty());
    EXPECT_EQ(opened.InstanceHandle, 1);
    EXPECT_TRUE(none.IsEmpty());
    ASSERT_TRUE(waitFor(out));
    QFile rec(out);
    ASSERT_TRUE(rec.open(QIODevice::ReadOnly));
    // canonicalFilePath resolves any symbolic links in the temporary path, matching the absolute
    // path the handler was given.
    EXPECT_EQ(rec.readAll(), "[" + QFileInfo(doc).canonicalFilePath().toUtf8() + "]\n");
}

TEST(Process, FailuresGiveEmptyRecords) {
    EXPECT_TRUE(StartProcess("/no/such/program", {}).IsEmpty());
    EXPECT_TRUE(StartProcess("", {}).IsEmpty());
    EXPECT_TRUE(ShellStartProcess("/no/such/file.chm", {}).IsEmpty());
    QString prog;
    QStringList prefix;
    // A .exe name can only resolve through wine, so the refusal is checked only where wine is not
    // on PATH.
    if (QStandardPaths::findExecutable("wine").isEmpty()) {
        EXPECT_FALSE(ResolveExecutable("pbpx.exe", prog, prefix));
    }
    // A double-quoted part with blanks stays one argument and loses its quotes; the other parts
    // split at blanks.
    EXPECT_EQ(SplitCommandLine("\"C:\\a b\\x.hex\" -com3 -dPIC16F628A"),
              QStringList({"C:\\a b\\x.hex", "-com3", "-dPIC16F628A"}));
}
