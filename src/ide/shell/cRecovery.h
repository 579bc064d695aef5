#pragma once
// Recovery copies of unsaved documents. While Quillpad runs it keeps a session
// folder below the user's data folder, locked by its process, with one copy per
// modified document; a clean end removes the folder. A session folder whose
// lock's owner no longer runs was left by an abnormal end (crash, kill, power
// loss): its copies are offered at the next start. Copies never go beside the
// user's files.
#include "cDocumentText.h"

#include <QByteArray>
#include <QList>
#include <QLockFile>
#include <QString>
#include <memory>
#include <vector>

namespace quillpad {

struct TRecoveredDocument {
    QString FileName; // the document's file name ("Untitled.bas" for a new one)
    QByteArray Text;  // the editor text, UTF-8
    TTextEncoding Encoding;
    // The file the text was based on when the copy was made; copies written
    // before this was kept do not know it.
    bool BaseKnown = false;
    TDiskState Base;
};

class TRecoveryStore {
public:
    // folder: where the session folders live (created, private to the user).
    explicit TRecoveryStore(const QString &folder);
    // A clean end: the session folder and its copies go.
    ~TRecoveryStore();
    TRecoveryStore(const TRecoveryStore &) = delete;
    TRecoveryStore &operator=(const TRecoveryStore &) = delete;

    // Creates and locks this process's session folder. False when that fails
    // (no copies are kept then).
    bool Start();
    bool Started() const { return m_lock != nullptr; }
    QString SessionFolder() const { return m_session; }
    // Writes the copy of a document (atomically, replacing its previous copy)
    // with the state of the file its text is based on.
    bool Store(int id, const QString &fileName, const QByteArray &utf8,
               const TTextEncoding &encoding, const TDiskState &base);
    void Remove(int id);

    // The copies of sessions that ended abnormally, claimed by this store so
    // that no other running instance offers them too. ReleaseAbandoned then
    // removes them (after they were restored or declined).
    QList<TRecoveredDocument> ClaimAbandoned();
    void ReleaseAbandoned();

private:
    QString m_folder;
    QString m_session;
    std::unique_ptr<QLockFile> m_lock;
    std::vector<std::pair<std::unique_ptr<QLockFile>, QString>> m_claimed;
};

} // namespace quillpad
