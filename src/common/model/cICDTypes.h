#pragma once
// Item records shared by the debugger and the model builder.
#include <QString>
#include <cstdint>

namespace velmar {

struct TSFRItem {
    QString name;
    int32_t address = 0;
};

// One 256-byte RAM window that the monitor dumps in one exchange.
struct TBankItem {
    int32_t start = 0;
    int32_t end = 0;
    int32_t IRP = 0;
    bool hasRange = false;
    bool hasVariables = true;
    bool hasSFR = true;
};

// Kinds of a debugger variable.
enum : uint8_t { gkVariable = 2, gkAlias = 3, gkArray = 4, gkSymbol = 5 };
// Types of a debugger variable.
enum : uint8_t {
    gtUntyped = 0,
    gtBit = 1,
    gtByte = 2,
    gtWord = 3,
    gtLong = 4,
    gtSingleArrayElement = 5
};

struct TGPRItem {
    int32_t address = -1;
    uint8_t kind = 0;
    uint8_t type = gtUntyped;
    int32_t count = 1;
    QString name;
    QString target;
    int32_t bit = -1;
    int32_t line = 0;

    // Bytes the variable occupies: count*4 for long, count*2 for word, count otherwise.
    int32_t SizeInBytes() const;
};

// "bit", "byte", "word", "long", "singlearrayelement" (any case) -> 1..5, else 0.
uint8_t GPRTypeFromText(const QString &text);

struct TConstantItem {
    QString name;
    int32_t value = -1;
};

struct TMemItem {
    bool implemented = true;
};

struct TBreakpointItem {
    int32_t line = 0;
    QString file;
    bool valid = true;
    int32_t passCount = 0;
    int32_t hitCounter = 0;
    bool countAgain = true;
    bool hit = false;
};

struct TOscItem {
    int32_t OSC = 0;
    int32_t baud = 0;
    int32_t SPBRG = 0;
    int32_t TXSTA = 0;
};

} // namespace velmar
