/*
 * Steps the status bar's update panel through its timer ticks: the first tick starts the check in
 * TUpdate, the second turns its result into the panel text, and the third clears the panel and
 * stops the timer.
 */
#include "cUpdateDisplay.h"

#include "cUpdate.h"

namespace quillpad {

TUpdateDisplay::TUpdateDisplay(TUpdate &update, QString runningVersion)
    : m_update(update), m_running(std::move(runningVersion)) {}

void TUpdateDisplay::Reset() {
    m_tick = 0;
    m_text.clear();
    m_icon = -1;
}

bool TUpdateDisplay::Tick() {
    // A busy check holds the tick count, so tick 2 waits for the answer however many timer ticks
    // that takes.
    if (m_update.IsBusy())
        return true;
    ++m_tick;
    switch (m_tick) {
    case 1:
        m_update.StartCheck();
        m_icon = CheckingIcon;
        m_text = QStringLiteral("Checking for online updates...");
        return true;
    case 2:
        m_icon = -1;
        // A check that could not be made is said so, never shown as up to date.
        if (m_update.Failed())
            m_text = QStringLiteral("Unable to check for online updates");
        else
            m_text =
                m_update.IsUpToDate(m_running)
                    ? QStringLiteral("Software is up to date")
                    : QStringLiteral("Software updates are available, click here to access...");
        return true;
    default:
        Reset();
        return false;
    }
}

} // namespace quillpad
