#pragma once
// One concern's events of one widget, handled by a function instead of a
// window-wide event filter that sorts out which widget spoke.
#include <QObject>
#include <functional>

namespace quillpad {

class TEventHook : public QObject {
public:
    // True from the handler: the event is taken.
    using THandler = std::function<bool(QObject *watched, QEvent *event)>;
    TEventHook(QObject *target, THandler handler) : QObject(target), m_handler(std::move(handler)) {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override { return m_handler(watched, event); }

private:
    THandler m_handler;
};

// Installs a hook that lives as long as the target.
inline void HookEvents(QObject *target, TEventHook::THandler handler) {
    new TEventHook(target, std::move(handler));
}

} // namespace quillpad
