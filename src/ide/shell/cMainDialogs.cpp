/*
 * Creates and owns the main window's dialogs and helpers: the options form, the hint driver, the
 * print preview, the About box with its update display, and the folder search the programmer
 * calls. The constructor wires them together: the hint hides when another of the application's
 * windows takes focus, F1 in the editor opens help at the caret, and the preview's About opens the
 * same About box. The remaining methods ask for file names, print, open the forum page, add a
 * programmer, and cache the compiler's version text for the About box.
 */
#include "cMainDialogs.h"

#include "UnitAbout.h"
#include "UnitAddProgrammer.h"
#include "UnitFolderSearch.h"
#include "UnitHint.h"
#include "UnitOptions.h"
#include "UnitPreview.h"
#include "cCompilerOptions.h"
#include "cDocuments.h"
#include "cFolders.h"
#include "cProgrammer.h"
#include "cSettings.h"
#include "cUpdate.h"
#include "cUpdateDisplay.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMainWindow>
#include <QUrl>
#include <QWindow>
#include <Qsci/qsciscintilla.h>

using namespace velmar;

namespace quillpad {

TMainDialogs::TMainDialogs(QMainWindow &window, QsciScintilla *editor,
                           TCompilerOptions &compilerOptions, TProgrammer &programmer,
                           std::function<bool()> assemblerShown)
    : QObject(&window), m_window(window), m_editor(editor), m_compilerOptions(compilerOptions),
      m_programmer(programmer) {
    m_options = new TFormOptions(compilerOptions, programmer, &window);
    m_hints = new THintDriver(editor, std::move(assemblerShown), &window);
    // The hint stays above other windows: it goes when another window of ours
    // (a dialog, a message box) takes the focus, so it never covers them.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) {
        // A null window (focus left the application), the main window and the hint's own window
        // keep the hint shown.
        if (w && w != m_window.windowHandle() && w != m_hints->Hint()->windowHandle())
            m_hints->HideHint();
    });
    // F1 in the editor opens the help page of the command at the caret.
    auto *help = new QAction(&window);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    // Added to the editor with WidgetShortcut, so F1 fires only while the editor has focus.
    help->setShortcutContext(Qt::WidgetShortcut);
    connect(help, &QAction::triggered, this, [this] { m_hints->HelpAtCaret(); });
    editor->addAction(help);
    m_preview = new TFormPreview(&window);
    m_preview->OnAbout = [this] { ShowAbout(); };
    m_about = new TFormAbout(&window);
    m_about->CompilerVersion = [this] { return CompilerVersionText(); };
    m_updateDisplay = std::make_unique<TUpdateDisplay>(m_about->Update(), m_about->RunningVersion);
    m_programmer.OnFolderSearch = [this](const QString &caption, const QString &fileName,
                                         QString &folder) {
        // Bounded: a programmer that is not there must not cost a long search on every start.
        return TFormFolderSearch::Search(&m_window, caption, {fileName}, folder,
                                         TProgrammer::SearchFolderBound);
    };
}

TMainDialogs::~TMainDialogs() = default;

// Setup may run without a document; the other modes return at once when fileName is empty.
void TMainDialogs::Print(TPrint what, const QString &fileName) {
    // Every print command starts from the document shown and its full name.
    if (!fileName.isEmpty())
        m_preview->SetDocument(m_editor, fileName);
    else if (what != TPrint::Setup)
        return;
    switch (what) {
    case TPrint::Setup:
        return void(m_preview->PrintSetup());
    case TPrint::Preview:
        return void(m_preview->Execute());
    case TPrint::WithDialog:
        return void(m_preview->PrintWithDialog());
    case TPrint::All:
        return void(m_preview->PrintAll());
    }
}

void TMainDialogs::ShowAbout() {
    // Only the About box's update result continues; any other close ends here.
    if (m_about->Execute() != TFormAbout::ResultUpdate)
        return;
    QString status;
    // On success the main window is closed; on failure the status text goes to OnStatus when it is
    // set.
    if (StartUpdater(status, m_compilerOptions.ApplicationFolder))
        m_window.close();
    else if (OnStatus)
        OnStatus(status);
}

void TMainDialogs::AddProgrammer() {
    // The wizard's first folder is the compiler path; the programmer list is saved only when a
    // programmer was added.
    TFormAddProgrammer &wizard = m_options->AddProgrammerForm();
    wizard.Wizard().FirstFolder = m_compilerOptions.Path;
    if (wizard.AddNew(QStringLiteral("Add New Programmer")))
        m_programmer.Save();
}

QString TMainDialogs::CompilerVersionText() {
    if (!m_compilerOptions.CompilerExists())
        return TCompilerOptions::NoVersion;
    const QString file = m_compilerOptions.CompilerFile();
    // The version is read again only when the compiler file changes; otherwise the cached text is
    // returned.
    if (m_versionFor != file) {
        m_versionFor = file;
        m_version = m_compilerOptions.GetVersion(true);
    }
    return m_version;
}

QString TMainDialogs::ForumAddress() {
    TRegistry reg;
    // An empty address comes back when the settings key cannot be opened.
    if (!reg.OpenKey(TUpdate::SettingsKey, false))
        return QString();
    return reg.ReadStringDef(QStringLiteral("ForumPage"), QString()).trimmed();
}

void TMainDialogs::OpenForum() {
    const QUrl url(ForumAddress());
    // Only a web address is handed to the desktop.
    if (url.isValid() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        QDesktopServices::openUrl(url);
}

QString TMainDialogs::AskOpenName(const QString &folder) {
    return QFileDialog::getOpenFileName(
        &m_window, QStringLiteral("Open"), folder,
        QStringLiteral(
            "All PICBASIC Files (*.bas *.pbp);;BASIC Files (*.bas);;PICBASIC PRO Files "
            "(*.pbp);;"
            "Assembler and List Files (*.asm *.lst);;Text Files (*.txt);;All Files (*)"));
}

// Filter numbers are 1-based: 0 means the chosen filter was not found in filters. filters must not
// be empty, since first() is the fallback.
bool TMainDialogs::AskSaveName(const TFileItem &item, const QStringList &filters, bool pbpFirst,
                               const QString &lastSaveFolder, const QString &defaultFolder,
                               QString &name, int &filter) {
    QFileDialog dlg(&m_window, QStringLiteral("Save As"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters(filters);
    // The dialog adds the extension itself so that its overwrite question
    // sees the real name.
    const auto suffixOf = [&filters, pbpFirst](const QString &nameFilter) {
        // indexOf gives -1 for an unknown filter, so FilterExtension is then asked for number 0.
        return FilterExtension(int(filters.indexOf(nameFilter)) + 1, pbpFirst);
    };
    const TSaveDialogStart start = SaveDialogStart(item, pbpFirst, lastSaveFolder, defaultFolder);
    // start.Filter is 1-based: 2 picks filters[1], and a number out of range falls back to the
    // first filter.
    const QString startFilter = filters.value(start.Filter - 1, filters.first());
    dlg.selectNameFilter(startFilter);
    dlg.setDefaultSuffix(suffixOf(startFilter));
    connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, suffixOf](const QString &nameFilter) {
        dlg.setDefaultSuffix(suffixOf(nameFilter));
    });
    dlg.setDirectory(start.Folder);
    dlg.selectFile(start.Name);
    // Cancel, or acceptance with no file, returns false and leaves name and filter unchanged.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    name = dlg.selectedFiles().first();
    filter = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
    return true;
}

bool TMainDialogs::SearchCompilerFolder(QString &folder) {
    // Unlike the programmer search in the constructor, no search bound is passed here.
    return TFormFolderSearch::Search(
        &m_window, QStringLiteral("Searching for PICBASIC folder, please wait..."),
        m_compilerOptions.CandidateNames(), folder);
}

} // namespace quillpad
