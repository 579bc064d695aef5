#pragma once
// The one source of toolbar and menu images for every program of the suite.
// A freedesktop name ("document-open", "edit-undo", ...) comes from the
// desktop's icon theme when the theme has it, so the images follow the user's
// theme; otherwise, and for the suite's own actions (names starting with
// "velmar-"), from the drawings bundled in the program. Bundled drawings are
// vector images with a separate 16-pixel cut, so they stay sharp at every size
// and scale, and their outlines follow the palette (dark ink on light
// windows, light ink on dark ones). Disabled images are made by the style,
// as for any other icon.
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

namespace velmar {

enum class TIconLook {
    Colour,
    Grey // the "Gray Icons" view setting: every mode in grey tones
};

// The icon called `name`; a null icon for a name that is neither bundled nor
// a freedesktop name the current theme has.
QIcon VelmarIcon(const QString &name, TIconLook look = TIconLook::Colour);

// The names of every bundled drawing.
QStringList BundledIconNames();

// `image` in grey tones: each pixel's luminance in red, green and blue, alpha
// kept as it was.
QImage Desaturate(const QImage &image);

} // namespace velmar
