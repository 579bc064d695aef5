#pragma once
// Fakes of what the shell's core rules use of the window: an editor document
// and one view answering for both the document list and the compile commands
// (as the main window does), scripted answers and a record of the calls.
#include "cCompileFlow.h"
#include "cDocuments.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// Readable failures.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace coretest {

// An editor document as the rules see it: bytes, a save point, an undo history.
class TFakeDocument final : public quillpad::TDocumentHandle {
public:
    QByteArray Bytes() const override { return m_text; }
    // Eol comes from DetectLineEnding, with eolFallback used when none is found. A load counts as
    // a change and an undo step, so callers must call SetSavePoint and EmptyUndoBuffer afterwards
    // to look freshly opened.
    void Load(const QByteArray &utf8, int eolFallback, bool readOnly) override {
        m_text = utf8;
        Eol = quillpad::DetectLineEnding(utf8, eolFallback);
        ReadOnly = readOnly;
        m_modified = true; // a replacement is a change until the save point moves
        ++UndoSteps;
    }
    void SetSavePoint() override { m_modified = false; }
    void EmptyUndoBuffer() override { UndoSteps = 0; }
    bool Modified() const override { return m_modified; }
    // What the user types.
    void Type(const QByteArray &utf8) {
        // The whole buffer is replaced, as in Load, but Eol and ReadOnly are left unchanged.
        m_text = utf8;
        m_modified = true;
        ++UndoSteps;
    }

    // The value stays -1 until the first Load.
    int Eol = -1;
    bool ReadOnly = false;
    // Counts the Load and Type calls made since the last EmptyUndoBuffer.
    int UndoSteps = 0;

private:
    QByteArray m_text;
    bool m_modified = false;
};

class TFakeView final : public quillpad::TDocumentView, public quillpad::TCompileView {
public:
    struct TQuestion {
        QString Title, Text;
        int Buttons;
    };
    struct TSaveAnswer {
        bool Ok;
        QString Name;
        int Filter;
    };

    // --- Both views ---
    velmar::TMsgResult Ask(const QString &title, const QString &text, velmar::TMsgKind,
                           int buttons) override {
        Questions.push_back({title, text, buttons});
        Log << "Ask " + title;
        // With no scripted answer, the result is OK when the buttons include mbOK and Cancel
        // otherwise. A scripted answer is used once per question, in order, whatever the buttons
        // are.
        if (Answers.empty())
            return buttons & velmar::mbOK ? velmar::TMsgResult::OK : velmar::TMsgResult::Cancel;
        const velmar::TMsgResult r = Answers.front();
        Answers.pop_front();
        return r;
    }
    bool AskSaveName(const quillpad::TFileItem &, const QStringList &filters, QString &name,
                     int &filter) override {
        // The dialog is counted and logged even with nothing queued. An empty queue acts as a
        // cancel: it returns false and leaves name and filter untouched.
        ++SaveDialogs;
        Log << "SaveDialog";
        LastFilters = filters;
        if (SaveAnswers.empty())
            return false;
        const TSaveAnswer a = SaveAnswers.front();
        SaveAnswers.pop_front();
        name = a.Name;
        filter = a.Filter;
        return a.Ok;
    }
    QByteArray Export(const quillpad::TFileItem &item, bool html, const QString &title) override {
        // The prefix tells the format apart. For example, html with the title "T" and the bytes
        // "x" gives "html:T:x".
        return (html ? "html:" : "rtf:") + title.toUtf8() + ":" + item.Doc->Bytes();
    }
    std::unique_ptr<quillpad::TDocumentHandle> CreateDocument() override {
        return std::make_unique<TFakeDocument>();
    }
    int CurrentIndex() const override { return Current; }
    void StoreShown() override {
        ++StoredShown;
        Log << "StoreShown";
    }
    bool FileChangePrompt() const override { return Prompt; }
    bool PbpFirst() const override { return Pbp; }
    void BeginBusy() override {
        ++Busy;
        Log << "BeginBusy";
    }
    void EndBusy() override {
        --Busy;
        Log << "EndBusy";
    }
    void SavedStateChanged(quillpad::TFileItem &) override { ++SavedStates; }
    void EncodingChanged(quillpad::TFileItem &) override { ++Encodings; }
    void Reloaded(quillpad::TFileItem &) override { ++Reloads; }
    void Renamed(int index) override { RenamedIndexes.push_back(index); }
    quillpad::TFileItem *ShowFile(const QString &fileName, bool asNew) override {
        // " (new)" is appended to the name when asNew is set. Without OnShowFile, the call shows
        // nothing and returns nullptr.
        Log << QStringLiteral("ShowFile %1%2").arg(fileName, asNew ? " (new)" : "");
        return OnShowFile ? OnShowFile(fileName, asNew) : nullptr;
    }
    void Recovered(quillpad::TFileItem &item) override { Log << "Recovered " + item.FileName; }

    // --- The compile view ---
    bool SearchCompilerFolder() override {
        // This always reports that no compiler folder was found.
        Log << "SearchCompilerFolder";
        return false;
    }
    void CompilerChanged() override { Log << "CompilerChanged"; }
    QString TargetDevice() const override { return Device; }
    bool IsAssemblerFile(const QString &fileName) const override {
        // Only a case-sensitive ".asm" suffix counts as an assembler file.
        return fileName.endsWith(".asm");
    }
    void ClearMarks() override { Log << "ClearMarks"; }
    void ShowResults(bool show) override { Log << (show ? "ShowResults" : "HideResults"); }
    void ShowEntries() override { Log << "ShowEntries"; }
    void RepaintEditor() override { Log << "RepaintEditor"; }
    void StatusReady() override { Log << "StatusReady"; }
    void StatusFailed() override { Log << "StatusFailed"; }
    bool ClearUndoAfterCompile() const override { return ClearUndoSetting; }
    bool JumpToFirstError() const override { return JumpSetting; }
    void ClearUndo() override { Log << "ClearUndo"; }
    void CompileEnded() override { Log << "CompileEnded"; }
    bool TakeTypedPort() override {
        // Returns PortUsable, which is false unless a test sets it.
        Log << "TakeTypedPort";
        return PortUsable;
    }

    // Shows (opens when needed) a document for ShowFile; none when unset.
    std::function<quillpad::TFileItem *(const QString &, bool)> OnShowFile;
    QStringList Log; // the compile view's calls and every question, in order
    QString Device = QStringLiteral("16F628A");
    bool ClearUndoSetting = true, JumpSetting = true, PortUsable = false;
    int Current = -1;
    bool Prompt = true;
    bool Pbp = false;
    std::deque<velmar::TMsgResult> Answers;
    std::deque<TSaveAnswer> SaveAnswers;
    std::vector<TQuestion> Questions;
    QStringList LastFilters;
    // Busy rises on BeginBusy and falls on EndBusy, so it is back to zero once every BeginBusy has
    // been matched.
    int SaveDialogs = 0, StoredShown = 0, Busy = 0, SavedStates = 0, Encodings = 0, Reloads = 0;
    std::vector<int> RenamedIndexes;
};

// An unreadable file yields "<missing>" rather than an empty array, so it cannot be mistaken for
// an empty file.
inline QByteArray ReadAll(const QString &name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void WriteAll(const QString &name, const QByteArray &bytes) {
    QFile f(name);
    // If the open fails, ASSERT_TRUE records a fatal failure and returns from this helper.
    // Truncate replaces any earlier content.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace coretest
