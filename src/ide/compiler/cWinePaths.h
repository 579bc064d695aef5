#pragma once
// A Windows compiler run through wine names files as Windows paths
// ("Z:\home\ann\blink.bas", "D:\proj\lib.bas"). These helpers turn them back
// into the Linux files through wine's drive mapping, so that the messages that
// name them classify and jump like any other.
#include <QString>

namespace quillpad {

// The Linux folder of a wine drive letter: the link "<prefix>/dosdevices/<x>:"
// where prefix is $WINEPREFIX or ~/.wine; Z: is the root folder when the
// prefix has no such link. "" when the drive is not mapped.
QString WineDriveFolder(QChar letter);
// The Linux path of a Windows path under a mapped drive, or "" when the text is
// no drive path or its drive is not mapped. The file need not exist.
QString WinePathToLocal(const QString &windowsPath);
// Every drive path in a line of compiler output that runs up to a "(" and names
// an existing Linux file is replaced by that file. Other text stays as it is;
// off Linux and without a drive path the line is returned unchanged.
QString MapWindowsPathsInLine(const QString &line);

} // namespace quillpad
