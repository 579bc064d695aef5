/*
 * Helpers for the debugger's variable records: the byte size of a variable and its type code from
 * text.
 */
#include "cICDTypes.h"

namespace velmar {

int32_t TGPRItem::SizeInBytes() const {
    switch (type) {
    // A long with count 3 takes 12 bytes; untyped, bit, byte and single-element items count one
    // byte per element.
    case gtLong:
        return count * 4;
    case gtWord:
        return count * 2;
    default:
        return count;
    }
}

uint8_t GPRTypeFromText(const QString &text) {
    // Lower-casing makes the match case-insensitive, so "Word" gives gtWord.
    const QString t = text.toLower();
    if (t == QLatin1String("bit"))
        return gtBit;
    if (t == QLatin1String("byte"))
        return gtByte;
    if (t == QLatin1String("word"))
        return gtWord;
    if (t == QLatin1String("long"))
        return gtLong;
    if (t == QLatin1String("singlearrayelement"))
        return gtSingleArrayElement;
    return gtUntyped;
}

} // namespace velmar
