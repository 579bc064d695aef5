#pragma once
// One Quillpad window per user and display. The first start listens on a local
// socket; a later start hands the files of its command line to it (they open
// as tabs, the window comes to the front) and ends. A socket left behind by a
// crashed instance answers nobody and is replaced. Starts asking for a new
// window neither hand over nor listen.
#include <QByteArray>
#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalSocket;

namespace quillpad {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class TStart {
        Primary, // this process listens: it is the running window now
        Handed,  // a running window took the files: this process ends
        Alone    // no hand-over and no server (a new window was asked for, or listening failed)
    };

    // serverName: the socket's name (DefaultServerName() outside tests).
    explicit TSingleInstance(const QString &serverName);
    ~TSingleInstance() override;

    // The name for this user and display; the same for every start in one
    // desktop session, another for another user or display.
    static QString DefaultServerName();

    // files: absolute names to open ("" entries are skipped); newWindow: the
    // user asked for a window of its own.
    TStart Start(const QStringList &files, bool newWindow);
    bool Listening() const { return m_server && m_server->isListening(); }
    // Where the socket lives: the name given, or its short form when that is too long.
    QString ServerName() const { return m_socket; }

    // A waiting time for the answer of the running window (ms).
    static constexpr int kAnswerTimeout = 5000;

signals:
    // Another start asked this window to come to the front and open files
    // (none: just come to the front).
    void Requested(const QStringList &files);

private:
    bool HandOver(const QStringList &files);
    bool Listen();
    void Accept();
    void Read(QLocalSocket *socket);

    QString m_name;
    QString m_socket; // where the socket really lives (a long name is shortened)
    std::unique_ptr<QLocalServer> m_server;
    QHash<QLocalSocket *, QByteArray> m_pending; // what each caller sent so far
};

// The files a command line names: the whole line joined by blanks when that is
// one file (names with blanks given without quotes), otherwise each argument
// that is a file; absolute, relative to folder. Options ("-w", "--...") are not
// files.
QStringList CommandLineFiles(const QStringList &arguments, const QString &folder);

} // namespace quillpad
