#pragma once
// One port pin as the bit-banged statements (SEROUT, SHIFTOUT, ...) drive and read
// it: the register that reads the pin, the one written (LATx where the part has one,
// so that reading the pins never changes another one) and its TRIS.
#include "cCodeGenApi.h"

namespace velc {

struct TPortPin {
    QString Port; // "PORTB": what the pin reads
    int PortAddr = 0;
    QString Out; // the register written: PORTx (14-bit), LATx (enhanced, PIC18)
    int OutAddr = 0;
    QString Tris; // "TRISB"
    int TrisAddr = 0;
    int Bit = 0;
};

// Resolves a pin operand (a port bit such as PORTB.0, or a name aliased to one) for
// the statement `stmt` (its name, for the messages). Reports an error and returns
// false for anything else, and for a port the generated routines cannot reach
// without bank switching (14-bit: written register above 0x7F; PIC18: outside the
// access bank).
bool ResolvePortPin(TCodeGen &cg, const TExpr &e, const QString &stmt, TPortPin &pin);

// The same for a port register's name and a bit number ("PORTB", 0), e.g. from
// DEFINEs; `pos` is where errors are reported.
bool ResolvePortPin(TCodeGen &cg, const QString &port, int bit, const TPos &pos,
                    const QString &stmt, TPortPin &pin);

} // namespace velc
