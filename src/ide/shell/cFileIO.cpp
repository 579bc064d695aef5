/*
 * File helpers over QFile and QFileInfo. Reading decodes through DecodeDocument. Writing encodes
 * through EncodeDocument and passes the bytes to WriteBytesAtomic. Two queries report a file's
 * write time and its read-only state.
 */
#include "cFileIO.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using namespace velmar;

namespace quillpad {

bool ReadDocumentFile(const QString &fileName, TDecodedText &out, QString &error,
                      const QByteArray &codePage, bool forced) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    // A read error after opening also fails, so a partial text is never decoded.
    if (f.error() != QFileDevice::NoError) {
        error = f.errorString();
        return false;
    }
    out = DecodeDocument(bytes, codePage, forced);
    return true;
}

bool ReadTextBytes(const QString &fileName, QByteArray &utf8, TDecodedText &out, QString &error,
                   const QByteArray &codePage, bool forced) {
    if (!ReadDocumentFile(fileName, out, error, codePage, forced))
        return false;
    utf8 = out.Text.toUtf8();
    return true;
}

bool WriteTextFileAtomic(const QString &fileName, const QString &text,
                         const TTextEncoding &encoding, QString &error) {
    QByteArray bytes;
    QString bad;
    if (!EncodeDocument(text, encoding, bytes, &bad)) {
        // An empty bad means the encoding itself is unavailable. Otherwise the message names the
        // character and its code point in at least four hex digits, for example 'é' (U+00e9).
        error = bad.isEmpty() ? QStringLiteral("%1 is not available").arg(encoding.DisplayName())
                              : QStringLiteral("'%1' (U+%2) cannot be written in %3")
                                    .arg(bad)
                                    .arg(bad.toUcs4().value(0), 4, 16, QLatin1Char('0'))
                                    .arg(encoding.DisplayName());
        return false;
    }
    return WriteBytesAtomic(fileName, bytes, error);
}

qint64 FileWriteTime(const QString &fileName) {
    const QFileInfo fi(fileName);
    return fi.exists() ? fi.lastModified().toMSecsSinceEpoch() : 0;
}

bool IsReadOnlyFile(const QString &fileName) {
    const QFileInfo fi(fileName);
    // Only the owner's write bit is checked, and a missing file counts as not read-only.
    return fi.exists() && !(fi.permissions() & QFileDevice::WriteOwner);
}

} // namespace quillpad
