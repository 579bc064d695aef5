/*
 * Asks an update server for the latest version text and compares it with the running version.
 * StartCheck builds the address from ServerAddress, sends one GET through a network manager it
 * creates on first use, and returns at once. The reply's finished handler passes the outcome to
 * Finish, which stores the answer and failure flag, clears the busy flag and emits CheckFinished.
 * Callers then read IsBusy, Failed and Answer and compare with IsUpToDate.
 */
#include "cUpdate.h"

#include "cSettings.h"
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

using namespace velmar;

namespace quillpad {

#ifndef VELMAR_VERSION
#define VELMAR_VERSION "0.0.0.0"
#endif

namespace {
// A version text is a few bytes; anything longer is not an answer.
constexpr qint64 kMaxAnswer = 256;
} // namespace

const QString TUpdate::RequestPath = QStringLiteral("/cgi-bin/vlxq-download.pl");
const QString TUpdate::RequestQuery = QStringLiteral("uproduct=version");
const QString TUpdate::SettingsKey = QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000\\Update");

QString IdeFileVersion() {
    const QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? QStringLiteral(VELMAR_VERSION) : v;
}

TUpdate::TUpdate(QObject *parent) : QObject(parent) {}

// abort makes the reply emit finished at once, which is why the connection to this object is cut
// first.
TUpdate::~TUpdate() {
    if (m_reply) {
        m_reply->disconnect(this); // no completion reaches a checker being destroyed
        m_reply->abort();
    }
}

void TUpdate::LoadSettings() {
    TRegistry reg;
    if (reg.OpenKey(SettingsKey, false)) {
        ServerAddress = reg.ReadStringDef(QStringLiteral("Server"), QString()).trimmed();
        reg.CloseKey();
    }
}

QString TUpdate::RequestUrl() const {
    const QString base = ServerAddress.trimmed();
    if (base.isEmpty())
        return QString();
    QUrl url = QUrl::fromUserInput(base);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty())
        return QString();
    url.setPath(RequestPath);
    url.setQuery(RequestQuery);
    return url.toString();
}

void TUpdate::StartCheck() {
    // A call while a request is running is ignored rather than starting a second one.
    if (m_busy)
        return;
    m_busy = true;
    m_failed = false;
    const QString address = RequestUrl();
    // This path returns without emitting CheckFinished; its outcome is only seen by polling
    // Failed.
    if (address.isEmpty()) {
        // No server to ask: the check cannot even be issued.
        m_busy = false;
        m_failed = true;
        m_answer.clear();
        return;
    }
    if (!m_net)
        m_net = new QNetworkAccessManager(this);
    QNetworkRequest req{QUrl(address)};
    req.setTransferTimeout(TimeoutMs);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_net->get(req);
    if (!reply) {
        m_busy = false;
        m_failed = true;
        return;
    }
    m_reply = reply;
    // Aborting once more than kMaxAnswer bytes have arrived makes the reply finish with an error,
    // so an oversized answer is never read.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxAnswer)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            Finish(false, QString());
            return;
        }
        // Reading one byte past the limit tells an answer of exactly kMaxAnswer bytes apart from a
        // longer one.
        const QByteArray body = reply->read(kMaxAnswer + 1);
        if (body.size() > kMaxAnswer) {
            Finish(false, QString());
            return;
        }
        // Servers end the text with a line break; it is not part of the version.
        Finish(true, QString::fromLatin1(body).trimmed());
    });
}

void TUpdate::Finish(bool ok, const QString &answer) {
    m_reply.clear();
    m_answer = ok ? answer : QString();
    m_failed = !ok;
    m_busy = false;
    emit CheckFinished();
}

qint64 TUpdate::VersionNumber(const QString &text) {
    QString t = text;
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    const QStringList parts = t.split(QLatin1Char(','));
    QString digits;
    for (const QString &p : parts)
        digits += p.size() >= 3 ? p : QString(3 - p.size(), QLatin1Char('0')) + p;
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return ok ? n : 0;
}

// An empty answer reads as 0, so any running version counts as up to date when nothing was
// received.
bool TUpdate::IsUpToDate(const QString &runningVersion) const {
    return VersionNumber(runningVersion) >= VersionNumber(m_answer);
}

} // namespace quillpad
