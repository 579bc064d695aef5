/*
 * Turns a pin operand into the register names and addresses that bit-banged routines need, and
 * rejects anything that is not bit 0..7 of an existing port or that needs bank switching. The
 * expression form first resolves the operand to a bit place, then hands its register name and bit
 * to the name form.
 */
#include "cPortPin.h"

namespace velc {

bool ResolvePortPin(TCodeGen &cg, const QString &port, int bit, const TPos &pos,
                    const QString &stmt, TPortPin &pin) {
    const TDevice &device = cg.Device();
    const auto &regs = device.Registers;
    pin.Port = port.trimmed().toUpper();
    pin.Bit = bit;
    pin.Out = pin.Port;
    if (device.Core != TCore::Core14) {
        // mid(4) is the port's letter, so "PORTB" gives "LATB"; 14-bit cores keep writing PORTx.
        const QString lat = QStringLiteral("LAT") + pin.Port.mid(4);
        if (regs.contains(lat))
            pin.Out = lat;
    }
    pin.Tris = QStringLiteral("TRIS") + pin.Port.mid(4);
    if (!pin.Port.startsWith(QLatin1String("PORT")) || !regs.contains(pin.Port) ||
        !regs.contains(pin.Out) || !regs.contains(pin.Tris) || bit < 0 || bit > 7) {
        cg.Unsupported(pos, QStringLiteral("%1 on a pin that is not a port bit").arg(stmt));
        return false;
    }
    pin.PortAddr = regs.value(pin.Port);
    pin.OutAddr = regs.value(pin.Out);
    pin.TrisAddr = regs.value(pin.Tris);
    if ((device.Core == TCore::Core14 && pin.OutAddr >= 0x80) ||
        (device.Core == TCore::Core16 && pin.OutAddr < 0xF80)) {
        cg.Unsupported(pos, QStringLiteral("%1 on %2").arg(stmt, pin.Out));
        return false;
    }
    return true;
}

bool ResolvePortPin(TCodeGen &cg, const TExpr &e, const QString &stmt, TPortPin &pin) {
    const TPlace place = cg.PlaceOf(e);
    if (place.Kind != TPlace::TKind::Bit) {
        cg.Unsupported(
            e.Pos, QStringLiteral("%1 on a pin number or a pin that is not a port bit").arg(stmt));
        return false;
    }
    // The register name is the text of the place's assembler operand before its first comma.
    return ResolvePortPin(cg, place.Asm.section(QLatin1Char(','), 0, 0), place.Bit, e.Pos, stmt,
                          pin);
}

} // namespace velc
