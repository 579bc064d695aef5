/*
 * Holds the table of every diagnostic message and the collector that turns a code plus arguments
 * into reported diagnostics. Table builds the list once and sorts it by code, so FindDiag can
 * binary-search it, and DiagTable hands out the same list. TDiagnostics::Report looks the code up,
 * fills the %1, %2 … placeholders from the arguments in order, counts errors and appends the
 * result. Lines formats all diagnostics in the order they were reported.
 */
#include "cDiagnostics.h"
#include <algorithm>

namespace velc {

namespace {
using S = TSeverity;

// One table; each pass keeps its rows in its own block so that the blocks grow
// independently.
const std::vector<TDiagInfo> &Table() {
    // The table is built once by an immediately invoked lambda. Function-local static
    // initialisation runs once even when several threads call this at the same time.
    static const std::vector<TDiagInfo> table = [] {
        // Rows need not be written in code order (309 stands before 301, and 410-413 after 461),
        // because the sort below orders them.
        std::vector<TDiagInfo> t = {
            // ---- source and lexer (100-149)
            {100, S::Error, "Unable to open file %1"},
            {101, S::Error, "INCLUDE file %1 not found"},
            {102, S::Error, "NUL character in the line (column %1)"},
            {103, S::Error, "%1"},
            {104, S::Warning, "%1"},
            {105, S::Error, "#%1 without #IFDEF or #IFNDEF"},
            {106, S::Error, "#%1 needs a name"},
            {107, S::Error, "Unknown directive #%1"},
            {108, S::Error, "#IF condition not understood: %1"},
            {109, S::Error, "#%1 without #ENDIF"},
            {110, S::Error, "ASM without ENDASM"},
            {111, S::Error, "#CONFIG without #ENDCONFIG"},
            {112, S::Error, "File %1 is included twice"},
            {113, S::Error, "INCLUDE files nested too deeply"},
            {114, S::Error, "Syntax error: string without its closing double quote"},
            {115, S::Error, "Syntax error: unexpected character %1"},
            {116, S::Error, "Syntax error: bad number %1"},
            {117, S::Error, "Number %1 is too large (more than 32 bits)"},
            {118, S::Error, "#HEADER without #ENDHEADER"},
            // ---- end of source and lexer

            // ---- parser (150-199)
            {150, S::Error, "Syntax error: %1"},
            {151, S::Error, "%1 without %2"},
            {152, S::Error, "Syntax error: %1 is not a statement"},
            {153, S::Error, "%1 is not supported yet by velc"},
            {154, S::Error,
             "A comparison has no value: it can only be tested by IF, ELSEIF, "
             "WHILE, UNTIL or LOOP"},
            // ---- end of parser

            // ---- symbols and RAM (200-299)
            {200, S::Error, "Undefined symbol %1"},
            {201, S::Error, "%1 is already defined"},
            {202, S::Error, "Not enough RAM for %1"},
            {203, S::Error, "LONG variable %1 needs a PIC18 part"},
            {204, S::Error, "Alias %1 refers to itself"},
            {205, S::Error, "Index out of range for %1"},
            {206, S::Error, "Bad modifier .%1"},
            {207, S::Error, "Array %1 needs a constant size from 1 to 4096"},
            {208, S::Error, "%1 is not a constant value"},
            // ---- end of symbols and RAM

            // ---- code generation (300-399)
            {300, S::Error, "%1 is not supported yet by velc"},
            {309, S::Error,
             "%1 needs the USB library of the commercial compiler: velc does not translate the "
             "USB statements (choose PICBASIC PRO under View > Compile and Program Options)"},
            {301, S::Error, "Undefined label %1"},
            {302, S::Error,
             "A comparison or logical operator has no value here: use it in a condition"},
            {303, S::Error, "%1 is a label, not a value"},
            {304, S::Error, "A string of more than one character has no value here"},
            {305, S::Error, "Cannot assign to %1"},
            {306, S::Error, "EXIT outside a loop or SELECT CASE"},
            {320, S::Error,
             "%1 is a single BIT: a variable index needs a BIT array or a bit of a "
             "variable (B.0[i])"},
            {330, S::Error,
             "DIV32 divides a WORD product: in a program with LONG variables use / on LONG "
             "values"},
            // interrupts
            {340, S::Error,
             "The ON INTERRUPT handler %1 must stand in a DISABLE region (DISABLE before its "
             "label, ENABLE after its RESUME)"},
            {341, S::Error,
             "RESUME outside an ON INTERRUPT handler: the program has no ON "
             "INTERRUPT GOTO"},
            {342, S::Error,
             "RESUME outside an ON INTERRUPT handler: it stands where interrupts are enabled "
             "(the handler goes between DISABLE and ENABLE)"},
            {343, S::Error, "%1 needs interrupts, and the %2 has none"},
            {344, S::Error, "DEFINE %1 names no label: %2"},
            {345, S::Error,
             "ON INTERRUPT GOTO and DEFINE INTHAND cannot share the interrupt vector: use one "
             "of them"},
            {346, S::Error, "DEFINE INTLHAND needs a PIC18 part (a low-priority interrupt vector)"},
            {347, S::Error, "Not enough RAM seen from every bank for %1"},
            {348, S::Error,
             "retfie does not put back the registers velc saved for DEFINE INTHAND: end the "
             "handler with INT_RETURN"},
            {349, S::Error,
             "DEFINE INTLHAND needs a high-priority handler too (DEFINE INTHAND or ON "
             "INTERRUPT GOTO)"},
            // ---- end of code generation

            // ---- runtime library (400-499)
            {400, S::Error, "%1"},
            {401, S::Error, "%1 needs data EEPROM, and %2 has none"},
            {402, S::Error, "%1 bytes go beyond the data EEPROM of %2 (%3 bytes)"},
            {403, S::Error, "%1 must be a constant"},
            {404, S::Error, "%1 needs a BYTE array"},
            {405, S::Error, "STR count %1 is more than the array's %2 elements"},
            {406, S::Error, "%1 writes data EEPROM location %2 a second time"},
            {407, S::Error, "NAP period %1 is not from 0 to 7"},
            {408, S::Error,
             "NAP needs the watchdog timer, and the configuration of %1 turns it off%2"},
            // pulses, tones and analog (430-459)
            {430, S::Error, "%1"},
            {431, S::Error,
             "%1 needs DEFINE OSC %2 or more: at %3 MHz its timing loop is too slow"},
            {432, S::Error, "%1 frequency %2 Hz cannot be made within 1 % at %3 MHz (%4)"},
            {433, S::Error, "HPWM channel %1: the %2 has no CCP%1 module"},
            {434, S::Error, "CCP%1 of the %2 is on %3, not on %4 (DEFINE CCP%1_REG/CCP%1_BIT)"},
            // POT (440-449)
            {440, S::Error, "POT scale %1 is not from 0 to 255"},
            // 1-wire and I2C (460-479)
            {460, S::Error, "%1"},
            // serial and clocked input (SERIN, SERIN2, DEBUGIN, SHIFTIN): 410-429
            {410, S::Error, "%1"}, // a DEFINE or a rate the chip cannot keep
            {411, S::Error, "%1"}, // a mode, count or label out of range
            {412, S::Error, "%1"}, // an item the line is too fast for
            {413, S::Error, "%1"}, // a WAITSTR count out of range or too long for the rate
            {461, S::Warning,
             "%1's constant address %2 sends %3: the size of a constant follows its value; "
             "use a BYTE or WORD variable for the size the device wants"},
            // DEFINE names (480-489)
            {480, S::Warning, "DEFINE %1 is not known to velc: it has no effect%2"},
            {481, S::Error, "DEFINE %1 is not supported yet by velc (%2)"},
            // The code's place (482-483)
            {482, S::Error,
             "The code of this statement could not be kept clear of the code page boundary at "
             "%1, where its loops would jump to the wrong page"},
            {483, S::Error, "The assembler's listing %1 could not be read to check the code pages"},
            // ---- end of runtime library

            // ---- devices and configuration (500-599)
            {500, S::Error, "velc does not support the device %1"},
            {501, S::Error, "Unknown configuration setting %1 for the %2"},
            {502, S::Error, "@ DEVICE names %1 but the program is compiled for the %2"},
            {503, S::Error,
             "@ DEVICE lines cannot be mixed with #CONFIG blocks or __config lines: keep one form"},
            {504, S::Warning, "%1 replaces %2 set before"},
            {505, S::Error, "DEFINE OSC needs a whole number of MHz (4, 8, 20 ...): %1"},
            {506, S::Error, "%1 is not supported yet by velc on this device: %2"},
            // ---- end of devices and configuration

            // ---- driver and assembler step (600-699)
            {600, S::Error, "Unable to find the assembler gpasm - %1"},
            {601, S::Error, "Unable to write %1"},
            {602, S::Error, "Unable to start the assembler %1"},
            {603, S::Error, "The assembler gpasm did not finish within %1 seconds"},
            {604, S::Error, "More than one source file given: %1"},
            {605, S::Error,
             "The program does not fit into the %1's program memory (it needs %2 of %3)"},
            {606, S::Error, "The assembler gpasm failed on the generated code (see %1)"},
            // ---- end of driver and assembler step
        };
        // Sorting by code is what FindDiag's lower_bound relies on; without it, lookups would miss
        // rows.
        std::sort(t.begin(), t.end(),
                  [](const TDiagInfo &a, const TDiagInfo &b) { return a.Code < b.Code; });
        return t;
    }();
    return table;
}
} // namespace

const std::vector<TDiagInfo> &DiagTable() {
    return Table();
}

const TDiagInfo *FindDiag(int code) {
    const auto &t = Table();
    // lower_bound finds the first row whose code is not below the one asked for, and it is
    // returned only when the codes are equal. For example, 302 finds its row, while 307 lands on
    // 309 and gives nullptr.
    auto it = std::lower_bound(t.begin(), t.end(), code,
                               [](const TDiagInfo &d, int c) { return d.Code < c; });
    return (it != t.end() && it->Code == code) ? &*it : nullptr;
}

QString TDiagnostic::Format() const {
    const char *sev = Severity == TSeverity::Error ? "ERROR" : "WARNING";
    // Without a file the line reads "ERROR: text". With one it reads "file(line) ERROR: text",
    // such as "prog.bas(12) ERROR: Undefined symbol X", where the chained arg calls fill %1 to %4
    // in turn.
    if (File.isEmpty())
        return QStringLiteral("%1: %2").arg(QLatin1String(sev), Text);
    return QStringLiteral("%1(%2) %3: %4").arg(File).arg(Line).arg(QLatin1String(sev), Text);
}

void TDiagnostics::Report(int code, const TPos &pos, const QStringList &args) {
    // pos.File is an index into the file list. Without a list, or with an index out of range, the
    // file name is empty and the diagnostic is formatted without a location.
    const QString file = (m_files && pos.File >= 0 && pos.File < m_files->size())
                             ? m_files->at(pos.File)
                             : QString();
    Report(code, file, pos.Line, args);
    // The other overload has just appended the diagnostic, so the column is set on the last entry
    // of m_all.
    m_all.back().Column = pos.Column;
}

void TDiagnostics::Report(int code, const QString &file, int line, const QStringList &args) {
    TDiagnostic d;
    d.Code = code;
    d.File = file;
    d.Line = line;
    // An unknown code still produces a diagnostic, with an internal-error text naming the code.
    const TDiagInfo *info = FindDiag(code);
    QString text = info ? QString::fromLatin1(info->Text)
                        : QStringLiteral("internal error: message %1").arg(code);
    // Each arg call replaces the lowest-numbered placeholder still left, so the arguments fill %1,
    // %2, … in order. Code 431 with "PULSOUT", "8" and "4" gives "PULSOUT needs DEFINE OSC 8 or
    // more: at 4 MHz its timing loop is too slow".
    for (const QString &a : args)
        text = text.arg(a);
    d.Text = text;
    // Severity comes from the table, and unknown codes count as errors. Only errors raise
    // m_errors, so warnings never make the error count non-zero.
    d.Severity = info ? info->Severity : TSeverity::Error;
    if (d.Severity == TSeverity::Error)
        ++m_errors;
    m_all.push_back(d);
}

// Every diagnostic is formatted in the order it was reported, with no sorting or removal of
// duplicates.
QStringList TDiagnostics::Lines() const {
    QStringList l;
    for (const TDiagnostic &d : m_all)
        l << d.Format();
    return l;
}

} // namespace velc
