/*
 * Holds the shell's window-free rules: reading a document file and decoding it, encoding text and
 * writing it atomically, deriving tab captions, keeping the file history, reading the start-up
 * files, joining the command line, storing the main window's values in the registry and finding
 * files named by compiler messages. Reading and writing go through DecodeDocument, EncodeDocument
 * and WriteBytesAtomic. TMainWindowSettings works through one TRegistry, opening and closing each
 * sub-key of RootKey in turn; Load sets each group's defaults before reading, so a missing key or
 * a failed read keeps them.
 */
#include "cShellCore.h"

#include "cFolders.h"
#include "cPlatform.h"
#include "cSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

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
    // readAll can return part of the file when reading fails midway, so the device error is
    // checked after it as well as after open.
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
    // Converts the decoded text to UTF-8 for the editor; out still holds the full decode result
    // for the caller.
    utf8 = out.Text.toUtf8();
    return true;
}

bool WriteTextFileAtomic(const QString &fileName, const QString &text,
                         const TTextEncoding &encoding, QString &error) {
    QByteArray bytes;
    QString bad;
    if (!EncodeDocument(text, encoding, bytes, &bad)) {
        // An empty bad means the encoding itself cannot be used. Otherwise the first unwritable
        // character is named with its code point in at least four hex digits, e.g. "é" gives "'é'
        // (U+00e9) cannot be written in …".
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
    // A missing file gives 0, so it never shares a write time with an existing file.
    return fi.exists() ? fi.lastModified().toMSecsSinceEpoch() : 0;
}

bool IsReadOnlyFile(const QString &fileName) {
    const QFileInfo fi(fileName);
    // Only the owner's write bit is checked; a missing file counts as not read-only.
    return fi.exists() && !(fi.permissions() & QFileDevice::WriteOwner);
}

QString NameUpToFirstDot(const QString &fileName) {
    // For "prog.v2.bas" this gives "prog", for ".bas" it gives "", and a name without a dot comes
    // back whole.
    const int dot = int(fileName.indexOf(QLatin1Char('.')));
    return dot < 0 ? fileName : fileName.left(dot);
}

QString CaptionOnOpen(const QString &fullName) {
    // Only the file name part is cut, so a dot in a folder name never shortens the caption.
    return NameUpToFirstDot(QFileInfo(fullName).fileName());
}

QString CaptionAfterSaveAs(const QString &fullName) {
    const QString name = QFileInfo(fullName).fileName();
    // The last dot is used here, so "prog.v2.bas" gives "prog.v2", unlike CaptionOnOpen.
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    return dot < 0 ? name : name.left(dot);
}

void TFileHistory::Add(const QString &fileName) {
    // Removing first moves an existing entry to the front instead of duplicating it; with six
    // entries, adding a seventh drops the oldest.
    m_items.removeAll(fileName);
    m_items.prepend(fileName);
    while (m_items.size() > kMax)
        m_items.removeLast();
}

void TFileHistory::SetItems(const QStringList &items) {
    m_items.clear();
    // Keeps the given order and the first of any duplicates, and drops everything past kMax;
    // unlike Add, nothing is reordered.
    for (const QString &s : items)
        if (!m_items.contains(s) && m_items.size() < kMax)
            m_items << s;
}

static QStringList ReadLines(const QString &fileName, bool &exists) {
    QFile f(fileName);
    // exists is set before opening, so a caller can tell a missing file from one that cannot be
    // opened.
    exists = f.exists();
    QStringList lines;
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    // Latin-1 maps every byte to a character, so no content is rejected; the CR of CRLF line ends
    // is chopped below, and a final newline leaves one empty last line.
    const QString text = QString::fromLatin1(f.readAll());
    lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

QString ReadDefaultTarget(const QString &applicationFolder) {
    bool exists = false;
    const QStringList lines = ReadLines(applicationFolder + QStringLiteral("/default.ini"), exists);
    // Only the first line counts: if it is blank, the default is used even when later lines hold
    // text.
    const QString first = lines.isEmpty() ? QString() : lines.first().trimmed().toUpper();
    return first.isEmpty() ? QStringLiteral("16F628A") : first;
}

QStringList ReadAssemblerExtensions(const QString &applicationFolder) {
    bool exists = false;
    const QStringList lines = ReadLines(applicationFolder + QStringLiteral("/asm.ini"), exists);
    // The defaults apply only when the file is missing; an existing but empty file gives an empty
    // list.
    if (!exists)
        return {QStringLiteral("asm"), QStringLiteral("lst")};
    QStringList out;
    for (const QString &l : lines) {
        const QString t = l.trimmed();
        if (t.isEmpty() || t.contains(QLatin1Char('\'')))
            continue;
        out << t.toLower();
    }
    out.sort();
    return out;
}

QString JoinCommandLine(const QStringList &arguments, bool &floppyWarning) {
    for (const QString &a : arguments)
        if (a.trimmed().toLower() == QStringLiteral("-w"))
            floppyWarning = true;
    return arguments.join(QLatin1Char(' ')).trimmed();
}

// --- Main window settings ----------------------------------------------------------

const QString TMainWindowSettings::RootKey = QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000");

void TMainWindowSettings::Load(int screenWidth, int screenHeight) {
    TRegistry reg;
    // View booleans: any read error gives the defaults.
    LargeTabs = LargeIcons = LockToolbar = true;
    DesaturateIcons = false;
    if (reg.OpenKey(RootKey + QStringLiteral("\\Toolbars"), false)) {
        bool a, b, c, d;
        // The four toolbar flags are taken together, only when all four read, so a partial set
        // keeps every default.
        if (reg.ReadBool(QStringLiteral("LargeIcons"), a) == TReadResult::Ok &&
            reg.ReadBool(QStringLiteral("DesaturateIcons"), b) == TReadResult::Ok &&
            reg.ReadBool(QStringLiteral("LockToolbar"), c) == TReadResult::Ok &&
            reg.ReadBool(QStringLiteral("LargeTabs"), d) == TReadResult::Ok) {
            LargeIcons = a;
            DesaturateIcons = b;
            LockToolbar = c;
            LargeTabs = d;
        }
        QString layout;
        if (reg.ReadString(QStringLiteral("Layout"), layout) == TReadResult::Ok)
            ToolbarLayout = QByteArray::fromBase64(layout.toLatin1());
        reg.CloseKey();
    }
    bool ftu = false;
    // Only whether VLXFTU can be read matters here, not its stored value; Save writes it, so a
    // start after a save is not a first start.
    FirstStart = !(reg.OpenKey(RootKey, false) &&
                   reg.ReadBool(QStringLiteral("VLXFTU"), ftu) == TReadResult::Ok);
    reg.CloseKey();

    // Integer division comes before the multiplication: a 1920×1080 screen gives Left 120, Top
    // 135, Width 1680, Height 720.
    Left = screenWidth / 16;
    Top = screenHeight / 8;
    Width = (screenWidth / 16) * 14;
    Height = (screenHeight / 12) * 8;
    HasGeometry = false;
    Maximized = true;
    if (reg.OpenKey(RootKey + QStringLiteral("\\MainWindow"), false)) {
        bool m = false;
        if (reg.ReadBool(QStringLiteral("Maximized"), m) == TReadResult::Ok && m) {
            Maximized = true;
        } else {
            Maximized = false;
            int t, l, w, h;
            if (reg.ReadInteger(QStringLiteral("Top"), t) == TReadResult::Ok &&
                reg.ReadInteger(QStringLiteral("Left"), l) == TReadResult::Ok &&
                reg.ReadInteger(QStringLiteral("Width"), w) == TReadResult::Ok &&
                reg.ReadInteger(QStringLiteral("Height"), h) == TReadResult::Ok) {
                Top = t;
                Left = l;
                Width = w;
                Height = h;
                HasGeometry = true;
            }
        }
        reg.CloseKey();
    }

    History.clear();
    CurrentFilename.clear();
    if (reg.OpenKey(RootKey + QStringLiteral("\\FileHistory"), false)) {
        for (int i = 1; i <= 6; ++i) {
            QString s;
            // Missing or empty numbers are skipped, so gaps close up: values "1" and "3" give a
            // two-entry list.
            if (reg.ReadString(QString::number(i), s) == TReadResult::Ok && !s.isEmpty())
                History << s;
        }
        reg.ReadString(QStringLiteral("CurrentFilename"), CurrentFilename);
        reg.CloseKey();
    }
    Target.clear();
    if (reg.OpenKey(RootKey + QStringLiteral("\\Compiler"), false)) {
        reg.ReadString(QStringLiteral("Target"), Target);
        reg.CloseKey();
    }
    FileItems.clear();
    // HasFileItems records that the key exists even when it holds no values.
    HasFileItems = reg.OpenKey(RootKey + QStringLiteral("\\FileItems"), false);
    if (HasFileItems) {
        for (int n = 0;; ++n) {
            QString s;
            // Reading stops at the first missing number, so values "0", "1" and "3" give two
            // items.
            if (reg.ReadString(QString::number(n), s) != TReadResult::Ok)
                break;
            FileItems << s;
        }
        reg.CloseKey();
    }
}

void TMainWindowSettings::Save() const {
    TRegistry reg;
    if (reg.OpenKey(RootKey, true))
        reg.WriteBool(QStringLiteral("VLXFTU"), false);
    reg.CloseKey();
    if (reg.OpenKey(RootKey + QStringLiteral("\\Toolbars"), true)) {
        reg.WriteBool(QStringLiteral("LargeIcons"), LargeIcons);
        reg.WriteBool(QStringLiteral("DesaturateIcons"), DesaturateIcons);
        reg.WriteBool(QStringLiteral("LockToolbar"), LockToolbar);
        reg.WriteBool(QStringLiteral("LargeTabs"), LargeTabs);
        // An empty layout writes nothing, so a layout stored earlier stays.
        if (!ToolbarLayout.isEmpty())
            reg.WriteString(QStringLiteral("Layout"),
                            QString::fromLatin1(ToolbarLayout.toBase64()));
    }
    reg.CloseKey();
    if (reg.OpenKey(RootKey + QStringLiteral("\\MainWindow"), true)) {
        reg.WriteBool(QStringLiteral("Maximized"), Maximized);
        // Geometry is written only for a normal window, so the last normal size survives a
        // maximised session.
        if (!Maximized) {
            reg.WriteInteger(QStringLiteral("Top"), Top);
            reg.WriteInteger(QStringLiteral("Left"), Left);
            reg.WriteInteger(QStringLiteral("Width"), Width);
            reg.WriteInteger(QStringLiteral("Height"), Height);
        }
    }
    reg.CloseKey();
    if (reg.OpenKey(RootKey + QStringLiteral("\\FileHistory"), true)) {
        for (int i = 0; i < History.size(); ++i)
            reg.WriteString(QString::number(i + 1), History[i]);
        reg.WriteString(QStringLiteral("CurrentFilename"), CurrentFilename);
    }
    reg.CloseKey();
    if (reg.OpenKey(RootKey + QStringLiteral("\\Compiler"), true))
        reg.WriteString(QStringLiteral("Target"), Target);
    reg.CloseKey();
    if (reg.OpenKey(RootKey + QStringLiteral("\\FileItems"), true)) {
        // Deletes "0", "1", … up to the first gap before writing, so a shorter list leaves no old
        // values behind.
        for (int n = 0; reg.ValueExists(QString::number(n)); ++n)
            reg.DeleteValue(QString::number(n));
        for (int i = 0; i < FileItems.size(); ++i)
            reg.WriteString(QString::number(i), FileItems[i]);
    }
    reg.CloseKey();
    if (reg.OpenKey(RootKey + QStringLiteral("\\Editor"), true))
        reg.WriteString(QStringLiteral("LastFile"), CurrentFilename);
    reg.Sync();
}

QString FindNearFile(const QString &name, const QString &documentFolder,
                     const QString &compilerFolder) {
    QString given = name.trimmed();
    // A name written on Windows ("lib\sub.bas") names the same file here.
    if (!velmar::kWindows)
        given.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (given.isEmpty())
        return QString();
    auto isFile = [](const QString &p) { return QFileInfo(p).isFile(); };
    // An absolute name is never looked for in the two folders.
    if (QFileInfo(given).isAbsolute())
        return isFile(given) ? QDir::cleanPath(given) : QString();
    const QString bare = QFileInfo(given).fileName();
    // For "lib/sub.bas" the order is doc/lib/sub.bas, compiler/lib/sub.bas, doc/sub.bas,
    // compiler/sub.bas; an empty folder is skipped.
    for (const QString &n : {given, bare})
        for (const QString &folder : {documentFolder, compilerFolder})
            if (!folder.isEmpty() && isFile(QDir(folder).filePath(n)))
                return QDir::cleanPath(QDir(folder).filePath(n));
    return QString();
}

} // namespace quillpad
