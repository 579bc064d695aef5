#pragma once
// The "Compile" drop-down: one checkable entry "PBPX <version>" per compiler
// of the history, sorted by version text, the current one checked; a single
// disabled "Compiler Not Installed" when there is none. Choosing an entry
// switches the compiler.
#include <functional>

class QMenu;

namespace quillpad {
class TCompilerOptions;

// Removes the menu's entries and adds the current ones. onSwitched runs
// after a switch that changed the compiler (reload the device list, pass the
// long-words switch to the highlighter, refresh the title and editor, update
// the loader buttons).
void FillCompilerMenu(QMenu *menu, TCompilerOptions &options, std::function<void()> onSwitched);
// Fills the menu each time it is about to show.
void AttachCompilerMenu(QMenu *menu, TCompilerOptions &options, std::function<void()> onSwitched);

} // namespace quillpad
