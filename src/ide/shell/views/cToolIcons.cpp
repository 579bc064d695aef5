/*
 * Maps each TToolIcon value to an icon name through a fixed table indexed by the value, and turns
 * that name into a QIcon through the suite's icon provider, in colour or in grey tones. The table
 * must list its names in the enum's order, because the enum value is the index. Its size comes
 * from Count, so it cannot hold more names than the enum has values.
 */
#include "cToolIcons.h"

#include <array>

namespace quillpad {

namespace toolicons {

namespace {
// Freedesktop names where the desktop has a standard image for the command,
// the suite's own otherwise.
constexpr std::array<const char *, int(TToolIcon::Count)> kNames = {"document-new",
                                                                    "document-open",
                                                                    "document-save",
                                                                    "velmar-document-save-all",
                                                                    "edit-cut",
                                                                    "edit-copy",
                                                                    "edit-paste",
                                                                    "edit-delete",
                                                                    "edit-undo",
                                                                    "edit-redo",
                                                                    "document-print",
                                                                    "document-print-preview",
                                                                    "edit-find",
                                                                    "edit-find-replace",
                                                                    "velmar-find-next",
                                                                    "format-indent-more",
                                                                    "format-indent-less",
                                                                    "velmar-comment",
                                                                    "velmar-uncomment",
                                                                    "velmar-compile",
                                                                    "velmar-compile-program",
                                                                    "velmar-program",
                                                                    "dialog-information",
                                                                    "velmar-icd-compile",
                                                                    "velmar-icd-compile-program",
                                                                    "media-playback-start",
                                                                    "media-playback-stop",
                                                                    "media-playback-pause",
                                                                    "velmar-step",
                                                                    "velmar-breakpoint",
                                                                    "velmar-animate",
                                                                    "velmar-code-explorer",
                                                                    "preferences-system",
                                                                    "velmar-editor-options",
                                                                    "help-contents",
                                                                    "help-about",
                                                                    "velmar-loader",
                                                                    "utilities-terminal",
                                                                    "velmar-usb-wizard",
                                                                    "velmar-model-builder"};
} // namespace

// Example: TToolIcon::Compile is 19 and reads entry 19, "velmar-compile". The range check rejects
// Count, which is 40, and any int outside 0 to 39 cast into the enum; all of these give an empty
// name.
QString IconName(TToolIcon which) {
    const int index = int(which);
    if (index < 0 || index >= int(TToolIcon::Count))
        return {};
    // The names are plain ASCII, so the Latin-1 conversion keeps them unchanged.
    return QString::fromLatin1(kNames[size_t(index)]);
}

// An empty name returns a null icon without asking the provider; grey only selects the look, and
// the same name serves both looks.
QIcon Icon(TToolIcon which, bool grey) {
    const QString name = IconName(which);
    if (name.isEmpty())
        return {};
    return velmar::VelmarIcon(name, grey ? velmar::TIconLook::Grey : velmar::TIconLook::Colour);
}

} // namespace toolicons

} // namespace quillpad
