#pragma once
// Configuration words: what the program asks for (`@ DEVICE` fuse lines, `#CONFIG`
// blocks, `@ __config` / `CONFIG` lines of its own assembler) or, when it asks for
// nothing, the defaults: the crystal oscillator DEFINE OSC needs (XT up to 4 MHz, HS
// above), the watchdog off (the generated code never clears it), low-voltage
// programming off (its pin stays an ordinary I/O pin), every other bit erased.
#include "cAst.h"
#include "cDevice.h"
#include "cDiagnostics.h"
#include <QStringList>

namespace velc {

// The oscillator in MHz a DEFINE OSC value stands for: the dialect writes 3 for a
// 3.58 MHz colour-burst crystal; every other value is the frequency itself.
double OscFromDefine(long long value);

// True for an "@ DEVICE ..." line: the old fuse form, read by the configuration pass
// and never given to the assembler.
bool IsDeviceLine(const TStmt &s);

// Collects the program's configuration and gives the assembler lines that set the
// configuration words. `#CONFIG` blocks and `@ DEVICE` lines are taken OUT of the
// program (code generation never sees them); `@ __config` lines stay where they are
// and only stop the defaults. False when an error was reported.
bool BuildConfiguration(TProgram &program, const TDevice &device, double oscMHz, TDiagnostics &diag,
                        QStringList &lines);

// The default configuration lines for a part and oscillator (no configuration in
// the program). Empty when the part has no configuration word settings to name.
QStringList DefaultConfigLines(const TDevice &device, double oscMHz);

} // namespace velc
