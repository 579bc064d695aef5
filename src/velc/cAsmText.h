#pragma once
// How numbers are written into the generated assembler: with their radix, since
// gpasm's default is hexadecimal.
#include <QString>

namespace velc {

// The low byte of v as 0xNN.
inline QString Hex2(long long v) {
    return QStringLiteral("0x%1").arg(qulonglong(v) & 0xFF, 2, 16, QLatin1Char('0'));
}

} // namespace velc
