#pragma once
// Images of the main window's menus and toolbars, by the command they stand
// for. The images themselves come from the suite's icon provider.
#include "cIconProvider.h"

#include <QIcon>
#include <QString>

namespace quillpad {

namespace toolicons {

enum class TToolIcon {
    New,
    Open,
    Save,
    SaveAll,
    Cut,
    Copy,
    Paste,
    Delete,
    Undo,
    Redo,
    Print,
    PrintPreview,
    Find,
    Replace,
    FindNext,
    Indent,
    Outdent,
    Comment,
    Uncomment,
    Compile,
    CompileProgram,
    Program,
    Information,
    ICDCompile,
    ICDCompileProgram,
    Run,
    Stop,
    Pause,
    Step,
    Breakpoint,
    Animate,
    Explorer,
    Options,
    EditorOptions,
    Help,
    About,
    Loader,
    Terminal,
    Wizard,
    ModelBuilder,
    Count
};

// The icon of `which`, in grey tones when `grey`; null for Count. Scalable:
// toolbars and menus take the size they are set to.
QIcon Icon(TToolIcon which, bool grey);

// The provider's name of the image ("document-new", "velmar-compile", ...),
// empty for Count.
QString IconName(TToolIcon which);

} // namespace toolicons

} // namespace quillpad
