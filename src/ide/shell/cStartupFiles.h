#pragma once
// What the shell reads at start: "default.ini", "asm.ini" and the command line.
#include <QString>
#include <QStringList>

namespace quillpad {

// First line of "default.ini", trimmed and upper-cased; "16F628A" when the
// file is missing or empty.
QString ReadDefaultTarget(const QString &applicationFolder);
// Extensions of "asm.ini" (sorted, lower case, without the dot); "asm" and
// "lst" when the file is missing.
QStringList ReadAssemblerExtensions(const QString &applicationFolder);

// Joins the program arguments with single blanks and trims; sets floppy when
// any argument is "-w".
QString JoinCommandLine(const QStringList &arguments, bool &floppyWarning);

} // namespace quillpad
