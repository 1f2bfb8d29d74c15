/*
 * A small C++ lexer and a scanner that find the string literals passed straight to Translate and
 * TranslateQ, plus a strict UTF-8 check. Lexer walks the source once, counting lines from 1, and
 * keeps only identifiers, string literals with their escapes decoded or raw strings taken as
 * written, and single punctuation characters; blanks, comments, numbers and character literals are
 * dropped. FindTranslatedLiterals then looks for the token pattern name, '(', string, and joins
 * any strings that follow directly. IsValidUtf8 decodes each multi-byte sequence by hand so it can
 * reject overlong forms, surrogates and values above U+10FFFF.
 */
#include "SourceTexts.h"

#include "localisation/Catalogue.h"
#include "store/TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace brelo::test {
namespace {

enum class TokenKind { Identifier, String, Other };

// One token of the stream; line is the line where the token starts.
struct Token {
    TokenKind kind;
    std::string text; // identifier name, decoded string value, or the punctuation character
    int line;
};

bool isIdentifierStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool isIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Returns -1 for a non-hex character, which the escape readers use to stop collecting digits.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// State lives in m_pos and m_line and is never reset, so tokens() returns the full stream only on
// its first call.
class Lexer {
public:
    explicit Lexer(std::string_view source) : m_src(source) {}

    // The order of the branches matters: newline comes before the general blank test so lines are
    // counted, and the comment tests come before the punctuation branch so a '/' that opens a
    // comment is never emitted as a token.
    std::vector<Token> tokens() {
        std::vector<Token> result;
        while (m_pos < m_src.size()) {
            const char c = m_src[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_pos;
            } else if (startsWith("//")) {
                while (m_pos < m_src.size() && m_src[m_pos] != '\n')
                    ++m_pos;
            } else if (startsWith("/*")) {
                skipBlockComment();
            } else if (isIdentifierStart(c)) {
                readIdentifierOrPrefixedLiteral(result);
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '.' && m_pos + 1 < m_src.size() &&
                        std::isdigit(static_cast<unsigned char>(m_src[m_pos + 1])))) {
                skipNumber();
            } else if (c == '"') {
                // The line is taken before the literal is read because an escaped line break
                // inside it advances m_line.
                const int line = m_line;
                result.push_back({TokenKind::String, readQuoted('"'), line});
            } else if (c == '\'') {
                // A character literal is read and thrown away so that a quote inside it, as in
                // '"', does not start a string.
                readQuoted('\'');
            } else {
                // Every other character is its own token, so "::" becomes two ':' tokens; the
                // scanner only ever looks for "(".
                result.push_back({TokenKind::Other, std::string(1, c), m_line});
                ++m_pos;
            }
        }
        return result;
    }

private:
    // substr stops at the end of the source, so near the end a shorter piece is compared and the
    // test fails instead of reading past the end.
    bool startsWith(std::string_view text) const {
        return m_src.substr(m_pos, text.size()) == text;
    }

    void skipBlockComment() {
        m_pos += 2;
        while (m_pos < m_src.size() && !startsWith("*/")) {
            if (m_src[m_pos] == '\n')
                ++m_line;
            ++m_pos;
        }
        m_pos = std::min(m_pos + 2, m_src.size());
    }

    // A pp-number, so that digit separators (1'000) are not taken for character literals.
    void skipNumber() {
        while (m_pos < m_src.size()) {
            const char c = m_src[m_pos];
            if ((c == '+' || c == '-') && m_pos > 0 &&
                std::string_view("eEpP").find(m_src[m_pos - 1]) != std::string_view::npos) {
                ++m_pos;
            } else if (isIdentifierChar(c) || c == '.' || c == '\'') {
                ++m_pos;
            } else {
                break;
            }
        }
    }

    // A prefix name followed directly by a quote starts a literal: u8"x" yields one string token
    // and R"(...)" a raw one, while a plain identifier such as R with no quote after it stays an
    // identifier.
    void readIdentifierOrPrefixedLiteral(std::vector<Token>& out) {
        const std::size_t start = m_pos;
        while (m_pos < m_src.size() && isIdentifierChar(m_src[m_pos]))
            ++m_pos;
        const std::string_view name = m_src.substr(start, m_pos - start);
        const bool literalPrefix = name == "u8" || name == "u" || name == "U" || name == "L";
        const bool rawPrefix =
            name == "R" || name == "u8R" || name == "uR" || name == "UR" || name == "LR";
        if (m_pos < m_src.size() && m_src[m_pos] == '"' && (literalPrefix || rawPrefix)) {
            const int line = m_line;
            out.push_back({TokenKind::String, rawPrefix ? readRaw() : readQuoted('"'), line});
            return;
        }
        if (m_pos < m_src.size() && m_src[m_pos] == '\'' && literalPrefix) {
            readQuoted('\'');
            return;
        }
        out.push_back({TokenKind::Identifier, std::string(name), m_line});
    }

    // The delimiter is the text between the quote and '(' and the literal ends at ')' + delimiter
    // + '"'; for R"x(Translate("raw"))x" the delimiter is "x" and the value is Translate("raw").
    // Line breaks inside are counted, and a literal with no end takes the rest of the source.
    std::string readRaw() {
        ++m_pos; // opening quote
        const std::size_t open = m_src.find('(', m_pos);
        if (open == std::string_view::npos) {
            m_pos = m_src.size();
            return {};
        }
        const std::string closing = ")" + std::string(m_src.substr(m_pos, open - m_pos)) + "\"";
        const std::size_t close = m_src.find(closing, open + 1);
        const std::size_t end = close == std::string_view::npos ? m_src.size() : close;
        std::string value(m_src.substr(open + 1, end - open - 1));
        for (char ch : value)
            m_line += ch == '\n' ? 1 : 0;
        m_pos = close == std::string_view::npos ? m_src.size() : close + closing.size();
        return value;
    }

    // An unterminated literal stops before its line break without consuming it, so the main loop
    // still counts that line.
    std::string readQuoted(char quote) {
        std::string value;
        ++m_pos;
        while (m_pos < m_src.size() && m_src[m_pos] != quote) {
            const char c = m_src[m_pos];
            if (c == '\n') { // unterminated: stop at the line end
                break;
            }
            if (c != '\\') {
                value += c;
                ++m_pos;
                continue;
            }
            readEscape(value);
        }
        if (m_pos < m_src.size() && m_src[m_pos] == quote)
            ++m_pos;
        return value;
    }

    void readEscape(std::string& value) {
        ++m_pos; // backslash
        if (m_pos >= m_src.size())
            return;
        const char e = m_src[m_pos++];
        switch (e) {
        case 'n':
            value += '\n';
            return;
        case 't':
            value += '\t';
            return;
        case 'r':
            value += '\r';
            return;
        case 'a':
            value += '\a';
            return;
        case 'b':
            value += '\b';
            return;
        case 'f':
            value += '\f';
            return;
        case 'v':
            value += '\v';
            return;
        case '\n':
            ++m_line;
            return; // line continuation
        case 'x': {
            unsigned v = 0;
            while (m_pos < m_src.size() && hexValue(m_src[m_pos]) >= 0)
                v = v * 16 + static_cast<unsigned>(hexValue(m_src[m_pos++]));
            value += static_cast<char>(v & 0xFF);
            return;
        }
        case 'u':
        case 'U': {
            const int digits = e == 'u' ? 4 : 8;
            std::uint32_t cp = 0;
            for (int i = 0; i < digits && m_pos < m_src.size() && hexValue(m_src[m_pos]) >= 0; ++i)
                cp = cp * 16 + static_cast<std::uint32_t>(hexValue(m_src[m_pos++]));
            AppendUtf8(value, cp);
            return;
        }
        default:
            break;
        }
        if (e >= '0' && e <= '7') {
            unsigned v = static_cast<unsigned>(e - '0');
            for (int i = 0;
                 i < 2 && m_pos < m_src.size() && m_src[m_pos] >= '0' && m_src[m_pos] <= '7'; ++i)
                v = v * 8 + static_cast<unsigned>(m_src[m_pos++] - '0');
            value += static_cast<char>(v & 0xFF);
            return;
        }
        value += e; // \" \' \\ \?
    }

    std::string_view m_src;
    std::size_t m_pos = 0;
    int m_line = 1;
};

} // namespace

// Whitespace and comments are already gone, so "Translate (" and a literal on the next line still
// match, and because '.' and ':' are separate tokens, qualified and member calls match by the name
// just before '('. Longer names such as "MyTranslate" are single identifiers and never match. The
// reported line is that of the name, and i + 2 < size guarantees the three tokens exist.
std::vector<TranslatedLiteral> FindTranslatedLiterals(std::string_view source) {
    const std::vector<Token> tokens = Lexer(source).tokens();
    std::vector<TranslatedLiteral> found;
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
        const Token& name = tokens[i];
        if (name.kind != TokenKind::Identifier ||
            (name.text != "Translate" && name.text != "TranslateQ"))
            continue;
        if (tokens[i + 1].kind != TokenKind::Other || tokens[i + 1].text != "(" ||
            tokens[i + 2].kind != TokenKind::String)
            continue;
        TranslatedLiteral literal{tokens[i + 2].text, name.line};
        for (std::size_t j = i + 3; j < tokens.size() && tokens[j].kind == TokenKind::String; ++j)
            literal.text += tokens[j].text;
        found.push_back(std::move(literal));
    }
    return found;
}

// The lead byte fixes the count of continuation bytes and the smallest code point that needs that
// length. A lead in 0x80 to 0xBF or from 0xF8 up is rejected at once. For C0 AF the decoded value
// is 0x2F, below the minimum 0x80, so it is an overlong form; F4 90 80 80 decodes to 0x110000 and
// is too large.
bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        std::uint32_t minimum = 0;
        if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            cp = b0 & 0x1F;
            minimum = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            cp = b0 & 0x0F;
            minimum = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            cp = b0 & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, which must be inside the text; otherwise
        // the sequence is cut off.
        if (i + static_cast<std::size_t>(extra) >= bytes.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

} // namespace brelo::test
