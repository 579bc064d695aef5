#pragma once
// The front end's entry: reads the main file and its includes (cSource), splits
// them into tokens (cLexer) and builds the syntax tree, one parse function per
// construct.
#include "cAst.h"
#include "cDiagnostics.h"
#include <QSet>
#include <QStringList>

namespace velc {

struct TFrontEndOptions {
    // Folders searched for INCLUDE files after the including file's own folder and the
    // main file's folder (the compiler's folder and its INC folder).
    QStringList IncludeFolders;
    // Names #DEFINEd before the program starts (upper case), e.g. the device.
    QSet<QString> Predefined;
    // The part, as #IF __PROCESSOR__ = "16F628A" compares it; when empty it is taken
    // from a predefined name __16F628A.
    QString Processor;
};

// Parses the program. Returns false when any error was reported (the tree may still
// hold what could be parsed). `program.Files` is set even then.
bool ParseProgram(const QString &mainFile, const TFrontEndOptions &options, TProgram &program,
                  TDiagnostics &diag);

} // namespace velc
