#pragma once
// The driver: velc's command line (the one the IDE passes, as to the stand-in it
// replaces), the passes in order, and the files written:
//   ParseProgram -> configuration -> GenerateProgram -> <base>.asm -> gpasm
// For dir/name.ext, <base> is dir/name up to the LAST dot; the hex is dir/name up to
// the FIRST dot + ".hex"; the listing <base>.lst is kept with -ol; assembler
// messages go to <base>.err in MPASM form.
#include <QString>
#include <QStringList>

namespace velc {

extern const char *const Version; // the first number of the banner (the IDE's probe)

// The banner, always the first line velc prints.
QString Banner();
QString Usage();

struct TCompilerOptions {
    QString Device = QStringLiteral("16F628A"); // -p<device>
    bool Listing = false;                       // -ol
    bool MacroExpansion = false;                // -om+
    QString SourceFile;
};

// Options then the source file; the IDE's other options (-aMPASMWIN, -os, -n, -k#,
// -c ...) are accepted and change nothing.
bool ParseArguments(const QStringList &args, TCompilerOptions &opt, QString &error);

struct TOutputFiles {
    QString Base;    // dir/name up to the last dot
    QString Asm;     // <base>.asm
    QString Listing; // <base>.lst
    QString Err;     // <base>.err
    QString Hex;     // dir/name up to the first dot + .hex
};
TOutputFiles OutputFiles(const QString &sourceFile);

// The whole compile. The lines for standard output go to `out`; returns the exit
// code: 0 built, 1 any error (source, device, assembler). A failed build leaves no
// hex of its name behind, so that an old one is never taken for the new program.
int Compile(const TCompilerOptions &options, QStringList &out);

} // namespace velc
