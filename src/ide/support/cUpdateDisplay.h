#pragma once
// The online update display of the main window's status bar (its third
// panel), driven by a 5-second timer from the first show:
//   tick 1: start the check; icon 6, "Checking for online updates...";
//   tick 2: "Software is up to date" or "Software updates are available,
//           click here to access..." (a click then opens the About box), or
//           "Unable to check for online updates" when no answer came;
//   tick 3: stop the timer, clear the panel, start over.
// While the check is busy a tick does nothing.
#include <QString>

namespace quillpad {

class TUpdate;

class TUpdateDisplay {
public:
    static constexpr int TimerMs = 5000;
    static constexpr int CheckingIcon = 6;

    explicit TUpdateDisplay(TUpdate &update, QString runningVersion);

    // Back to the start (at the first show); the panel is empty.
    void Reset();
    // One timer tick. Answers whether the timer keeps running.
    bool Tick();

    QString Text() const { return m_text; }
    int Icon() const { return m_icon; } // -1: none
    int TickCount() const { return m_tick; }
    // A click on the panel opens the About box only between the second and
    // the third tick.
    bool ClickOpensAbout() const { return m_tick == 2; }

private:
    TUpdate &m_update;
    QString m_running;
    int m_tick = 0;
    QString m_text;
    int m_icon = -1;
};

} // namespace quillpad
