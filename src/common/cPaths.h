#pragma once
// Path and string helpers shared by the programs of the suite.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace velmar {

// The path up to, not including, its last "."; "" when there is no ".".
QString StripExtension(const QString &path);
// Windows: the 8.3 form of an existing path. Elsewhere: the path unchanged.
QString ShortPathName(const QString &path);
// Drops trailing "\" (and the platform separator "/", except a lone root "/").
QString StripTrailingBackslashes(const QString &path);
// Replaces the extension (the new one given with its dot); adds it when none.
QString ChangeExtension(const QString &path, const QString &extWithDot);
// First folder of a ";"-separated list that exists, + separator + name; "" if none.
QString FindInFolderList(const QString &name, const QString &folderList);
// Appends "1" to the base name until no such file exists in the folder:
// "VLXMonitor.bas" -> "VLXMonitor1.bas" -> "VLXMonitor11.bas". Returns the name only.
QString UniqueFileName(const QString &folder, const QString &name);
// The path with every component as it is spelled on disk (case-insensitive match).
QString TrueCasePath(const QString &path);
// File size in bytes, 0 when missing.
qint64 FileSizeOf(const QString &path);
// value in binary, at least `digits` digits.
QString IntToBin(quint64 value, int digits);
// A binary digit text as hexadecimal (upper case); "" when not binary.
QString BinToHex(const QString &bin);
// Characters below 32 or above 127 replaced with `with`.
QString ReplaceNonPrintable(const QString &text, QChar with = QLatin1Char('.'));
// Folder part of a path including its trailing separator ("" when none).
QString ExtractFilePath(const QString &path);
QString ExtractFileName(const QString &path);
QString ExtractFileExt(const QString &path); // with its dot
// Joins folder and name with exactly one separator.
QString IncludeTrailingSeparator(const QString &folder);

// Whole-file read; false (and `error` set when given) on any failure.
bool ReadFileBytes(const QString &fileName, QByteArray &bytes, QString *error = nullptr);
// Writes through a temporary file renamed over the target only when every byte
// was written: a failure never leaves the file cut or half-written, and an
// existing file keeps its permissions.
bool WriteBytesAtomic(const QString &fileName, const QByteArray &bytes, QString &error);

} // namespace velmar
