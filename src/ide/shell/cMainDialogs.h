#pragma once
// TMainDialogs: the main window's dialogs and outside services: the compile
// and program options, print, the About box with the update check, help and
// the forum page, the editor's command hint.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QMainWindow;
class QsciScintilla;

namespace quillpad {

class TCompilerOptions;
class TFileItem;
class TFormAbout;
class TFormOptions;
class TFormPreview;
class THintDriver;
class TProgrammer;
class TUpdateDisplay;

class TMainDialogs : public QObject {
    Q_OBJECT
public:
    // assemblerShown: whether the hint should speak of assembler.
    TMainDialogs(QMainWindow &window, QsciScintilla *editor, TCompilerOptions &compilerOptions,
                 TProgrammer &programmer, std::function<bool()> assemblerShown);
    ~TMainDialogs() override;

    TFormOptions &Options() const { return *m_options; }
    THintDriver *Hints() const { return m_hints; }
    TUpdateDisplay &UpdateDisplay() const { return *m_updateDisplay; }

    enum class TPrint { Setup, Preview, WithDialog, All };
    // A print command for the document shown (its full name; "" none: only
    // the setup opens then).
    void Print(TPrint what, const QString &fileName);
    // The About box; an update it starts ends the window.
    void ShowAbout();
    // The wizard that adds a programmer, starting in the compiler's folder.
    void AddProgrammer();
    // The compiler's version as the About box shows it (read once per compiler file).
    QString CompilerVersionText();
    // The Open dialog, starting in folder: the name chosen, "" for Cancel.
    QString AskOpenName(const QString &folder);
    // The Save As dialog for a document (TDocumentView::AskSaveName): it starts
    // where SaveDialogStart says; a name typed without an extension takes the
    // selected filter's.
    bool AskSaveName(const TFileItem &item, const QStringList &filters, bool pbpFirst,
                     const QString &lastSaveFolder, const QString &defaultFolder, QString &name,
                     int &filter);
    // The search for the compiler's folder (first start, or no compiler found).
    bool SearchCompilerFolder(QString &folder);
    // The forum page: a setting; empty when none is configured.
    static QString ForumAddress();
    static void OpenForum();

    std::function<void(const QString &)> OnStatus;

private:
    QMainWindow &m_window;
    QsciScintilla *m_editor;
    TCompilerOptions &m_compilerOptions;
    TProgrammer &m_programmer;
    TFormOptions *m_options = nullptr;
    TFormPreview *m_preview = nullptr;
    TFormAbout *m_about = nullptr;
    THintDriver *m_hints = nullptr;
    std::unique_ptr<TUpdateDisplay> m_updateDisplay;
    QString m_versionFor; // compiler file the cached version belongs to
    QString m_version;
};

} // namespace quillpad
