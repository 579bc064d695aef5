/*
 * Converts between a file's bytes and the editor's text. Decoding tries UTF-8 first, remembering a
 * byte order mark, and otherwise an 8-bit code page. A code page is accepted only when re-encoding
 * its text gives back the exact bytes. Bytes failing that, or holding NUL or too many control
 * bytes, are marked binary. Encoding applies the same round-trip test in reverse and names the
 * first character the page cannot hold. DetectLineEnding reads the first line break, and
 * TDiskState records a file's size, write time and SHA-256 hash for later comparison.
 */
#include "cDocumentText.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

namespace quillpad {

const QByteArray kDefaultCodePage = QByteArrayLiteral("windows-1252");

namespace {
// The UTF-8 byte order mark: kept out of the text on reading and put back by EncodeDocument for
// Utf8Bom.
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

bool ValidUtf8(const QByteArray &bytes) {
    // Pure ASCII is valid UTF-8, so the decoder runs only when some byte is 0x80 or above.
    bool ascii = true;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return true;
    QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder is lazy: only the conversion to a string runs it and sets
    // its error flag.
    const QString decoded = check.decode(bytes);
    return !check.hasError();
}

// Control bytes that plain text never holds (tab, line breaks, form feed,
// escape and the old end-of-file mark are text).
bool LooksBinary(const QByteArray &bytes) {
    qsizetype controls = 0;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // A single NUL makes the whole file binary.
        if (c == 0)
            return true;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' &&
            c != 0x1A && c != 0x1B)
            ++controls;
    }
    // Binary when more than one byte in twenty is a stray control byte: in 100 bytes, 6 are enough
    // (120 > 100) but 5 are not (100 is not above 100).
    return controls > 0 && controls * 20 > bytes.size();
}

// Decodes in a code page; false when the bytes do not come back unchanged.
bool DecodePage(const QByteArray &bytes, const QByteArray &page, QString &text) {
    QStringDecoder dec(page.constData(), QStringDecoder::Flag::Stateless);
    QStringEncoder enc(page.constData(), QStringEncoder::Flag::Stateless);
    // An unknown page name gives invalid converters, and the page is refused.
    if (!dec.isValid() || !enc.isValid())
        return false;
    text = dec.decode(bytes);
    if (dec.hasError())
        return false;
    const QByteArray back = enc.encode(text);
    // The round trip also rejects bytes that decode without error but encode back to other bytes.
    return !enc.hasError() && back == bytes;
}
} // namespace

QString TTextEncoding::DisplayName() const {
    switch (Kind) {
    case TKind::Utf8:
        return QStringLiteral("UTF-8");
    case TKind::Utf8Bom:
        return QStringLiteral("UTF-8 BOM");
    case TKind::CodePage:
        break;
    }
    QString n = QString::fromLatin1(CodePage);
    // "windows-1251" is shown as "Windows-1251"; any other name is shown in capitals, so
    // "iso-8859-1" becomes "ISO-8859-1".
    if (n.startsWith(QLatin1String("windows-"), Qt::CaseInsensitive))
        return QStringLiteral("Windows-") + n.mid(8);
    return n.toUpper();
}

QList<QByteArray> OfferedCodePages() {
    return {"windows-1250", "windows-1251", "windows-1252", "windows-1253",
            "windows-1254", "windows-1257", "ISO-8859-1",   "ISO-8859-15"};
}

TDecodedText DecodeDocument(const QByteArray &bytes, const QByteArray &codePage, bool forced) {
    TDecodedText out;
    // UTF-8 is tried unless the user forced a named code page; a forced empty name asks for UTF-8.
    const bool wantUtf8 = !forced || codePage.isEmpty();
    if (wantUtf8 && ValidUtf8(bytes)) {
        const bool bom = bytes.startsWith(kBom);
        out.Encoding = bom ? TTextEncoding::Utf8Bom() : TTextEncoding::Utf8();
        out.Text = QString::fromUtf8(bom ? bytes.mid(kBom.size()) : bytes);
        // Valid UTF-8 can still be binary, for example when it holds a NUL byte.
        out.Binary = LooksBinary(bytes);
        return out;
    }
    // A forced empty name whose bytes are not valid UTF-8 falls back to the default code page
    // here.
    const QByteArray page = codePage.isEmpty() ? kDefaultCodePage : codePage;
    out.Encoding = TTextEncoding::Page(page);
    if (!DecodePage(bytes, page, out.Text)) {
        out.Binary = true;
        // Latin-1 maps each byte to one character, so any bytes give some text.
        out.Text = QString::fromLatin1(bytes); // something to look at, read-only
        return out;
    }
    out.Binary = LooksBinary(bytes);
    return out;
}

bool EncodeDocument(const QString &text, const TTextEncoding &encoding, QByteArray &bytes,
                    QString *bad) {
    bytes.clear();
    switch (encoding.Kind) {
    case TTextEncoding::TKind::Utf8:
        bytes = text.toUtf8();
        return true;
    case TTextEncoding::TKind::Utf8Bom:
        // The mark goes back in front of the text, because reading removed it.
        bytes = kBom + text.toUtf8();
        return true;
    case TTextEncoding::TKind::CodePage:
        break;
    }
    QStringEncoder enc(encoding.CodePage.constData(), QStringEncoder::Flag::Stateless);
    QStringDecoder dec(encoding.CodePage.constData(), QStringDecoder::Flag::Stateless);
    // An unknown page: bad is left empty, so the caller's message names no character.
    if (!enc.isValid() || !dec.isValid()) {
        if (bad)
            *bad = QString();
        return false;
    }
    QByteArray out = enc.encode(text);
    const QString back = dec.decode(out);
    if (!enc.hasError() && !dec.hasError() && back == text) {
        bytes = out;
        return true;
    }
    // The first character the code page turned into something else (a
    // single-byte page gives one character back for each one it took).
    if (bad) {
        // Walks to the first position where the round trip differs: if "aXb" came back as "a?b", i
        // stops at 1 and bad is "X"; a high surrogate takes its partner too, so a character
        // outside the BMP is named whole.
        qsizetype i = 0;
        while (i < text.size() && i < back.size() && text[i] == back[i])
            ++i;
        *bad = text.mid(i, i < text.size() && text[i].isHighSurrogate() ? 2 : 1);
    }
    return false;
}

int DetectLineEnding(const QByteArray &bytes, int fallback) {
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        // The first line break decides: "a", CR, LF, "b" gives 0; a lone CR gives 1; a lone LF
        // gives 2.
        if (bytes[i] == '\n')
            return 2;
        if (bytes[i] == '\r')
            return i + 1 < n && bytes[i + 1] == '\n' ? 0 : 1;
    }
    return fallback;
}

TDiskState TDiskState::Of(const QString &fileName) {
    TDiskState d;
    const QFileInfo fi(fileName);
    QFile f(fileName);
    // A missing file, or one that cannot be opened or read, gives the default state with Exists
    // false.
    if (!fi.isFile() || !f.open(QIODevice::ReadOnly))
        return d;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The hash reads the whole file through the open device.
    if (!hash.addData(&f))
        return d;
    d.Exists = true;
    d.Size = fi.size();
    d.WriteTime = fi.lastModified().toMSecsSinceEpoch();
    d.Hash = hash.result();
    return d;
}

} // namespace quillpad
