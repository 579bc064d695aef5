#pragma once
// The loops inside a statement jump without selecting the page first (their
// cycles are counted), so they go where PCLATH was last set: right only while
// the statement's code stays within one code page. This reads gpasm's listing
// and finds a jump that would land on another page than its label's.
#include <QString>
#include <optional>

namespace velc {

struct TPageFault {
    int Address = 0;  // the jump's, in program words
    QString Target;   // its label
    int Boundary = 0; // the page boundary the statement's code runs across
    int File = -1;    // the statement it belongs to (the last mark before it); -1: none
    int Line = 0;
    int Mark = -1;  // which statement mark (0: the first in the listing); -1: none
    int Start = -1; // the address of that statement's first word; -1: none
};

// The comment the code generator writes before each statement's code.
QString StatementMark(int file, int line);
bool IsStatementMark(const QString &asmLine);

// `listing`: gpasm's .lst text; `pageWords`: the code page's size in words.
// Jumps to the generated labels ("V?...") are checked; a jump right after a
// page selection (or after a skip that follows one) is taken as selected.
std::optional<TPageFault> FindPageFault(const QString &listing, int pageWords);

} // namespace velc
