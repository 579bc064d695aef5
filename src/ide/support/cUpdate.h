#pragma once
// Online update check: one HTTP GET to the update server whose answer body is
// the latest released version text, and the comparison with the running
// version. The server address is a setting; without one no request is made
// and the IDE counts as up to date.
//
// Thread-crossing points: none. The request runs inside Qt's network access
// on the user-interface thread's event loop; callers poll IsBusy() from timers.
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace quillpad {

class TUpdate : public QObject {
    Q_OBJECT
public:
    static const QString RequestPath;  // "/cgi-bin/vlxq-download.pl"
    static const QString RequestQuery; // "uproduct=version"
    static const QString SettingsKey;  // "\Software\TenburyUK\VLXQ_5000\Update"

    explicit TUpdate(QObject *parent = nullptr);
    ~TUpdate() override;

    // Base address of the update server, e.g. "http://127.0.0.1:8080";
    // empty: no check is made.
    QString ServerAddress;
    // An answer that has not fully arrived by then ends the check as failed.
    int TimeoutMs = 20000;
    // Reads ServerAddress from the "Server" value of SettingsKey.
    void LoadSettings();

    void StartCheck();
    bool IsBusy() const { return m_busy; }
    bool Failed() const { return m_failed; }
    QString Answer() const { return m_answer; }

    // The running version is not lower than the answer (an empty or
    // unreadable answer counts as up to date).
    bool IsUpToDate(const QString &runningVersion) const;
    // "." becomes ","; each comma-separated part is left-padded with "0" to
    // three characters; the joined digits read as a 64-bit number; 0 when
    // they do not form one. 5.0.0.12 gives 005000000012.
    static qint64 VersionNumber(const QString &text);

    // The request's full address, or "" when there is no usable server.
    QString RequestUrl() const;

signals:
    void CheckFinished();

private:
    void Finish(bool ok, const QString &answer);
    QNetworkAccessManager *m_net = nullptr;
    QPointer<QNetworkReply> m_reply;
    bool m_busy = false;
    bool m_failed = false;
    QString m_answer;
};

// The IDE's own version ("major.minor.release.build").
QString IdeFileVersion();

} // namespace quillpad
