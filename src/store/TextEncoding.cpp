/*
 * Turns a text file's bytes into UTF-8. TextAsUtf8 drops leading UTF-8 marks, then, when a UTF-16
 * mark follows, passes the rest to Utf16ToUtf8. That function joins surrogate pairs into code
 * points and emits each one through AppendUtf8. IsValidUtf8 stands apart and checks
 * well-formedness lead byte by lead byte.
 */
#include "store/TextEncoding.h"

namespace brelo {

namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LowFirstMark = "\xFF\xFE";
constexpr std::string_view Utf16HighFirstMark = "\xFE\xFF";

std::string_view withoutUtf8Marks(std::string_view bytes) {
    // substr clamps at the end, so a view shorter than the mark compares unequal rather than being
    // read past.
    while (bytes.substr(0, Utf8Mark.size()) == Utf8Mark)
        bytes.remove_prefix(Utf8Mark.size());
    return bytes;
}

} // namespace

void AppendUtf8(std::string& out, std::uint32_t cp) {
    // The byte count follows the code point's range. For example, 0xE9 is below 0x800 and becomes
    // 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        // The length the lead byte announces, and the range its first continuation byte must
        // lie in (narrower after E0, ED, F0 and F4: overlong forms, surrogates, past U+10FFFF).
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            // For example, after E0 the next byte must lie in A0..BF, so E0 80 80 is refused.
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The length check comes first, so p[1] is read only when the whole sequence fits.
        if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high)
            return false;
        for (std::size_t i = 2; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        p += length;
    }
    return true;
}

std::string Utf16ToUtf8(std::string_view bytes, bool littleEndian) {
    constexpr std::uint32_t Replacement = 0xFFFD;
    auto unitAt = [&](std::size_t i) -> std::uint32_t {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        return littleEndian ? (b1 << 8 | b0) : (b0 << 8 | b1);
    };
    std::string out;
    // A two-byte unit yields at most three UTF-8 bytes, and a four-byte pair yields four, so this
    // reserve covers the output.
    out.reserve(bytes.size() / 2 * 3);
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        const std::uint32_t unit = unitAt(i);
        i += 2;
        // When the unit after a high surrogate is not a low one, i stays put: the high surrogate
        // becomes U+FFFD, and the next unit is decoded on its own.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < bytes.size()) {
            const std::uint32_t low = unitAt(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                i += 2;
                // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
        }
        AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? Replacement : unit);
    }
    if (i < bytes.size())
        AppendUtf8(out, Replacement); // half a unit at the end
    return out;
}

std::string_view TextAsUtf8(std::string_view bytes, std::string& converted) {
    bytes = withoutUtf8Marks(bytes);
    // With fewer than two bytes the view is shorter and matches neither mark, so the bytes are
    // returned as UTF-8.
    const std::string_view mark = bytes.substr(0, 2);
    if (mark != Utf16LowFirstMark && mark != Utf16HighFirstMark)
        return bytes;
    // The converted text may begin with further marks of its own (U+FEFF), as UTF-8 now.
    converted = Utf16ToUtf8(bytes.substr(2), mark == Utf16LowFirstMark);
    return withoutUtf8Marks(converted);
}

} // namespace brelo
