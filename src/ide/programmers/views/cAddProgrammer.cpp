/*
 * Runs the add-programmer wizard's logic without any widgets. Open reloads the programmer.ini
 * sections and development modes from ApplicationFolder and picks the start page. Next and Back
 * then move m_page through the seven pages, while the caller reads NextEnabled, BackEnabled and
 * CancelCaption to set the buttons. Next returns true only through AcceptSelection, which ends an
 * install from a programmer.ini section; a manual entry walks on through name, executable, path
 * and parameters until the last page's button ends it. FindAutomatically and FindManually fill
 * FolderText through the callbacks, and StoreNew or StoreEdit write the fields into the programmer
 * list after OK.
 */
#include "cAddProgrammer.h"

#include "cIniFile.h"
#include "cPlatform.h"
#include "cProgrammer.h"
#include <QDir>
#include <QFileInfo>

using namespace velmar;

namespace quillpad {

const QString TAddProgrammerWizard::IniName = QStringLiteral("programmer.ini");
// Load compares each section name against this one, trimmed and ignoring case. The section's keys
// become the mode names and its values the mode numbers.
const QString TAddProgrammerWizard::ModeSection = QStringLiteral("mplab-development-mode");
// Stored as the folder whenever no existing directory is known. Open also puts it into FolderText
// when a run starts on page 0.
const QString TAddProgrammerWizard::NotDefined = QStringLiteral("[not-defined]");
const QString TAddProgrammerWizard::ExampleText =
    QStringLiteral("EPICWin Example : -pPIC$target-device$ $hex-filename$");
const QString TAddProgrammerWizard::SearchCaption =
    QStringLiteral("Searching for programmer, please wait...");

namespace {
// True when folder is an existing directory holding fileName. The exact path is tried first, then
// every file in the folder is compared ignoring case, so a search for "PROG.EXE" matches
// "prog.exe" on a case-sensitive file system. Empty arguments return false without touching the
// disk.
bool FolderHolds(const QString &folder, const QString &fileName) {
    if (folder.isEmpty() || fileName.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    if (QFileInfo(QDir(folder).filePath(fileName)).isFile())
        return true;
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const QString &e : entries)
        if (e.compare(fileName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Drops trailing slashes and backslashes but keeps at least one character, so "C:\Tools\\" becomes
// "C:\Tools" while "/" stays "/".
QString StripSeparators(QString folder) {
    while (folder.size() > 1 &&
           (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    return folder;
}
} // namespace

// Indexed by TPage, so the array's order must match the enum. Any page outside 0..PageCount-1 gets
// an empty string.
QString TAddProgrammerWizard::PageTitle(int page) {
    static const char *const titles[PageCount] = {"Available Programmers",
                                                  "Select Options",
                                                  "Development Mode",
                                                  "Select Display Name",
                                                  "Select Programmer Executable",
                                                  "Select Programmer Path",
                                                  "Select Parameters"};
    return page >= 0 && page < PageCount ? QString::fromLatin1(titles[page]) : QString();
}

TAddProgrammerWizard::TAddProgrammerWizard(TProgrammer &programmers) : m_programmers(programmers) {}

void TAddProgrammerWizard::Message(const QString &title, const QString &text) const {
    if (OnMessage)
        OnMessage(title, text);
}

// Rebuilds every list from scratch on each call. Values of the mode section are appended pairwise
// with its keys, so m_modes and m_modeValues always have the same length. Every other non-blank
// section name becomes an installable entry. The first entry of each list is preselected, or -1
// when that list is empty.
void TAddProgrammerWizard::Load() {
    m_sections.clear();
    m_modes.clear();
    m_modeValues.clear();
    // The path is kept so that SectionValue can reopen the same file later.
    m_iniPath = QDir(ApplicationFolder).filePath(IniName);
    TIniFile ini(m_iniPath);
    m_iniExists = ini.Exists();
    for (const QString &s : ini.ReadSections()) {
        if (s.trimmed().compare(ModeSection, Qt::CaseInsensitive) == 0) {
            for (const auto &kv : ini.ReadSectionValues(s)) {
                m_modes << kv.first;
                m_modeValues << kv.second;
            }
        } else if (!s.trimmed().isEmpty()) {
            m_sections << s;
        }
    }
    SelectedSection = m_sections.isEmpty() ? -1 : 0;
    SelectedMode = m_modes.isEmpty() ? -1 : 0;
}

// Reopens the INI file on each call instead of caching it. Returns def when no valid section is
// selected, for example SelectedSection -1 after an empty file.
QString TAddProgrammerWizard::SectionValue(const QString &key, const QString &def) const {
    if (SelectedSection < 0 || SelectedSection >= m_sections.size())
        return def;
    TIniFile ini(m_iniPath);
    return ini.ReadString(m_sections[SelectedSection], key, def);
}

void TAddProgrammerWizard::Open(int startPage) {
    // Reset so that only an accepted section in this run can ask StoreNew to search for the
    // folder.
    NeedsLocate = false;
    Load();
    // Every run starts with "install" chosen, whatever the previous run left.
    m_install = true;
    // Only a start on page 0 clears the fields. Any other start page keeps the fields as the
    // caller set them.
    if (startPage == pgAvailable) {
        DisplayName.clear();
        Filename.clear();
        Params.clear();
        FolderText = NotDefined;
        Maximize = false;
        AutoStart = true;
        // With nothing to install from, page 0 would show an empty list, so the run starts at the
        // display-name page. m_start then points there, and Back stays disabled on that page.
        if (m_sections.isEmpty())
            startPage = pgDisplayName;
    }
    ExampleShown = false;
    // qBound clamps an out-of-range start, for example 9 becomes 6. m_start records the page where
    // Back must stop.
    m_page = m_start = qBound(0, startPage, PageCount - 1);
}

// Switching to a custom entry clears the name, executable and parameters, so values from a
// previously read section do not carry into the manual pages.
void TAddProgrammerWizard::SetInstallSelected(bool install) {
    m_install = install;
    if (!install) {
        DisplayName.clear();
        Filename.clear();
        Params.clear();
    }
}

// The last page has no Next. The name and executable pages need non-blank text, and whitespace
// alone counts as blank.
bool TAddProgrammerWizard::NextEnabled() const {
    if (m_page == pgParameters)
        return false;
    if (m_page == pgDisplayName && DisplayName.trimmed().isEmpty())
        return false;
    if (m_page == pgExecutable && Filename.trimmed().isEmpty())
        return false;
    return true;
}

bool TAddProgrammerWizard::BackEnabled() const {
    // Back is blocked only on the page the run started on.
    return m_page != m_start;
}

QString TAddProgrammerWizard::CancelCaption() const {
    return m_page == pgParameters ? QStringLiteral("Finished") : QStringLiteral("Cancel");
}

// Finishes an install from a section. Without the file or a valid selection, it returns true and
// leaves the fields unchanged. If the section's Display value is already registered, it shows a
// message and sends the wizard back to page 0. A blank Filename only shows a message. On success
// it copies the name and executable into the fields and sets NeedsLocate.
bool TAddProgrammerWizard::AcceptSelection() {
    if (!m_iniExists || SelectedSection < 0 || SelectedSection >= m_sections.size())
        return true;
    const QString section = m_sections[SelectedSection];
    // The section name is the fallback when the section has no Display key.
    const QString display = SectionValue(QStringLiteral("Display"), section).trimmed();
    if (m_programmers.FindByName(display)) {
        Message(QStringLiteral("Install new programmer..."),
                QStringLiteral("Velmar Studio already has ") + display +
                    QStringLiteral(" installed, please select another device."));
        m_page = pgAvailable;
        return false;
    }
    const QString exe = SectionValue(QStringLiteral("Filename"), QString()).trimmed();
    if (exe.isEmpty()) {
        Message(QStringLiteral("Add new programmer..."),
                section +
                    QStringLiteral(
                        " does not have a valid executable name specified in \"programmer.ini\"."));
        return false;
    }
    DisplayName = display;
    Filename = exe;
    NeedsLocate = true;
    return true;
}

// Returns true only when AcceptSelection accepts. Every other path moves m_page or leaves it in
// place, and returns false.
bool TAddProgrammerWizard::Next() {
    if (!NextEnabled())
        return false;
    // With "custom" chosen, or no valid section selected, the list path is skipped, and page 0
    // falls through to the generic advance below.
    const bool fromList = m_install && SelectedSection >= 0 && SelectedSection < m_sections.size();
    if (m_page == pgAvailable && fromList) {
        Filename = SectionValue(QStringLiteral("Filename"), QString()).trimmed();
        Params = SectionValue(QStringLiteral("Params"), QString()).trimmed();
        // Only the executable name compared here leads to the options and mode pages. Even for it,
        // a non-empty Params without "option-screen" finishes at once. For example, empty Params
        // goes to pgOptions, while Params "-x" goes straight to AcceptSelection.
        const bool mplab = Filename.toLower() == QLatin1String("mplab.exe");
        if (!mplab || (!Params.isEmpty() &&
                       !Params.contains(QLatin1String("option-screen"), Qt::CaseInsensitive)))
            return AcceptSelection();
        m_page = pgOptions;
        return false;
    }
    if (m_page == pgOptions && m_install) {
        // Params is replaced, not appended, so the options page discards any Params read from the
        // section. For example, Maximize off and AutoStart on give "maximize=false, start=true".
        Params = QStringLiteral("maximize=") +
                 (Maximize ? QStringLiteral("true") : QStringLiteral("false")) +
                 QStringLiteral(", start=") +
                 (AutoStart ? QStringLiteral("true") : QStringLiteral("false"));
        // With no development modes in the file, the mode page is skipped and the selection is
        // accepted.
        if (m_modes.isEmpty())
            return AcceptSelection();
        m_page = pgMode;
        return false;
    }
    if (m_page == pgMode && m_install) {
        // Mode 1 is the default when no mode is selected or its value is not an integer. A value
        // of " 3 " is trimmed, and ", mode=3" is appended to the options text.
        int mode = 1;
        if (SelectedMode >= 0 && SelectedMode < m_modeValues.size()) {
            bool ok = false;
            const int n = m_modeValues[SelectedMode].trimmed().toInt(&ok);
            if (ok)
                mode = n;
        }
        Params += (Params.isEmpty() ? QStringLiteral("mode=") : QStringLiteral(", mode=")) +
                  QString::number(mode);
        return AcceptSelection();
    }
    // Duplicate display names are checked, trimmed, when leaving the name page. The page stays
    // where it is and a message explains why.
    if (m_page == pgDisplayName && m_programmers.FindByName(DisplayName.trimmed())) {
        Message(
            QStringLiteral("Add new programmer"),
            QStringLiteral("Sorry, ") + DisplayName.trimmed() +
                QStringLiteral(" is already assigned, please try typing in another display name"));
        return false;
    }
    // From page 0 (a custom entry), the options and mode pages are skipped. Every other page
    // advances by one.
    m_page = m_page == pgAvailable ? pgDisplayName : m_page + 1;
    return false;
}

void TAddProgrammerWizard::Back() {
    if (!BackEnabled())
        return;
    // Mirrors Next's skip: Back from the display-name page returns to page 0, not to the mode
    // page.
    m_page = m_page == pgDisplayName ? pgAvailable : m_page - 1;
}

void TAddProgrammerWizard::FindAutomatically() {
    const QString exe = Filename.trimmed();
    // FirstFolder is only stripped. A folder from the search callback is stripped and then passed
    // through FoldPathCase.
    if (FolderHolds(FirstFolder, exe)) {
        FolderText = StripSeparators(FirstFolder);
        return;
    }
    QString found;
    if (OnFolderSearch && OnFolderSearch(SearchCaption, exe, found) && !found.isEmpty())
        FolderText = velmar::FoldPathCase(StripSeparators(found));
    else
        FolderText = QStringLiteral("[unable to locate ") + exe + QLatin1Char(']');
}

void TAddProgrammerWizard::FindManually() {
    QString chosen;
    const QString title = QStringLiteral(
        "Please select the folder that contains the PIC programmer you want Velmar Studio to use:");
    // The browser opens at the file-system root in native separators. Cancelling, or an empty
    // choice, leaves FolderText unchanged.
    if (OnBrowseFolder &&
        OnBrowseFolder(title, QDir::toNativeSeparators(QDir::rootPath()),
                       QStringLiteral("Select Folder"), chosen) &&
        !chosen.isEmpty())
        FolderText = velmar::FoldPathCase(StripSeparators(chosen));
}

bool TAddProgrammerWizard::StoreNew(TProgrammer &programmers) {
    const QString name = DisplayName.trimmed();
    const QString exe = Filename.trimmed();
    // Refuses a blank name or executable, or a display name that is already registered, and
    // returns false without changing the list.
    if (name.isEmpty() || exe.isEmpty() || programmers.FindByName(name))
        return false;
    QString folder = FolderText;
    // For a section install, the path text from the pages is ignored and the executable is
    // searched for again: FirstFolder first, then the search callback, otherwise NotDefined.
    if (NeedsLocate) {
        folder = NotDefined;
        QString found;
        if (FolderHolds(FirstFolder, exe))
            folder = StripSeparators(FirstFolder);
        else if (OnFolderSearch && OnFolderSearch(SearchCaption, exe, found) && !found.isEmpty())
            folder = StripSeparators(found);
    }
    // Only a real folder is stored; the start of the programmer looks for it again.
    if (!QFileInfo(folder).isDir())
        folder = NotDefined;
    // The new entry is added and then selected by name, so it becomes the current programmer.
    programmers.Add(name, folder, Params.trimmed(), exe);
    programmers.Select(name);
    return true;
}

bool TAddProgrammerWizard::StoreEdit(TProgrammer &programmers) {
    const QString exe = Filename.trimmed();
    // Updates only while the current programmer's display name is still found in the list. The
    // display name is not passed on; only the folder, executable and parameters are.
    if (exe.isEmpty() || !programmers.FindByName(programmers.Current.DisplayName))
        return false;
    // FolderText may hold a placeholder or a notice. Anything that is not an existing directory is
    // stored as NotDefined.
    QString folder = StripSeparators(FolderText);
    if (!QFileInfo(folder).isDir())
        folder = NotDefined;
    programmers.UpdateCurrent(folder, exe, Params.trimmed());
    return true;
}

} // namespace quillpad
