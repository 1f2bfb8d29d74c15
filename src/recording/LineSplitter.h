#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace brelo {

// How a delivered piece of console output relates to its line.
enum class OutputType {
    otEntireLine,      // a complete line, its break characters removed
    otBeginningOfLine, // the text of a line so far; the whole line follows later
};

// Cuts a child's console byte stream into lines the way the recorder reads encoder output:
// CR or LF ends a line, an LF right after a CR ends nothing more, NULs are dropped. When a
// chunk ends inside a line, the text so far is delivered as otBeginningOfLine at once, and the
// whole line again as otEntireLine once its break arrives. Bytes are passed through undecoded.
class LineSplitter {
public:
    using Sink = std::function<void(const std::string& line, OutputType type)>;

    // One chunk as read from the pipe (the runner reads at most 1024 bytes at a time).
    void feed(std::string_view chunk, const Sink& sink);
    // The child has ended: text still pending is delivered as a last entire line.
    void finish(const Sink& sink);

private:
    std::string m_line;
    bool m_afterCr = false;
};

} // namespace brelo
