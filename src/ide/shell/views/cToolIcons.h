#pragma once
// Images of the main window's menus and toolbars. Every image is drawn with
// vector shapes for its own size: the 16-pixel set with thinner strokes and
// fewer details than the 24-pixel set, so that neither is a blurred copy of
// the other. Each icon carries a normal, a hot (Active) and a disabled image;
// the grey set is the same drawings reduced to grey tones.
#include <QIcon>
#include <QImage>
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

// The icon of `which` at `size` pixels (16 or 24; other sizes are drawn with
// the nearer set's details). With `grey` every image is in grey tones. Icons
// are built once per (icon, size, grey) and then shared. Count gives a null icon.
QIcon Icon(TToolIcon which, int size, bool grey);

// `image` in grey tones: each pixel's luminance in red, green and blue, alpha
// kept as it was.
QImage Desaturate(const QImage &image);

// A short English name of the image ("New", "ICDCompile", ...), empty for Count.
QString IconName(TToolIcon which);

} // namespace toolicons

} // namespace quillpad
