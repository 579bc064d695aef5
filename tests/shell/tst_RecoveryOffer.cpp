// The start-up recovery offer without a window: copies left by a session that
// ended abnormally, offered once through the fake view, restored into their
// documents, discarded or kept for the next start.
#include "CoreFakes.h"
#include "cFileHistory.h"
#include "cRecovery.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

using namespace coretest;
using namespace velmar;
using namespace quillpad;

namespace {

using TOffer = TDocumentList::TRecoveryOffer;

TRecoveredDocument Copy(const QString &name, const QByteArray &text,
                        const TTextEncoding &encoding = TTextEncoding()) {
    TRecoveredDocument d;
    d.FileName = name;
    d.Text = text;
    d.Encoding = encoding;
    return d;
}

// Leaves copies as a session that ended abnormally does: written by a store,
// its folder kept without the lock a running owner holds.
void LeaveAbandoned(const QString &root, const QList<TRecoveredDocument> &docs) {
    const QString left = root + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    TRecoveryStore store(root);
    ASSERT_TRUE(store.Start());
    int id = 0;
    for (const TRecoveredDocument &d : docs)
        ASSERT_TRUE(store.Store(++id, d.FileName, d.Text, d.Encoding, d.Base));
    ASSERT_TRUE(QDir().mkpath(left));
    const QDir session(store.SessionFolder());
    for (const QString &n : session.entryList(QDir::Files)) {
        if (!n.startsWith("session.lock")) {
            ASSERT_TRUE(QFile::copy(session.filePath(n), left + "/" + n));
        }
    }
}

struct TOfferFixture {
    QTemporaryDir dir; // outlives the documents and their recovery store
    TFakeView view;
    TFileHistory history;
    std::unique_ptr<TDocumentList> docs;

    QString Path(const char *name) const { return dir.path() + QLatin1Char('/') + name; }
    QString Root() const { return Path("rec"); }
    // A fresh start: a new document list over the same recovery folder.
    TOffer Start(TMsgResult answer) {
        docs.reset();
        docs = std::make_unique<TDocumentList>(view, history);
        view.Answers = {answer};
        view.Questions.clear();
        view.Log.clear();
        view.OnShowFile = [this](const QString &name, bool asNew) -> TFileItem * {
            // As the window does on a tab change: the shown document's flag is kept.
            if (docs->Shown() >= 0) {
                TFileItem *shown = docs->Item(docs->Shown());
                shown->Modified = shown->Doc->Modified();
            }
            int i = docs->Find(name);
            if (i < 0) {
                if (!docs->Add(name, !asNew))
                    return nullptr;
                i = docs->Count() - 1;
            }
            view.Current = i;
            docs->SetShown(i);
            return docs->Item(i);
        };
        docs->SetRecovery(std::make_unique<TRecoveryStore>(Root()));
        return docs->OfferRecovery();
    }
    int SessionCopies() const {
        return int(
            QDir(docs->Recovery()->SessionFolder()).entryList({"*.name"}, QDir::Files).size());
    }
};

TEST(RecoveryOffer, NothingLeftAsksNothingAndStartsTheSession) {
    TOfferFixture f;
    EXPECT_EQ(f.Start(TMsgResult::Yes), TOffer::Nothing);
    EXPECT_TRUE(f.view.Questions.empty());
    EXPECT_TRUE(f.docs->Recovery()->Started());
}

TEST(RecoveryOffer, YesRestoresEachTextIntoItsDocumentAndTheFileWaits) {
    TOfferFixture f;
    const QString onDisk = f.Path("blink.bas");
    WriteAll(onDisk, "' Caf\xe9\r\n");
    const QString gone = f.Path("gone.bas"); // removed since: a new document of that name
    const QString binary = f.Path("data.bin");
    WriteAll(binary, QByteArray("\x00\x01\x02\x03", 4));
    LeaveAbandoned(f.Root(),
                   {Copy(onDisk, "' Caf\xc3\xa9\r\nx = 1\r\n", TTextEncoding::Page("windows-1252")),
                    Copy(gone, "y VAR BYTE\n"), Copy(binary, "text\n")});

    EXPECT_EQ(f.Start(TMsgResult::Yes), TOffer::Restored);
    ASSERT_FALSE(f.view.Questions.empty());
    EXPECT_EQ(f.view.Questions[0].Title, "Recover Documents");
    EXPECT_EQ(f.view.Questions[0].Buttons, mbYes | mbNo | mbCancel);
    for (const QString &name : {onDisk, gone, binary})
        EXPECT_TRUE(f.view.Questions[0].Text.contains(name)) << name.toStdString();
    EXPECT_TRUE(f.view.Log.contains("ShowFile " + onDisk));
    EXPECT_TRUE(f.view.Log.contains("ShowFile " + gone + " (new)"));

    TFileItem *restored = f.docs->Item(f.docs->Find(onDisk));
    EXPECT_EQ(restored->Doc->Bytes(), QByteArray("' Caf\xc3\xa9\r\nx = 1\r\n"));
    EXPECT_TRUE(restored->Encoding == TTextEncoding::Page("windows-1252"));
    EXPECT_TRUE(restored->Doc->Modified());
    EXPECT_EQ(ReadAll(onDisk), QByteArray("' Caf\xe9\r\n")) << "the file waits for a save";
    EXPECT_EQ(f.docs->Item(f.docs->Find(gone))->Doc->Bytes(), QByteArray("y VAR BYTE\n"));
    TFileItem *bin = f.docs->Item(f.docs->Find(binary));
    EXPECT_TRUE(bin->Binary);
    EXPECT_FALSE(f.view.Log.contains("Recovered " + binary)) << "a binary is never replaced";
    EXPECT_EQ(ReadAll(binary), QByteArray("\x00\x01\x02\x03", 4));
    EXPECT_EQ(f.SessionCopies(), 2) << "the restored texts are copied for this session";

    // Offered once: the next start asks nothing.
    EXPECT_EQ(f.Start(TMsgResult::Yes), TOffer::Nothing);
    EXPECT_TRUE(f.view.Questions.empty());
}

TEST(RecoveryOffer, NoDiscardsTheCopiesAndCancelKeepsThemForTheNextStart) {
    struct Case {
        TMsgResult answer;
        TOffer result;
        bool askedAgain;
    };
    const Case cases[] = {{TMsgResult::No, TOffer::Discarded, false},
                          {TMsgResult::Cancel, TOffer::Kept, true}};
    for (const Case &c : cases) {
        TOfferFixture f;
        const QString name = f.Path("a.bas");
        WriteAll(name, "saved\n");
        LeaveAbandoned(f.Root(), {Copy(name, "typed\n")});
        EXPECT_EQ(f.Start(c.answer), c.result);
        EXPECT_EQ(f.view.Questions.size(), 1u);
        EXPECT_EQ(f.docs->Count(), 0) << "nothing is opened";
        EXPECT_EQ(f.Start(TMsgResult::No), c.askedAgain ? TOffer::Discarded : TOffer::Nothing);
        EXPECT_EQ(f.view.Questions.size(), c.askedAgain ? 1u : 0u);
        EXPECT_EQ(ReadAll(name), QByteArray("saved\n"));
    }
}

// The copy remembers the file its text was based on: a file another program
// changed or removed since is never overwritten by Save without the question
// any edited document asks; an unchanged one is saved without a word.
TEST(RecoveryOffer, ARecoveredTextAsksBeforeReplacingAFileChangedSinceTheCopy) {
    enum class TDisk { Same, Appended, SameSizeAndTime, Removed };
    struct Case {
        const char *what;
        TDisk disk;
        bool oldCopy;         // a copy from before the base was kept
        const char *question; // "" for none
    };
    const Case cases[] = {
        {"unchanged", TDisk::Same, false, ""},
        {"appended by another program", TDisk::Appended, false, "changed by another program"},
        {"same size and time, other bytes", TDisk::SameSizeAndTime, false,
         "changed by another program"},
        {"removed", TDisk::Removed, false, "deleted or moved"},
        {"copy without its base", TDisk::Same, true, "changed by another program"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TOfferFixture f;
        const QString name = f.Path("prog.bas");
        WriteAll(name, "x VAR BYTE\n");
        TRecoveredDocument copy = Copy(name, "x VAR BYTE\ny VAR BYTE\n");
        copy.Base = TDiskState::Of(name);
        ASSERT_TRUE(copy.Base.Exists);
        LeaveAbandoned(f.Root(), {copy});
        if (c.oldCopy) {
            // Name files of earlier versions end after the encoding.
            for (const QString &s : QDir(f.Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                for (const QFileInfo &n : QDir(f.Root() + "/" + s).entryInfoList({"*.name"}))
                    WriteAll(n.filePath(), name.toUtf8() + "\n0\n\n");
        }
        const QDateTime time = QFileInfo(name).lastModified();
        switch (c.disk) {
        case TDisk::Same:
            break;
        case TDisk::Appended:
            WriteAll(name, "x VAR BYTE\nz VAR WORD ' another program\n");
            QFile(name).setFileTime(time.addSecs(5), QFileDevice::FileModificationTime);
            break;
        case TDisk::SameSizeAndTime: {
            WriteAll(name, "q VAR BYTE\n");
            QFile fixed(name);
            ASSERT_TRUE(fixed.open(QIODevice::ReadWrite));
            ASSERT_TRUE(fixed.setFileTime(time, QFileDevice::FileModificationTime));
            break;
        }
        case TDisk::Removed:
            QFile::remove(name);
            break;
        }
        const QByteArray disk = ReadAll(name);

        EXPECT_EQ(f.Start(TMsgResult::Yes), TOffer::Restored);
        const int i = f.docs->Find(name);
        ASSERT_GE(i, 0);
        f.view.Current = i;
        f.view.Questions.clear();
        // No keeps the other program's file (and offers save-as when it was removed).
        f.view.Answers = {TMsgResult::No};
        const bool saved = f.docs->Save();
        if (*c.question) {
            ASSERT_EQ(f.view.Questions.size(), 1u);
            EXPECT_TRUE(f.view.Questions[0].Text.contains(c.question))
                << f.view.Questions[0].Text.toStdString();
            EXPECT_FALSE(saved);
            EXPECT_EQ(ReadAll(name), disk) << "the other program's file stays";
            EXPECT_TRUE(f.docs->ItemModified(f.docs->Item(i)));
            // Yes writes the recovered text in place.
            f.view.Answers = {TMsgResult::Yes};
            EXPECT_TRUE(f.docs->Save());
        } else {
            EXPECT_TRUE(f.view.Questions.empty());
            EXPECT_TRUE(saved);
        }
        EXPECT_EQ(ReadAll(name), QByteArray("x VAR BYTE\ny VAR BYTE\n"));
        EXPECT_FALSE(f.docs->ItemModified(f.docs->Item(i)));
    }
}

// The copies of this session keep the base the recovered text started from,
// so a second crash before a save still knows it.
TEST(RecoveryOffer, TheBaseSurvivesASecondAbnormalEnd) {
    TOfferFixture f;
    const QString name = f.Path("prog.bas");
    WriteAll(name, "a\n");
    TRecoveredDocument copy = Copy(name, "a\nb\n");
    copy.Base = TDiskState::Of(name);
    LeaveAbandoned(f.Root(), {copy});
    WriteAll(name, "a\nfrom elsewhere\n");
    QFile(name).setFileTime(QFileInfo(name).lastModified().addSecs(7),
                            QFileDevice::FileModificationTime);
    ASSERT_EQ(f.Start(TMsgResult::Yes), TOffer::Restored);
    const QString session = f.docs->Recovery()->SessionFolder();
    ASSERT_EQ(f.SessionCopies(), 1);
    // The session's copy as the next start reads it.
    const QString left = f.Path("other/left");
    ASSERT_TRUE(QDir().mkpath(left));
    for (const QString &n : QDir(session).entryList({"*.name", "*.txt"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(session + "/" + n, left + "/" + n));
    TRecoveryStore other(f.Path("other"));
    const QList<TRecoveredDocument> again = other.ClaimAbandoned();
    ASSERT_EQ(again.size(), 1);
    EXPECT_TRUE(again[0].BaseKnown);
    EXPECT_TRUE(again[0].Base == copy.Base);
    EXPECT_EQ(again[0].Text, QByteArray("a\nb\n"));
}

} // namespace
