#pragma once
// TWindowSession: what the INI file keeps of the main window between starts
// (its place and size, the toolbar layout, the history, the processor, the
// documents open at the end and the current one) and the file a start names
// on its command line.
#include <QString>
#include <QStringList>
#include <functional>

class QMainWindow;

namespace quillpad {

class TDocumentList;
class TDocumentTabs;
class TDocumentTabsHost;
class TFileHistory;
struct TMainWindowSettings;

class TWindowSession {
public:
    struct TParts {
        QMainWindow &Window;
        TMainWindowSettings &Settings;
        TFileHistory &History;
        TDocumentList &Docs;
        TDocumentTabs &Tabs;
        TDocumentTabsHost &Host;
    };
    explicit TWindowSession(const TParts &parts) : m(parts) {}

    // Reads the settings; the window takes its place, size and toolbar
    // layout, the history its files (most recent first).
    void RestoreWindow();
    // The documents open at the last end that still exist, each once; the
    // first is shown (shown is told then), the one current then is selected.
    void RestoreDocuments(const std::function<void()> &shown);
    // The file named by the command line's arguments (joined: a name with
    // blanks may come in parts) is shown; true when they named a file on a
    // floppy disk that was not opened.
    bool OpenCommandLineFile(const QStringList &arguments);
    // Writes the window's state with the current document and processor.
    void Save(const QString &currentFile, const QString &device);

private:
    TParts m;
};

} // namespace quillpad
