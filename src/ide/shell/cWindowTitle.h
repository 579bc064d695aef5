#pragma once
// The main window's title: the product with the compiler's version (or the
// note that the open compiler builds), then the current document's name with
// its modified mark, and whether the document is read-only.
#include <QString>

namespace quillpad {

struct TTitleFacts {
    QString CompilerVersion; // "" when unknown
    bool StandIn = false;    // velc builds, not PICBASIC PRO
    bool HasDocument = false;
    QString DocumentName; // as the settings show it: the full or the short name
    bool Modified = false;
    bool ReadOnly = false; // binary, or a file that cannot be written
};

// "Velmar Studio Plus - PICBASIC PRO ": the title before anything is known.
QString MainWindowTitlePrefix();
QString MainWindowTitle(const TTitleFacts &facts);

} // namespace quillpad
