#include "recording/OutputMonitor.h"

#include <cctype>

namespace brelo {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// [host]:display[.screen][+x,y]
bool isX11GrabInput(std::string_view s) {
    const auto colon = s.find(':');
    if (colon == std::string_view::npos || s.find(' ') != std::string_view::npos)
        return false;
    std::size_t i = colon + 1;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i;
        return i > start;
    };
    if (!digits())
        return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < s.size() && s[i] == '+') {
        ++i;
        if (i < s.size() && s[i] == '-')
            ++i;
        if (!digits() || i >= s.size() || s[i] != ',')
            return false;
        ++i;
        if (i < s.size() && s[i] == '-')
            ++i;
        if (!digits())
            return false;
    }
    return i == s.size();
}

} // namespace

VideoLineVerdict ClassifyVideoLine(std::string_view line) {
    VideoLineVerdict v;
    v.progress = startsWith(line, "frame=");
    v.conversionFailed = startsWith(line, "Conversion failed!");
    constexpr std::string_view x11Suffix = ": Invalid argument";
    v.regionInvalid = endsWith(line, "desktop: I/O error") ||
                      (endsWith(line, x11Suffix) &&
                       isX11GrabInput(line.substr(0, line.size() - x11Suffix.size())));
    v.diskFull = line.find("No space left on device") != std::string_view::npos;
    return v;
}

void MergeOutputReader::feed(std::string_view line) {
    if (startsWith(line, "Output #")) {
        m_inOutput = true;
        return;
    }
    if (startsWith(line, "Input #") || startsWith(line, "Stream mapping:")) {
        m_inOutput = false;
        return;
    }
    if (!m_inOutput)
        return;
    const std::size_t stream = line.find("Stream #");
    if (stream == std::string_view::npos || line.find(" -> ") != std::string_view::npos)
        return;
    const std::string_view rest = line.substr(stream);
    m_video = m_video || rest.find(": Video: ") != std::string_view::npos;
    m_audio = m_audio || rest.find(": Audio: ") != std::string_view::npos;
}

} // namespace brelo
