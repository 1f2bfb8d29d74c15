/*
 * Text rules for the feedback form: trimming, the mark line and feedback value, the PCRE2 e-mail
 * check, form encoding of the request body, the reading of the server's answer and the post
 * address. The only shared state is the compiled address pattern, which is built on first use and
 * then kept. A caller builds the value with FeedbackValue, the fields with FeedbackFields and the
 * body with FormBody, then judges the reply with FeedbackAnswerIsSuccess.
 */
#include "feedback/FeedbackRules.h"

// PCRE2 needs the code unit width set before its header is included; 8 selects the byte functions,
// which take the UTF-8 text passed in.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace brelo {

namespace {

// Blanks, line breaks and every other control character, as a trim of text takes them.
bool trimmed(unsigned char c) {
    // The byte is compared as unsigned, so bytes of multibyte UTF-8 characters (0x80 and up) are
    // never trimmed.
    return c <= ' ';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && trimmed(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && trimmed(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

} // namespace

std::string TrimmedFeedbackText(std::string_view text) {
    return std::string(trim(text));
}

std::string MarkLine(std::string_view english, std::string_view shown) {
    if (shown == english)
        return std::string(english);
    return std::string(english) + " (" + std::string(shown) + ")";
}

std::string FeedbackValue(bool like, bool dislike, std::string_view likeShown,
                          std::string_view dislikeShown, std::string_view text) {
    std::string value;
    // Like wins when both flags are set; with neither, the value is the text alone, without a
    // leading "\r".
    if (like)
        value = MarkLine("I like it!", likeShown) + "\r";
    else if (dislike)
        value = MarkLine("I dislike it!", dislikeShown) + "\r";
    return value + std::string(text);
}

bool ValidFeedbackAddress(std::string_view address) {
    static constexpr char Pattern[] =
        "^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$";
    struct CodeFree {
        void operator()(pcre2_code* c) const { pcre2_code_free(c); }
    };
    struct DataFree {
        void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
    };
    int error = 0;
    PCRE2_SIZE offset = 0;
    // Static, so the pattern is compiled once; if compiling fails, the pointer stays null and
    // every call returns false.
    static const std::unique_ptr<pcre2_code, CodeFree> code(pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(Pattern), PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr));
    if (!code)
        return false;
    const std::unique_ptr<pcre2_match_data, DataFree> data(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    // The length is passed, so the view needs no terminator; any non-negative result counts as a
    // match.
    return pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(address.data()), address.size(), 0,
                       0, data.get(), nullptr) >= 0;
}

std::string AddressCheckLibraryVersion() {
    // The library's version text is "10.42 2022-12-11": the number, then the release date.
    char text[64] = {};
    if (pcre2_config(PCRE2_CONFIG_VERSION, text) < 0)
        return {};
    const std::string version(text);
    // Keeps the text up to the first space; with no space, find gives npos and the whole text is
    // kept.
    return version.substr(0, version.find(' '));
}

FormFields FeedbackFields(std::string_view title, std::string_view version,
                          std::string_view feedback, std::string_view address) {
    FormFields fields{{"cmd", "feedback"},
                      {"appname", std::string(title)},
                      {"version", std::string(version)},
                      {"feedback", std::string(feedback)}};
    if (!address.empty())
        fields.emplace_back("email", std::string(address));
    return fields;
}

std::string FormBody(const FormFields& fields) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    auto encode = [](std::string_view s) {
        std::string out;
        for (const char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~') {
                out += ch;
            } else {
                out += '%';
                // A space (0x20) becomes "%20"; the UTF-8 byte 0xC3 gives Hex[12] and Hex[3], so
                // "%C3".
                out += Hex[c >> 4];
                out += Hex[c & 15];
            }
        }
        return out;
    };
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty())
            body += '&';
        body += encode(name) + "=" + encode(value);
    }
    return body;
}

bool FeedbackAnswerIsSuccess(std::string_view body) {
    // Splitting into lines and joining them again changes only the line ends, which the trim
    // takes off the ends and which never belong to "OK".
    while (!body.empty() && isWhiteSpace(body.front()))
        body.remove_prefix(1);
    while (!body.empty() && isWhiteSpace(body.back()))
        body.remove_suffix(1);
    return body == "OK";
}

std::string FeedbackAddress(std::string_view webAddress) {
    std::string host(webAddress);
    for (const char* scheme : {"https://", "http://"})
        if (host.starts_with(scheme))
            host.erase(0, std::char_traits<char>::length(scheme));
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return "https://" + host + "/php/feedback.php";
}

} // namespace brelo
