#pragma once
// The rules of the add-programmer wizard without its window: the pages and
// their order, the buttons' states, what "Next >" and "< Back" do, the
// checks with their messages, the MPLAB options and development modes read
// from "programmer.ini", and storing the result in the programmer list.
#include <QString>
#include <QStringList>
#include <functional>

namespace quillpad {

class TProgrammer;

class TAddProgrammerWizard {
public:
    enum TPage {
        pgAvailable = 0,
        pgOptions = 1,
        pgMode = 2,
        pgDisplayName = 3,
        pgExecutable = 4,
        pgPath = 5,
        pgParameters = 6
    };
    static constexpr int PageCount = 7;
    static const QString IniName;       // "programmer.ini"
    static const QString ModeSection;   // "mplab-development-mode"
    static const QString NotDefined;    // "[not-defined]"
    static const QString ExampleText;   // "EPICWin Example : -pPIC$target-device$ $hex-filename$"
    static const QString SearchCaption; // "Searching for programmer, please wait..."
    static QString PageTitle(int page);

    // programmers: the registered list (duplicate checks, storing results).
    explicit TAddProgrammerWizard(TProgrammer &programmers);

    QString ApplicationFolder; // where programmer.ini is read
    QString FirstFolder;       // tried first when finding the executable (the compiler folder)

    // Messages (title, text); the window shows them as message boxes.
    std::function<void(const QString &title, const QString &text)> OnMessage;
    // The folder search for an executable: true with the folder when found.
    std::function<bool(const QString &caption, const QString &fileName, QString &folder)>
        OnFolderSearch;
    // The folder browser for "Find Manually...": true with the chosen folder.
    std::function<bool(const QString &title, const QString &selection, const QString &caption,
                       QString &folder)>
        OnBrowseFolder;

    // Starts a use of the wizard at a page (see the rules): reloads the
    // lists, resets the fields for page 0, hides the example.
    void Open(int startPage);

    // Lists of programmer.ini.
    const QStringList &Sections() const { return m_sections; }
    const QStringList &Modes() const { return m_modes; }
    bool IniExists() const { return m_iniExists; }

    // Fields (the window's edit boxes and choices).
    QString DisplayName;
    QString Filename;
    QString FolderText = QStringLiteral("Programmer Path...");
    QString Params;
    bool Maximize = false;
    bool AutoStart = true;
    int SelectedSection = -1;
    int SelectedMode = -1;
    bool ExampleShown = false;
    // The executable still has to be located by the caller.
    bool NeedsLocate = false;

    bool InstallSelected() const { return m_install; }
    // The radio buttons: a custom entry empties the three edit boxes and
    // disables the list; installing enables it again.
    void SetInstallSelected(bool install);
    bool ListEnabled() const { return m_install; }

    int Page() const { return m_page; }
    int StartPage() const { return m_start; }
    bool NextEnabled() const;
    bool BackEnabled() const;
    // "Cancel", or "Finished" on the last page.
    QString CancelCaption() const;
    // Answers true when the wizard ends with OK.
    bool Next();
    void Back();
    // The cancel button: true (OK) on the last page, false (Cancel) elsewhere.
    bool CancelButton() const { return m_page == pgParameters; }

    void FindAutomatically();
    void FindManually();
    void ShowExample() { ExampleShown = true; }

    // Stores the result after OK: a new entry (located first when needed,
    // then selected), or, when editing, the current entry's executable,
    // folder and parameters. False when nothing could be stored.
    bool StoreNew(TProgrammer &programmers);
    bool StoreEdit(TProgrammer &programmers);

private:
    bool AcceptSelection();
    void Message(const QString &title, const QString &text) const;
    void Load();
    QString SectionValue(const QString &key, const QString &def) const;

    TProgrammer &m_programmers;
    QString m_iniPath;
    bool m_iniExists = false;
    QStringList m_sections;
    QStringList m_modes;
    QStringList m_modeValues;
    bool m_install = true;
    int m_page = 0;
    int m_start = 0;
};

} // namespace quillpad
