#pragma once
// Background search of the fixed file systems for a file (the compiler, a
// programmer, the loader). It works with absolute paths only: the process's
// current folder belongs to the user-interface thread.
//
// Thread-crossing points: Cancel() is called from the UI thread and read by
// the worker; Progress is emitted on the worker and must be connected queued
// to the dialog; Found()/Folder() are read by the UI thread after finished().
#include <QStringList>
#include <QThread>
#include <atomic>

namespace quillpad {

class TSearchThread : public QThread {
    Q_OBJECT
public:
    explicit TSearchThread(const QStringList &wantedNames, QObject *parent = nullptr);

    // The roots searched, in order: on Linux the home folder, /opt, /usr/local,
    // /usr and the mounted local file systems; on Windows the fixed drives a: to z:.
    static QStringList DefaultRoots();
    void SetRoots(const QStringList &roots) { Roots = roots; }
    QStringList SearchRoots() const { return Roots; }

    // The most folders one search enters (0: no bound); set before start().
    // A search that reaches it ends without a result and says so in Exhausted().
    void SetMaxFolders(int n) { MaxFolders = n; }
    bool Exhausted() const { return ExhaustedFlag; }

    void Cancel() { Cancelled.store(true); }
    bool IsCancelled() const { return Cancelled.load(); }
    bool Found() const { return FoundFlag; }
    QString Folder() const { return FoundFolder; }

    // The progress text of a folder: whole when it holds fewer than two
    // separators, else its first three characters, "..." and its last part.
    static QString ProgressText(const QString &folder);

signals:
    void Progress(const QString &text);

protected:
    void run() override;

private:
    bool Search(const QString &folder);
    QStringList Wanted;
    QStringList Roots;
    std::atomic<bool> Cancelled{false};
    bool FoundFlag = false;
    int MaxFolders = 0;
    int Visited = 0;
    bool ExhaustedFlag = false;
    QString FoundFolder;
};

} // namespace quillpad
