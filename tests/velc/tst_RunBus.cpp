// OWOUT/OWIN and I2CWRITE/I2CREAD compiled by velc and run on gpsim against the
// devices chipsim attaches (a DS18B20-like 1-wire slave, two 24LC-style
// EEPROMs): what the program prints, the traffic rebuilt from the port log
// (DecodeOneWire, DecodeI2c) and its times held against the 1-wire standard-speed
// slots and I2C standard mode (100 kHz). Expected texts worked out by hand.
#include "BusDecode.h"
#include "ChipRun.h"
#include "VelcTestUtil.h"

namespace {

struct TPins {
    QString Ow, OwNone, Sda, Scl; // "PORTB.0" ...
};

chiprun::TBusPin BusPin(const QString &pin) {
    return {pin.at(4).toLatin1(), pin.at(6).digitValue()};
}

// Two EEPROMs at A = 0 (two address bytes) and A = 1 (one) and a 1-wire slave on
// Ow; OwNone has only its pull-up. EEPROM A = 2 is not there.
QString BusProgram(double osc, const TPins &p, const QString &setup) {
    return QStringLiteral(
               "DEFINE OSC %1\n"
               "DEFINE HSER_BAUD 9600\n"
               "%2\n"
               "B VAR BYTE\n"
               "Cb VAR BYTE\n"
               "W VAR WORD\n"
               "Ad VAR WORD\n"
               "Ab VAR BYTE\n"
               "A VAR BYTE[2]\n"
               "R VAR BYTE[8]\n"
               "S VAR BYTE[9]\n"
               "X VAR BYTE[5]\n"
               "Ad = $0102 : Ab = 7 : W = $ABCD\n"
               "A[0] = \"x\" : A[1] = \"y\"\n"
               "I2CWRITE %5, %6, $A0, Ad, [$11, W, STR A\\2], Fail\n"
               "I2CWRITE %5, %6, $A2, 7, [\"k\", 200], Fail\n"
               "W = 0 : A[0] = 0 : A[1] = 0\n"
               "I2CREAD %5, %6, $A0, Ad, [B, W, STR A\\2], Fail\n"
               "I2CREAD %5, %6, $A2, Ab, [Cb], Fail\n"
               "HSEROUT [\"I2C \", HEX2 B, \" \", HEX4 W, \" \", STR A\\2, \" \", Cb, 13, 10]\n"
               "I2CREAD %5, %6, $A2, [Cb], Fail\n"
               "HSEROUT [DEC Cb, 13, 10]\n"
               "I2CWRITE %5, %6, $A4, Ab, [1], NoEeprom\n"
               "HSEROUT [\"?\", 13, 10]\n"
               "NoEeprom:\n"
               "HSEROUT [\"NAK\", 13, 10]\n"
               "OWOUT %3, 1, [$33], Fail\n"
               "OWIN %3, 0, [STR R\\8]\n"
               "OWOUT %3, 1, [$CC, $4E, $12, $34, $56]\n"
               "OWOUT %3, 1, [$CC, $BE]\n"
               "OWIN %3, 2, [S[0], S[1], S[2], S[3], S[4], SKIP 3, S[8]]\n"
               "HSEROUT [\"ROM \", HEX2 R[0], HEX2 R[1], HEX2 R[2], HEX2 R[3], HEX2 R[4], "
               "HEX2 R[5], HEX2 R[6], HEX2 R[7], 13, 10]\n"
               "HSEROUT [\"SP \", HEX2 S[0], HEX2 S[1], HEX2 S[2], HEX2 S[3], HEX2 S[4], "
               "HEX2 S[8], 13, 10]\n"
               "OWOUT %3, 1, [$CC, $BE]\n"
               "OWIN %3, 6, [X[0], X[1], X[2], X[3], X[4]]\n"
               "OWOUT %3, 5, [1, 1, 0, 0, 1, 1, 0, 0]\n"
               "OWIN %3, 0, [B]\n"
               "HSEROUT [\"BITS \", DEC X[0], DEC X[1], DEC X[2], DEC X[3], DEC X[4], \" \", "
               "HEX2 B, 13, 10]\n"
               "OWOUT %4, 1, [$CC], NoSensor\n"
               "HSEROUT [\"?\", 13, 10]\n"
               "NoSensor:\n"
               "HSEROUT [\"NO PRESENCE\", 13, 10]\n"
               "END\n"
               "Fail:\n"
               "HSEROUT [\"FAIL\", 13, 10]\n"
               "END\n")
        .arg(osc)
        .arg(setup, p.Ow, p.OwNone, p.Sda, p.Scl);
}

// What the program prints: B = $11 and W = $ABCD read back as written (a WORD goes
// high byte first both ways), "xy", the byte "k" at 7 of the second EEPROM, then
// 200 at 8 (its address pointer after the random read); no EEPROM at A = 2. The
// ROM as the slave was given it; the scratchpad 50 05 4B 46 7F FF 0C 10 1C with TH,
// TL, config overwritten by 12 34 56 (byte 8 read after SKIP 3); the first five
// bits of $50 lowest first; READ ROM sent as bits (1100 1100 = $33) answers $28.
const char *const Printed = "I2C 11 ABCD xy k\r\n"
                            "200\r\n"
                            "NAK\r\n"
                            "ROM 28A1B2C3D4E5F607\r\n"
                            "SP 50051234561C\r\n"
                            "BITS 00001 28\r\n"
                            "NO PRESENCE\r\n";

// The same traffic on the wires: the control bytes with R/W, address bytes high
// first, a repeated start before each read's control byte, the last byte read
// NAKed by the master; a stop after each statement.
const char *const I2cTraffic = "S A0 a 01 a 02 a 11 a AB a CD a 78 a 79 a P "
                               "S A2 a 07 a 6B a C8 a P "
                               "S A0 a 01 a 02 a S A1 a 11 a AB a CD a 78 a 79 n P "
                               "S A2 a 07 a S A3 a 6B n P "
                               "S A3 a C8 n P "
                               "S A4 n P";
// Resets answered by presence; mode 2 and 6 reset after the items too. The bit
// read (mode 6) is 5 bits after CC BE.
const char *const OneWireTraffic = "R+ 33 28 A1 B2 C3 D4 E5 F6 07 "
                                   "R+ CC 4E 12 34 56 "
                                   "R+ CC BE 50 05 12 34 56 FF 0C 10 1C R+ "
                                   "R+ CC BE b00001 R+ "
                                   "R+ 33 28";

struct TRow {
    QString Device;
    double Osc;
    TPins Pins;
    QString Setup;   // DEFINEs, analog pins made digital
    QString Stretch; // the EEPROMs hold SCL low this long after each byte ("": not)
};

TEST(RunBus, OneWireAndI2cOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const TRow rows[] = {
        {"16F628A", 4, {"PORTB.0", "PORTB.3", "PORTB.4", "PORTB.5"}, "", ""},
        {"16F877A", 20, {"PORTD.0", "PORTD.1", "PORTB.1", "PORTB.2"}, "DEFINE I2C_SCLOUT 1", ""},
        {"16F1825", 20, {"PORTC.2", "PORTC.3", "PORTC.1", "PORTC.0"}, "ANSELC = 0", ""},
        {"18F452", 4, {"PORTB.0", "PORTB.3", "PORTB.4", "PORTB.5"}, "DEFINE I2C_HOLD 1", "40us"},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Device.toStdString() + " at " + std::to_string(r.Osc) + " MHz");
        const auto c = velctest::Compile(BusProgram(r.Osc, r.Pins, r.Setup), r.Device);
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        const QString stretch =
            r.Stretch.isEmpty() ? QString() : QStringLiteral(",stretch=") + r.Stretch;
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = r.Device;
        req.OscMHz = r.Osc;
        req.LimitCycles = uint64_t(0.5 * r.Osc * 1e6 / 4);
        req.Extra = QStringList{
            QStringLiteral("--pullup"),
            r.Pins.Ow,
            QStringLiteral("--pullup"),
            r.Pins.OwNone,
            QStringLiteral("--pullup"),
            r.Pins.Sda,
            QStringLiteral("--pullup"),
            r.Pins.Scl,
            QStringLiteral("--attach"),
            QStringLiteral("onewire:pin=%1,rom=28A1B2C3D4E5F607").arg(r.Pins.Ow),
            QStringLiteral("--attach"),
            QStringLiteral("i2ceeprom:sda=%1,scl=%2,a=0%3").arg(r.Pins.Sda, r.Pins.Scl, stretch),
            QStringLiteral("--attach"),
            QStringLiteral("i2ceeprom:sda=%1,scl=%2,a=1,abytes=1,size=256%3")
                .arg(r.Pins.Sda, r.Pins.Scl, stretch),
        };
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        EXPECT_EQ(QString::fromLatin1(run.Uart).toStdString(), Printed);
        const double perUs = r.Osc / 4;

        // 1-wire: a reset 480..960 us low with a presence pulse after it; a write-1
        // low 1..15 us, a write-0 60..120 us, a device's 0 (held 15 us) in between;
        // slots at least 60 us apart with at least 1 us recovery.
        const auto ow = chiprun::DecodeOneWire(run.Ports, BusPin(r.Pins.Ow), perUs);
        EXPECT_EQ(ow.Text().toStdString(), OneWireTraffic);
        const chiprun::TOneWirePulse *last = nullptr;
        for (const auto &p : ow.Pulses) {
            if (p.Kind == chiprun::TOneWirePulse::Reset) {
                EXPECT_GE(p.LowUs, 480);
                EXPECT_LE(p.LowUs, 960);
            } else if (p.Kind == chiprun::TOneWirePulse::Slot) {
                EXPECT_GE(p.LowUs, 1);
                EXPECT_LE(p.LowUs, 120);
                EXPECT_GE(p.GapUs, 1);
                if (last && last->Kind == chiprun::TOneWirePulse::Slot) {
                    EXPECT_GE(double(p.FallCycle - last->FallCycle) / perUs, 61);
                }
            }
            last = &p;
        }
        int writeZero = 0, one = 0;
        for (const auto &p : ow.Pulses)
            if (p.Kind == chiprun::TOneWirePulse::Slot) {
                one += p.Bit;
                writeZero += p.LowUs >= 60;
                // Low 15..60 us only as the device's answer (15 us and a cycle).
                if (p.Bit == 0 && p.LowUs < 60) {
                    EXPECT_LE(p.LowUs, 15 + 2 / perUs);
                }
            }
        EXPECT_GT(writeZero, 0);
        EXPECT_GT(one, 0);
        // The line with no device: one reset, nobody answers.
        EXPECT_EQ(
            chiprun::DecodeOneWire(run.Ports, BusPin(r.Pins.OwNone), perUs).Text().toStdString(),
            "R-");

        // I2C standard mode: SCL high >= 4.0 us, low >= 4.7 us, period >= 10 us;
        // start set-up 4.7, hold 4.0; stop set-up 4.0; bus free 4.7; data set-up
        // 0.25 us; SDA never changes while SCL is high but for starts and stops.
        const auto i2c =
            chiprun::DecodeI2c(run.Ports, BusPin(r.Pins.Sda), BusPin(r.Pins.Scl), perUs);
        EXPECT_EQ(i2c.Text.toStdString(), I2cTraffic);
        EXPECT_EQ(i2c.Glitches, 0);
        const auto &t = i2c.Times;
        EXPECT_GE(t.ClockHighUs, 4.0);
        EXPECT_GE(t.ClockLowUs, 4.7);
        EXPECT_GE(t.ClockPeriodUs, 10.0);
        EXPECT_GE(t.StartSetupUs, 4.7);
        EXPECT_GE(t.StartHoldUs, 4.0);
        EXPECT_GE(t.StopSetupUs, 4.0);
        EXPECT_GE(t.BusFreeUs, 4.7);
        EXPECT_GE(t.DataSetupUs, 0.25);
        if (!r.Stretch.isEmpty()) {
            // The device's stretch was waited for (the traffic above is whole).
            EXPECT_GE(t.ClockLowMaxUs, 40);
        }
    }
}

// The first I2CWRITE's label is taken when no device answers: with nothing on
// the bus but the pull-ups, and when the EEPROM holds the clock low after a byte
// and the program has no I2C_HOLD (so the 18F452 row's success above shows the
// wait).
TEST(RunBus, MissingAckTakesTheLabel) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const TPins p{"PORTB.0", "PORTB.3", "PORTB.4", "PORTB.5"};
    const auto c = velctest::Compile(BusProgram(4, p, QString()), QStringLiteral("18F452"));
    ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
    const QString attach = QStringLiteral("i2ceeprom:sda=%1,scl=%2,a=0,stretch=40us");
    for (const QStringList &devices :
         {QStringList{}, QStringList{QStringLiteral("--attach"), attach.arg(p.Sda, p.Scl)}}) {
        SCOPED_TRACE(devices.join(QLatin1Char(' ')).toStdString());
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = QStringLiteral("18F452");
        req.OscMHz = 4;
        req.LimitCycles = 500000;
        req.Extra =
            QStringList{QStringLiteral("--pullup"), p.Sda, QStringLiteral("--pullup"), p.Scl} +
            devices;
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        EXPECT_EQ(QString::fromLatin1(run.Uart).toStdString(), "FAIL\r\n");
        // With nothing on the bus: the control byte unanswered, then the stop.
        if (devices.isEmpty()) {
            EXPECT_EQ(
                chiprun::DecodeI2c(run.Ports, BusPin(p.Sda), BusPin(p.Scl), 1.0).Text.toStdString(),
                "S A0 n P");
        }
    }
}

// Wrong settings of the devices stop chipsim with a message naming them.
TEST(RunBus, DeviceSettingsAreChecked) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const auto c = velctest::Compile(QStringLiteral("END\n"), QStringLiteral("16F628A"));
    ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
    const struct {
        const char *Attach;
        const char *Message;
    } rows[] = {
        {"onewire:pin=PORTB.0,rom=28A1", "rom=28A1 is not 8 bytes in hex"},
        {"onewire:pin=PORTB.0,scratch=5005", "scratch=5005 is not 9 bytes in hex"},
        {"onewire:pin=PORTB.9", "pin=PORTB.9 is not a pin"},
        {"onewire:pin=PORTB.0,speed=fast", "unknown setting(s) speed"},
        {"i2ceeprom:sda=PORTB.4,scl=PORTB.4", "sda and scl are the same pin"},
        {"i2ceeprom:sda=PORTB.4,scl=PORTB.5,a=8", "a=8 is not A2..A0 as 0 to 7"},
        {"i2ceeprom:sda=PORTB.4,scl=PORTB.5,abytes=3", "abytes is 1 or 2"},
        {"i2ceeprom:sda=PORTB.4,scl=PORTB.5,size=0", "size=0 is not 1 to 65536 bytes"},
        {"i2ceeprom:sda=PORTB.4,scl=PORTB.5,size=2,data=001122",
         "data=001122 is not bytes in hex from address 0 within size"},
        {"i2ceeprom:sda=PORTB.4,scl=PORTB.5,stretch=x", "stretch=x is not a time"},
    };
    for (const auto &r : rows) {
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = QStringLiteral("16F628A");
        req.LimitCycles = 1000;
        req.Extra = QStringList{QStringLiteral("--attach"), QString::fromLatin1(r.Attach)};
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        EXPECT_EQ(run.ExitCode, 2) << r.Attach;
        EXPECT_TRUE(run.Errors.contains(QLatin1String(r.Message))) << r.Attach << "\n"
                                                                   << run.Errors.toStdString();
    }
}

// A constant address sends as many bytes as its value needs, with a warning (the
// gpsim row above proves one byte for 7 against the one-byte EEPROM).
TEST(RunBus, ConstantAddressSizeIsWarned) {
    const struct {
        const char *Program;
        const char *Message;
    } rows[] = {
        {"I2CWRITE PORTB.4, PORTB.5, $A0, 5, [1]\n",
         "(1) WARNING: I2CWRITE's constant address 5 sends one byte"},
        {"B VAR BYTE\nI2CREAD PORTB.4, PORTB.5, $A0, $1234, [B]\n",
         "(2) WARNING: I2CREAD's constant address 4660 sends two bytes"},
    };
    for (const auto &r : rows) {
        const auto c = velctest::Compile(QString::fromLatin1(r.Program), QStringLiteral("16F628A"));
        EXPECT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        EXPECT_TRUE(c.Output.contains(QLatin1String(r.Message))) << c.Output.toStdString();
    }
}

// What velc cannot translate right is an error of its line.
TEST(RunBus, UnsupportedFormsAreErrors) {
    struct TErr {
        const char *Program;
        const char *Message;
    };
    const TErr rows[] = {
        {"M VAR BYTE\nOWOUT PORTB.0, M, [1]\n",
         "(2) ERROR: OWOUT with a mode that is not a constant is not supported yet by velc"},
        {"OWOUT PORTB.0, 8, [1]\n", "(1) ERROR: OWOUT mode 8 is not 0 to 7"},
        {"W VAR WORD\nOWIN PORTB.0, 0, [W]\n",
         "(2) ERROR: OWIN with a WORD or LONG variable: name its bytes"},
        {"W VAR WORD\nOWOUT PORTB.0, 0, [W]\n",
         "(2) ERROR: OWOUT with a WORD or LONG variable: name its bytes"},
        {"A VAR BYTE[4]\nN VAR BYTE\nOWIN PORTB.0, 0, [STR A\\N]\n",
         "(3) ERROR: OWIN with a STR count that is not a constant is not supported yet"},
        {"A VAR BYTE[4]\nOWIN PORTB.0, 0, [STR A\\5]\n",
         "(2) ERROR: OWIN's STR count 5 is not 1 to the array's 4 elements"},
        {"B VAR BYTE\nOWOUT PORTB.0, 0, [DEC B]\n",
         "(2) ERROR: This item of OWOUT is not supported yet by velc"},
        {"OWOUT PORTB.0, 1, [1], Nowhere\n", "(1) ERROR: Undefined label Nowhere"},
        {"OWOUT 0, 1, [1]\n", "(1) ERROR: OWOUT on a pin number"},
        {"DEFINE OSC 1\nOWOUT PORTB.0, 1, [1]\n",
         "(2) ERROR: 1-wire slots need a faster oscillator than DEFINE OSC 1"},
        {"B VAR BYTE\nI2CREAD PORTB.4, PORTB.5, $A0, B + 1, [B]\n",
         "(2) ERROR: I2CREAD's address must be a BYTE or WORD variable or a constant from 0 to "
         "65535"},
        {"I2CWRITE PORTB.4, PORTB.4, $A0, [1]\n",
         "(1) ERROR: I2CWRITE's data and clock are the same pin"},
        {"I2CWRITE PORTB.4, PORTB.5, $A0, [300]\n",
         "(1) ERROR: I2CWRITE: the constant 300 does not fit a byte"},
        {"DEFINE I2C_HOLD 1\nDEFINE I2C_SCLOUT 1\nI2CWRITE PORTB.4, PORTB.5, $A0, [1]\n",
         "(3) ERROR: DEFINE I2C_HOLD needs an open-drain clock"},
        {"DEFINE I2C_INTERNAL 1\nI2CWRITE PORTB.4, PORTB.5, $A0, [1]\n",
         "(2) ERROR: DEFINE I2C_INTERNAL (I2CWRITE) is not supported yet by velc"},
        {"DEFINE I2C_SLOW 2\nI2CWRITE PORTB.4, PORTB.5, $A0, [1]\n",
         "(2) ERROR: DEFINE I2C_SLOW must be 0 or 1"},
        {"B VAR BYTE\nI2CREAD PORTB.4, PORTB.5, $A0, [DEC B]\n",
         "(2) ERROR: This item of I2CREAD is not supported yet by velc"},
        {"I2CWRITE PORTB.4, PORTB.5, $A0, [1], 5\n", "(1) ERROR"},
    };
    for (const TErr &r : rows) {
        const auto c = velctest::Compile(QString::fromLatin1(r.Program), QStringLiteral("16F628A"));
        EXPECT_NE(c.ExitCode, 0) << r.Program;
        EXPECT_TRUE(c.Output.contains(QLatin1String(r.Message))) << r.Program << "\n"
                                                                 << c.Output.toStdString();
    }
}

} // namespace
