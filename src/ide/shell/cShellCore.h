#pragma once
// Rules of the IDE shell that need no window: file reading and atomic writing,
// tab captions, the file history, the start-up files "default.ini" and
// "asm.ini", the command line, the main window's registry values, the editor
// options it reads and the file header of new documents.
#include "cDocumentText.h"
#include "cPaths.h" // WriteBytesAtomic

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

namespace quillpad {

// --- Files ---------------------------------------------------------------------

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

// --- Names -------------------------------------------------------------------------

// Caption of a tab opened or created: the file name up to its first ".".
QString CaptionOnOpen(const QString &fullName);
// Caption after a save-as: the file name without its last extension.
QString CaptionAfterSaveAs(const QString &fullName);
// The name up to its first "." (used by the save dialog and the exports).
QString NameUpToFirstDot(const QString &fileName);

// Up to six full file names, most recent first, no duplicates (exact strings).
class TFileHistory {
public:
    static constexpr int kMax = 6;
    void Add(const QString &fileName);
    void Clear() { m_items.clear(); }
    const QStringList &Items() const { return m_items; }
    void SetItems(const QStringList &items);

private:
    QStringList m_items;
};

// --- Start-up files ----------------------------------------------------------------

// First line of "default.ini", trimmed and upper-cased; "16F628A" when the
// file is missing or empty.
QString ReadDefaultTarget(const QString &applicationFolder);
// Extensions of "asm.ini" (sorted, lower case, without the dot); "asm" and
// "lst" when the file is missing.
QStringList ReadAssemblerExtensions(const QString &applicationFolder);

// Joins the program arguments with single blanks and trims; sets floppy when
// any argument is "-w".
QString JoinCommandLine(const QStringList &arguments, bool &floppyWarning);

// --- Main window settings ----------------------------------------------------------

struct TMainWindowSettings {
    static const QString RootKey; // "\Software\TenburyUK\VLXQ_5000"

    bool FirstStart = false;
    bool LargeIcons = true;
    bool DesaturateIcons = false;
    bool LockToolbar = true;
    bool LargeTabs = true;
    QByteArray ToolbarLayout; // the window's own toolbar and dock state; empty when none was stored
    bool Maximized = true;
    bool HasGeometry = false;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    QStringList History;
    QString CurrentFilename;
    QString Target;
    bool HasFileItems = false;
    QStringList FileItems;

    // Reads every value with its default and fallback; the screen size gives
    // the default geometry.
    void Load(int screenWidth, int screenHeight);
    // Writes every value; stale "FileItems" numbers are removed first.
    void Save() const;
};

// The file a compiler message names, for a jump: the name as given when it is
// an existing file (absolute, or relative to the document's folder, sub-folders
// kept: "lib/sub.bas"), then the same below the compiler folder, then the bare
// file name in those two folders. "" when none exists.
QString FindNearFile(const QString &name, const QString &documentFolder,
                     const QString &compilerFolder);

} // namespace quillpad
