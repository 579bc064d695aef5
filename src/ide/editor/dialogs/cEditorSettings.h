#pragma once
// The editor settings owned by the "Options" dialog for the whole run: the
// environment switches, the default source folder, the file header details,
// the editor font and the dialog's own BASIC highlighter. Qt Core only, so
// the load rules and the header text are testable without a window.
#include "SynHighlighterPICBasic.h"
#include "cHighlighterSettings.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace quillpad {

class TEditorSettings {
public:
    static const QString OptionsKey;    // "\Software\TenburyUK\VLXQ_5000\Options"
    static const QString DefaultDetail; // "[select VIEW...EDITOR OPTIONS]"
    static const QString DefaultFont;   // "Courier New"
    static constexpr int DefaultFontSize = 10;

    TEditorSettings();
    TEditorSettings(const TEditorSettings &) = delete;
    TEditorSettings &operator=(const TEditorSettings &) = delete;

    bool AutoError = true;
    bool OpenLastFile = true;
    bool ClearUndo = true;
    bool MultilineTab = true;
    bool HeaderAuto = true;
    QString Author = DefaultDetail;
    QString Copyright = DefaultDetail;
    bool ShowLineNumbers = false;
    bool ShowRightGutter = true;
    int RightGutterWidth = 80;
    bool SmartTab = false;
    bool SpaceToTab = true;
    int TabWidth = 4;
    bool AutoIndent = true;
    bool FullTitleFilename = false;
    bool FileChangePrompt = false;
    bool AutoCorrect = true;
    bool PBPDefaultExt = true;
    bool DefaultSourceEnabled = true;
    QString DefaultSourceFolder; // the user documents folder until loaded

    TSynPICBasic Highlighter; // colours, styles and keyword case being edited
    THighlighterFont Font;    // editor font name and size

    // Answers whether a font family is installed; without it every name is
    // taken as installed. The dialog sets it from the font database.
    std::function<bool(const QString &)> FontInstalled;
    // Folders used for the default source folder (documents) and its
    // fallback (per-user data); tests point them elsewhere.
    QString DocumentsFolder;
    QString UserDataFolder;

    // Defaults of the table; the highlighter keeps its own defaults.
    void SetDefaults();
    // Reads "\Options" and "\Options\Highlighter" with their group rules.
    void Load();
    // Writes every value of both keys, creating them. False when a value
    // could not be written (the caller does not report it).
    bool Save() const;

    // A blank author or copyright reads as the default detail.
    static QString DetailOrDefault(const QString &text);
    // The font name, or "Courier New" when it is not installed.
    QString UsableFont(const QString &name) const;
};

// The file header of a new document: ten comment lines and an empty one.
// Values longer than the 50-character field are not cut.
QStringList BuildFileHeader(const QString &documentName, const QString &author,
                            const QString &copyright, const QDate &today, const QString &shortDate);
// The same, with today's date in the system's short date format.
QStringList BuildFileHeader(const QString &documentName, const QString &author,
                            const QString &copyright);

// The colour list of the dialog (name, colour number 0x00BBGGRR).
struct TNamedColor {
    const char *Name;
    TColor Color;
};
const std::vector<TNamedColor> &EditorColorList();
// Index in the colour list; a colour not in the list shows as "Black" (0).
int EditorColorIndex(TColor color);

// The sample text of the highlighter page, one entry per line.
QStringList EditorSampleLines();

} // namespace quillpad
