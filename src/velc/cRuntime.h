#pragma once
// velc's runtime library: our own assembler routines for the three cores, the ones
// a program uses (with the routines they call) written after its code, plus the
// UART set-up taken from the HSER_* DEFINEs.
//
// Calling conventions (every routine, every core):
// - Called with bank 0 selected (14-bit cores), returns with bank 0 selected; on
//   PIC18 BSR is left alone (the routines touch only access RAM and access SFRs).
// - May change W, STATUS, FSR/FSR0, PCLATH, PRODH:PRODL, TBLPTR and the system
//   registers below, nothing else.
// - Placed in the first code page (14-bit cores): the code generator emits
//   `pagesel` before a call from another page and again after the return.
//
// System registers: one block of RegisterBytes() bytes, least significant byte
// first, in bank 0 (14-bit cores) or access RAM (PIC18). The code generator
// allocates the block and takes the EQU lines from Registers(base).
//   V?R0..V?R3    A: first operand and result (16-bit: V?R0:V?R1)
//   V?R4..V?R7    B: second operand (16-bit: V?R4:V?R5)
//   V?R8..V?R11   P: the last 32-bit product (kept for DIV32); remainder of Div
//   V?R12..V?R15  C: work registers of the routines
//   V?TO0,V?TO1   receive time-out in ms (0 = wait for ever), set before HserIn
//   V?N           digit count of a formatting/parsing call (0 = as many as needed)
//   V?F           flags of a formatting or parsing call (bit 0: signed)
//   V?D0..V?D2    delay counters, V?X a byte being sent or received
//   V?LF          the display's state: bit 0 initialised, bit 1 the next byte is a command
//   V?S           the bit-banged line the formatting routines send to (V?F bit 4 set);
//                 the same byte as V?TO1, which only input statements use
// The number formatting routines send their characters through V?Put: to the UART,
// or to the display when V?F bit 3 is set, or to the send routine of the bit-banged
// line numbered V?S when V?F bit 4 is set. The number reading routines exist once
// for each byte source: V?IDec, V?IHex, V?IBin for the UART, <routine>D, <routine>H,
// <routine>B for each receive routine of a bit-banged line (InLineNumbers).
#include "cDefines.h"
#include "cDevice.h"
#include "cDiagnostics.h"
#include <QString>
#include <QStringList>
#include <map>
#include <set>

namespace velc {

enum class TRt {
    // 16-bit arithmetic (A op B -> A unless said otherwise)
    Mul,   // V?Mul: P = A * B (32-bit); A = low word of P. ** reads V?R10:11, */ V?R9:10
    Div,   // V?Div: A = A / B, V?R8:V?R9 = A // B. B = 0: A = 0xFFFF, remainder = A
    Div32, // V?Div32: A = P / B (P = the last product, 32 bits), 16-bit quotient; B = 0 as Div
    Sqr,   // V?Sqr: A = integer square root of A
    Dig,   // V?Dig: A = decimal digit W (0 = units) of A
    Ncd,   // V?Ncd: A = 1 + position of the highest set bit of A (0 when A = 0)
    Dcd,   // V?Dcd: A = 1 << (W & 15)
    Rev,   // V?Rev: A = the low W bits of A reversed (higher bits cleared)
    Shl,   // V?Shl: A = A << W (W >= 16 gives 0)
    Shr,   // V?Shr: A = A >> W
    // 32-bit arithmetic (PIC18, a program with LONG): A, B and P are 32 bits
    Mul32,  // V?MulL: A = low 32 bits of A * B, C = high 32 bits of the signed product
    Div32L, // V?DivL: A = A / B, V?R8..V?R11 = A // B (unsigned)
    DivS,   // V?DivS: as V?DivL for signed values (quotient toward zero, remainder
            // with the dividend's sign); B = 0 as V?DivL
    Shl32,  // V?ShlL: A = A << W
    Shr32,  // V?ShrL: A = A >> W
    // time
    Pause,   // V?Pause: wait A ms (A = 0: no wait)
    PauseUs, // V?PauseUs: wait A us (at least the oscillator's minimum, PauseUsMinimum)
    Nap,     // V?Nap: sleep until the watchdog's period W (0..7) ends (NapMethod)
    // UART
    HserOut, // V?Tx: send W (waits for TXIF)
    HserIn,  // V?Rx: receive into W and V?X; STATUS,C = 1 got a byte, 0 timed out (V?TO)
    OutDec,  // V?ODec: send A in decimal; V?N digits (0 = no leading zeros); V?F.0 signed
    OutHex,  // V?OHex: send A in upper-case hex; V?N digits
    OutBin,  // V?OBin: send A in binary; V?N digits
    InDec,   // V?IDec: receive a decimal number into A; V?N digits at most; C as HserIn;
             // V?F.0: a '-' just before the digits negates it
    InHex,   // V?IHex
    InBin,   // V?IBin
    // data EEPROM
    EeRead,  // V?EeRd: W = EEPROM[A low byte (A on parts with more than 256 bytes)]
    EeWrite, // V?EeWr: EEPROM[A] = V?X, waits until written
    // character display (LCDOUT, TLcdSetup)
    LcdInit, // V?LcdIni: pins and the display's initialisation, once (V?LF.0 set after)
    LcdOut,  // V?LcdOut: W to the display: data, or a command when the byte before was
             // $FE ($FE itself is not sent); keeps A, B, C2, C3, V?N, V?F, V?D0..V?D2
    // WAITSTR
    WaitStr, // V?WStep: one byte (V?X) into the match of an array: P0 = bytes matched,
             // P1 = the length, P2:P3 = the array's address; P0 = the longest start of
             // the array that the bytes received end with
    Count
};

// The settings of the hardware UART, computed from the HSER_* DEFINEs.
struct TUartSetup {
    int Spbrg = 0;      // low 8 bits (SPBRG / SPBRGL)
    int SpbrgHigh = -1; // SPBRGH when the BRG is 16-bit (BRG16), else -1
    int Txsta = 0x24;   // TXEN | BRGH
    int Rcsta = 0x90;   // SPEN | CREN
    bool ClearOerr = false;
    long long Baud = 2400;
    double ErrorPercent = 0; // actual baud against the asked one
    // Register names of this device: "TXSTA" / "TX1STA", "SPBRG" / "SPBRGL" ...
    QString TxstaName, RcstaName, SpbrgName, TxregName, RcregName, PirName;
};

// The character display's wiring and waits, from the LCD_* DEFINEs. Registers are
// the names to write (PORTx on 14-bit parts, LATx where the part has them) and the
// TRIS registers; Analog holds the lines that switch the used pins to digital.
struct TLcdSetup {
    QString Data, DataTris; // the data port
    int DataBit = 0;        // 0 or 4 (4-bit mode)
    int Bits = 4;           // 4 or 8
    QString Rs, RsTris;
    int RsBit = 4;
    QString E, ETris;
    int EBit = 3;
    int Lines = 2;
    long CommandUs = 2000;
    long DataUs = 50;
    QStringList Analog; // (register, value to and with, value to or with) triples
};

// Computes the UART set-up for a device at an oscillator: HSER_BAUD (default 2400),
// HSER_SPBRG, HSER_TXSTA, HSER_RCSTA, HSER_CLROERR, each also as ICD_HSER_...; values
// in every radix. SPBRG follows the BRGH bit of the TXSTA actually used. False with
// `error` set when a value is not a number, out of range, or the baud rate cannot
// be reached within MaxBaudErrorPercent.
bool ComputeUart(const TDevice &device, double oscMHz, const TDefines &defines, TUartSetup &out,
                 QString &error);
constexpr double MaxBaudErrorPercent = 3.0;

// The most cycles V?WStep takes (its call and return included) for an array of n
// bytes: after a byte that breaks a partial match it compares the array with itself.
long long WaitStrStepCycles(int n);

// The smallest PAUSEUS delay velc's routine makes at an oscillator, in us: a smaller
// argument waits this long.
double PauseUsMinimum(double oscMHz);

// How NAP sets the watchdog's period on a part: the OPTION register's prescaler
// (14-bit parts; its nominal 18 ms x 2^n), WDTCON's WDTPS bits (enhanced 14-bit:
// 1:512 x 2^n of the 31 kHz oscillator, 16.5 ms x 2^n), repeated SLEEPs of the period
// the configuration sets (PIC18 parts whose base period velc knows: V?NapK0..7 give
// the count for each n), or none.
enum class TNapMethod { None, Option, Wdtcon, Repeat };
TNapMethod NapMethod(const TDevice &device);
// A PIC18 part's nominal watchdog period without postscaler, in ms, from its data
// sheet; 0 when velc does not know it.
double Pic18WatchdogBaseMs(const TDevice &device);
// How many SLEEPs of a watchdog period of periodMs make NAP n's 18 ms x 2^n (at
// least one).
int NapSleeps(int n, double periodMs);

class TRuntime {
public:
    TRuntime(const TDevice &device, double oscMHz, bool longMode);

    // Marks a routine used, with the routines it calls.
    void Use(TRt r);
    bool Uses(TRt r) const { return m_used.count(r) != 0; }
    static QString Name(TRt r); // "V?Mul" ...

    // The UART set-up (call once when the program uses HSEROUT/HSERIN).
    void SetUart(const TUartSetup &uart) {
        m_uart = uart;
        m_hasUart = true;
    }
    bool HasUart() const { return m_hasUart; }
    const TUartSetup &Uart() const { return m_uart; }
    void SetLcd(const TLcdSetup &lcd) {
        m_lcd = lcd;
        m_hasLcd = true;
    }
    bool HasLcd() const { return m_hasLcd; }

    // Routines a statement lowering writes itself (bit-banged serial for one pin
    // and timing), placed with the library's own under their label; the first text
    // given for a label is kept.
    void AddRoutine(const QString &label, const QStringList &lines) {
        m_extra.emplace(label, lines);
    }
    bool HasRoutine(const QString &label) const { return m_extra.count(label) != 0; }

    // A send routine (W = the byte; keeps nothing but the system registers) that the
    // number formatting routines may send to: its number for V?S (1, 2, ...).
    int OutLine(const QString &routine);
    // A receive routine (C = 1: the byte in V?X and W; C = 0: timed out) for which
    // the number reading routines <routine>D, <routine>H, <routine>B are written.
    void InLineNumbers(const QString &routine) { m_inLines.insert(routine); }
    int OutLineCount() const { return int(m_outLines.size()); }

    static int RegisterBytes();
    // EQU lines for the system registers placed at `base` (bank 0 / access RAM).
    static QStringList Registers(int base);

    // Code run once at the start, before the program (the UART set-up); leaves bank 0
    // selected.
    QStringList InitLines() const;
    // The used routines' assembler.
    QStringList Routines() const;

    // The data EEPROM's bytes from DATA/EEPROM: location -> byte.
    std::map<int, int> EepromImage;

    // Instruction cycles per microsecond (OSC / 4).
    double CyclesPerUs() const { return m_osc / 4.0; }

private:
    void EmitArith(QStringList &a) const;
    void EmitTime(QStringList &a) const;
    void EmitUart(QStringList &a) const;
    void EmitEeprom(QStringList &a) const;
    void EmitLcd(QStringList &a) const;

    TDevice m_dev;
    double m_osc;
    bool m_long;
    std::set<TRt> m_used;
    TUartSetup m_uart;
    bool m_hasUart = false;
    std::map<QString, QStringList> m_extra;
    QStringList m_outLines;
    std::set<QString> m_inLines;
    TLcdSetup m_lcd;
    bool m_hasLcd = false;
};

} // namespace velc
