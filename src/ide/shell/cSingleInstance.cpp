#include "cSingleInstance.h"
#include "cShellPlatform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace quillpad {

namespace {
// The message: a greeting line, one "open <name>" line per file, "end"; the
// running window answers "ok" once it took them.
const QByteArray kGreeting = "quillpad 1\n";
const QByteArray kEnd = "end\n";
const QByteArray kOk = "ok\n";
constexpr int kConnectTimeout = 1000;
constexpr qint64 kMaxMessage = 1 << 20; // far beyond any command line

QString LockPath(const QString &name) {
    const QString folder = QFileInfo(name).isAbsolute()
                               ? QFileInfo(name).absolutePath()
                               : QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return folder + QLatin1Char('/') + QFileInfo(name).fileName() + QStringLiteral(".lock");
}
} // namespace

TSingleInstance::TSingleInstance(const QString &serverName)
    : m_name(serverName), m_socket(LocalSocketName(serverName)) {}

TSingleInstance::~TSingleInstance() {
    if (m_server)
        m_server->close(); // removes the socket file
    // Its callers' sockets go with it, while the table they are kept in still exists.
    m_server.reset();
}

QString TSingleInstance::DefaultServerName() {
    // The display and user go into the name hashed: a display name may hold
    // characters a socket name cannot.
    const QByteArray key = DesktopSessionKey().toUtf8();
    const QString id = QString::fromLatin1(
        QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // A private runtime folder keeps other users away from the socket; without
    // one the socket goes to the temporary folder under a per-user name.
    if (!runtime.isEmpty() && QDir().mkpath(runtime))
        return runtime + QStringLiteral("/quillpad-") + id;
    return QStringLiteral("quillpad-") + id;
}

TSingleInstance::TStart TSingleInstance::Start(const QStringList &files, bool newWindow) {
    if (newWindow)
        return TStart::Alone;
    // Two starts at once: one of them listens, the other hands over to it.
    QLockFile lock(LockPath(m_name));
    lock.setStaleLockTime(30000);
    const bool locked = lock.tryLock(10000);
    if (HandOver(files))
        return TStart::Handed;
    if (!locked)
        return TStart::Alone;
    return Listen() ? TStart::Primary : TStart::Alone;
}

bool TSingleInstance::HandOver(const QStringList &files) {
    QLocalSocket socket;
    if (m_socket.isEmpty())
        return false;
    socket.connectToServer(m_socket);
    if (!socket.waitForConnected(kConnectTimeout))
        return false; // nobody listens (or a crashed instance left its socket)
    QByteArray message = kGreeting;
    for (const QString &f : files)
        if (!f.isEmpty())
            message += "open " + f.toUtf8() + '\n';
    message += kEnd;
    socket.write(message);
    if (!socket.waitForBytesWritten(kAnswerTimeout))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(kAnswerTimeout))
        answer += socket.readAll();
    return answer == kOk;
}

bool TSingleInstance::Listen() {
    if (m_socket.isEmpty())
        return false;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socket)) {
        // Nobody answered above: what holds the name is a crashed instance's socket.
        QLocalServer::removeServer(m_socket);
        if (!m_server->listen(m_socket)) {
            m_server.reset();
            return false;
        }
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &TSingleInstance::Accept);
    return true;
}

void TSingleInstance::Accept() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        m_pending.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_pending.remove(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    }
}

void TSingleInstance::Read(QLocalSocket *socket) {
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    if (buffer.size() > kMaxMessage || !kGreeting.startsWith(buffer.left(kGreeting.size()))) {
        buffer.clear();
        socket->abort(); // not one of ours
        return;
    }
    if (!buffer.endsWith(kEnd))
        return;
    QStringList files;
    for (const QByteArray &line : buffer.mid(kGreeting.size()).split('\n'))
        if (line.startsWith("open "))
            files << QString::fromUtf8(line.mid(5));
    buffer.clear();
    socket->write(kOk);
    socket->flush();
    emit Requested(files);
}

QStringList CommandLineFiles(const QStringList &arguments, const QString &folder) {
    QStringList names;
    for (const QString &a : arguments)
        if (!a.startsWith(QLatin1Char('-')))
            names << a;
    const QDir base(folder);
    const QString joined = names.join(QLatin1Char(' ')).trimmed();
    if (joined.isEmpty())
        return {};
    if (QFileInfo(base.absoluteFilePath(joined)).isFile())
        return {QFileInfo(base.absoluteFilePath(joined)).absoluteFilePath()};
    QStringList files;
    for (const QString &n : names)
        if (QFileInfo(base.absoluteFilePath(n)).isFile())
            files << QFileInfo(base.absoluteFilePath(n)).absoluteFilePath();
    return files;
}

} // namespace quillpad
