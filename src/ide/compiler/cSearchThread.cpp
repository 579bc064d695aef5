/*
 * Walks folder trees on a worker thread, depth first, looking for a file whose name matches any
 * wanted name regardless of letter case, and records the folder that holds it. run clears the
 * previous result and tries each root in turn. Search recurses into subfolders and emits Progress
 * with a shortened path for each folder it enters. The walk ends on a match, on Cancel, or once
 * the optional folder bound is passed; the results are read through the accessors after the thread
 * has finished.
 */
#include "cSearchThread.h"
#include "cPlatform.h"
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStorageInfo>

namespace quillpad {

TSearchThread::TSearchThread(const QStringList &wantedNames, QObject *parent)
    : QThread(parent), Wanted(wantedNames), Roots(DefaultRoots()) {}

namespace {
// Every drive that is ready, a: to z:.
QStringList DriveRoots() {
    // Tries all 26 letters. A drive is kept only when Qt reports it valid and ready and its root
    // folder exists, so a drive with no medium in it is skipped.
    QStringList roots;
    for (char d = 'a'; d <= 'z'; ++d) {
        const QString r = QStringLiteral("%1:\\").arg(QLatin1Char(d));
        const QStorageInfo si(r);
        if (si.isValid() && si.isReady() && QDir(r).exists())
            roots << r;
    }
    return roots;
}

// The usual install places, then every mounted local file system.
QStringList MountRoots() {
    QStringList roots;
    // Each path is cleaned, and duplicates and non-folders are dropped, so "/usr/" and "/usr"
    // count once and the order of the calls below is kept.
    auto add = [&](const QString &p) {
        const QString c = QDir::cleanPath(p);
        if (!c.isEmpty() && QFileInfo(c).isDir() && !roots.contains(c))
            roots << c;
    };
    add(QDir::homePath());
    add(QStringLiteral("/opt"));
    add(QStringLiteral("/usr/local"));
    add(QStringLiteral("/usr"));
    // Mounted local file systems; pseudo and network file systems are not searched.
    static const QStringList skipTypes = {
        "proc",     "sysfs",    "devtmpfs",  "tmpfs",       "devpts",     "cgroup", "cgroup2",
        "overlay",  "squashfs", "nfs",       "nfs4",        "cifs",       "smbfs",  "fuse.sshfs",
        "autofs",   "mqueue",   "debugfs",   "tracefs",     "securityfs", "pstore", "bpf",
        "configfs", "fusectl",  "hugetlbfs", "binfmt_misc", "ramfs"};
    for (const QStorageInfo &si : QStorageInfo::mountedVolumes()) {
        if (!si.isValid() || !si.isReady())
            continue;
        if (skipTypes.contains(QString::fromLatin1(si.fileSystemType())))
            continue;
        // Only volumes backed by a /dev device are searched.
        if (!si.device().startsWith("/dev/"))
            continue;
        add(si.rootPath());
    }
    return roots;
}
} // namespace

// Chosen by the platform constant: drive letters on Windows; the install places and the mounted
// volumes elsewhere.
QStringList TSearchThread::DefaultRoots() {
    return velmar::kWindows ? DriveRoots() : MountRoots();
}

QString TSearchThread::ProgressText(const QString &folder) {
    const QChar sep = folder.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    if (folder.count(sep) < 2)
        return folder;
    // Example: "/usr/share/doc" holds three slashes, so it becomes "/us" + "..." + "/doc" =
    // "/us.../doc", and C:\a\b\c becomes C:\...\c.
    return folder.left(3) + QStringLiteral("...") + folder.mid(folder.lastIndexOf(sep));
}

void TSearchThread::run() {
    // Clears the result and the folder count of any earlier run before the walk starts.
    setPriority(QThread::IdlePriority);
    FoundFlag = false;
    FoundFolder.clear();
    Visited = 0;
    ExhaustedFlag = false;
    for (const QString &root : Roots) {
        if (Search(root))
            return;
        // When a root ends without a match, the walk moves on to the next root, unless it was
        // cancelled or hit the folder bound.
        if (Cancelled.load() || ExhaustedFlag)
            return;
    }
}

bool TSearchThread::Search(const QString &folder) {
    if (Cancelled.load() || ExhaustedFlag)
        return false;
    // Visited only counts when a bound is set, and each folder entered counts one, roots included.
    // With MaxFolders 2, the root and one subfolder are entered, and entering the next folder sets
    // ExhaustedFlag.
    if (MaxFolders > 0 && ++Visited > MaxFolders) {
        ExhaustedFlag = true;
        return false;
    }
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        if (Cancelled.load())
            return false;
        it.next();
        const QFileInfo fi = it.fileInfo();
        // A subfolder is searched as soon as it is met, before any later files of the same folder,
        // so the search order follows the iterator.
        if (fi.isDir()) {
            if (fi.isSymLink()) // never follow links: they may loop or leave the root
                continue;
            QString path = fi.absoluteFilePath();
            // A trailing separator is dropped, except on a one-character path such as "/", so the
            // progress text and the recursion both get a plain folder path.
            if (path.size() > 1 &&
                (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
                path.chop(1);
            emit Progress(ProgressText(path));
            if (Search(path))
                return true;
            if (Cancelled.load() || ExhaustedFlag)
                return false;
        } else {
            for (const QString &w : Wanted)
                if (fi.fileName().compare(w, Qt::CaseInsensitive) == 0) {
                    // Checked again so that a cancel which arrived in the meantime reports no
                    // result.
                    if (Cancelled.load())
                        return false;
                    FoundFlag = true;
                    // Stores the folder being listed, not the path of the matching file.
                    FoundFolder = QDir::cleanPath(folder);
                    return true;
                }
        }
    }
    return false;
}

} // namespace quillpad
