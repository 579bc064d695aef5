#pragma once
// Turns an interruption of the process (SIGINT and SIGTERM on POSIX, Ctrl+C,
// Ctrl+Break and close on a Windows console) into a Qt signal on the event
// loop, so that an operation stops between blocks, the port is closed and the
// settings are saved instead of the process dying mid-write. One instance at a
// time; the previous handlers come back when it goes.
//
// The hook itself is the platform's (cInterruptWatch_posix.cpp: a self-pipe
// read through a QSocketNotifier; cInterruptWatch_win.cpp: a console control
// handler); it crosses to the event loop only through deliver().
#include <QObject>
#include <memory>

namespace vxloader {

class TInterruptWatch : public QObject {
    Q_OBJECT
public:
    explicit TInterruptWatch(QObject *parent = nullptr);
    ~TInterruptWatch() override;
    // The last signal received (SIGINT or SIGTERM), 0 before any.
    int LastSignal() const { return m_last; }

signals:
    void Interrupted(int signal);

private slots:
    // On the event loop's thread: records and announces the signal (0 = none).
    void deliver(int sig);

private:
    struct THook;

    std::unique_ptr<THook> m_hook;
    int m_last = 0;
};

} // namespace vxloader
