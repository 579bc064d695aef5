// Figures for the language kernels, each a ratio measured in one run:
//  - highlighting throughput of TSynPICBasic over a 100 000-line program
//    against QScintilla's C++ lexer styling the same bytes in an offscreen
//    editor (and our tokenizer driving the same editor through a custom lexer);
//  - TPicBasic parse cost per line at 10k, 100k and 1M lines;
//  - heap allocations per token of the tokenizers and the parser (counted by
//    the replaced global operator new of this program).
#include "PicBasic.h"
#include "SynHighlighterPICASM.h"
#include "SynHighlighterPICBasic.h"

#include <QApplication>
#include <QFile>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercustom.h>
#include <Qsci/qsciscintilla.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <vector>
using namespace quillpad;

// ---------------------------------------------------------------------------
// Allocation counter.

static std::atomic<long long> gAllocs{0};

void *operator new(std::size_t n) {
    gAllocs.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Processor time of this program rather than wall time: on a shared, busy
// machine the time slices given to others would otherwise count as ours.
struct Clock {
    using time_point = std::clock_t;
    static time_point now() { return std::clock(); }
};

double Seconds(Clock::time_point a, Clock::time_point b) {
    return double(b - a) / CLOCKS_PER_SEC;
}

std::vector<std::string> CorpusLines(const char *file) {
    std::vector<std::string> lines;
    QFile f(QStringLiteral(VELMAR_SOURCE_DIR "/tests/kernels/data/") + QLatin1String(file));
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &l : f.readAll().split('\n')) {
        QByteArray t = l;
        if (t.endsWith('\r'))
            t.chop(1);
        lines.emplace_back(t.constData(), std::size_t(t.size()));
    }
    return lines;
}

// A program of `count` lines made by repeating the sample program.
std::string Program(std::size_t count, const char *file = "blink_serial.bas") {
    static const auto base = CorpusLines(file);
    std::string out;
    if (base.empty())
        return out;
    out.reserve(count * 32);
    for (std::size_t i = 0; i < count; ++i) {
        out += base[i % base.size()];
        out += '\n';
    }
    return out;
}

std::vector<std::string_view> SplitLines(const std::string &text) {
    std::vector<std::string_view> v;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find('\n', i);
        if (j == std::string::npos)
            j = text.size();
        v.emplace_back(text.data() + i, j - i);
        i = j + 1;
    }
    return v;
}

// Tokenizes every line with the range carried over; returns the token count.
long long TokenizeAll(TSynPICBasic &h, const std::vector<std::string_view> &lines) {
    long long tokens = 0;
    int range = rsNormal;
    int n = 0;
    for (std::string_view l : lines) {
        h.SetRange(range);
        h.SetLine(l, n++);
        while (!h.GetEol()) {
            benchmark::DoNotOptimize(h.GetTokenAttribute());
            ++tokens;
            h.Next();
        }
        range = h.GetRange();
    }
    return tokens;
}

// Our tokenizer behind QScintilla's custom-lexer interface, the way an editor
// adapter can drive it: the document bytes read in place, one style byte per
// character collected for the whole range and handed over in one call, the
// range state kept in each line's state.
class TBenchPicBasicLexer : public QsciLexerCustom {
public:
    using QsciLexerCustom::QsciLexerCustom;
    const char *language() const override { return "PICBasic"; }
    QString description(int style) const override {
        return style < 11 ? QStringLiteral("s") : QString();
    }
    void styleText(int start, int end) override {
        QsciScintilla *ed = editor();
        if (!ed)
            return;
        const char *doc = reinterpret_cast<const char *>(
            ed->SendScintilla(QsciScintilla::SCI_GETCHARACTERPOINTER));
        const long docLen = ed->SendScintilla(QsciScintilla::SCI_GETLENGTH);
        long line = ed->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, start);
        const long lastLine = ed->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, end);
        const long first = ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
        long pos = first;
        int range =
            line > 0 ? int(ed->SendScintilla(QsciScintilla::SCI_GETLINESTATE, line - 1)) : rsNormal;
        m_styles.clear();
        for (; line <= lastLine && pos < docLen; ++line) {
            long lineEnd = ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line + 1);
            if (lineEnd <= pos)
                lineEnd = docLen;
            const std::size_t len = std::size_t(lineEnd - pos);
            fH.SetRange(range);
            fH.SetLine(std::string_view(doc + pos, len), int(line));
            std::size_t styled = 0;
            while (!fH.GetEol()) {
                m_styles.append(std::size_t(fH.GetTokenLen()), char(fH.GetTokenKind()));
                styled += std::size_t(fH.GetTokenLen());
                fH.Next();
            }
            if (styled < len)
                m_styles.append(len - styled, char(TtkTokenKind::tkSpace));
            const int newRange = fH.GetRange();
            if (newRange != int(ed->SendScintilla(QsciScintilla::SCI_GETLINESTATE, line)))
                ed->SendScintilla(QsciScintilla::SCI_SETLINESTATE, line, newRange);
            range = newRange;
            pos = lineEnd;
        }
        ed->SendScintilla(QsciScintilla::SCI_STARTSTYLING, first);
        ed->SendScintilla(QsciScintilla::SCI_SETSTYLINGEX, m_styles.size(), m_styles.data());
    }

private:
    TSynPICBasic fH;
    std::string m_styles;
};

double ColouriseSeconds(QsciScintilla &ed, int reps) {
    double best = 1e30;
    for (int r = 0; r < reps; ++r) {
        ed.SendScintilla(QsciScintilla::SCI_CLEARDOCUMENTSTYLE);
        const auto a = Clock::now();
        ed.SendScintilla(QsciScintilla::SCI_COLOURISE, 0L, -1L);
        best = std::min(best, Seconds(a, Clock::now()));
    }
    return best;
}

void BM_HighlightVsQScintilla(benchmark::State &state) {
    const std::string text = Program(100000);
    const auto lines = SplitLines(text);
    const double mb = double(text.size()) / 1e6;
    TSynPICBasic h;
    QsciScintilla cppEd, oursEd;
    auto *cpp = new QsciLexerCPP(&cppEd);
    cppEd.setLexer(cpp);
    cppEd.setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    auto *ours = new TBenchPicBasicLexer(&oursEd);
    oursEd.setLexer(ours);
    oursEd.setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    double oursRaw = 1e30, qsci = 0, oursInEditor = 0;
    long long tokens = 0;
    for (auto _ : state) {
        for (int r = 0; r < 5; ++r) {
            const auto a = Clock::now();
            tokens = TokenizeAll(h, lines);
            oursRaw = std::min(oursRaw, Seconds(a, Clock::now()));
        }
        qsci = ColouriseSeconds(cppEd, 3);
        oursInEditor = ColouriseSeconds(oursEd, 3);
        state.SetIterationTime(oursRaw);
    }
    // Both editors styled everything, ours with the tokenizer's kinds.
    for (QsciScintilla *ed : {&cppEd, &oursEd})
        if (ed->SendScintilla(QsciScintilla::SCI_GETENDSTYLED) !=
            ed->SendScintilla(QsciScintilla::SCI_GETLENGTH))
            state.SkipWithError("document not fully styled");
    // Every token of the first 2000 lines carries the tokenizer's kind in the editor.
    h.ResetRange();
    int range = rsNormal;
    for (std::size_t i = 0; i < 2000 && i < lines.size(); ++i) {
        const long base = oursEd.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, long(i));
        h.SetRange(range);
        h.SetLine(lines[i], int(i));
        while (!h.GetEol()) {
            if (oursEd.SendScintilla(QsciScintilla::SCI_GETSTYLEAT, base + h.GetTokenPos()) !=
                long(h.GetTokenKind())) {
                state.SkipWithError("custom lexer styles differ from the tokenizer");
                i = lines.size();
                break;
            }
            h.Next();
        }
        range = h.GetRange();
    }
    state.counters["lines"] = double(lines.size());
    state.counters["tokens"] = double(tokens);
    state.counters["ours_MBps"] = mb / oursRaw;
    state.counters["qsci_cpp_MBps"] = mb / qsci;
    state.counters["ours_in_qsci_MBps"] = mb / oursInEditor;
    state.counters["ratio_ours_vs_cpp"] = qsci / oursRaw;
    state.counters["ratio_ours_in_qsci_vs_cpp"] = qsci / oursInEditor;
}
BENCHMARK(BM_HighlightVsQScintilla)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ParseLinear(benchmark::State &state) {
    // The three sizes are timed in turn, round after round, keeping each
    // size's best: a busy machine then slows all of them alike.
    const std::size_t sizes[] = {10000, 100000, 1000000};
    TPicBasic parsers[3];
    long long items[3] = {};
    for (int i = 0; i < 3; ++i) {
        parsers[i].SetOnItem([&items, i](const TPicBasic &) { ++items[i]; });
        parsers[i].Buffer().AssignLines(Program(sizes[i]));
    }
    double best[3] = {1e30, 1e30, 1e30};
    for (auto _ : state) {
        for (int round = 0; round < 7; ++round)
            for (int i = 0; i < 3; ++i) {
                items[i] = 0;
                const auto a = Clock::now();
                parsers[i].Parse();
                best[i] = std::min(best[i], Seconds(a, Clock::now()));
            }
        state.SetIterationTime(best[1]);
    }
    double perLine[3];
    for (int i = 0; i < 3; ++i)
        perLine[i] = best[i] / double(sizes[i]) * 1e9;
    state.counters["ns_per_line_10k"] = perLine[0];
    state.counters["ns_per_line_100k"] = perLine[1];
    state.counters["ns_per_line_1M"] = perLine[2];
    state.counters["ms_100k"] = best[1] * 1e3;
    state.counters["ratio_100k_vs_10k"] = perLine[1] / perLine[0];
    state.counters["ratio_1M_vs_10k"] = perLine[2] / perLine[0];
    state.counters["items_1M"] = double(items[2]);
}
BENCHMARK(BM_ParseLinear)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AllocationsPerToken(benchmark::State &state) {
    const std::string text = Program(100000);
    const auto lines = SplitLines(text);
    TSynPICBasic basic;
    basic.SetIdentifierHook([](std::string_view, std::string &) { return false; });
    TSynPicASM asmH;
    std::string shown;
    shown.reserve(1024);
    double basicPerToken = 0, asmPerToken = 0, parsePerToken = 0;
    for (auto _ : state) {
        TokenizeAll(basic, lines); // warm-up
        long long before = gAllocs.load();
        long long tokens = 0;
        int range = rsNormal;
        for (std::string_view l : lines) {
            basic.SetRange(range);
            basic.SetLine(l, 0);
            while (!basic.GetEol()) {
                basic.GetShownToken(shown); // shown text too, into a reused buffer
                ++tokens;
                basic.Next();
            }
            range = basic.GetRange();
        }
        basicPerToken = double(gAllocs.load() - before) / double(tokens);
        state.counters["basic_tokens"] = double(tokens);

        before = gAllocs.load();
        tokens = 0;
        for (std::string_view l : lines) {
            asmH.SetLine(l, 0);
            while (!asmH.GetEol()) {
                asmH.GetShownToken(shown);
                ++tokens;
                asmH.Next();
            }
        }
        asmPerToken = double(gAllocs.load() - before) / double(tokens);
        state.counters["asm_tokens"] = double(tokens);

        // Parser: count the scanner's tokens in a separate pass, then the
        // allocations of a parse that reports items into reused strings.
        TPicBasicScanner sc;
        sc.Buffer().AssignLines(text);
        sc.Reset();
        long long scanTokens = 0;
        TCocoToken t;
        do {
            sc.Get(t);
            ++scanTokens;
        } while (t.Kind != PicBasicSym::EOF_);
        TPicBasic p;
        std::string keep;
        keep.reserve(1024);
        p.SetOnItem([&](const TPicBasic &q) { keep.assign(q.Item().Name); });
        p.Buffer().AssignLines(text);
        p.Parse(); // warm-up: item strings reach their capacity
        before = gAllocs.load();
        p.Parse();
        parsePerToken = double(gAllocs.load() - before) / double(scanTokens);
        state.counters["parser_tokens"] = double(scanTokens);
    }
    state.counters["allocs_per_token_basic"] = basicPerToken;
    state.counters["allocs_per_token_asm"] = asmPerToken;
    state.counters["allocs_per_token_parser"] = parsePerToken;
}
BENCHMARK(BM_AllocationsPerToken)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
