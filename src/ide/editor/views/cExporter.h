#pragma once
// HTML and RTF export of a document with the highlighter's colours. The texts
// written are the token texts the editor shows (keyword case and identifier
// hook applied); the document text itself is not changed.
#include "SynHighlighterPICASM.h"
#include "SynHighlighterPICBasic.h"
#include <QByteArray>
#include <QString>

namespace quillpad {

enum class TExportFormat { Html, Rtf };

// Exactly one of basic/assembler is used: the BASIC highlighter when given,
// otherwise the assembler highlighter. The title goes into the HTML head.
QByteArray ExportDocument(TExportFormat format, const QString &text, TSynPICBasic *basic,
                          TSynPicASM *assembler, const QString &title);

} // namespace quillpad
