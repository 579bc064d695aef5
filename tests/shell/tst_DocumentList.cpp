// The document rules without a window: TDocumentList over a fake editor
// document and a fake view that answers the questions from a script and
// records what it was asked. Files are real, in a temporary folder.
#include "CoreFakes.h"
#include "cFileHistory.h"
#include "cRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmar;

using namespace coretest;
using namespace quillpad;

namespace {

// A list with its view and history; the documents are shown as they are selected.
struct TFixture {
    QTemporaryDir dir; // outlives the documents and their recovery store
    TFakeView view;
    TFileHistory history;
    // docs is declared after view and history because it is built from references to them, and
    // members are initialised in declaration order.
    TDocumentList docs{view, history};

    QString Path(const char *name) const { return dir.path() + QLatin1Char('/') + name; }
    // Only when Add succeeds does the new last index become current and shown, the way selecting a
    // new tab would; read false creates the document without touching the disk.
    TFileItem *Open(const QString &name, bool read = true) {
        TFileItem *it = docs.Add(name, read);
        if (it) {
            view.Current = docs.Count() - 1;
            docs.SetShown(view.Current);
        }
        return it;
    }
    // The cast holds because every document in these tests comes from the fake view.
    static TFakeDocument &Doc(TFileItem *it) { return static_cast<TFakeDocument &>(*it->Doc); }
};

} // namespace

// The cases trace detection: a BOM gives Utf8Bom; byte E9 with a lone CR ending gives windows-1252
// and line ending 1; a NUL byte marks the file binary and read-only; the LF files give line ending
// 2.
TEST(DocumentList, ReadingAFileKeepsItsEncodingAndMarksBinariesReadOnly) {
    struct {
        const char *name;
        QByteArray bytes;
        TTextEncoding encoding;
        bool binary;
        int eol; // the document's line ending (0 CR LF, 1 CR, 2 LF)
    } cases[] = {
        {"plain.bas", "a = 1\r\nb = 2\r\n", TTextEncoding::Utf8(), false, 0},
        {"bom.bas", "\xEF\xBB\xBFx = 1\n", TTextEncoding::Utf8Bom(), false, 2},
        {"page.bas", "' caf\xE9\r", TTextEncoding::Page("windows-1252"), false, 1},
        {"nul.bin", QByteArray("ab\0cd\n", 6), TTextEncoding::Utf8(), true, 2},
    };
    for (const auto &c : cases) {
        TFixture f;
        const QString name = f.Path(c.name);
        WriteAll(name, c.bytes);
        TFileItem *it = f.Open(name);
        ASSERT_NE(it, nullptr) << c.name;
        EXPECT_EQ(it->Encoding, c.encoding) << c.name;
        EXPECT_EQ(it->Binary, c.binary) << c.name;
        EXPECT_EQ(TFixture::Doc(it).ReadOnly, c.binary) << c.name;
        EXPECT_EQ(TFixture::Doc(it).Eol, c.eol) << c.name;
        // Opened unmodified with nothing to undo; a binary file is told once.
        EXPECT_FALSE(f.docs.ItemModified(it)) << c.name;
        EXPECT_EQ(TFixture::Doc(it).UndoSteps, 0) << c.name;
        EXPECT_EQ(f.view.Questions.size(), c.binary ? 1u : 0u) << c.name;
        // A file read from disk gets a non-zero write stamp, which the change checks below
        // compare; an untitled document keeps 0.
        EXPECT_NE(it->WriteTime, 0) << c.name;
    }
    // A new document takes the platform's line ending.
    TFixture f;
    TFileItem *untitled = f.Open(UntitledDocumentName(), false);
    EXPECT_EQ(TFixture::Doc(untitled).Eol, DefaultLineEnding());
    EXPECT_EQ(untitled->WriteTime, 0);
    // Folding starts as kFoldingCategories zero bytes.
    EXPECT_EQ(untitled->Folding, QByteArray(TFileItem::kFoldingCategories, 0));
}

// Row 2 shows that with prompting off, typed text is dropped without a question; Cancel keeps the
// document; Yes on an untitled document closes only if the save dialog succeeds; a binary file
// answers Yes, then OK to the refusal notice, and stays open.
TEST(DocumentList, CloseAsksOnlyForUnsavedChangesAndKeepsWhatWasNotSaved) {
    enum TKind { Saved, Typed, TypedUntitled, TypedBinary };
    struct {
        TKind kind;
        bool prompt;
        std::vector<TMsgResult> answers;
        bool saveDialogOk;
        bool closes;
        bool asked;
        bool written; // the file holds the typed text afterwards
    } cases[] = {
        {Saved, true, {}, false, true, false, false},
        {Typed, false, {}, false, true, false, false},
        {Typed, true, {TMsgResult::No}, false, true, true, false},
        {Typed, true, {TMsgResult::Cancel}, false, false, true, false},
        {Typed, true, {TMsgResult::Yes}, false, true, true, true},
        // A save that does not happen keeps the document open.
        {TypedUntitled, true, {TMsgResult::Yes}, false, false, true, false},
        {TypedUntitled, true, {TMsgResult::Yes}, true, true, true, true},
        {TypedBinary, true, {TMsgResult::Yes, TMsgResult::OK}, false, false, true, false},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(row++);
        TFixture f;
        const QString name = f.Path(c.kind == TypedBinary ? "data.bin" : "prog.bas");
        const QByteArray original = c.kind == TypedBinary ? QByteArray("a\0b\n", 4) : "old\n";
        QString written = name;
        TFileItem *it = nullptr;
        if (c.kind == TypedUntitled) {
            it = f.Open(UntitledDocumentName(), false);
            written = f.Path("chosen.bas");
            // A save answer holds the dialog's result, the chosen path and the filter number.
            f.view.SaveAnswers.push_back({c.saveDialogOk, written, 1});
        } else {
            WriteAll(name, original);
            it = f.Open(name);
        }
        // Clearing removes the notice given when the binary file was opened, so only close
        // questions are counted.
        f.view.Questions.clear();
        if (c.kind != Saved)
            TFixture::Doc(it).Type("typed\n");
        f.view.Answers.assign(c.answers.begin(), c.answers.end());
        // The name is taken before QueryClose because a save-as can rename the document.
        const QString asked = it->FileName;

        const bool closes = f.docs.QueryClose(c.prompt);
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(!f.view.Questions.empty(), c.asked);
        if (c.asked) {
            EXPECT_EQ(f.view.Questions[0].Text,
                      "Do you want to save the changes made to " + asked + "?");
        }
        EXPECT_EQ(ReadAll(written) == "typed\n", c.written);
        if (c.kind != TypedUntitled) {
            // Whenever nothing was written, the file on disk must still hold its original bytes.
            EXPECT_TRUE(c.written || ReadAll(name) == original) << "the file was not touched";
        }
        // Every busy state entered during the close must have been left again.
        EXPECT_EQ(f.view.Busy, 0);
    }
}

// Find matches A.BAS against a.bas; removing a document clears the shown index to -1 and adds its
// name to the list kept for the session until ClearOpenAtClose.
TEST(DocumentList, RemoveForgetsTheDocumentAndKeepsItsNameForTheSession) {
    TFixture f;
    WriteAll(f.Path("a.bas"), "a\n");
    WriteAll(f.Path("b.bas"), "b\n");
    f.Open(f.Path("a.bas"));
    f.Open(f.Path("b.bas"));
    EXPECT_EQ(f.docs.Find(f.Path("A.BAS")), 0) << "names compare case-blind";
    f.docs.Remove(0);
    EXPECT_EQ(f.docs.Count(), 1);
    EXPECT_EQ(f.docs.Shown(), -1);
    EXPECT_FALSE(f.docs.IsOpen(f.Path("a.bas")));
    EXPECT_EQ(f.docs.OpenAtClose(), QStringList{f.Path("a.bas")});
    f.docs.ClearOpenAtClose();
    EXPECT_TRUE(f.docs.OpenAtClose().isEmpty());
}

// No save answer is queued, so every save-as offered is cancelled: untitled and read-only files
// therefore write nothing, a deleted file is asked about first, and a binary file is refused with
// a notice.
TEST(DocumentList, SaveWritesInPlaceOrGoesThroughSaveAs) {
    enum TState { OnDisk, Untitled, ReadOnly, Deleted, Binary };
    struct {
        TState state;
        bool saveDialog; // save goes through save-as
        bool written;    // the document's own file holds the typed text
    } cases[] = {
        {OnDisk, false, true},   {Untitled, true, false},
        {ReadOnly, true, false}, {Deleted, false, false}, // asks first; Cancel writes nothing
        {Binary, false, false},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(row++);
        TFixture f;
        const QString name = f.Path(c.state == Binary ? "x.bin" : "x.bas");
        const QByteArray original = c.state == Binary ? QByteArray("\0\1\2", 3) : "old\n";
        TFileItem *it = nullptr;
        if (c.state == Untitled) {
            it = f.Open(UntitledDocumentName(), false);
        } else {
            WriteAll(name, original);
            it = f.Open(name);
        }
        // Owner-read-only makes the in-place write impossible, which sends the save through
        // save-as.
        if (c.state == ReadOnly)
            QFile::setPermissions(name, QFileDevice::ReadOwner);
        if (c.state == Deleted)
            QFile::remove(name);
        TFixture::Doc(it).Type("typed\n");
        // Save-as is cancelled: only whether it was offered counts here.
        const bool saved = f.docs.Save();
        EXPECT_EQ(saved, c.written);
        EXPECT_EQ(f.view.SaveDialogs > 0, c.saveDialog);
        EXPECT_EQ(ReadAll(name) == "typed\n", c.written);
        EXPECT_EQ(f.docs.ItemModified(it), !c.written);
        // The history gains the name only when the file is really written.
        EXPECT_EQ(f.history.Items().contains(name), c.written);
        if (c.state == Binary) {
            EXPECT_EQ(ReadAll(name), original);
            EXPECT_TRUE(f.view.Questions.back().Text.contains("is never saved"));
        }
        // Write permission is restored so the temporary folder ends with an ordinary file.
        QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// A file deleted or moved on the disk goes back to its own path when the user
// agrees, even when its folder went too; No offers save-as, Cancel does nothing.
TEST(DocumentList, SaveWritesADeletedFileBackToItsOwnPath) {
    struct {
        TMsgResult answer;
        bool folderGone;
        bool written, saveDialog;
    } cases[] = {
        {TMsgResult::Yes, false, true, false},
        {TMsgResult::Yes, true, true, false},
        {TMsgResult::No, false, false, true},
        {TMsgResult::Cancel, false, false, false},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(row++);
        TFixture f;
        // A folder name with a space and a non-ASCII file name check that the path is rebuilt
        // exactly, even after its folder is removed.
        ASSERT_TRUE(QDir().mkpath(f.Path("Mes programmes")));
        const QString name = f.Path("Mes programmes/clignot\u00e9.bas");
        WriteAll(name, "old\r\n");
        TFileItem *it = f.Open(name);
        TFixture::Doc(it).Type("typed\r\n");
        if (c.folderGone)
            ASSERT_TRUE(QDir(f.Path("Mes programmes")).removeRecursively());
        else
            ASSERT_TRUE(QFile::remove(name));
        // The first look notices the deletion and asks once; Save then asks whether to write the
        // text there again.
        f.docs.CheckChangedOnDisk(it);
        ASSERT_EQ(f.view.Questions.size(), 1u);
        EXPECT_TRUE(f.view.Questions[0].Text.contains("has been deleted or moved"));
        f.view.Answers = {c.answer};
        EXPECT_EQ(f.docs.Save(), c.written);
        ASSERT_EQ(f.view.Questions.size(), 2u);
        EXPECT_TRUE(f.view.Questions[1].Text.contains("Save the text in the editor there again?"));
        EXPECT_EQ(f.view.SaveDialogs > 0, c.saveDialog);
        // ReadAll yields "<missing>" for a file that is absent, so No and Cancel leave nothing on
        // disk.
        EXPECT_EQ(ReadAll(name), c.written ? QByteArray("typed\r\n") : QByteArray("<missing>"));
        EXPECT_EQ(f.docs.ItemModified(it), !c.written);
        EXPECT_EQ(it->FileName, name) << "the document keeps its name";
        if (c.written) {
            // Saved again later without a question: the file is its own once more.
            TFixture::Doc(it).Type("again\r\n");
            EXPECT_TRUE(f.docs.Save());
            EXPECT_EQ(f.view.Questions.size(), 2u);
            EXPECT_EQ(ReadAll(name), QByteArray("again\r\n"));
        }
    }
}

// Save-as starts where the document lives, with its own name and the filter
// of its extension; new documents start in the last save folder.
TEST(DocumentList, SaveDialogStartsInTheDocumentsOwnFolder) {
    // A name with a folder keeps that folder and its full name; an untitled or relative name
    // starts in the last save folder with the extension dropped; .bas gives filter 1, or 2 when
    // pbpFirst; .pbp 2; .INC 5 regardless of case; .txt 6.
    struct {
        const char *name;
        bool pbpFirst;
        const char *folder, *proposed;
        int filter;
    } cases[] = {
        {"/home/ann/My Projects/blink.bas", false, "/home/ann/My Projects", "blink.bas", 1},
        {"/home/ann/My Projects/blink.bas", true, "/home/ann/My Projects", "blink.bas", 2},
        {"/home/ann/p/serial.pbp", false, "/home/ann/p", "serial.pbp", 2},
        {"/home/ann/p/lib.INC", false, "/home/ann/p", "lib.INC", 5},
        {"/home/ann/p/notes.txt", false, "/home/ann/p", "notes.txt", 6},
        {"Untitled.bas", false, "/last", "Untitled", 1},
        {"lib/helper.bas", false, "/last", "helper", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TFileItem item;
        item.SetName(QString::fromUtf8(c.name));
        const TSaveDialogStart s = SaveDialogStart(item, c.pbpFirst, "/last", "/default");
        EXPECT_EQ(s.Folder, QString::fromUtf8(c.folder));
        EXPECT_EQ(s.Name, QString::fromUtf8(c.proposed));
        EXPECT_EQ(s.Filter, c.filter);
    }
    TFileItem untitled;
    untitled.SetName(UntitledDocumentName());
    // With an empty last save folder the dialog falls back to the default folder.
    EXPECT_EQ(SaveDialogStart(untitled, false, "", "/default").Folder, "/default");
}

// A windows-1252 file stays in its page while every character fits: é and à become E9 and E0; a
// BOM file keeps its BOM; Ω, U+03A9, does not fit, so the user is asked: Cancel leaves the file
// untouched, Yes rewrites it in UTF-8 without a BOM.
TEST(DocumentList, SaveKeepsTheEncodingOrAsksForUtf8) {
    struct {
        QByteArray file;  // as read
        QString typed;    // the text written back
        TMsgResult reply; // to "Save in UTF-8?"
        bool asked;
        QByteArray after; // the file afterwards
        TTextEncoding encoding;
    } cases[] = {
        {"caf\xE9\n", QString::fromUtf8("caf\xC3\xA9 \xC3\xA0\n"), TMsgResult::Cancel, false,
         "caf\xE9 \xE0\n", TTextEncoding::Page("windows-1252")},
        {"\xEF\xBB\xBFx\n", "y\n", TMsgResult::Cancel, false, "\xEF\xBB\xBFy\n",
         TTextEncoding::Utf8Bom()},
        {"caf\xE9\n", QString::fromUtf8("\xCE\xA9\n"), TMsgResult::Cancel, true, "caf\xE9\n",
         TTextEncoding::Page("windows-1252")},
        {"caf\xE9\n", QString::fromUtf8("\xCE\xA9\n"), TMsgResult::Yes, true, "\xCE\xA9\n",
         TTextEncoding::Utf8()},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(row++);
        TFixture f;
        const QString name = f.Path("enc.bas");
        WriteAll(name, c.file);
        TFileItem *it = f.Open(name);
        TFixture::Doc(it).Type(c.typed.toUtf8());
        f.view.Answers = {c.reply};
        // Save reports success exactly when the bytes on disk changed.
        EXPECT_EQ(f.docs.Save(), c.after != c.file);
        EXPECT_EQ(!f.view.Questions.empty(), c.asked);
        if (c.asked) {
            EXPECT_TRUE(f.view.Questions[0].Text.contains("(U+03A9)"))
                << f.view.Questions[0].Text.toStdString();
        }
        EXPECT_EQ(ReadAll(name), c.after);
        EXPECT_EQ(it->Encoding, c.encoding);
    }
}

// A name typed without an extension takes its filter's extension; with pbpFirst, filter 1 means
// .pbp and 2 means .bas; a typed .txt wins over filter 5; filter 9 falls back to .bas; filters 3
// and 4 export an HTML or RTF copy and leave the document untitled and modified.
TEST(DocumentList, SaveAsTakesTheFilterExtensionOrExportsACopy) {
    struct {
        bool pbpFirst;
        const char *typed; // the name as typed in the dialog
        int filter;
        const char *written;   // the file written
        const char *afterName; // the document's name afterwards ("" unchanged)
        QByteArray content;
    } cases[] = {
        {false, "prog", 1, "prog.bas", "prog.bas", "text\n"},
        {true, "prog", 1, "prog.pbp", "prog.pbp", "text\n"},
        {true, "prog", 2, "prog.bas", "prog.bas", "text\n"},
        {false, "prog", 5, "prog.inc", "prog.inc", "text\n"},
        {false, "prog.txt", 5, "prog.txt", "prog.txt", "text\n"},
        {false, "prog", 9, "prog.bas", "prog.bas", "text\n"},
        {false, "my.prog", 3, "my.htm", "", "html:my.prog:text\n"},
        {false, "page", 4, "page.rtf", "", "rtf:page.rtf:text\n"},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(row++);
        TFixture f;
        f.view.Pbp = c.pbpFirst;
        TFileItem *it = f.Open(UntitledDocumentName(), false);
        TFixture::Doc(it).Type("text\n");
        f.view.SaveAnswers.push_back({true, f.Path(c.typed), c.filter});
        EXPECT_TRUE(f.docs.SaveAs(0));
        // The filters offered depend only on the pbpFirst choice.
        EXPECT_EQ(f.view.LastFilters, SaveFilters(c.pbpFirst));
        EXPECT_EQ(ReadAll(f.Path(c.written)), c.content);
        const bool renamed = *c.afterName != 0;
        EXPECT_EQ(it->FileName, renamed ? f.Path(c.afterName) : UntitledDocumentName());
        EXPECT_EQ(f.docs.ItemModified(it), !renamed);
        EXPECT_EQ(f.view.RenamedIndexes, renamed ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(f.history.Items(), renamed ? QStringList{it->FileName} : QStringList{});
        // The last save folder follows every write, including exports.
        EXPECT_EQ(f.docs.LastSaveFolder(), f.dir.path());
        // StoredShown counts how many times the shown document's state was stored; one save-as
        // stores it once.
        EXPECT_EQ(f.view.StoredShown, 1);
    }
}

// Each case looks twice: answering No keeps the text without recording the new stamp, so the
// second look asks again; Yes reloads, and the second look finds nothing new; a deletion is told
// once and then marked with DeletedNoticed.
TEST(DocumentList, ChangesOnTheDiskAreToldAndNeverOverwriteTypedText) {
    enum TChange { Rewritten, Deleted };
    struct {
        TChange change;
        bool typed;
        bool prompt; // FileChangePrompt
        std::vector<TMsgResult> answers;
        int questions; // after two looks: a file kept as it was is asked about again
        bool reloaded;
    } cases[] = {
        {Rewritten, false, false, {}, 0, true},               // silent reload
        {Rewritten, false, true, {TMsgResult::No}, 2, false}, // asked, kept
        {Rewritten, false, true, {TMsgResult::Yes}, 1, true}, // asked, reloaded
        {Rewritten, true, false, {TMsgResult::No}, 2, false}, // typed text: always asked
        {Rewritten, true, false, {TMsgResult::Yes}, 1, true},
        {Deleted, true, true, {}, 1, false}, // told once
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(row++);
        TFixture f;
        f.view.Prompt = c.prompt;
        const QString name = f.Path("disk.bas");
        WriteAll(name, "one\n");
        TFileItem *it = f.Open(name);
        if (c.typed)
            TFixture::Doc(it).Type("typed\n");
        if (c.change == Deleted) {
            QFile::remove(name);
        } else {
            WriteAll(name, "two\n");
            it->WriteTime -= 1000; // the stamp differs whatever the clock's resolution
        }
        f.view.Answers.assign(c.answers.begin(), c.answers.end());
        f.docs.CheckChangedOnDisk(it);
        f.docs.CheckChangedOnDisk(it);
        // A silent reload happens only when nothing was typed and prompting is off; typed text is
        // always asked about first.
        EXPECT_EQ(int(f.view.Questions.size()), c.questions);
        EXPECT_EQ(it->Doc->Bytes() == "two\n", c.reloaded);
        EXPECT_EQ(f.view.Reloads, c.reloaded ? 1 : 0);
        if (c.reloaded) {
            EXPECT_FALSE(f.docs.ItemModified(it));
        }
        EXPECT_EQ(it->DeletedNoticed, c.change == Deleted);
    }
}

// Without typed text the question is about reloading and writing is never allowed; with typed text
// Yes allows writing, No refuses, and Cancel refuses and also sets stop so the caller ends the
// save.
TEST(DocumentList, SaveAsksBeforeReplacingAFileChangedElsewhere) {
    struct {
        bool typed;
        TMsgResult answer;
        bool asked;
        bool result;
        QByteArray after;
    } cases[] = {
        // Nothing typed here: the other program's text is taken (a reload question).
        {false, TMsgResult::Yes, true, false, "theirs\n"},
        {true, TMsgResult::No, true, false, "theirs\n"},
        {true, TMsgResult::Cancel, true, false, "theirs\n"},
        {true, TMsgResult::Yes, true, true, "mine\n"},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(row++);
        TFixture f;
        const QString name = f.Path("shared.bas");
        WriteAll(name, "first\n");
        TFileItem *it = f.Open(name);
        WriteAll(name, "theirs\n");
        it->WriteTime -= 1000;
        if (c.typed)
            TFixture::Doc(it).Type("mine\n");
        f.view.Answers = {c.answer};
        bool stop = false;
        const bool mayWrite = f.docs.ConfirmWriteOverDisk(it, stop);
        EXPECT_EQ(mayWrite, c.result);
        EXPECT_EQ(stop, c.answer == TMsgResult::Cancel && c.typed);
        EXPECT_EQ(!f.view.Questions.empty(), c.asked);
        if (c.typed) {
            EXPECT_TRUE(f.view.Questions[0].Text.endsWith(
                "has been changed by another program. Replace it with the text in the editor?"));
        }
        if (mayWrite) {
            // Write runs only when allowed, so every refusal leaves the other program's text on
            // disk.
            EXPECT_TRUE(f.docs.Write(it, name));
        }
        EXPECT_EQ(ReadAll(name), c.after);
    }
}

// SaveAll writes the modified file, skips the binary file and the untouched untitled document, and
// opens a dialog only for the typed new document, whose name "new" takes .bas from filter 1.
TEST(DocumentList, SaveAllWritesFilesAndOffersSaveAsForNewDocuments) {
    TFixture f;
    const QString a = f.Path("a.bas"), bin = f.Path("b.bin");
    WriteAll(a, "a\n");
    WriteAll(bin, QByteArray("\0b", 2));
    TFileItem *ia = f.Open(a);
    TFileItem *ib = f.Open(bin);
    TFileItem *untouched = f.Open(UntitledDocumentName(), false);
    TFileItem *typed = f.Open(UntitledDocumentName(), false);
    Q_UNUSED(ib);
    Q_UNUSED(untouched);
    f.docs.SetShown(-1); // the stored flags count for every document
    TFixture::Doc(ia).Type("A\n");
    ia->Modified = true;
    TFixture::Doc(typed).Type("new\n");
    typed->Modified = true;
    f.view.SaveAnswers.push_back({true, f.Path("new"), 1});
    f.view.Questions.clear();
    EXPECT_TRUE(f.docs.SaveAll());
    EXPECT_EQ(ReadAll(a), "A\n");
    EXPECT_EQ(ReadAll(bin), QByteArray("\0b", 2));
    EXPECT_EQ(f.view.SaveDialogs, 1) << "only the typed new document asks for a name";
    // The extension added by the filter is what appears on disk and in the document's new name.
    EXPECT_EQ(ReadAll(f.Path("new.bas")), "new\n");
    EXPECT_EQ(typed->FileName, f.Path("new.bas"));
    EXPECT_TRUE(f.view.Questions.empty());
    // StoredShown reaches 2: once for the save-all, then once for the save-as it opened.
    EXPECT_EQ(f.view.StoredShown, 2); // save-all, then its save-as
}

// A recovery copy exists only for unsaved text: storing writes nothing for an unmodified document,
// writes a copy and a non-zero hash after typing, and a save followed by storing removes the copy
// and resets the hash to 0.
TEST(DocumentList, RecoveryCopiesFollowUnsavedText) {
    TFixture f;
    // The recovery store lives under the temporary folder and is started before any document
    // opens.
    f.docs.SetRecovery(std::make_unique<TRecoveryStore>(f.Path("rec")));
    ASSERT_TRUE(f.docs.Recovery()->Start());
    const QString name = f.Path("r.bas");
    WriteAll(name, "saved\n");
    TFileItem *it = f.Open(name);
    const QDir session(f.docs.Recovery()->SessionFolder());
    const auto copies = [&session] {
        return session.entryList(QDir::Files | QDir::NoDotAndDotDot).size();
    };
    const qsizetype empty = copies();
    f.docs.StoreRecoveryCopies();
    EXPECT_EQ(copies(), empty) << "an unmodified document has no copy";
    TFixture::Doc(it).Type("unsaved\n");
    f.docs.StoreRecoveryCopies();
    EXPECT_GT(copies(), empty);
    EXPECT_NE(it->RecoveryHash, 0u);
    ASSERT_TRUE(f.docs.Save());
    f.docs.StoreRecoveryCopies();
    EXPECT_EQ(copies(), empty) << "a saved document's copy goes";
    EXPECT_EQ(it->RecoveryHash, 0u);
}
