/*
 * Keeps crash-recovery copies of open documents. Start makes a session folder with a unique name
 * under the store's folder and holds a lock file in it for the whole session; Store and Remove do
 * nothing before that. Each document is kept as <id>.txt with its UTF-8 text and <id>.name with
 * its file name, encoding and on-disk base state. ClaimAbandoned locks other sessions whose lock
 * can be taken and reads their documents. ReleaseAbandoned deletes those folders. The destructor
 * deletes this session's folder and unlocks folders still claimed.
 */
#include "cRecovery.h"
#include "cPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <algorithm>

using namespace velmar;

namespace quillpad {

namespace {
const QString kLockName = QStringLiteral("session.lock");

bool WriteAtomic(const QString &path, const QByteArray &bytes) {
    QString ignored; // a copy that cannot be written is simply not offered later
    // The error text is discarded; callers see only success or failure.
    return WriteBytesAtomic(path, bytes, ignored);
}

QByteArray ReadAll(const QString &path, bool &ok) {
    QFile f(path);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? f.readAll() : QByteArray();
}

// The fourth line of a name file: "base", whether the file existed, its size,
// write time and hash. Earlier copies end after the third line.
QByteArray BaseLine(const TDiskState &b) {
    // Example: an existing file of 120 bytes with write time 5 gives "base 1 120 5 " followed by
    // the hash in hex.
    return "base " + QByteArray::number(int(b.Exists)) + ' ' + QByteArray::number(b.Size) + ' ' +
           QByteArray::number(b.WriteTime) + ' ' + b.Hash.toHex();
}

bool ParseBaseLine(const QByteArray &line, TDiskState &b) {
    const QList<QByteArray> f = line.split(' ');
    // The line needs exactly five space-separated fields led by "base". The hash field is not
    // checked, only the three numbers.
    if (f.size() != 5 || f[0] != "base")
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    b.Exists = f[1].toInt(&ok1) != 0;
    b.Size = f[2].toLongLong(&ok2);
    b.WriteTime = f[3].toLongLong(&ok3);
    b.Hash = QByteArray::fromHex(f[4]);
    return ok1 && ok2 && ok3;
}

void MakePrivate(const QString &path) {
    // Owner-only read, write and execute permissions are given to the store's folder and each
    // session folder.
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
} // namespace

TRecoveryStore::TRecoveryStore(const QString &folder) : m_folder(folder) {}

// The session folder is removed only after a successful Start. Claimed folders are unlocked but
// kept unless ReleaseAbandoned emptied the list first.
TRecoveryStore::~TRecoveryStore() {
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
        QDir(m_session).removeRecursively();
    }
    for (auto &c : m_claimed)
        c.first->unlock();
}

bool TRecoveryStore::Start() {
    // A second Start keeps the running session.
    if (m_lock)
        return true;
    if (!QDir().mkpath(m_folder))
        return false;
    MakePrivate(m_folder);
    // A random UUID gives each instance its own session folder.
    m_session = m_folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(m_session))
        return false;
    MakePrivate(m_session);
    auto lock = std::make_unique<QLockFile>(m_session + QLatin1Char('/') + kLockName);
    // Held for the whole session: only the owner's death makes it stale.
    lock->setStaleLockTime(0);
    // A wait of 0 returns at once; on failure the new folder is removed and the store stays
    // inactive.
    if (!lock->tryLock(0)) {
        QDir(m_session).removeRecursively();
        return false;
    }
    m_lock = std::move(lock);
    return true;
}

bool TRecoveryStore::Store(int id, const QString &fileName, const QByteArray &utf8,
                           const TTextEncoding &encoding, const TDiskState &basedOn) {
    if (!m_lock)
        return false;
    const QString base = m_session + QLatin1Char('/') + QString::number(id);
    // The text first: a name file always has its text beside it.
    if (!WriteAtomic(base + QStringLiteral(".txt"), utf8))
        return false;
    // Lines in order: file name, encoding kind as a number, code page, base line. ClaimAbandoned
    // reads them back in that order.
    const QByteArray meta = fileName.toUtf8() + '\n' + QByteArray::number(int(encoding.Kind)) +
                            '\n' + encoding.CodePage + '\n' + BaseLine(basedOn) + '\n';
    return WriteAtomic(base + QStringLiteral(".name"), meta);
}

void TRecoveryStore::Remove(int id) {
    if (!m_lock)
        return;
    const QString base = m_session + QLatin1Char('/') + QString::number(id);
    // The name file goes first, mirroring Store; a text left without its name file is never
    // offered.
    QFile::remove(base + QStringLiteral(".name"));
    QFile::remove(base + QStringLiteral(".txt"));
}

QList<TRecoveredDocument> TRecoveryStore::ClaimAbandoned() {
    QList<TRecoveredDocument> out;
    const QDir root(m_folder);
    const QStringList sessions =
        root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    for (const QString &s : sessions) {
        const QString path = root.filePath(s);
        // This instance's own session is never claimed.
        if (path == m_session)
            continue;
        auto lock = std::make_unique<QLockFile>(path + QLatin1Char('/') + kLockName);
        lock->setStaleLockTime(0);
        // A live owner keeps its lock; a dead one's lock is taken over.
        if (!lock->tryLock(0))
            continue;
        const QDir dir(path);
        QStringList names = dir.entryList({QStringLiteral("*.name")}, QDir::Files);
        // A numeric sort on the part before the dot puts "2.name" before "10.name".
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return a.section(QLatin1Char('.'), 0, 0).toInt() <
                   b.section(QLatin1Char('.'), 0, 0).toInt();
        });
        for (const QString &n : names) {
            bool okMeta = false, okText = false;
            const QByteArray meta = ReadAll(dir.filePath(n), okMeta);
            const QByteArray text =
                ReadAll(dir.filePath(n.chopped(5) + QStringLiteral(".txt")), okText);
            const QList<QByteArray> lines = meta.split('\n');
            // A copy with an unreadable file or fewer than three lines is skipped, but its folder
            // is still claimed and later deleted.
            if (!okMeta || !okText || lines.size() < 3 || lines[0].isEmpty())
                continue;
            TRecoveredDocument d;
            d.FileName = QString::fromUtf8(lines[0]);
            d.Text = text;
            const int kind = lines[1].toInt();
            // Any other kind, or a code page line that is empty, leaves TRecoveredDocument's
            // default encoding.
            if (kind == int(TTextEncoding::TKind::CodePage) && !lines[2].isEmpty())
                d.Encoding = TTextEncoding::Page(lines[2]);
            else if (kind == int(TTextEncoding::TKind::Utf8Bom))
                d.Encoding = TTextEncoding::Utf8Bom();
            // Copies that end after the third line leave BaseKnown false.
            d.BaseKnown = lines.size() > 3 && ParseBaseLine(lines[3], d.Base);
            out << d;
        }
        // The lock is kept, so no other instance claims the same folder before ReleaseAbandoned or
        // the destructor.
        m_claimed.emplace_back(std::move(lock), path);
    }
    return out;
}

void TRecoveryStore::ReleaseAbandoned() {
    for (auto &c : m_claimed) {
        c.first->unlock();
        // Deletes the whole folder, skipped copies included.
        QDir(c.second).removeRecursively();
    }
    m_claimed.clear();
}

} // namespace quillpad
