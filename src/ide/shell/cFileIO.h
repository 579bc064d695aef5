#pragma once
// Reading documents from disk and writing them back atomically.
#include "cDocumentText.h"
#include "cPaths.h" // WriteBytesAtomic

#include <QByteArray>
#include <QString>

namespace quillpad {

// Reads a whole file and decodes it (DecodeDocument). False with an error
// text when the file cannot be read.
bool ReadDocumentFile(const QString &fileName, TDecodedText &out, QString &error,
                      const QByteArray &codePage = kDefaultCodePage, bool forced = false);
// The same, as UTF-8 bytes for the editor.
bool ReadTextBytes(const QString &fileName, QByteArray &utf8, TDecodedText &out, QString &error,
                   const QByteArray &codePage = kDefaultCodePage, bool forced = false);
// Writes text in an encoding through a temporary file that replaces the target
// only when complete, so a crash or a full disk never leaves a truncated file;
// the file keeps its permissions. Nothing is written when a character does not
// fit the encoding (error names it).
bool WriteTextFileAtomic(const QString &fileName, const QString &text,
                         const TTextEncoding &encoding, QString &error);

// Last-write time in milliseconds since the epoch; 0 when the file is missing.
qint64 FileWriteTime(const QString &fileName);
// The file exists and its owner may not write it (the read-only attribute).
bool IsReadOnlyFile(const QString &fileName);

} // namespace quillpad
