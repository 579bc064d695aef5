#pragma once
// Turns SIGINT and SIGTERM into a Qt signal on the event loop (self-pipe read
// through a QSocketNotifier), so that an operation stops between blocks, the
// port is closed and the settings are saved instead of the process dying
// mid-write. One instance at a time; the previous handlers come back when it goes.
#include <QObject>
#include <csignal>

class QSocketNotifier;

class TInterruptWatch : public QObject {
    Q_OBJECT
public:
    explicit TInterruptWatch(QObject *parent = nullptr);
    ~TInterruptWatch() override;
    // The last signal received (SIGINT or SIGTERM), 0 before any.
    int LastSignal() const { return m_last; }

signals:
    void Interrupted(int signal);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
    int m_last = 0;
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};
