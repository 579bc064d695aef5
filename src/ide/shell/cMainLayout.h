#pragma once
// TMainLayout: the window's panels: the document tabs around the editor, the
// code explorer beside them and the results below both, in two splitters.
#include <QObject>

class QMainWindow;
class QSplitter;
class QTabBar;
class QsciScintilla;

namespace quillpad {

class TFormExplorer;
class TFormResults;
class TQRVTabControl;

class TMainLayout : public QObject {
    Q_OBJECT
public:
    // Builds the panels into the window's centre: the results start hidden,
    // the explorer as it was left.
    TMainLayout(QMainWindow &window, QsciScintilla *editor, TFormExplorer *explorer,
                TFormResults *results);

    TQRVTabControl *TabControl() const { return m_tabControl; }
    QTabBar *Tabs() const;
    bool ResultsShown() const;
    bool ExplorerShown() const;
    // Each gives the focus back to the editor.
    void ShowResults(bool show);
    void ShowExplorer(bool show);
    // The tab height of the "large tabs" setting (the explorer's header
    // follows); answers the height.
    int ApplyTabSize(bool large);
    // The explorer's width and visibility, for the next start.
    void SaveExplorerSettings() const;

private:
    void BuildSplitters(QMainWindow &window);

    QsciScintilla *m_editor;
    TFormExplorer *m_explorer;
    TFormResults *m_results;
    TQRVTabControl *m_tabControl;
    QSplitter *m_hSplit = nullptr;
    QSplitter *m_vSplit = nullptr;
};

} // namespace quillpad
