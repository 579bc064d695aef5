/*
 * Shared helpers for the shell tests: writing and reading files, resetting the settings, answering
 * message boxes from a queue, and bounded waits. InstallHook empties both queues and routes every
 * message box to Hook. Hook records each box in Shown and returns the front of Answers, or Cancel
 * once the queue is empty. Both queues are function-local statics that outlive a single test, so
 * each fixture resets them through InstallHook.
 */
#pragma once
// Helpers of the shell tests: files, settings reset, answered message boxes,
// bounded waits for the background threads.
#include "cMessageBox.h"
#include "cSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QThread>
#include <deque>
#include <functional>
#include <ostream>

// Lets gtest print QString values in failure messages as quoted text.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace shelltest {

inline bool WriteFile(const QString &path, const QByteArray &data) {
    // Creates any missing parent folders, so names such as lib/helper.bas work. It returns true
    // only when every byte was written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray ReadFile(const QString &path) {
    QFile f(path);
    // An unreadable or absent file reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString WriteScript(const QString &path, const QByteArray &body) {
    // Adds the shell line and the owner execute bit so the file can be started as a program.
    WriteFile(path, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path,
                          QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
}

// Waits, processing events, until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()> &cond, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        // The condition is checked before any event is processed, so one that already holds
        // returns at once.
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A short sleep keeps the loop from spinning while the background threads work.
        QThread::msleep(2);
    }
    return true;
}

inline void ClearSettings() {
    velmar::TRegistry reg;
    // Removes the whole group, including the compiler and option values the fixture writes.
    reg.DeleteKey(QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000"));
    reg.Sync();
}

// Message boxes answered from a queue; every box shown is recorded.
struct TShownMessage {
    QString Title, Text;
    velmar::TMsgKind Kind;
    int Buttons;
};
inline std::deque<velmar::TMsgResult> &Answers() {
    // A function-local static gives one queue across every file that includes this header.
    static std::deque<velmar::TMsgResult> q;
    return q;
}
inline std::vector<TShownMessage> &Shown() {
    static std::vector<TShownMessage> v;
    return v;
}
inline velmar::TMsgResult Hook(const QString &title, const QString &text, velmar::TMsgKind kind,
                               int buttons) {
    Shown().push_back({title, text, kind, buttons});
    // An empty queue answers Cancel, so a box that no test planned for still gets a reply and is
    // recorded.
    if (Answers().empty())
        return velmar::TMsgResult::Cancel;
    const velmar::TMsgResult r = Answers().front();
    Answers().pop_front();
    return r;
}
inline void InstallHook() {
    Answers().clear();
    Shown().clear();
    velmar::SetMessageDlgHook(&Hook);
}

} // namespace shelltest
