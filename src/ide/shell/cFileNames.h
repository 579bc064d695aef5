#pragma once
// What the shell makes of file names: tab captions and the files compiler
// messages name.
#include <QString>

namespace quillpad {

// Caption of a tab opened or created: the file name up to its first ".".
QString CaptionOnOpen(const QString &fullName);
// Caption after a save-as: the file name without its last extension.
QString CaptionAfterSaveAs(const QString &fullName);
// The name up to its first "." (used by the save dialog and the exports).
QString NameUpToFirstDot(const QString &fileName);

// The file a compiler message names, for a jump: the name as given when it is
// an existing file (absolute, or relative to the document's folder, sub-folders
// kept: "lib/sub.bas"), then the same below the compiler folder, then the bare
// file name in those two folders. "" when none exists.
QString FindNearFile(const QString &name, const QString &documentFolder,
                     const QString &compilerFolder);

} // namespace quillpad
