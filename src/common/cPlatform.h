#pragma once
// Platform policy in one place: how executables are named, how paths are
// separated and compared. Code elsewhere asks these instead of testing the
// platform itself, so a port changes this header and the *_win/*_posix files
// only. kWindows lets a rule that differs by platform read as ordinary code
// (both branches compile everywhere).
#include <QChar>
#include <QString>
#include <QtGlobal>

namespace velmar {

#ifdef Q_OS_WIN
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// ".exe" where executables carry a suffix, empty where they have none.
inline QString ExeSuffix() {
    return kWindows ? QStringLiteral(".exe") : QString();
}

// A program's file name from its base name: "vxloader" -> "vxloader.exe" on Windows.
inline QString ExecutableName(const QString &base) {
    return base + ExeSuffix();
}

// The separator the platform shows and its tools expect in paths.
inline QChar NativeSeparator() {
    return kWindows ? QLatin1Char('\\') : QLatin1Char('/');
}
inline QString NativeSep() {
    return QString(NativeSeparator());
}

// How file names compare: case-blind on Windows, exact elsewhere.
inline Qt::CaseSensitivity PathCase() {
    return kWindows ? Qt::CaseInsensitive : Qt::CaseSensitive;
}
inline bool SamePathName(const QString &a, const QString &b) {
    return a.compare(b, PathCase()) == 0;
}
// A folder or file name in the one spelling that stands for all the ways the
// platform lets it be written: lower case where names are case-blind.
inline QString FoldPathCase(const QString &path) {
    return PathCase() == Qt::CaseInsensitive ? path.toLower() : path;
}

// Windows programs keep their ".exe" on every platform: a compiler or
// programmer named so is a Windows program (run through wine on Linux), and
// lists saved on Windows name our own programs with it.
inline QString WindowsExeSuffix() {
    return QStringLiteral(".exe");
}
inline bool IsWindowsProgramName(const QString &name) {
    return name.endsWith(WindowsExeSuffix(), Qt::CaseInsensitive);
}

} // namespace velmar
