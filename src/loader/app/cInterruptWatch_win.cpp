#include "cInterruptWatch.h"

#include <QMetaObject>
#include <atomic>
#include <csignal>
#include <windows.h>

namespace vxloader {

namespace {
// The console control handler runs on a thread of its own: it only posts the
// signal to the watch's event loop.
std::atomic<TInterruptWatch *> g_watch{nullptr};

BOOL WINAPI onControl(DWORD type) {
    TInterruptWatch *watch = g_watch.load();
    if (!watch)
        return FALSE;
    const int sig = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    QMetaObject::invokeMethod(watch, "deliver", Qt::QueuedConnection, Q_ARG(int, sig));
    return TRUE;
}
} // namespace

struct TInterruptWatch::THook {};

TInterruptWatch::TInterruptWatch(QObject *parent)
    : QObject(parent), m_hook(std::make_unique<THook>()) {
    g_watch = this;
    SetConsoleCtrlHandler(onControl, TRUE);
}

TInterruptWatch::~TInterruptWatch() {
    SetConsoleCtrlHandler(onControl, FALSE);
    g_watch = nullptr;
}

} // namespace vxloader
