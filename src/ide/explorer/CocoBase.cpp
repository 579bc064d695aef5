#include "CocoBase.h"

void TCocoBuffer::AssignLines(std::string_view text) {
    fText.clear();
    fText.reserve(text.size() + text.size() / 16 + 2);
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        std::size_t j = i;
        while (j < n && text[j] != '\r' && text[j] != '\n')
            ++j;
        AppendLine(text.substr(i, j - i));
        if (j < n && text[j] == '\r' && j + 1 < n && text[j + 1] == '\n')
            j += 2;
        else if (j < n)
            ++j;
        i = j;
    }
}

void TCocoScannerBase::Reset() {
    fPos = 0;
    fLineStart = 0;
    fLine = 1;
    fPrevRaw = 0;
    fRaw = fBuffer.At(0);
    fCh = (fRaw >= 'a' && fRaw <= 'z') ? char(fRaw - 32) : fRaw;
}
