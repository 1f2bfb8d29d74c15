#include "audio/MicrophoneListing.h"

namespace brelo {

namespace {

// Blanks and control characters, as the listing's lines may carry them at either end. Bytes of
// multi-byte UTF-8 characters are never among them.
bool isBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlankOrControl(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlankOrControl(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<MicrophoneEntry> directShowDevice(std::string_view line) {
    if (!line.starts_with("[dshow"))
        return std::nullopt;
    if (const auto close = line.find(']'); close != std::string_view::npos)
        line.remove_prefix(close + 1);
    line = trimmed(line);
    if (!line.starts_with('"'))
        return std::nullopt;
    line.remove_prefix(1);
    // Current encoders follow the closing quote with the device's kinds, as in
    // "NAME" (audio), "NAME" (video, audio) or "NAME" (none); a camera alone is no microphone.
    const auto closing = line.rfind('"');
    const std::string_view kinds =
        closing == std::string_view::npos ? std::string_view{} : trimmed(line.substr(closing + 1));
    if (kinds.size() > 2 && kinds.front() == '(' && kinds.back() == ')') {
        if (kinds == "(video)")
            return std::nullopt;
        line = line.substr(0, closing);
    } else if (!line.empty()) {
        line.remove_suffix(1); // the closing quote, or whatever ends the line
    }
    const std::string_view name = trimmed(line);
    if (name.empty())
        return std::nullopt;
    return MicrophoneEntry{std::string(name), std::string(name), false};
}

std::optional<MicrophoneEntry> pulseSource(std::string_view line) {
    bool isDefault = false;
    if (line.starts_with("* "))
        isDefault = true;
    else if (!line.starts_with("  "))
        return std::nullopt; // the heading, or a message of the listing
    line.remove_prefix(2);
    if (line.empty() || isBlankOrControl(line.front()) || line.front() == '[')
        return std::nullopt; // no name where it belongs

    std::string_view name;
    std::string_view description;
    if (const auto open = line.find(" ["); open != std::string_view::npos) {
        name = line.substr(0, open);
        std::string_view rest = line.substr(open + 2);
        // The description may hold brackets of its own; the last "]" closes it.
        if (const auto close = rest.rfind(']'); close != std::string_view::npos)
            rest = rest.substr(0, close);
        description = trimmed(rest);
    } else {
        name = line.substr(0, line.find(' '));
    }
    name = trimmed(name);
    if (name.empty() || name.ends_with(".monitor"))
        return std::nullopt;
    return MicrophoneEntry{std::string(description.empty() ? name : description), std::string(name),
                           isDefault};
}

} // namespace

std::vector<std::string> DeviceListCommand(Platform platform) {
    if (platform == Platform::Windows)
        return {"ffmpeg", "-list_devices", "true", "-f", "dshow", "-i", "dummy"};
    return {"ffmpeg", "-hide_banner", "-sources", "pulse"};
}

std::optional<MicrophoneEntry> MicrophoneFromLine(Platform platform, std::string_view line,
                                                  OutputType type) {
    if (type != OutputType::otEntireLine)
        return std::nullopt;
    return platform == Platform::Windows ? directShowDevice(line) : pulseSource(line);
}

bool IsUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int more = 0;
        unsigned char low = 0x80, high = 0xBF; // the second byte's range
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // past U+10FFFF
        } else {
            return false;
        }
        if (bytes.size() - i <= static_cast<std::size_t>(more))
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                return false;
        }
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

} // namespace brelo
