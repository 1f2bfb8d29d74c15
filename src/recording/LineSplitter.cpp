#include "recording/LineSplitter.h"

namespace brelo {

void LineSplitter::feed(std::string_view chunk, const Sink& sink) {
    bool grew = false;
    for (const char c : chunk) {
        // NULs vanish before anything else is decided, so a CR NUL LF (wide-character output
        // read as bytes) is still one break.
        if (c == '\0')
            continue;
        if (c == '\n' && m_afterCr) {
            m_afterCr = false;
            continue;
        }
        m_afterCr = (c == '\r');
        if (c == '\r' || c == '\n') {
            sink(m_line, OutputType::otEntireLine);
            m_line.clear();
            grew = false;
            continue;
        }
        m_line.push_back(c);
        grew = true;
    }
    // A chunk that adds nothing (only NULs, or only a pending LF) repeats no beginning.
    if (grew)
        sink(m_line, OutputType::otBeginningOfLine);
}

void LineSplitter::finish(const Sink& sink) {
    if (!m_line.empty())
        sink(m_line, OutputType::otEntireLine);
    m_line.clear();
    m_afterCr = false;
}

} // namespace brelo
