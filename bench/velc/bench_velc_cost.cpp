// The generated code's cost of each statement velc compiles, per core, so that a
// change that makes a statement slower or bigger shows in the figures:
//   cycles       instruction cycles of one run of the statement on gpsim: the time
//                between two writes of a marker pin around it, less the time
//                between two such writes with nothing between them
//   words        program words one more use of the statement adds (its inline code)
//   words_first  program words its first use adds (inline code and the runtime
//                routines it brings in)
// Each program is compiled by the velc program and run through chipsim --run
// --ports at 4 MHz; the figures are exact counts, so one iteration each.
// Input statements run against the circuit a row gives chipsim (a serial line, a
// 1-wire or I2C device on pull-ups). A receiver's cycles count from the start bit's
// edge on its pin, not from the marker (its wait before the edge depends on when the
// line starts), to the end of the statement: the same for every run of one build,
// and moving by at most its poll of the line when code before it changes. A row
// measured over another gives the difference: the ON INTERRUPT check before a
// statement is that statement with the check less the same statement without it.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <optional>
#include <string>
#include <vector>

namespace {

struct TStatement {
    const char *Name;
    const char *Decls;          // declarations and DEFINEs
    const char *Setup;          // run once before the marker
    const char *Code;           // the statement measured
    const char *Sim = "";       // chipsim's circuit: arguments separated by '|'
    const char *From = nullptr; // "PORTC.0=0": cycles count from this pin's first
                                // change to that level after the marker rose
    const char *Tail = "";      // after END (handlers)
    const char *Over = nullptr; // the row whose figures are taken off this one's
};

// One byte 'U' at 9600 baud, true levels, onto RC0 from 10 ms on (after the setup).
const char *const SerialByte = "--serial-in|PORTC.0:9600:T:U@10ms";
const char *const OneWire = "--pullup|PORTA.1|--attach|onewire:pin=PORTA.1";
const char *const Eeprom = "--pullup|PORTC.0|--pullup|PORTC.1|--attach|"
                           "i2ceeprom:sda=PORTC.0,scl=PORTC.1,data=1122334455667788";
const char *const Handler = "DISABLE\nHandler:\nRESUME\nENABLE\n";

// Pins every part here has as digital I/O once the setup line has switched the
// analog functions off: RA0-RA2, RC0-RC3 (RC4-RC7 belong to the USART).
const TStatement Statements[] = {
    {"hserout_dec", "W VAR WORD\n", "W = 12345\nHSEROUT [0]\n", "HSEROUT [DEC W]"},
    {"serout_byte", "B VAR BYTE\n", "B = $55\n", "SEROUT PORTC.2, 2, [B]"},
    {"debug_byte",
     "DEFINE DEBUG_REG PORTC\nDEFINE DEBUG_BIT 2\nDEFINE DEBUG_BAUD 9600\nDEFINE DEBUG_MODE 0\n"
     "B VAR BYTE\n",
     "B = $55\n", "DEBUG B"},
    // a signed number through the runtime's formatting, sent to a bit-banged line
    {"serout2_sdec", "W VAR WORD\n", "W = 65413\n", "SEROUT2 PORTC.2, 84, [SDEC W]"},
    {"shiftout_byte", "B VAR BYTE\n", "B = $A5\n", "SHIFTOUT PORTC.0, PORTC.1, 1, [B]"},
    {"lcdout_char",
     "DEFINE LCD_DREG PORTC\nDEFINE LCD_DBIT 0\nDEFINE LCD_RSREG PORTA\nDEFINE LCD_RSBIT 0\n"
     "DEFINE LCD_EREG PORTA\nDEFINE LCD_EBIT 1\n",
     "LCDOUT $FE, 1\n", "LCDOUT \"A\""},
    // four characters by the REP loop, four array bytes by the STR loop (count in N)
    {"lcdout_rep_str_var_4",
     "DEFINE LCD_DREG PORTC\nDEFINE LCD_DBIT 0\nDEFINE LCD_RSREG PORTA\nDEFINE LCD_RSBIT 0\n"
     "DEFINE LCD_EREG PORTA\nDEFINE LCD_EBIT 1\nA VAR BYTE[4]\nN VAR BYTE\n",
     "N = 4\nLCDOUT $FE, 1\n", "LCDOUT REP \"-\"\\N, STR A\\N"},
    {"pauseus_100", "", "", "PAUSEUS 100"},
    {"pause_1", "", "", "PAUSE 1"},
    {"assign_mul_div", "A VAR WORD\nB VAR WORD\nC VAR WORD\nW VAR WORD\n",
     "A = 1234\nB = 56\nC = 78\n", "W = A * B / C"},
    {"assign_add_byte", "X VAR BYTE\nY VAR BYTE\n", "Y = 3\n", "X = X + Y"},
    {"for_10_passes", "I VAR BYTE\n", "", "FOR I = 1 TO 10\nNEXT I"},
    {"if_compare", "B VAR BYTE\nX VAR BYTE\n", "B = 85\n", "IF B = 85 THEN X = 1"},
    {"lookup", "I VAR BYTE\nB VAR BYTE\n", "I = 2\n", "LOOKUP I, [1, 2, 3, 4], B"},
    {"read_eeprom", "B VAR BYTE\n", "", "READ 5, B"},
    {"toggle_pin", "", "LOW PORTC.3\n", "TOGGLE PORTC.3"},
    {"pulsout_100", "", "LOW PORTC.3\n", "PULSOUT PORTC.3, 100"},
    {"freqout_5ms_1khz", "", "", "FREQOUT PORTC.3, 5, 1000"},
    {"freqout_5ms_two_tones", "", "", "FREQOUT PORTC.3, 5, 697, 1209"},
    {"freqout_5ms_two_tones_var", "W VAR WORD\nF VAR WORD\nG VAR WORD\n",
     "W = 5 : F = 697 : G = 1209\n", "FREQOUT PORTC.3, W, F, G"},
    {"dtmfout_one_key_5ms_1ms", "", "", "DTMFOUT PORTC.3, 5, 1, [5]"},
    {"sound_one_tick", "", "", "SOUND PORTC.3, [100, 1]"},
    {"pwm_10_cycles", "", "", "PWM PORTC.3, 128, 10"},
    {"shiftin_byte", "B VAR BYTE\n", "", "SHIFTIN PORTC.0, PORTC.1, 0, [B]"},
    {"count_1ms", "W VAR WORD\n", "", "COUNT PORTA.0, 1, W"},
    {"owout_byte", "", "", "OWOUT PORTA.1, 1, [$CC]"},
    {"serin_byte_9600", "B VAR BYTE\n", "", "SERIN PORTC.0, 2, B", SerialByte, "PORTC.0=0"},
    {"serin2_byte_9600", "B VAR BYTE\n", "", "SERIN2 PORTC.0, 84, [B]", SerialByte, "PORTC.0=0"},
    {"debugin_byte_9600",
     "DEFINE DEBUGIN_REG PORTC\nDEFINE DEBUGIN_BIT 0\nDEFINE DEBUG_BAUD 9600\n"
     "DEFINE DEBUGIN_MODE 0\nB VAR BYTE\n",
     "", "DEBUGIN [B]", SerialByte, "PORTC.0=0"},
    {"owout_reset_byte_device", "", "", "OWOUT PORTA.1, 1, [$CC]", OneWire},
    {"owin_byte_device", "B VAR BYTE\n", "OWOUT PORTA.1, 1, [$CC, $BE]\n", "OWIN PORTA.1, 0, [B]",
     OneWire},
    {"i2cwrite_byte_device", "W VAR WORD\nB VAR BYTE\n", "W = 5\nB = $A5\n",
     "I2CWRITE PORTC.0, PORTC.1, $A0, W, [B]", Eeprom},
    {"i2cread_byte_device", "W VAR WORD\nB VAR BYTE\n", "W = 5\n",
     "I2CREAD PORTC.0, PORTC.1, $A0, W, [B]", Eeprom},
    {"on_interrupt_check", "X VAR BYTE\nY VAR BYTE\nON INTERRUPT GOTO Handler\n", "Y = 3\n",
     "X = X + Y", "", nullptr, Handler, "assign_add_byte"},
    // 1 ms of charge, 1.6 ms of discharge (160 units), the scaling.
    {"pot_10k_100n", "B VAR BYTE\n", "", "POT PORTC.3, 128, B",
     "--attach|rc:pin=PORTC.3,r=10k,c=100n"},
    // The capacitor charged by the setup, then about 1.2 ms until it reads low.
    {"rctime_10k_100n", "W VAR WORD\n", "HIGH PORTC.3\nPAUSE 2\n", "RCTIME PORTC.3, 1, W",
     "--attach|rc:pin=PORTC.3,r=10k,c=100n"},
    // Counted from the pulse's rising edge: a 1 ms pulse and the statement's own work.
    {"pulsin_1ms", "W VAR WORD\n", "", "PULSIN PORTC.0, 1, W",
     "--drive|PORTC.0=0@0;PORTC.0=1@10ms;PORTC.0=0@11ms", "PORTC.0=1"},
    // A button that is up: the debounce-free path when it is not pressed.
    {"button_up", "B VAR BYTE\n", "B = 0\n", "BUTTON PORTC.0, 0, 255, 0, B, 1, Pressed",
     "--drive|PORTC.0=1@0", nullptr, "Pressed:\nGOTO Pressed\n"},
    {"adcin_10bit", "DEFINE ADC_BITS 10\nW VAR WORD\n", "", "ADCIN 0, W", "--drive|PORTA.0=2.5V@0"},
    {"hpwm_1khz", "", "", "HPWM 1, 127, 1000"},
    // Bytes already in the UART's buffer: the statement's cost without the wait.
    {"hserin_byte_buffered", "B VAR BYTE\n", "PAUSE 20\n", "HSERIN [B]", "--input|U"},
};

struct TCore {
    const char *Device;
    const char *Digital;   // switches the pins used here to digital I/O
    unsigned ProgramBytes; // hex byte addresses below this are program memory
};

const TCore Cores[] = {
    {"16F877A", "ADCON1 = 7\n", 0x4000},
    {"16F1825", "ANSELA = 0\nANSELC = 0\n", 0x10000},
    {"18F452", "ADCON1 = 7\n", 0x200000},
};

QString Program(const TStatement &s, const TCore &c, int uses) {
    QString p = QStringLiteral("DEFINE OSC 4\nDEFINE HSER_BAUD 9600\n") + QLatin1String(s.Decls) +
                QStringLiteral("M VAR PORTA.2\n") + QLatin1String(c.Digital) +
                QLatin1String(s.Setup) + QStringLiteral("LOW M\nHIGH M\n");
    for (int i = 0; i < uses; ++i)
        p += QLatin1String(s.Code) + QLatin1Char('\n');
    return p + QStringLiteral("LOW M\nHIGH M\nLOW M\nEND\n") + QLatin1String(s.Tail);
}

// Compiles; the hex's path, or nothing with `error` set.
std::optional<QString> Compile(const QTemporaryDir &dir, const QString &name,
                               const QString &program, const TCore &c, QString &error) {
    const QString source = dir.filePath(name + QStringLiteral(".bas"));
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly) || f.write(program.toLatin1()) < 0) {
        error = QStringLiteral("cannot write ") + source;
        return std::nullopt;
    }
    f.close();
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(VELMAR_OUT_DIR "/velc/velc"),
            {QStringLiteral("-p") + QLatin1String(c.Device), source});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QString::fromLocal8Bit(p.readAllStandardOutput());
        return std::nullopt;
    }
    return dir.filePath(name + QStringLiteral(".hex"));
}

// Program words in an Intel HEX file: the data bytes below the program memory's
// end, two to a word.
long ProgramWords(const QString &hex, unsigned programBytes) {
    QFile f(hex);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    long bytes = 0;
    unsigned upper = 0;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QByteArray l = raw.trimmed();
        if (l.size() < 11 || l[0] != ':')
            continue;
        bool ok = false;
        const unsigned count = l.mid(1, 2).toUInt(&ok, 16);
        const unsigned address = l.mid(3, 4).toUInt(&ok, 16);
        const unsigned type = l.mid(7, 2).toUInt(&ok, 16);
        if (type == 4)
            upper = l.mid(9, 4).toUInt(&ok, 16) << 16;
        else if (type == 0 && (upper | address) < programBytes)
            bytes += count;
    }
    return bytes / 2;
}

// Cycles between the marker's rising and falling edges, for its last two pulses;
// the first counted from the `From` pin's change instead, when the row names one.
std::optional<std::pair<uint64_t, uint64_t>> MarkerPulses(const QString &hex, const TStatement &s,
                                                          const TCore &c, QString &error) {
    QStringList args{
        QStringLiteral("--run"),    QStringLiteral("--hex"),     hex,
        QStringLiteral("--device"), QLatin1String(c.Device),     QStringLiteral("--osc"),
        QStringLiteral("4"),        QStringLiteral("--seconds"), QStringLiteral("1"),
        QStringLiteral("--ports")};
    if (*s.Sim)
        args << QString::fromLatin1(s.Sim).split(QLatin1Char('|'));
    QProcess p;
    p.start(QStringLiteral(VELMAR_OUT_DIR "/Bin/chipsim"), args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("chipsim: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return std::nullopt;
    }
    // "PORTC.0=0": the port's letter, the bit and the level looked for.
    const QString from = s.From ? QString::fromLatin1(s.From) : QString();
    const QChar fromPort = from.isEmpty() ? QChar() : from.at(4);
    const int fromBit = from.isEmpty() ? 0 : from.mid(6, 1).toInt();
    const int fromLevel = from.isEmpty() ? 0 : from.mid(8, 1).toInt();
    static const QRegularExpression line(QStringLiteral("^(\\d+) PORT([A-Z]) 0x([0-9A-Fa-f]+)$"));
    std::vector<uint64_t> edges;
    int level = 0; // the marker starts low (an input reads low on gpsim)
    int fromNow = -1;
    std::vector<uint64_t> fromChanges; // cycles at which the From pin came to its level
    for (const QString &l :
         QString::fromLatin1(p.readAllStandardError()).split(QLatin1Char('\n'))) {
        const auto m = line.match(l.trimmed());
        if (!m.hasMatch())
            continue;
        const uint64_t cycle = m.captured(1).toULongLong();
        const unsigned pins = m.captured(3).toUInt(nullptr, 16);
        if (!from.isEmpty() && m.captured(2).at(0) == fromPort) {
            const int now = int(pins >> fromBit) & 1;
            if (now != fromNow && now == fromLevel)
                fromChanges.push_back(cycle);
            fromNow = now;
        }
        if (m.captured(2) != QLatin1String("A"))
            continue;
        const int now = int(pins >> 2) & 1;
        if (now != level)
            edges.push_back(cycle);
        level = now;
    }
    // ... rise, fall (the statement between), rise, fall (nothing between)
    if (edges.size() < 4) {
        error = QStringLiteral("the marker pin did not pulse twice");
        return std::nullopt;
    }
    const size_t n = edges.size();
    uint64_t start = edges[n - 4];
    if (!from.isEmpty()) {
        const auto at = std::find_if(fromChanges.begin(), fromChanges.end(), [&](uint64_t cycle) {
            return cycle > edges[n - 4] && cycle < edges[n - 3];
        });
        if (at == fromChanges.end()) {
            error = QStringLiteral("%1 did not change while the statement ran").arg(from);
            return std::nullopt;
        }
        start = *at;
    }
    return std::make_pair(edges[n - 3] - start, edges[n - 1] - edges[n - 2]);
}

struct TCost {
    double Cycles = 0, Words = 0, WordsFirst = 0;
};

// One row's figures on one core; false with `error` set.
bool Measure(const TStatement &s, const TCore &c, TCost &cost, QString &error) {
    QTemporaryDir dir;
    long words[3] = {};
    std::optional<std::pair<uint64_t, uint64_t>> pulses;
    for (int uses = 0; uses < 3; ++uses) {
        const auto hex =
            Compile(dir, QStringLiteral("p%1").arg(uses), Program(s, c, uses), c, error);
        if (!hex) {
            error = QStringLiteral("velc: ") + error;
            return false;
        }
        words[uses] = ProgramWords(*hex, c.ProgramBytes);
        if (uses == 1 && !(pulses = MarkerPulses(*hex, s, c, error)))
            return false;
    }
    cost.Cycles = double(pulses->first) - double(pulses->second);
    cost.Words = double(words[2] - words[1]);
    cost.WordsFirst = double(words[1] - words[0]);
    return true;
}

void BM_StatementCost(benchmark::State &state, const TStatement *s, const TCore *c) {
    QString error;
    TCost cost, over;
    for (auto _ : state) {
        if (!Measure(*s, *c, cost, error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        if (s->Over) {
            const TStatement *base = nullptr;
            for (const TStatement &b : Statements)
                if (qstrcmp(b.Name, s->Over) == 0)
                    base = &b;
            if (!base || !Measure(*base, *c, over, error)) {
                state.SkipWithError((std::string(s->Over) + ": " + error.toStdString()).c_str());
                return;
            }
        }
    }
    state.counters["cycles"] = cost.Cycles - over.Cycles;
    state.counters["words"] = cost.Words - over.Words;
    state.counters["words_first"] = cost.WordsFirst - over.WordsFirst;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    for (const TStatement &s : Statements)
        for (const TCore &c : Cores)
            benchmark::RegisterBenchmark(
                (std::string("BM_StatementCost/") + s.Name + "/" + c.Device).c_str(),
                BM_StatementCost, &s, &c)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
