/*
 * Pins down the form-free rules behind sending feedback: trimming the text, putting a like or
 * dislike mark before it, checking the e-mail address, building the URL-encoded body, judging the
 * server's answer and deriving the post address. Each test runs a table of inputs through one
 * function and compares exact strings or booleans.
 */
#include "feedback/FeedbackRules.h"

#include <gtest/gtest.h>

namespace brelo {
namespace {

TEST(FeedbackRules, TheFeedbackValueIsTheMarkLineAndTheTrimmedText) {
    // Blanks and control characters go from both ends only; \x7f survives because a "?" follows
    // it.
    EXPECT_EQ(TrimmedFeedbackText(" \r\n\t\x01Great\x7f?\n \x02"), "Great\x7f?");
    EXPECT_EQ(TrimmedFeedbackText(" \r\n "), "");
    // The mark and the text are joined by a carriage return; when a shown caption differs from the
    // English one, the English mark comes first with the shown caption in parentheses, and no mark
    // leaves the text alone.
    const struct {
        bool like, dislike;
        const char* likeShown;
        const char* dislikeShown;
        const char* value;
    } cases[] = {
        {true, false, "I like it!", "I dislike it!", "I like it!\rGreat"},
        {false, true, "I like it!", "I dislike it!", "I dislike it!\rGreat"},
        {false, false, "I like it!", "I dislike it!", "Great"},
        {true, false, "Gefällt mir!", "Gefällt mir nicht!", "I like it! (Gefällt mir!)\rGreat"},
        {false, true, "Gefällt mir!", "Gefällt mir nicht!",
         "I dislike it! (Gefällt mir nicht!)\rGreat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeedbackValue(c.like, c.dislike, c.likeShown, c.dislikeShown, "Great"), c.value);
}

// The rows map the address pattern case by case: a dot after the at sign, no trailing dot or dash,
// no blank, no underscore in the host, one at sign, ASCII only, letter case free.
TEST(FeedbackRules, AddressCheck) {
    const struct {
        const char* address;
        bool valid;
    } cases[] = {
        {"ann@example.com", true},
        {"ann.b+c_d-e@mail-host.co.uk", true},
        {"a@b.c", true},
        {"a@b.-.c", true},
        {"ann@example", false},        // no dot after the at sign
        {"ann@example.com.", false},   // ends in a dot
        {"ann@example.com-", false},   // ends in a dash
        {"ann b@example.com", false},  // a blank
        {"ann@exa_mple.com", false},   // "_" in the host
        {"ann@sub.example.com", true}, // dots after the first one are free
        {"@example.com", false},
        {"ann@@example.com", false},
        {"Ann@Example.COM", true},
        {"ann@example.com\n", true}, // "$" allows a final line break; the form trims it anyway
        {"änn@example.com", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidFeedbackAddress(c.address), c.valid) << c.address;
}

// Fields come in a fixed order, and email is added only when non-empty; "a+b&c=d ü~" encodes as
// "a%2Bb%26c%3Dd%20%C3%BC~", so ~ stays while ü is sent as UTF-8 bytes.
TEST(FeedbackRules, FieldsAndBody) {
    EXPECT_EQ(
        FormBody(FeedbackFields("CORVANE - Brelo Screen Recorder", "5.2", "I like it!\rGreat", "")),
        "cmd=feedback&appname=CORVANE%20-%20Brelo%20Screen%20Recorder&version=5.2"
        "&feedback=I%20like%20it%21%0DGreat");
    EXPECT_EQ(FormBody(FeedbackFields("T", "1.0", "a+b&c=d ü~", "x@y.z")),
              "cmd=feedback&appname=T&version=1.0&feedback=a%2Bb%26c%3Dd%20%C3%BC~&email=x%40y.z");
}

// The body, trimmed of surrounding whitespace, must be exactly "OK" in capitals; two OK lines or
// one split by a break fail.
TEST(FeedbackRules, OnlyOkIsSuccess) {
    const struct {
        const char* body;
        bool success;
    } cases[] = {
        {"OK", true},         {"OK\r\n", true}, {"\r\n\r\nOK\r\n\r\n", true},
        {"\n OK \t\n", true}, {"ok", false},    {"OK.", false},
        {"", false},          {"O\nK", false},  {"OK\nOK", false},
        {"Not OK", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeedbackAnswerIsSuccess(c.body), c.success) << c.body;
}

// Whatever scheme is given, or none, the result is https; a trailing slash does not double the one
// before the path.
TEST(FeedbackRules, AddressIsTheWebSiteOverHttpsWithThePath) {
    EXPECT_EQ(FeedbackAddress("https://www.corvane.com"),
              "https://www.corvane.com/php/feedback.php");
    EXPECT_EQ(FeedbackAddress("http://www.corvane.com/"),
              "https://www.corvane.com/php/feedback.php");
    EXPECT_EQ(FeedbackAddress("example.org"), "https://example.org/php/feedback.php");
}

} // namespace
} // namespace brelo
