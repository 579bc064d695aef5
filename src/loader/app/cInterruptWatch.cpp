/*
 * Event-loop end of the hook: records and announces each nonzero signal.
 */
#include "cInterruptWatch.h"

namespace vxloader {

void TInterruptWatch::deliver(int sig) {
    if (sig == 0)
        return;
    m_last = sig;
    emit Interrupted(sig);
}

} // namespace vxloader
