#pragma once
// How a document's bytes become the editor's text and go back again. A file is
// read as UTF-8 (with or without its byte order mark) when its bytes are valid
// UTF-8, otherwise in an 8-bit code page, and written back in the same form:
// every byte the user did not change comes back unchanged. Files that are not
// text at all are recognised so that nobody ever writes them.
#include <QByteArray>
#include <QList>
#include <QString>

namespace quillpad {

struct TTextEncoding {
    enum class TKind { Utf8, Utf8Bom, CodePage };
    TKind Kind = TKind::Utf8;
    QByteArray CodePage; // the code page's name ("windows-1252") when Kind is CodePage

    static TTextEncoding Utf8() { return {}; }
    static TTextEncoding Utf8Bom() { return {TKind::Utf8Bom, {}}; }
    static TTextEncoding Page(const QByteArray &name) { return {TKind::CodePage, name}; }
    // "UTF-8", "UTF-8 BOM", "Windows-1252", "ISO-8859-15", ...
    QString DisplayName() const;
    bool operator==(const TTextEncoding &o) const {
        return Kind == o.Kind && CodePage == o.CodePage;
    }
    bool operator!=(const TTextEncoding &o) const { return !(*this == o); }
};

// The code page of files that are not UTF-8, unless the user picks another.
extern const QByteArray kDefaultCodePage; // "windows-1252"
// The code pages offered to reopen a document with.
QList<QByteArray> OfferedCodePages();

struct TDecodedText {
    QString Text;
    TTextEncoding Encoding;
    // NUL bytes, control bytes no text holds, or bytes the code page cannot
    // give back unchanged: shown read-only, never written.
    bool Binary = false;
};

// Decodes a file's bytes. codePage: the 8-bit code page for bytes that are not
// valid UTF-8; with forced set it is used even for valid UTF-8 (the user's
// choice; an empty name then means UTF-8).
TDecodedText DecodeDocument(const QByteArray &bytes, const QByteArray &codePage = kDefaultCodePage,
                            bool forced = false);

// The bytes of text in an encoding. False when a character cannot be held by
// it; bad then names the first such character and bytes is left empty.
bool EncodeDocument(const QString &text, const TTextEncoding &encoding, QByteArray &bytes,
                    QString *bad = nullptr);

// The line ending a file uses (Scintilla's numbers: 0 CR LF, 1 CR, 2 LF),
// found at its first line break; fallback when it has none.
int DetectLineEnding(const QByteArray &bytes, int fallback);

// A file as it lay on the disk when a document read or wrote it: what an
// unsaved text is based on, so that a later save can tell whether another
// program changed the file since.
struct TDiskState {
    bool Exists = false;
    qint64 Size = 0;
    qint64 WriteTime = 0; // ms since the epoch
    QByteArray Hash;      // SHA-256 of the bytes
    static TDiskState Of(const QString &fileName);
    bool operator==(const TDiskState &o) const {
        return Exists == o.Exists && Size == o.Size && WriteTime == o.WriteTime && Hash == o.Hash;
    }
    bool operator!=(const TDiskState &o) const { return !(*this == o); }
};

} // namespace quillpad
