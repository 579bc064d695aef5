/*
 * Holds the out-of-line parts of the buffer and the scanner base: rebuilding a text with uniform
 * CR LF breaks, and rewinding the scanner to its first character.
 */
#include "CocoBase.h"

namespace quillpad {

void TCocoBuffer::AssignLines(std::string_view text) {
    m_text.clear();
    m_text.reserve(text.size() + text.size() / 16 + 2);
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        std::size_t j = i;
        while (j < n && text[j] != '\r' && text[j] != '\n')
            ++j;
        AppendLine(text.substr(i, j - i));
        // CR LF counts as one break; e.g. "a\r\rb" gives lines "a", "", "b".
        if (j < n && text[j] == '\r' && j + 1 < n && text[j + 1] == '\n')
            j += 2;
        else if (j < n)
            ++j;
        i = j;
    }
}

void TCocoScannerBase::Reset() {
    m_pos = 0;
    m_lineStart = 0;
    m_line = 1;
    m_prevRaw = 0;
    m_raw = m_buffer.At(0);
    // m_ch is set as NextCh sets it, so the first character is already read when the first token
    // is scanned.
    m_ch = (m_raw >= 'a' && m_raw <= 'z') ? char(m_raw - 32) : m_raw;
}

} // namespace quillpad
