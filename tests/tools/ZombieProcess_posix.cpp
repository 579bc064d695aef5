/*
 * Makes a zombie for tests. Make forks a child, and the child forks a grandchild that exits at
 * once. The child never waits for it, so the grandchild stays a zombie. The child passes the
 * grandchild's pid back through a pipe. Make then polls /proc until the state Z shows. The
 * destructor kills and reaps the child, after which the zombie is left to init.
 */
#include "ZombieProcess.h"

#include <QFile>
#include <QThread>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

bool TZombie::Make() {
    int fd[2];
    if (pipe(fd) != 0)
        return false;
    const pid_t child = fork();
    // A failed fork stores -1, which the destructor's parent > 0 test skips.
    parent = child;
    if (child == 0) {
        const pid_t g = fork();
        if (g == 0)
            _exit(0);
        if (write(fd[1], &g, sizeof g) != sizeof g)
            _exit(1);
        for (;;)
            pause();
    }
    close(fd[1]);
    pid_t z = -1;
    const bool ok = child > 0 && read(fd[0], &z, sizeof z) == sizeof z;
    close(fd[0]);
    if (!ok)
        return false;
    zombie = z;
    // Up to 250 polls of 20 ms, about 5 s, for the state letter after the command name in /proc
    // stat.
    for (int i = 0; i < 250; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(zombie));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "))
            return true;
        QThread::msleep(20);
    }
    return false;
}

TZombie::~TZombie() {
    if (parent > 0) {
        kill(pid_t(parent), SIGKILL);
        waitpid(pid_t(parent), nullptr, 0);
    }
}
