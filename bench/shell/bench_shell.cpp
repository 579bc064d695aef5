// Figures of the main window, each as a ratio measured in one run:
//  - a key press that completes a declaration, until the code explorer shows
//    it, in a 20 000-line program: median against the 150 ms goal, and against
//    a bare parse of the same text;
//  - opening a 100 000-line file and colouring all of it, against a plain
//    QsciScintilla with QsciLexerCPP on the same bytes;
//  - start-up of the whole window against a bare window with the editor;
//  - Comment on all of a 50 000-line program (and its Undo) through the
//    window's command, against a plain replace of the same text in the same
//    editor.
#include "PicBasic.h"
#include "UnitExplorer.h"
#include "UnitMain.h"
#include "cExplorer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QToolBar>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>
using namespace quillpad;

namespace {
// Set by main to a temporary folder that lives until main returns; WriteProgram places every
// generated program in it, so it must be set before any benchmark runs.
QTemporaryDir *gDir = nullptr;

// A PIC BASIC program of about `lines` lines: declarations, labels and code.
QByteArray Program(int lines) {
    // Each pass of the loop adds exactly ten lines, so the count is rounded up to a multiple of
    // ten: 20000 lines takes 2000 passes, with i running from 0 to 1999, and i % 250 keeps each
    // constant between 0 and 249.
    QByteArray out;
    // Reserves an estimated 24 bytes per line so the appends seldom reallocate.
    out.reserve(lines * 24);
    int n = 0;
    for (int i = 0; n < lines; ++i) {
        out += "v" + QByteArray::number(i) + " VAR BYTE\r\n";
        out += "c" + QByteArray::number(i) + " CON " + QByteArray::number(i % 250) + "\r\n";
        out += "L" + QByteArray::number(i) + ":\r\n";
        out +=
            "    v" + QByteArray::number(i) + " = v" + QByteArray::number(i) + " + 1 ' count\r\n";
        out += "    IF v" + QByteArray::number(i) + " < 10 THEN L" + QByteArray::number(i) + "\r\n";
        out += "    HIGH PORTB.0 : PAUSE 100\r\n";
        out += "asm\r\n    movwf PORTB ; keep\r\nendasm\r\n";
        out += "    GOTO L" + QByteArray::number(i) + "\r\n";
        n += 10;
    }
    return out;
}

// Returns the path of the file in gDir, which the benchmarks then open in the window.
QString WriteProgram(const QString &name, int lines) {
    const QString path = gDir->path() + "/" + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(Program(lines));
    return path;
}

// Scans the children of one explorer category by index and compares names exactly, so the cost
// grows with the size of that category.
bool ExplorerHas(TMainForm &form, int category, const QString &name) {
    const TExplorerNode *cat = form.Explorer()->Model().Category(category);
    for (int i = 0; i < cat->ChildCount(); ++i)
        if (cat->Child(i)->Name == name)
            return true;
    return false;
}

// Pumps the event loop in slices of at most 1 ms until the condition holds and the form's schedule
// has stopped parsing. It returns false once 20 s have passed. Called with a condition that is
// always true, it only waits for parsing to finish.
bool Wait(TMainForm &form, const std::function<bool()> &cond) {
    QElapsedTimer t;
    t.start();
    while (!cond() || form.Schedule().Parsing()) {
        if (t.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Iterations(1) makes the outer loop run once, so every sample comes from the 21 inner rounds.
void BM_KeyPressToExplorer20k(benchmark::State &state) {
    const QString file = WriteProgram("key.bas", 20000);
    std::vector<double> ms;
    double parseMs = 0;
    for (auto _ : state) {
        TMainForm form({file});
        form.show();
        QsciScintilla *ed = form.Editor();
        // Lets the parse of the opened file finish first, so the timed round does not include it.
        Wait(form, [] { return true; });
        // 21 samples make ms[21 / 2], which is ms[10], the exact median once sorted.
        for (int round = 0; round < 21; ++round) {
            // A new name each round keeps ExplorerHas from matching a declaration left by an
            // earlier round.
            const QString name = QStringLiteral("zq%1").arg(round);
            // The declaration is typed but commented out; Delete removes the quote.
            ed->insertAt("'" + name + " VAR BYTE\r\n", 0, 0);
            // The insertion itself starts a parse; waiting it out keeps that work outside the
            // timed span.
            Wait(form, [] { return true; });
            // The quote is now the first character, so Delete at (0, 0) removes it and turns the
            // line into a live declaration.
            ed->setCursorPosition(0, 0);
            ed->setFocus();
            QElapsedTimer t;
            // The timer starts before the key events, so the figure covers the key handling, the
            // reparse and the explorer update.
            t.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
            QCoreApplication::sendEvent(ed, &press);
            QCoreApplication::sendEvent(ed, &release);
            if (!Wait(form, [&] { return ExplorerHas(form, 3, name); })) {
                state.SkipWithError("the explorer never showed the declaration");
                return;
            }
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        // The same parse without the window, for the overhead ratio.
        const QByteArray text = ed->text().toUtf8();
        QElapsedTimer t;
        t.start();
        auto model = TExplorer::CreateWithCategories();
        TPicBasic parser;
        parser.Buffer().AssignLines(std::string_view(text.constData(), std::size_t(text.size())));
        // Fills a fresh explorer model as the window would, so the ratio isolates the window's own
        // scheduling and display cost.
        parser.SetOnItem([&](const TPicBasic &p) { model->AddItem(p.Item()); });
        parser.Parse();
        parseMs = double(t.nsecsElapsed()) / 1e6;
        // Leaves the document unmodified before the form is destroyed at the end of the scope.
        form.Editor()->setModified(false);
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["max_ms"] = ms.back();
    state.counters["median_over_goal_150ms"] = median / 150.0;
    state.counters["median_over_bare_parse"] = median / parseMs;
}
BENCHMARK(BM_KeyPressToExplorer20k)->Iterations(1)->Unit(benchmark::kMillisecond);

// Three rounds, each timing the reference first and then the window; ours[1] and ref[1] are the
// medians.
void BM_Open100kColouredVsCppLexer(benchmark::State &state) {
    const QString file = WriteProgram("big.bas", 100000);
    std::vector<double> ours, ref;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            {
                QsciScintilla plain;
                plain.setUtf8(true);
                QsciLexerCPP cpp;
                // The lexer lives on the stack next to the editor and stays alive for as long as
                // the editor uses it.
                plain.setLexer(&cpp);
                plain.show();
                QElapsedTimer t;
                t.start();
                // The reference timer also covers reading the file, just as Open does for the
                // window.
                QFile f(file);
                f.open(QIODevice::ReadOnly);
                plain.setText(QString::fromUtf8(f.readAll()));
                // Styling from 0 to -1 colours the whole document at once, so neither side defers
                // work to later painting.
                plain.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
                QCoreApplication::processEvents();
                ref.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            {
                TMainForm form({});
                form.show();
                QCoreApplication::processEvents();
                QElapsedTimer t;
                t.start();
                form.DocumentCommands().Open(file);
                form.Editor()->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
                // The position up to which styling has run must reach the document length;
                // otherwise the timing would not cover colouring all of the text.
                const long styled =
                    form.Editor()->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
                QCoreApplication::processEvents();
                ours.push_back(double(t.nsecsElapsed()) / 1e6);
                if (styled < form.Editor()->SendScintilla(QsciScintillaBase::SCI_GETLENGTH))
                    state.SkipWithError("the document was not styled to its end");
                // Runs after the timer stops, so background parsing ends before the form is
                // destroyed and the next round begins.
                Wait(form, [] { return true; });
            }
        }
    }
    std::sort(ours.begin(), ours.end());
    std::sort(ref.begin(), ref.end());
    state.counters["ours_ms"] = ours[1];
    state.counters["cpp_lexer_ms"] = ref[1];
    state.counters["ratio_ours_over_cpp"] = ours[1] / ref[1];
}
BENCHMARK(BM_Open100kColouredVsCppLexer)->Iterations(1)->Unit(benchmark::kMillisecond);

// Start-up: the whole window with its dialogs, toolbars and images built and
// shown, against a bare window holding just the editing control.
void BM_StartUpVsBareEditor(benchmark::State &state) {
    std::vector<double> ours, ref;
    for (auto _ : state) {
        // Five rounds; index 2 of the sorted samples is the median.
        for (int round = 0; round < 5; ++round) {
            {
                QElapsedTimer t;
                // The timer starts before construction, so each figure covers building, showing
                // and the first pass of events.
                t.start();
                QMainWindow bare;
                auto *editor = new QsciScintilla;
                // The window takes ownership of the editor, so it is destroyed with the window at
                // the end of the block.
                bare.setCentralWidget(editor);
                bare.show();
                QCoreApplication::processEvents();
                ref.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            {
                QElapsedTimer t;
                t.start();
                TMainForm form({});
                form.show();
                QCoreApplication::processEvents();
                ours.push_back(double(t.nsecsElapsed()) / 1e6);
                Wait(form, [] { return true; });
            }
        }
    }
    std::sort(ours.begin(), ours.end());
    std::sort(ref.begin(), ref.end());
    state.counters["ours_ms"] = ours[2];
    state.counters["bare_editor_ms"] = ref[2];
    state.counters["ratio_ours_over_bare"] = ours[2] / ref[2];
}
BENCHMARK(BM_StartUpVsBareEditor)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

// Each of three rounds times Comment, its Undo and a plain replace of the same text; index 1 of
// each sorted list is the median.
void BM_CommentAll50kVsPlainReplace(benchmark::State &state) {
    const QString file = WriteProgram("comment.bas", 50000);
    std::vector<double> ours, undo, ref;
    for (auto _ : state) {
        TMainForm form({file});
        form.show();
        QsciScintilla *ed = form.Editor();
        Wait(form, [] { return true; });
        QAction *comment = nullptr;
        // The last action in the Edit toolbar whose text is exactly "Comment" is used.
        for (QAction *a : form.Actions().Toolbar(QStringLiteral("Edit"))->actions())
            if (a->text() == QStringLiteral("Comment"))
                comment = a;
        if (!comment || ed->lines() < 50000) {
            state.SkipWithError("no Comment command or no 50 000 lines");
            return;
        }
        // Copies the whole document from the editor's contiguous buffer, using the length reported
        // by the editor.
        const auto bytes = [ed] {
            const long n = ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
            return QByteArray(static_cast<const char *>(ed->SendScintillaPtrResult(
                                  QsciScintillaBase::SCI_GETCHARACTERPOINTER)),
                              n);
        };
        const QByteArray original = bytes();
        for (int round = 0; round < 3; ++round) {
            ed->selectAll();
            QElapsedTimer t;
            t.start();
            comment->trigger();
            QCoreApplication::processEvents();
            ours.push_back(double(t.nsecsElapsed()) / 1e6);
            const QByteArray commented = bytes();
            t.start();
            form.EditMenu().Undo();
            QCoreApplication::processEvents();
            undo.push_back(double(t.nsecsElapsed()) / 1e6);
            // Undo must bring back the exact original bytes, and the commented text must be longer
            // than the original; otherwise the timings would not measure real work.
            if (bytes() != original || commented.size() <= original.size()) {
                state.SkipWithError("Comment or its Undo did not do their work");
                return;
            }
            Wait(form, [] { return true; });
            // The reference: the same text put in by one plain replace.
            t.start();
            // After the undo the document is the original again, so a target of 0 to
            // original.size() covers all of it.
            ed->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, 0UL, long(original.size()));
            ed->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, (unsigned long)commented.size(),
                              commented.constData());
            QCoreApplication::processEvents();
            ref.push_back(double(t.nsecsElapsed()) / 1e6);
            // Restores the original text so the next round starts from the same document.
            ed->undo();
            Wait(form, [] { return true; });
        }
        // Clears the modified flag set by the edits before the form is destroyed.
        ed->setModified(false);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(undo.begin(), undo.end());
    std::sort(ref.begin(), ref.end());
    state.counters["comment_ms"] = ours[1];
    state.counters["undo_ms"] = undo[1];
    state.counters["plain_replace_ms"] = ref[1];
    state.counters["ratio_comment_over_replace"] = ours[1] / ref[1];
    state.counters["ratio_undo_over_replace"] = undo[1] / ref[1];
}
BENCHMARK(BM_CommentAll50kVsPlainReplace)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // The folder outlives every benchmark because the benchmarks all run inside main.
    QTemporaryDir dir;
    gDir = &dir;
    // Settings and standard folders of the window go to a private folder.
    const QByteArray h = dir.path().toLocal8Bit();
    // These are set before QApplication is built so that the window's settings and standard paths
    // point into the temporary folder.
    setenv("HOME", h.constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/data").constData(), 1);
    // Falls back to the offscreen platform only when the caller has not chosen one, so the
    // benchmarks can run without a display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Must exist before any benchmark builds widgets or pumps events.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
