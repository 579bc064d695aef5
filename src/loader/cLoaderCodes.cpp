/*
 * Gives short display texts for the loader's result codes and maps device codes and speed classes
 * to table rows and rate codes. TargetRow scans kTable in order for a matching code, so the
 * entries do not need to be sorted by code. If no entry matches, it returns an empty row with
 * known set to false. RateCode is a fixed switch from a speed class to the rate code sent after
 * SPEED, and it returns -1 for classes that have none.
 */
#include "cLoaderCodes.h"

namespace vxloader {

namespace LoaderCodes {

// Each enumerator has its own text. The empty string after the switch is returned only for a value
// cast from outside the enum.
QString HexResultText(THexResult result) {
    switch (result) {
    case THexResult::Ok:
        return QStringLiteral("record read");
    case THexResult::BadRecord:
        return QStringLiteral("bad record (checksum or length)");
    case THexResult::NotRecord:
        return QStringLiteral("not a record");
    }
    return {};
}

// The texts are short phrases meant to follow a file or operation name in status output.
QString LoadResultText(TLoadResult result) {
    switch (result) {
    case TLoadResult::Ok:
        return QStringLiteral("loaded");
    case TLoadResult::BadFile:
        return QStringLiteral("not a valid hex file");
    case TLoadResult::NoFile:
        return QStringLiteral("no such file");
    case TLoadResult::LargeFile:
        return QStringLiteral("large file");
    }
    return {};
}

namespace {
// Pairs the device code that the firmware reports with the row returned for it.
struct Entry {
    int code;
    TTargetRow row;
};

// flash, eeprom, limit (-1 = reported), fourWord, rowErase, reloc8, reloc4, known
#define ROW14(n, f, e, l)                                                                          \
    { n, f, e, l, false, false, false, false, true }
// Derives the bootloader start from the flash size: 16384 gives 16384 − 640 − 16 = 15728, and 4096
// gives 3440.
#define ROW18(n, f, e)                                                                             \
    { n, f, e, (f)-640 - 16, false, false, false, false, true }
// A limit of -1 marks chips whose bootloader start comes from the firmware rather than from this
// table.
#define REP18(n, f, e)                                                                             \
    { n, f, e, -1, false, false, false, false, true }

// Codes are not contiguous and not in ascending order (6, 7, 10, 11, 8, 9, …), so lookup is by
// value. Rows written out in full set fourWord, rowErase or a relocation flag, which the macros
// leave false. Codes 112 to 114 share one name and differ in sizes, limits and relocation flags.
const Entry kTable[] = {
    {0, ROW14("PIC16F870", 2048, 64, 1792)},
    {1, ROW14("PIC16F871", 2048, 64, 1792)},
    {2, ROW14("PIC16F873", 4096, 128, 3840)},
    {3, ROW14("PIC16F874", 4096, 128, 3840)},
    {4, ROW14("PIC16F876", 8192, 256, 7936)},
    {5, ROW14("PIC16F877", 8192, 256, 7936)},
    {6, ROW18("PIC18F242", 16384, 256)},
    {7, ROW18("PIC18F248", 16384, 256)},
    {10, ROW18("PIC18F442", 16384, 256)},
    {11, ROW18("PIC18F448", 16384, 256)},
    {8, ROW18("PIC18F252", 32768, 256)},
    {9, ROW18("PIC18F258", 32768, 256)},
    {12, ROW18("PIC18F452", 32768, 256)},
    {13, ROW18("PIC18F458", 32768, 256)},
    {16, {"PIC16F873A", 4096, 128, 3840, true, false, false, false, true}},
    {17, {"PIC16F874A", 4096, 128, 3840, true, false, false, false, true}},
    {18, {"PIC16F876A", 8192, 256, 7936, true, false, false, false, true}},
    {19, {"PIC16F877A", 8192, 256, 7936, true, false, false, false, true}},
    {20, {"PIC16F87", 4096, 256, 3776, true, true, false, false, true}},
    {21, {"PIC16F88", 4096, 256, 3776, true, true, false, false, true}},
    {32, ROW18("PIC18F1220", 4096, 256)},
    {34, ROW18("PIC18F2220", 4096, 256)},
    {36, ROW18("PIC18F4220", 4096, 256)},
    {33, ROW18("PIC18F1320", 8192, 256)},
    {35, ROW18("PIC18F2320", 8192, 256)},
    {37, ROW18("PIC18F4320", 8192, 256)},
    {48, REP18("PIC18F6620", 65536, 1024)},
    {50, REP18("PIC18F8620", 65536, 1024)},
    {49, REP18("PIC18F6720", 131072, 1024)},
    {51, REP18("PIC18F8720", 131072, 1024)},
    {52, REP18("PIC18F2331", 8192, 256)},
    {54, REP18("PIC18F4331", 8192, 256)},
    {53, REP18("PIC18F2431", 16384, 256)},
    {55, REP18("PIC18F4431", 16384, 256)},
    {56, REP18("PIC18F6585", 49152, 1024)},
    {57, REP18("PIC18F8585", 49152, 1024)},
    {58, REP18("PIC18F6680", 65536, 1024)},
    {59, REP18("PIC18F8680", 65536, 1024)},
    {60, REP18("PIC18F6627", 98304, 1024)},
    {62, REP18("PIC18F8627", 98304, 1024)},
    {61, REP18("PIC18F6722", 131072, 1024)},
    {63, REP18("PIC18F8722", 131072, 1024)},
    {64, REP18("PIC18F2525", 49152, 1024)},
    {66, REP18("PIC18F4525", 49152, 1024)},
    {65, REP18("PIC18F2620", 65536, 1024)},
    {67, REP18("PIC18F4620", 65536, 1024)},
    {68, REP18("PIC18F2455", 24576, 256)},
    {70, REP18("PIC18F4455", 24576, 256)},
    {69, REP18("PIC18F2550", 32768, 256)},
    {71, REP18("PIC18F4550", 32768, 256)},
    {72, REP18("PIC18F2420", 16384, 256)},
    {74, REP18("PIC18F4420", 16384, 256)},
    {73, REP18("PIC18F2520", 32768, 256)},
    {75, REP18("PIC18F4520", 32768, 256)},
    {76, REP18("PIC18F2439", 12288, 256)},
    {78, REP18("PIC18F4439", 12288, 256)},
    {77, REP18("PIC18F2539", 24576, 256)},
    {79, REP18("PIC18F4539", 24576, 256)},
    {80, REP18("PIC18F2480", 16384, 256)},
    {82, REP18("PIC18F4480", 16384, 256)},
    {81, REP18("PIC18F2580", 32768, 256)},
    {83, REP18("PIC18F4580", 32768, 256)},
    {84, REP18("PIC18F2585", 49152, 1024)},
    {86, REP18("PIC18F4585", 49152, 1024)},
    {85, REP18("PIC18F2680", 65536, 1024)},
    {87, REP18("PIC18F4680", 65536, 1024)},
    {88, REP18("PIC18F6520", 32768, 1024)},
    {89, REP18("PIC18F8520", 32768, 1024)},
    {90, REP18("PIC18F6525", 49152, 1024)},
    {92, REP18("PIC18F8525", 49152, 1024)},
    {94, REP18("PIC18F6527", 49152, 1024)},
    {96, REP18("PIC18F8527", 49152, 1024)},
    {91, REP18("PIC18F6621", 65536, 1024)},
    {93, REP18("PIC18F8621", 65536, 1024)},
    {95, REP18("PIC18F6622", 65536, 1024)},
    {97, REP18("PIC18F8622", 65536, 1024)},
    {112, {"PIC16F88x", 2048, 128, 1760, false, false, true, false, true}},
    {113, {"PIC16F88x", 4096, 256, 3808, false, false, false, true, true}},
    {114, {"PIC16F88x", 8192, 256, 7904, false, false, true, false, true}},
};
#undef ROW14
#undef ROW18
#undef REP18
} // namespace

// A linear scan over the table, returning the first entry whose code matches.
TTargetRow TargetRow(int code) {
    for (const Entry &e : kTable)
        if (e.code == code)
            return e.row;
    // The empty name, zero sizes and known set to false let callers reject a code the table does
    // not list.
    return TTargetRow{"", 0, 0, 0, false, false, false, false, false};
}

// Maps a speed class to its rate code: class 3 gives 13 and class 10 gives 8. Classes 8, 9, zero,
// negative values and any other class not listed give -1.
int RateCode(int speedClass) {
    switch (speedClass) {
    case 1:
        return 10;
    case 2:
        return 12;
    case 3:
        return 13;
    case 4:
        return 16;
    case 5:
        return 17;
    case 6:
        return 21;
    case 7:
        return 25;
    case 10:
        return 8;
    default:
        return -1;
    }
}

} // namespace LoaderCodes

} // namespace vxloader
