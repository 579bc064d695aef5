#pragma once
// TDocumentCommands: the commands that bring documents into the tabs and take
// them out: new, open (by name, from the history, dropped, an include), close
// and close all. The window around a switch is the tabs' host; the
// debugger's guard is asked first.
#include <QString>
#include <QStringList>
#include <functional>

class QTabBar;
class QWidget;

namespace quillpad {

class TDocumentList;
class TDocumentTabs;
class TDocumentTabsHost;
class TEditorPane;
class TEditorSettings;
class TExplorerSchedule;
class TFileHistory;
class TMcuToolbar;

class TDocumentCommands {
public:
    struct TParts {
        TDocumentList &Docs;
        TDocumentTabs &Tabs;
        TDocumentTabsHost &Host;
        QTabBar *Bar;
        TFileHistory &History;
        TEditorPane &Pane;
        const TEditorSettings &Options;
        TExplorerSchedule &Schedule;
        TMcuToolbar &Mcu;
    };
    explicit TDocumentCommands(const TParts &parts) : m(parts) {}

    // Asked before a command: true when it must not run (the debugger is
    // active and stays so).
    std::function<bool()> Blocked;

    // A new document (with the file header when the settings say so); the
    // processor goes back to the default.
    void New();
    // Shows the file's document, opened from the disk when it is not open.
    void Open(const QString &fileName);
    // An entry of "&Reopen": the file as it is on the disk.
    void Reopen(const QString &fileName);
    // Each existing file not yet open gets a tab and is shown; the others are ignored.
    void OpenDropped(const QStringList &files);
    // Files dropped on the widget open through OpenDropped; other drops (text
    // dragged within the editor) stay the widget's own.
    void TakeFileDrops(QWidget *target);
    // An include clicked in the explorer: found beside the document or in the
    // compiler's folder, else a new document of that name beside the
    // document (not written until saved).
    void OpenInclude(const QString &name, const QString &compilerFolder);
    // The current document (its question first); a new one when none is left.
    void Close();
    void CloseAll();
    // Selects the tab of an open document; false when it is not open.
    bool Activate(const QString &fileName);
    // The file header in the current document (it stays unmodified).
    void InsertHeader();

private:
    bool IsBlocked() const { return Blocked && Blocked(); }

    TParts m;
};

} // namespace quillpad
