/*
 * Holds the options dialog's editor settings. The constructor sets the defaults. Load reads the
 * options key over them and then the highlighter key, and Save writes every value back in the same
 * order. In Load, AutoError and OpenLastFile are read one by one. The middle group stops at its
 * first unreadable boolean or number, so fields after that point keep what they held before the
 * call. The rest builds a new document's comment header, the dialog's colour list with its index
 * look-up, and the highlighter page's sample lines.
 */
#include "cEditorSettings.h"

#include "cFolders.h"
#include "cSettings.h"
#include <QFileInfo>
#include <QLocale>

using namespace velmar;

namespace quillpad {

const QString TEditorSettings::OptionsKey =
    QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000\\Options");
const QString TEditorSettings::DefaultDetail = QStringLiteral("[select VIEW...EDITOR OPTIONS]");
const QString TEditorSettings::DefaultFont = QStringLiteral("Courier New");

// SetDefaults runs in the body, after both folders are initialised, because it copies
// DocumentsFolder into DefaultSourceFolder.
TEditorSettings::TEditorSettings()
    : DocumentsFolder(QuillpadDocumentsFolder()), UserDataFolder(QuillpadUserDataFolder()) {
    SetDefaults();
}

// Resets only the table fields and the font. Highlighter, FontInstalled and the two folders are
// left as they are, so calling it after a test has redirected DocumentsFolder picks up the new
// folder.
void TEditorSettings::SetDefaults() {
    AutoError = OpenLastFile = ClearUndo = MultilineTab = HeaderAuto = true;
    Author = Copyright = DefaultDetail;
    ShowLineNumbers = false;
    ShowRightGutter = true;
    RightGutterWidth = 80;
    SmartTab = false;
    SpaceToTab = true;
    TabWidth = 4;
    AutoIndent = true;
    FullTitleFilename = FileChangePrompt = false;
    AutoCorrect = PBPDefaultExt = DefaultSourceEnabled = true;
    DefaultSourceFolder = DocumentsFolder;
    Font.Name = DefaultFont;
    Font.Size = DefaultFontSize;
}

// Only whitespace counts as blank, and a non-blank text is returned untrimmed. For example, "  Ann
// " stays "  Ann ", while "   " becomes DefaultDetail.
QString TEditorSettings::DetailOrDefault(const QString &text) {
    return text.trimmed().isEmpty() ? DefaultDetail : text;
}

// A blank name falls back before the installed check. When FontInstalled is unset, any non-blank
// name is kept as it is.
QString TEditorSettings::UsableFont(const QString &name) const {
    if (name.trimmed().isEmpty())
        return DefaultFont;
    if (FontInstalled && !FontInstalled(name))
        return DefaultFont;
    return name;
}

// Nothing is reset first, so every value that is not read keeps its current content. Load is
// therefore meant to follow the constructor or SetDefaults. When the options key cannot be opened,
// only the highlighter and the font are read.
void TEditorSettings::Load() {
    TRegistry reg;
    if (reg.OpenKey(OptionsKey, false)) {
        bool b = false;
        // These two are read independently: a missing one keeps its value and does not end the
        // group below.
        if (reg.ReadBool(QStringLiteral("AutoError"), b) == TReadResult::Ok)
            AutoError = b;
        if (reg.ReadBool(QStringLiteral("OpenLastFile"), b) == TReadResult::Ok)
            OpenLastFile = b;

        // One group: the first boolean or number that is missing or unreadable
        // ends it; strings read as empty when missing.
        const bool complete = [&] {
            auto boolean = [&](const char *name, bool &field) {
                bool v = false;
                if (reg.ReadBool(QLatin1String(name), v) != TReadResult::Ok)
                    return false;
                field = v;
                return true;
            };
            auto integer = [&](const char *name, int &field) {
                int v = 0;
                if (reg.ReadInteger(QLatin1String(name), v) != TReadResult::Ok)
                    return false;
                field = v;
                return true;
            };
            auto text = [&](const char *name) {
                QString v;
                return reg.ReadString(QLatin1String(name), v) == TReadResult::Ok ? v : QString();
            };
            // The short-circuiting operators stop at the first failure, and later fields are then
            // neither read nor changed. For example, a missing TabWidth leaves TabWidth,
            // AutoIndent and everything after them as they were.
            if (!boolean("ClearUndo", ClearUndo) || !boolean("MultilineTab", MultilineTab) ||
                !boolean("HeaderAuto", HeaderAuto))
                return false;
            Author = DetailOrDefault(text("Author"));
            Copyright = DetailOrDefault(text("Copyright"));
            return boolean("ShowLineNumbers", ShowLineNumbers) &&
                   boolean("ShowRightGutter", ShowRightGutter) &&
                   integer("RightGutterWidth", RightGutterWidth) && boolean("SmartTab", SmartTab) &&
                   boolean("SpaceToTab", SpaceToTab) && integer("TabWidth", TabWidth) &&
                   boolean("AutoIndent", AutoIndent) &&
                   boolean("FullTitleFilename", FullTitleFilename) &&
                   boolean("FileChangePrompt", FileChangePrompt) &&
                   boolean("AutoCorrect", AutoCorrect) && boolean("PBPDefaultExt", PBPDefaultExt) &&
                   boolean("DefaultSourceEnabled", DefaultSourceEnabled);
        }();
        // Values that were read are overwritten too. If only DefaultSourceEnabled is missing,
        // AutoCorrect and PBPDefaultExt read as false still end up true.
        if (!complete) {
            // An older layout ends early: these three come back switched on.
            AutoCorrect = PBPDefaultExt = DefaultSourceEnabled = true;
        }
        // The folder is read whatever the group's outcome. A missing, empty or no longer existing
        // folder falls back to UserDataFolder, not to the DocumentsFolder that SetDefaults uses.
        QString folder;
        if (reg.ReadString(QStringLiteral("DefaultSourceFolder"), folder) != TReadResult::Ok)
            folder.clear();
        DefaultSourceFolder =
            (!folder.isEmpty() && QFileInfo(folder).isDir()) ? folder : UserDataFolder;
        reg.CloseKey();
    }
    // The highlighter key is read after the options key is closed, and also when that key could
    // not be opened. The font name found there is then checked by UsableFont.
    LoadHighlighterFromRegistry(reg, Highlighter, Font);
    Font.Name = UsableFont(Font.Name);
}

bool TEditorSettings::Save() const {
    TRegistry reg;
    // OpenKey with true creates the key. If that fails, nothing is written, the highlighter values
    // included.
    if (!reg.OpenKey(OptionsKey, true))
        return false;
    bool ok = true;
    // The write sits on the left of &&, so it always runs. One failed value therefore does not
    // skip the values after it.
    auto b = [&](const char *name, bool v) { ok = reg.WriteBool(QLatin1String(name), v) && ok; };
    auto i = [&](const char *name, int v) { ok = reg.WriteInteger(QLatin1String(name), v) && ok; };
    auto s = [&](const char *name, const QString &v) {
        ok = reg.WriteString(QLatin1String(name), v) && ok;
    };
    b("AutoError", AutoError);
    b("OpenLastFile", OpenLastFile);
    b("ClearUndo", ClearUndo);
    b("MultilineTab", MultilineTab);
    b("HeaderAuto", HeaderAuto);
    s("Author", Author);
    s("Copyright", Copyright);
    b("ShowLineNumbers", ShowLineNumbers);
    b("ShowRightGutter", ShowRightGutter);
    i("RightGutterWidth", RightGutterWidth);
    b("SmartTab", SmartTab);
    b("SpaceToTab", SpaceToTab);
    i("TabWidth", TabWidth);
    b("AutoIndent", AutoIndent);
    b("FullTitleFilename", FullTitleFilename);
    b("FileChangePrompt", FileChangePrompt);
    b("AutoCorrect", AutoCorrect);
    b("PBPDefaultExt", PBPDefaultExt);
    b("DefaultSourceEnabled", DefaultSourceEnabled);
    s("DefaultSourceFolder", DefaultSourceFolder);
    // The options key is closed before the highlighter values are saved, the same order Load reads
    // them in.
    reg.CloseKey();
    ok = SaveHighlighterToRegistry(reg, Highlighter, Font) && ok;
    // Sync runs after both keys have been written, whatever ok holds.
    reg.Sync();
    return ok;
}

// --- File header -----------------------------------------------------------------

namespace {
QString Pad(const QString &x) {
    return x.size() >= 50 ? x : x + QString(50 - x.size(), QLatin1Char(' '));
}
// With a fitting value, a line is 4 + 8 + 2 + 50 + 1 = 65 characters, the same length as the star
// line. This holds because every label is passed already padded to 8 characters.
QString Field(const char *label, const QString &value) {
    return QStringLiteral("'*  ") + QLatin1String(label) + QStringLiteral(": ") + Pad(value) +
           QLatin1Char('*');
}
} // namespace

QStringList BuildFileHeader(const QString &documentName, const QString &author,
                            const QString &copyright, const QDate &today,
                            const QString &shortDate) {
    const QString stars = QStringLiteral("'") + QString(64, QLatin1Char('*'));
    return {stars,
            Field("Name    ", documentName.toUpper()),
            Field("Author  ", author),
            Field("Notice  ", QStringLiteral("Copyright (c) %1 %2")
                                  .arg(today.year(), 4, 10, QLatin1Char('0'))
                                  .arg(copyright)),
            Field("        ", QStringLiteral("All Rights Reserved")),
            Field("Date    ", shortDate),
            Field("Version ", QStringLiteral("1.0")),
            Field("Notes   ", QString()),
            Field("        ", QString()),
            stars,
            QString()};
}

QStringList BuildFileHeader(const QString &documentName, const QString &author,
                            const QString &copyright) {
    // The date is taken once, so the year in the notice and the short date text cannot disagree
    // across midnight.
    const QDate today = QDate::currentDate();
    return BuildFileHeader(documentName, author, copyright, today,
                           QLocale::system().toString(today, QLocale::ShortFormat));
}

// --- Colours and sample ------------------------------------------------------------

const std::vector<TNamedColor> &EditorColorList() {
    // The position in this vector is the index the dialog uses, and EditorColorIndex returns it.
    static const std::vector<TNamedColor> list = {
        {"Black", 0x000000}, {"Gray", 0x808080},   {"Silver", 0xC0C0C0}, {"Maroon", 0x000080},
        {"Red", 0x0000FF},   {"Yellow", 0x00FFFF}, {"Green", 0x008000},  {"Lime", 0x00FF00},
        {"Teal", 0x808000},  {"Cyan", 0xFFFF00},   {"Navy", 0x800000},   {"Blue", 0xFF0000},
    };
    return list;
}

// A linear scan where the first match wins. An unknown colour returns 0, which cannot be told
// apart from a match on the first entry.
int EditorColorIndex(TColor color) {
    const auto &list = EditorColorList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Color == color)
            return int(i);
    return 0;
}

// The comment lines in the sample name the attributes its code lines show. The trailing empty and
// single-space entries add lines below the code.
QStringList EditorSampleLines() {
    return {
        QStringLiteral("' sample reserved word and string"),
        QStringLiteral("' attributes"),
        QStringLiteral("include \"program.bas\""),
        QString(),
        QStringLiteral("' sample reserved word and assembler"),
        QStringLiteral("' attributes"),
        QStringLiteral("asm"),
        QStringLiteral("   movwf number"),
        QStringLiteral("endasm"),
        QString(),
        QStringLiteral("' sample identifier, reserved word,"),
        QStringLiteral("' symbol and number attributes"),
        QStringLiteral("loop: for index = 1 to 5"),
        QStringLiteral("         serout B0,N9600,[\"hello\",13,10]"),
        QStringLiteral("      next index"),
        QStringLiteral("      pause 1000"),
        QStringLiteral("      goto loop"),
        QString(),
        QString(),
        QString(),
        QStringLiteral(" "),
        QStringLiteral(" "),
        QStringLiteral(" "),
        QStringLiteral(" "),
    };
}

} // namespace quillpad
