#pragma once
// The "Compile Program" drop-down: "Install New Programmer...", a separator
// and the first 15 display names, the current one checked; choosing a name
// selects that programmer.
#include <functional>

class QMenu;

namespace quillpad {
class TProgrammer;

inline constexpr int kProgrammerMenuNames = 15;

// Removes the menu's entries and adds the current ones. onInstall runs for
// "Install New Programmer..." (the wizard); onSelected after a choice.
void FillProgrammerMenu(QMenu *menu, TProgrammer &programmers, std::function<void()> onInstall,
                        std::function<void()> onSelected);
// Fills the menu each time it is about to show.
void AttachProgrammerMenu(QMenu *menu, TProgrammer &programmers, std::function<void()> onInstall,
                          std::function<void()> onSelected);

} // namespace quillpad
