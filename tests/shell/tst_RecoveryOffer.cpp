// The start-up recovery offer without a window: copies left by a session that
// ended abnormally, offered once through the fake view, restored into their
// documents, discarded or kept for the next start.
#include "CoreFakes.h"
#include "cRecovery.h"
#include "cShellCore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

using namespace coretest;
using namespace velmar;
using namespace quillpad;

namespace {

using TOffer = TDocumentList::TRecoveryOffer;

// Leaves copies as a session that ended abnormally does: written by a store,
// its folder kept without the lock a running owner holds.
void LeaveAbandoned(const QString &root, const QList<TRecoveredDocument> &docs) {
    const QString left = root + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    TRecoveryStore store(root);
    ASSERT_TRUE(store.Start());
    int id = 0;
    for (const TRecoveredDocument &d : docs)
        ASSERT_TRUE(store.Store(++id, d.FileName, d.Text, d.Encoding));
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
                   {{onDisk, "' Caf\xc3\xa9\r\nx = 1\r\n", TTextEncoding::Page("windows-1252")},
                    {gone, "y VAR BYTE\n", TTextEncoding()},
                    {binary, "text\n", TTextEncoding()}});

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
        LeaveAbandoned(f.Root(), {{name, "typed\n", TTextEncoding()}});
        EXPECT_EQ(f.Start(c.answer), c.result);
        EXPECT_EQ(f.view.Questions.size(), 1u);
        EXPECT_EQ(f.docs->Count(), 0) << "nothing is opened";
        EXPECT_EQ(f.Start(TMsgResult::No), c.askedAgain ? TOffer::Discarded : TOffer::Nothing);
        EXPECT_EQ(f.view.Questions.size(), c.askedAgain ? 1u : 0u);
        EXPECT_EQ(ReadAll(name), QByteArray("saved\n"));
    }
}

} // namespace
