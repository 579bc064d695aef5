#pragma once
// The modal "Folder Search" dialog over TSearchThread: a bold caption, the
// folder being searched, an animated icon and "Cancel".
//
// Wiring: TFormFolderSearch::Search(parent, caption, names, folder) for the
// compiler ("Searching for PICBASIC folder, please wait..."), programmers
// ("Searching for programmer, please wait...") and the loader ("Searching for
// loader, please wait...").
#include <QDialog>
#include <QPointer>
#include <QStringList>

class QLabel;
class QTimer;

namespace quillpad {
class TSearchThread;

class TFormFolderSearch : public QDialog {
    Q_OBJECT
public:
    static const QString DefaultCaption; // "Searching for folder, please wait..."

    explicit TFormFolderSearch(QWidget *parent = nullptr);
    ~TFormFolderSearch() override;

    // Set by each caller before showing; cleared when the dialog closes.
    QString Caption;
    QStringList FileNames;
    // Where to search; empty: TSearchThread::DefaultRoots() (or the roots set
    // with SetSearchRoots).
    QStringList Roots;
    // The most folders the search enters (0: no bound).
    int MaxFolders = 0;

    // Shows the dialog modally; afterwards Found() and Folder() tell the result.
    int Execute();
    bool Found() const { return m_found; }
    QString Folder() const { return m_folder; }
    QString ProgressLine() const;
    QString CaptionLine() const;

    // "Cancel" (also closing the dialog): the search stops without a result.
    void CancelSearch();

    // One call for the callers: true with the folder when found.
    static bool Search(QWidget *parent, const QString &caption, const QStringList &fileNames,
                       QString &folder, int maxFolders = 0);
    // Roots used when a dialog has none of its own (tests, installations
    // that want to limit the search).
    static void SetSearchRoots(const QStringList &roots);

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override;
    void done(int r) override;

private:
    void ThreadDone();
    void StopThread();

    QPointer<TSearchThread> m_thread;
    bool m_found = false;
    QString m_folder;
    QLabel *m_caption = nullptr, *m_progress = nullptr, *m_icon = nullptr;
    QTimer *m_animation = nullptr;
    int m_frame = 0;
};

} // namespace quillpad
