#pragma once
// The code generator's interface for statement lowering outside cCodeGen.cpp (the
// I/O statements in cCodeGenIo.cpp): evaluate an expression into a system
// register, store a register into any target, call runtime routines, emit lines
// and labels, and keep the bank/page bookkeeping right.
//
// Conventions every lowering keeps:
// - Registers are named by their assembler text ("V?R0", "V?R4" ...); the system
//   registers (TRuntime's block and the code generator's own V?T.. temporaries)
//   are reached without bank selection (bank 0 / shared RAM / access RAM), but on
//   14-bit cores only while bank 0 is selected: call Bank0() before touching them.
// - Emit() writes one line as it is. An instruction line starts with a tab. Code
//   that changes the bank (BSR / RP bits) behind the code generator's back must be
//   followed by ForgetBank().
// - A jump or call to a label goes through Goto()/Call()/CallRuntime(), which add
//   the page selection the part needs; never emit a bare goto/call.
// - Widths are in bytes: 1, 2 or 4 (4 only on PIC18 in a program with LONG).
#include "cAst.h"
#include "cCodeGen.h"
#include "cDefines.h"
#include "cDevice.h"
#include "cDiagnostics.h"
#include "cRuntime.h"
#include <QString>
#include <QStringList>
#include <functional>

namespace velc {

class TTargetCore;
class TSymbols;

// Where a value lives, as the code generator resolved it (read-only view for
// lowerings that need an array's place, e.g. STR items).
struct TPlace {
    enum class TKind {
        None,    // not a place (a constant or an expression)
        Byte,    // whole bytes at Address (Size bytes, little-endian)
        Bit,     // one bit: Address, Bit
        Indexed, // an array element with a variable index
    };
    TKind Kind = TKind::None;
    QString Asm;      // assembler text of the first byte ("_X", "_X + 1", "PORTB")
    int Address = -1; // its RAM address (banked: the full address)
    int Size = 1;     // bytes (Byte), element size (Indexed)
    int Bit = 0;      // the bit number (TKind::Bit)
    int Count = 1;    // array length in elements (1 for a scalar)
};

class TCodeGen {
public:
    virtual ~TCodeGen() = default;

    // ---- the build
    virtual const TDevice &Device() const = 0;
    virtual const TDefines &Defines() const = 0;
    virtual const TBuildSettings &Settings() const = 0;
    virtual TDiagnostics &Diag() = 0;
    virtual TRuntime &Runtime() = 0;
    // The width expressions are computed in: 2, or 4 on PIC18 in a program with LONG.
    virtual int ValueWidth() const = 0;

    // ---- lines and labels
    virtual void Emit(const QString &line) = 0;
    // Places a label (a line of its own); the bank is unknown after it.
    virtual void EmitLabel(const QString &label) = 0;
    // A fresh local label, "V?L00012".
    virtual QString NewLabel() = 0;
    // The assembler name of a BASIC label ("_Loop"); reports an undefined one and
    // returns an empty string.
    virtual QString LabelName(const QString &basicLabel, const TPos &pos) = 0;
    virtual void Goto(const QString &label) = 0;
    virtual void Call(const QString &label) = 0; // bank unknown after it
    // Marks the routine used and calls it with bank 0 selected (bank 0 after it on
    // 14-bit cores; BSR as before on PIC18).
    virtual void CallRuntime(TRt routine) = 0;
    // Lines run once at start-up, before the program's first statement (after
    // TRuntime's InitLines()); they must leave bank 0 selected.
    virtual void EmitInit(const QString &line) = 0;
    // Lines placed after all code (DATA/EEPROM: comments showing the data EEPROM's
    // bytes, which go into the hex through TRuntime::EepromImage).
    virtual void EmitData(const QString &line) = 0;
    // Where a DATA/EEPROM statement's first byte goes (-1: no constant location).
    virtual int DataLocation(const TStmt &s) = 0;

    // ---- banks
    virtual void Bank0() = 0;
    // Selects the bank of a RAM address (nothing when it is reachable from every
    // bank: shared/access RAM, core registers).
    virtual void SelectBank(int address) = 0;
    virtual void ForgetBank() = 0;

    // ---- instructions with the core's operand form (bank selected by the call)
    // e.g. Op("movf", "_X + 1", addr, "W"), Op("clrf", "V?R0", -1), Op("movwf", ...).
    // `address` -1 means a system register (bank 0 / access). On PIC18 the access or
    // banked bit is added.
    virtual void Op(const QString &mnemonic, const QString &operand, int address,
                    const QString &dest = QString()) = 0;
    // Bit instructions: BitOp("btfsc", "STATUS", 0x03, 2) ...
    virtual void BitOp(const QString &mnemonic, const QString &operand, int address, int bit) = 0;
    // The skip-if-carry-set/clear and zero tests on STATUS.
    virtual QString CarryBit() const = 0; // "STATUS, C"
    virtual QString ZeroBit() const = 0;  // "STATUS, Z"

    // ---- values
    // True with the value when the expression is a constant (numbers, CON names and
    // operators between them); no message.
    virtual bool ConstValue(const TExpr &e, long long &value) = 0;
    // Evaluates `e` into the system register `reg` ("V?R0", "V?R4", a V?T..), `width`
    // bytes (low bytes kept, zero-extended). Leaves bank 0 selected. False when an
    // error was reported.
    virtual bool EvalTo(const TExpr &e, const QString &reg, int width) = 0;
    // Stores `width` bytes of the system register `reg` into the target: any BYTE/WORD
    // /LONG variable, array element (constant or variable index, any bank), bit
    // variable, port bit, register, alias or modifier. Keeps the target's low bits
    // (wrap-around); a narrower source is zero-extended. Bank unknown after it.
    virtual bool Store(const TExpr &target, const QString &reg, int width) = 0;
    // Stores W into a byte target (a BIT target takes W's bit 0).
    virtual bool StoreW(const TExpr &target) = 0;
    // What a name/index/member expression designates; Kind None for other
    // expressions or undefined names (no message).
    virtual TPlace PlaceOf(const TExpr &e) = 0;
    // Loads `width` bytes of the literal into the system register `reg`.
    virtual void LoadLiteral(const QString &reg, int width, long long value) = 0;
    // Jumps to `label` when the condition (an IF/WHILE condition) is false; falls
    // through when it is true. False when an error was reported.
    virtual bool JumpIfFalse(const TExpr &cond, const QString &label) = 0;
    // Points the indirect register (FSR / FSR0) at the RAM address held in the system
    // registers lo:hi (bank 0 selected); the data register it reaches ("INDF",
    // "INDF0") and its low address byte ("FSR", "FSR0L") as operands.
    virtual void LoadIndirect(const QString &lo, const QString &hi) = 0;
    virtual QString IndirectData() const = 0;
    virtual QString IndirectLow() const = 0;
    // Takes a W-byte temporary system register for the caller's own use until
    // ReleaseTemp(); returns its name ("V?T0" ...). Temporaries nest like a stack.
    virtual QString TakeTemp() = 0;
    virtual void ReleaseTemp() = 0;
    // RAM every bank reaches at the same address (14-bit shared RAM, PIC18 access
    // RAM), for code that runs whatever bank is selected; -1 when none is left.
    virtual int TakeSharedRam(int bytes) = 0;

    // ---- messages
    // Error 300 "<what> is not supported yet by velc" at pos.
    virtual void Unsupported(const TPos &pos, const QString &what) = 0;
};

// Reads the numeric DEFINE `name` into v when the program has one (v keeps the
// caller's default otherwise: TDefines::Number leaves it untouched). A value that is not a number
// from lo to hi is error `code` at pos ("DEFINE X must be a number from lo to hi"), and false.
inline bool DefineNumber(TCodeGen &cg, int code, const TPos &pos, const char *name, long long &v,
                         long long lo, long long hi) {
    bool bad = false;
    if (!cg.Defines().Number(QLatin1String(name), v, &bad) && !bad)
        return true;
    if (!bad && v >= lo && v <= hi)
        return true;
    cg.Diag().Report(code, pos,
                     {QStringLiteral("DEFINE %1 must be a number from %2 to %3")
                          .arg(QLatin1String(name), QString::number(lo), QString::number(hi))});
    return false;
}

// Lowers an I/O statement (HSEROUT, HSERIN, PAUSE, PAUSEUS, READ, WRITE, DATA, EEPROM,
// NAP, SLEEP) through the interface above. Written in cCodeGenIo.cpp. DATA and
// EEPROM add their bytes to TRuntime::EepromImage. False when an error was reported.
bool LowerIoStatement(TCodeGen &cg, const TStmt &s);

// Items shared by the serial statements (the UART's and the bit-banged ones), so that
// a modifier behaves the same in each; `xfer` emits one byte's transfer: send W, or
// receive into V?X (and W) with the statement's time-out jumps. Written in
// cCodeGenIo.cpp; false when an error was reported.
// STR array\count with the count known only at run time: at most the array's size.
bool LowerStrLoop(TCodeGen &cg, const TIoItem &it, const TPlace &place, bool in, long long end,
                  const std::function<void()> &xfer);
// DECn/HEXn/BINn read into a value: n at most the digits of the value's width (5, 4,
// 16 without LONG; 10, 8, 32 with it). False (error 411) for more.
bool InputDigitsFit(TCodeGen &cg, const TIoItem &it, const QString &stmt);
// REP c\n: c sent n times (n a value).
bool LowerRep(TCodeGen &cg, const TIoItem &it, const std::function<void()> &send);
// WAIT("text") and SERIN's qualifiers: waits until the bytes of `text` have come in
// a row, following partial matches.
void LowerWaitText(TCodeGen &cg, const QByteArray &text, const std::function<void()> &receive);
// WAITSTR array{\n}: waits until the last n bytes received are the array's first n.
// `byteCycles`: the cycles the statement has for each byte (the matching step and
// its own work), `line` names the statement and its rate for the message when an
// array is too long to follow it.
bool LowerWaitStr(TCodeGen &cg, const TIoItem &it, const QString &line, double byteCycles,
                  const std::function<void()> &receive);

// Lowers SEROUT and DEBUG (bit-banged serial on one pin). Written in
// cCodeGenSerial.cpp. False when an error was reported.
bool LowerSerialStatement(TCodeGen &cg, const TStmt &s);

// Lowers SHIFTOUT (a clocked shift on a data and a clock pin). Written in
// cCodeGenShift.cpp. False when an error was reported.
bool LowerShiftStatement(TCodeGen &cg, const TStmt &s);

// Lowers SERIN, SERIN2 and DEBUGIN (serial received on one pin by polling). Written
// in cCodeGenSerialIn.cpp. False when an error was reported.
bool LowerSerialInStatement(TCodeGen &cg, const TStmt &s);

// Lowers SHIFTIN (a clocked shift in on a data and a clock pin). Written in
// cCodeGenShift.cpp. False when an error was reported.
bool LowerShiftInStatement(TCodeGen &cg, const TStmt &s);

// Lowers LCDOUT (the LCD_* DEFINEs, the display's runtime). Written in cCodeGenLcd.cpp.
bool LowerLcdOut(TCodeGen &cg, const TStmt &s);

// Lowers the pulse, tone and analog statements (PULSOUT, SOUND, FREQOUT, PWM, HPWM,
// and the inputs PULSIN, COUNT, BUTTON, RCTIME, POT, ADCIN). Written in
// cCodeGenPulse.cpp. False when an error was reported.
bool LowerPulseStatement(TCodeGen &cg, const TStmt &s);
// Lowers OWOUT, OWIN (1-wire) and I2CWRITE, I2CREAD (bit-banged I2C). Written in
// cCodeGenBus.cpp. False when an error was reported.
bool LowerBusStatement(TCodeGen &cg, const TStmt &s);
// Interrupts (cCodeGenInt.cpp). ON INTERRUPT GOTO: the hardware interrupt only
// notes that one is pending (the vector sets V?INT bit 0 and returns leaving GIE
// off); the code generator asks for a check before each statement and at each
// loop's jump back, which calls the BASIC handler when the bit is set; RESUME
// returns and sets GIE. DEFINE INTHAND / INTLHAND: assembler handlers at the
// vectors, with the context saving each core needs.
class TInterrupts {
public:
    explicit TInterrupts(TCodeGen &cg) : m_cg(cg) {}

    // Reads the program's ON INTERRUPT targets and the INTHAND/INTLHAND DEFINEs,
    // reports what cannot be built and takes the RAM the vectors need. Before code
    // generation; false when an error was reported.
    bool Prepare(const TProgram &program);
    // The check before statement `s` (in an enabled region after an ON INTERRUPT)
    // and at a loop's jump back.
    void BeforeStatement(const TStmt &s);
    void AtLoopEnd();
    // A label just placed: the handler's clears the pending bit (and must stand in a
    // DISABLE region).
    void AtLabel(const TStmt &s);
    // ENABLE / DISABLE: the plain and the INTERRUPT forms change the region.
    void SetRegion(const TStmt &s);
    // ON INTERRUPT GOTO and RESUME. False when an error was reported.
    bool Lower(const TStmt &s);
    // PAUSE in an enabled region, cut into milliseconds with a check after each;
    // false when it is not one (lower it as usual).
    bool LowerPause(const TStmt &s);
    // Code at the interrupt vector(s) (its org lines included; empty when none) and
    // the EQU and macro lines of the interrupt's RAM.
    QStringList Vectors() const;
    QStringList Declarations() const;

private:
    void Check();
    void CopyCount(const QString &from, const QString &to);
    bool MultiPage() const;
    QString Access() const;

    TCodeGen &m_cg;
    QStringList m_targets;         // ON INTERRUPT labels, upper case
    QString m_handler;             // the check's target (assembler name); empty: no check
    bool m_enabled = true;         // not in a DISABLE region
    bool m_onInterrupt = false;    // the program has ON INTERRUPT GOTO
    bool m_splitPause = false;     // PAUSE in enabled regions goes through V?PauseI
    QString m_intHand, m_intLHand; // assembler labels of DEFINE INTHAND / INTLHAND
    QStringList m_equ;             // EQU lines of the RAM taken
};

} // namespace velc
