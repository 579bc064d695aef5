// The statement reference's examples, run: every example program on a page of
// doc/manual/statements is compiled by velc for the part the page names, run on
// gpsim through chipsim --run, and what it did (its UART text, or its pins
// decoded) compared with the output written on the page. The pages' outputs are
// written by hand from the dialect's rules, so a compiler change that alters a
// documented result fails here and the manual cannot drift from velc.
#include "PulseMeasure.h"
#include "SerialDecode.h"
#include "ShiftDecode.h"
#include "ToneDetect.h"
#include "VelcTestUtil.h"
#include "cHd44780Decoder.h"
#include "cStatementPage.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

const QString PageFolder = QStringLiteral(VELMAR_SOURCE_DIR "/doc/manual/statements");

struct TCase {
    std::string Name; // page_n
    hintdoc::TStatementPage Page;
    int Index = 0;
    const hintdoc::TPageExample &Example() const { return Page.Examples[Index]; }
};

void PrintTo(const TCase &c, std::ostream *os) {
    *os << c.Name;
}

std::vector<TCase> Cases() {
    QList<hintdoc::TStatementPage> pages;
    QString error;
    std::vector<TCase> out;
    if (!hintdoc::ReadPages(PageFolder, pages, error))
        return out; // ThePagesParse says why
    for (const auto &p : pages)
        for (int i = 0; i < p.Examples.size(); ++i) {
            QString name = p.Name + QStringLiteral("_") + QString::number(i + 1);
            name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
            out.push_back({name.toStdString(), p, i});
        }
    return out;
}

std::vector<chiprun::TPortChange> PortLog(const QString &stderrText) {
    QByteArray lines;
    static const QRegularExpression portLine(QStringLiteral("^\\d+ PORT[A-Z] 0x[0-9A-Fa-f]+$"));
    for (const QString &l : stderrText.split(QLatin1Char('\n')))
        if (portLine.match(l.trimmed()).hasMatch())
            lines += l.trimmed().toLatin1() + '\n';
    std::vector<chiprun::TPortChange> out;
    EXPECT_TRUE(chiprun::ParsePortLog(lines, out));
    return out;
}

struct TPin {
    char Port = 'B';
    int Bit = 0;
};

// "PORTB.3" (checked by the page reader).
TPin Pin(const QString &text) {
    return {text.at(4).toLatin1(), text.mid(6).toInt()};
}

// Text with CR LF as LF and one final line end, as the page's output is written.
QString Lines(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text;
}

// "D=PORTB.4,RS=PORTB.2" as a map.
std::map<QString, QString> Settings(const QString &text) {
    std::map<QString, QString> out;
    for (const QString &kv : text.split(QLatin1Char(',')))
        out[kv.section(QLatin1Char('='), 0, 0).toUpper()] = kv.section(QLatin1Char('='), 1);
    return out;
}

struct TPinLine {
    double Time = 0; // from the first change, in the check's unit
    QString Levels;  // "PORTB.0=1 PORTB.1=0"
};

// One line per port write that changed a listed pin (the first write of a port
// counts as a change): the listed pins' levels then.
std::vector<TPinLine> PinLines(const std::vector<chiprun::TPortChange> &log,
                               const QStringList &pins, double cyclesPerUnit) {
    std::vector<TPinLine> out;
    std::map<char, int> last; // a port's last value, -1 before its first write
    std::map<char, int> levels;
    uint64_t first = 0;
    for (const chiprun::TPortChange &c : log) {
        bool changed = false;
        for (const QString &p : pins) {
            const TPin pin = Pin(p);
            if (pin.Port != c.Port)
                continue;
            const auto it = last.find(c.Port);
            if (it == last.end() || ((it->second ^ c.Value) >> pin.Bit & 1))
                changed = true;
        }
        last[c.Port] = c.Value;
        if (!changed)
            continue;
        QStringList text;
        for (const QString &p : pins) {
            const TPin pin = Pin(p);
            const auto it = last.find(pin.Port);
            text << p + QLatin1Char('=') +
                        (it == last.end() ? QStringLiteral("?")
                                          : QString::number(it->second >> pin.Bit & 1));
        }
        if (out.empty())
            first = c.Cycle;
        out.push_back({double(c.Cycle - first) / cyclesPerUnit, text.join(QLatin1Char(' '))});
    }
    return out;
}

// What the run gives for the example's check, in the page's output form; for
// timed pin checks `times` gets the measured times.
QString Observed(const hintdoc::TPageExample &e, const velctest::TRunResult &r,
                 std::vector<double> *times) {
    const QStringList check = e.Check.split(QLatin1Char(':'));
    if (check[0] == QLatin1String("uart"))
        return Lines(r.Transcript);
    const std::vector<chiprun::TPortChange> log = PortLog(r.Errors);
    if (check[0] == QLatin1String("serial")) {
        chiprun::TSerialPin pin;
        pin.Port = Pin(check[1]).Port;
        pin.Bit = Pin(check[1]).Bit;
        pin.OscMHz = e.OscMHz;
        pin.Baud = check[2].toDouble();
        pin.Inverted = check.size() > 3;
        const chiprun::TSerialDecode d = chiprun::DecodeSerial(log, pin);
        EXPECT_EQ(d.FrameErrors, 0u);
        return Lines(QString::fromLatin1(d.Bytes));
    }
    const auto s = Settings(check[1]);
    if (check[0] == QLatin1String("lcd")) {
        chiprun::TLcdWiring w;
        w.DataPort = Pin(s.at(QStringLiteral("D"))).Port;
        w.DataBit = Pin(s.at(QStringLiteral("D"))).Bit;
        w.RsPort = Pin(s.at(QStringLiteral("RS"))).Port;
        w.RsBit = Pin(s.at(QStringLiteral("RS"))).Bit;
        w.EPort = Pin(s.at(QStringLiteral("E"))).Port;
        w.EBit = Pin(s.at(QStringLiteral("E"))).Bit;
        w.Bits = s.count(QStringLiteral("BITS")) ? s.at(QStringLiteral("BITS")).toInt() : 4;
        chiprun::THd44780Decoder lcd(w);
        lcd.Feed(log);
        EXPECT_TRUE(lcd.Unmodelled().isEmpty()) << lcd.Unmodelled().join(' ').toStdString();
        return lcd.Lines().join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    if (check[0] == QLatin1String("shift")) {
        chiprun::TShiftLine line;
        line.DataPort = Pin(s.at(QStringLiteral("D"))).Port;
        line.DataBit = Pin(s.at(QStringLiteral("D"))).Bit;
        line.ClockPort = Pin(s.at(QStringLiteral("C"))).Port;
        line.ClockBit = Pin(s.at(QStringLiteral("C"))).Bit;
        const bool idleHigh = s.count(QStringLiteral("IDLE")) &&
                              s.at(QStringLiteral("IDLE")) == QLatin1String("HIGH");
        line.ClockIdleHigh = idleHigh;
        line.SampleOnRise = !idleHigh;
        return chiprun::DecodeShift(log, line).Text() + QLatin1Char('\n');
    }
    // pins, pins-ms, pins-us
    const double cyclesPerUs = e.OscMHz / 4;
    const double unit = check[0] == QLatin1String("pins-ms")   ? cyclesPerUs * 1000
                        : check[0] == QLatin1String("pins-us") ? cyclesPerUs
                                                               : 1;
    QString text;
    for (const TPinLine &l : PinLines(log, check[1].split(QLatin1Char(',')), unit)) {
        text += l.Levels + QLatin1Char('\n');
        if (times)
            times->push_back(l.Time);
    }
    return text;
}

// `tones:PORTB.0`: one output line per burst of tone on the pin ("697 Hz + 1209 Hz,
// 100 ms" or "1000 Hz, 50 ms"), bursts apart by 10 ms or more without a change.
// Each burst starts where the pin first changes; over its written length every
// tone named must be strong (a quarter of a full square wave's 2/pi at least),
// peak within 1 % of its frequency, and stand 12 dB above every other frequency
// from 100 Hz to 6 kHz (away from the tones' odd harmonics); its last change lies
// within the last period of the lowest tone before the length's end, or 1 % after.
void CheckTones(const hintdoc::TPageExample &e, const velctest::TRunResult &r) {
    const TPin pin = Pin(e.Check.section(QLatin1Char(':'), 1));
    const auto edges = chiprun::PinEdges(PortLog(r.Errors), pin.Port, pin.Bit);
    const double cps = e.OscMHz * 1e6 / 4;
    std::vector<std::pair<size_t, size_t>> bursts; // first and last edge
    for (size_t i = 0; i < edges.size(); ++i) {
        if (i == 0 || double(edges[i].Cycle - edges[i - 1].Cycle) >= 0.010 * cps)
            bursts.push_back({i, i});
        bursts.back().second = i;
    }
    const QStringList want = e.Expected.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(bursts.size(), size_t(want.size()));
    static const QRegularExpression form(
        QStringLiteral("^(\\d+) Hz(?: \\+ (\\d+) Hz)?, (\\d+) ms$"));
    for (int b = 0; b < want.size(); ++b) {
        SCOPED_TRACE(want[b].toStdString());
        const auto m = form.match(want[b].trimmed());
        ASSERT_TRUE(m.hasMatch());
        std::vector<double> tones = {m.captured(1).toDouble()};
        if (!m.captured(2).isEmpty())
            tones.push_back(m.captured(2).toDouble());
        const double ms = m.captured(3).toDouble();
        const uint64_t start = edges[bursts[size_t(b)].first].Cycle;
        const uint64_t last = edges[bursts[size_t(b)].second].Cycle;
        const double lowest = *std::min_element(tones.begin(), tones.end());
        const double length = ms / 1000 * cps;
        EXPECT_GE(double(last - start), length - cps / lowest);
        EXPECT_LE(double(last - start), length * 1.01);
        const chiprun::TToneSpectrum sp(
            edges, {start, start + uint64_t(std::llround(length)), cps, false});
        double weakest = 1;
        for (double f : tones) {
            const double a = sp.Amplitude(f);
            EXPECT_GE(a, 0.25 * 2 / 3.14159265358979323846) << f << " Hz";
            EXPECT_NEAR(sp.Peak(f * 0.95, f * 1.05, f / 200), f, f / 100);
            weakest = std::min(weakest, a);
        }
        const double lobe = 4000 / ms;
        double worst = 0, worstHz = 0;
        const std::vector<double> all = sp.Amplitudes(100, 10, 591);
        for (size_t j = 0; j < all.size(); ++j) {
            const double hz = 100 + 10.0 * double(j);
            bool near = false;
            for (double f : tones)
                for (int k = 1; k <= 9; k += 2)
                    near = near || std::fabs(hz - k * f) < lobe;
            const double a = near ? 0 : all[j];
            if (a > worst) {
                worst = a;
                worstHz = hz;
            }
        }
        EXPECT_LT(worst, weakest / 4) << "at " << worstHz << " Hz";
    }
}

class ManualExample : public testing::TestWithParam<TCase> {};

TEST_P(ManualExample, GivesTheOutputOnItsPage) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const TCase &c = GetParam();
    const hintdoc::TPageExample &e = c.Example();
    SCOPED_TRACE(QStringLiteral("%1.txt line %2").arg(c.Page.Name).arg(e.Line).toStdString());
    const velctest::TCompiled built = velctest::Compile(e.Program, e.Device);
    ASSERT_EQ(built.ExitCode, 0) << built.Output.toStdString();
    // The page names the clock the program's DEFINE OSC sets (4 MHz without one).
    ASSERT_EQ(built.OscMHz, e.OscMHz);
    velctest::TRunOptions o;
    o.Seconds = e.Seconds;
    o.Ports = e.Check != QLatin1String("uart");
    o.Input = e.Input;
    for (const QString &sw : e.Chipsim)
        o.Circuit << sw.section(QLatin1Char('='), 0, 0) << sw.section(QLatin1Char('='), 1);
    // The UART is read at the program's rate: its DEFINE HSER_BAUD or velc's 2400.
    o.Baud = 2400;
    static const QRegularExpression baud(QStringLiteral("^\\s*DEFINE\\s+HSER_BAUD\\s+(\\d+)"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::MultilineOption);
    const auto m = baud.match(e.Program);
    if (m.hasMatch())
        o.Baud = m.captured(1).toInt();
    const velctest::TRunResult r = velctest::Run(built, o);
    // 0: the program ended (END); 3: it ran to the time limit (STOP, a loop).
    ASSERT_TRUE(r.ExitCode == 0 || r.ExitCode == 3) << r.Errors.toStdString();

    if (e.Check.startsWith(QLatin1String("tones:"))) {
        CheckTones(e, r);
        return;
    }
    const bool timed = e.Check.startsWith(QLatin1String("pins-"));
    std::vector<double> times;
    const QString seen = Observed(e, r, timed ? &times : nullptr);
    if (!timed) {
        QString expected = e.Expected;
        if (e.Check.startsWith(QLatin1String("shift")))
            expected.remove(QLatin1Char(' ')); // bits may be grouped on the page
        EXPECT_EQ(seen, expected);
        return;
    }
    // "500 ms: PORTB.0=1": the levels exactly; each interval between two lines
    // within 1 % or 20 cycles, whichever is more, since the pin statements around
    // a delay take cycles of their own.
    QStringList want = e.Expected.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString wantLevels;
    std::vector<double> wantTimes;
    for (const QString &l : want) {
        wantTimes.push_back(l.section(QLatin1Char(' '), 0, 0).toDouble());
        wantLevels += l.section(QStringLiteral(": "), 1) + QLatin1Char('\n');
    }
    ASSERT_EQ(seen, wantLevels);
    const double cyclesPerUnit =
        e.OscMHz / 4 * (e.Check.startsWith(QLatin1String("pins-ms")) ? 1000 : 1);
    for (size_t i = 1; i < times.size(); ++i) {
        const double interval = wantTimes[i] - wantTimes[i - 1];
        EXPECT_NEAR(times[i] - times[i - 1], interval, std::max(20 / cyclesPerUnit, interval / 100))
            << "from line " << i << " to line " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualExample, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<TCase> &i) { return i.param.Name; });

// Every page source reads; every page velc compiles shows an example; every
// page that says velc does not compile its statement yet is right about it: a
// program of those words stops with error 300 for each (some name their reason),
// so that a statement taken in without its page written fails here.
TEST(ManualPages, ReadAndTellWhatVelcCompiles) {
    QList<hintdoc::TStatementPage> pages;
    QString error;
    ASSERT_TRUE(hintdoc::ReadPages(PageFolder, pages, error)) << error.toStdString();
    ASSERT_GT(pages.size(), 100);
    int notYet = 0;
    for (const auto &p : pages) {
        if (p.Velc == hintdoc::TVelc::Yes) {
            EXPECT_FALSE(p.Examples.isEmpty()) << p.Name.toStdString() << " has no example";
            continue;
        }
        // One program each: a statement velc refuses in its parser hides the
        // refusals of the code generator behind it.
        ++notYet;
        const QString word = p.Title.section(QStringLiteral(", "), 0, 0);
        const QString program = QStringLiteral("x VAR WORD\n") +
                                (p.Probe.isEmpty() ? word : p.Probe) + QLatin1Char('\n');
        const velctest::TCompiled built = velctest::Compile(program, QStringLiteral("18F452"));
        EXPECT_NE(built.ExitCode, 0) << word.toStdString();
        // Error 300, with the reason in brackets where velc gives one; a
        // statement velc will never compile (USB) names what to use instead.
        const QString form = p.Velc == hintdoc::TVelc::Never
                                 ? QStringLiteral("\\(2\\) ERROR: %1 needs ")
                                 : QStringLiteral("\\(2\\) ERROR: %1( \\([^\\n]*\\))? is not "
                                                  "supported yet by velc");
        const QRegularExpression refused(form.arg(QRegularExpression::escape(word)));
        EXPECT_TRUE(refused.match(built.Output).hasMatch()) << p.Name.toStdString() << ":\n"
                                                            << built.Output.toStdString();
    }
    EXPECT_GT(notYet, 0);
}

} // namespace
