#pragma once
// A process that ignores every close request, even the forced one: a zombie
// whose parent never collects it. Signals cannot end it.
#include "cProcess.h"

struct TZombie {
    qint64 parent = -1, zombie = -1;
    // Starts the parent, which leaves its child unreaped; true once the child
    // is a zombie.
    bool Make();
    velmar::TProcess Record() const {
        velmar::TProcess p;
        p.ProcessHandle = zombie;
        p.ProcessId = quint32(zombie);
        return p;
    }
    // Ends the parent, which takes the zombie with it.
    ~TZombie();
};
