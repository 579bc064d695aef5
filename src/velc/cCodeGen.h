#pragma once
// Code generation: the symbol pass, RAM allocation and the lowering of every
// statement into assembler for one target core (cCore14, cCore14E, cCore16 behind
// one TTargetCore interface), with the runtime library routines the program uses.
#include "cAst.h"
#include "cDevice.h"
#include "cDiagnostics.h"
#include <QStringList>
#include <map>

namespace velc {

struct TBuildSettings {
    double OscMHz = 4;     // DEFINE OSC (the driver fills it in)
    bool IcdBuild = false; // the debugger's build: a monitor call before each statement
    QString MonitorLabel;  // "VLXMonitor", or the label of ON DEBUG GOTO
};

// Everything of the .asm file below the header and configuration lines: symbol
// declarations (the forms the debugger reads: _X EQU, #define _A _X + 1 ...), the
// vectors, the program's code and the runtime routines. False when an error was
// reported. `eeprom` receives the data EEPROM's bytes of DATA/EEPROM (location ->
// byte), which the driver writes into the hex itself.
bool GenerateProgram(const TProgram &program, const TDevice &device, const TBuildSettings &settings,
                     TDiagnostics &diag, QStringList &asmBody,
                     std::map<int, int> *eeprom = nullptr);

} // namespace velc
