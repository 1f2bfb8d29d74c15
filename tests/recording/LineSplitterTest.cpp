/*
 * Tests LineSplitter by feeding it byte chunks and recording each text and type its sink receives,
 * in order, against expected whole-line and beginning pieces. The table cases cover LF, lone CR
 * and CRLF breaks (including a pair split across chunks), dropped NULs, kept empty lines, growing
 * partial lines reported as beginnings, text flushed at finish, and long or multibyte lines. Two
 * further tests check that finish clears a pending CR and that byte-by-byte feeding yields the
 * same whole lines.
 */
#include "recording/LineSplitter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::string_literals;
using brelo::LineSplitter;
using brelo::OutputType;

namespace {

struct Piece {
    OutputType type;
    std::string text;
    bool operator==(const Piece&) const = default;
};

// gtest uses this to print readable pieces when an expectation fails.
std::ostream& operator<<(std::ostream& os, const Piece& p) {
    return os << (p.type == OutputType::otEntireLine ? "Entire(" : "Beginning(") << '"' << p.text
              << "\")";
}

Piece E(std::string s) {
    return {OutputType::otEntireLine, std::move(s)};
}
Piece B(std::string s) {
    return {OutputType::otBeginningOfLine, std::move(s)};
}

// Chunks as the pipe delivered them; the stream then ends (finish).
struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<Piece> expected;
};
// Lets gtest show the case name rather than a raw dump of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

// Feeds every chunk through the same sink so pieces keep arrival order; with finish false,
// trailing text and any pending CR stay inside the splitter.
std::vector<Piece> split(LineSplitter& splitter, const std::vector<std::string>& chunks,
                         bool finish = true) {
    std::vector<Piece> out;
    const auto sink = [&](const std::string& line, OutputType type) {
        out.push_back({type, line});
    };
    for (const auto& c : chunks)
        splitter.feed(c, sink);
    if (finish)
        splitter.finish(sink);
    return out;
}

// With the CR appended, the first chunk of BreakOnChunkBoundary1024 is exactly 1024 bytes, so the
// CR ends one chunk and its LF starts the next.
const std::string k1023a(1023, 'a');
const std::string k1024b(1024, 'b');

const SplitCase kCases[] = {
    {"LfEndsLines", {"one\ntwo\n"}, {E("one"), E("two")}},
    {"CrAloneEndsLines", {"frame=1\rframe=2\r"}, {E("frame=1"), E("frame=2")}},
    {"CrLfIsOneBreak", {"one\r\ntwo\r\n"}, {E("one"), E("two")}},
    {"CrLfSplitAcrossChunks", {"one\r", "\ntwo\n"}, {E("one"), E("two")}},
    {"CrLfSplitThenMoreText", {"one\r", "\n", "two\r\n"}, {E("one"), E("two")}},
    {"LfCrIsTwoBreaks", {"a\n\rb\n"}, {E("a"), E(""), E("b")}},
    {"EmptyLinesKept", {"\n\n"}, {E(""), E("")}},
    {"EmptyCrLfLinesKept", {"\r\n\r\n"}, {E(""), E("")}},
    {"CrThenCrLf", {"\r\r\n"}, {E(""), E("")}},
    {"CrLfPairsAcrossManyChunks", {"\r", "\n", "\r", "\n"}, {E(""), E("")}},
    {"NulsDropped", {"a\0b\0\n"s}, {E("ab")}},
    {"OnlyNuls", {"\0\0"s}, {}},
    {"NulBetweenCrAndLf", {"a\0\r\0\n\0b\0\r\0\n\0"s}, {E("a"), E("b")}},
    {"PartialLineThenWhole", {"ab", "cd", "ef\n"}, {B("ab"), B("abcd"), E("abcdef")}},
    {"NulChunkRepeatsNoBeginning", {"ab", "\0"s, "c\n"}, {B("ab"), E("abc")}},
    {"PendingLfChunkRepeatsNoBeginning", {"x\r", "\n"}, {E("x")}},
    {"TrailingTextAtFinish", {"x\nyz"}, {E("x"), B("yz"), E("yz")}},
    {"TrailingCrNoExtraLine", {"x\r"}, {E("x")}},
    {"EmptyChunk", {""}, {}},
    {"NothingAtAll", {}, {}},
    {"BreakOnChunkBoundary1024",
     {k1023a + "\r", "\n" + k1024b, "\n"},
     {E(k1023a), B(k1024b), E(k1024b)}},
    {"LineLongerThanChunks",
     {k1024b, k1024b, "\n"},
     {B(k1024b), B(k1024b + k1024b), E(k1024b + k1024b)}},
    // Bytes pass through undecoded: a multibyte character may be cut in a beginning.
    {"Utf8SplitInsideCharacter", {"h\xc3", "\xa9llo\n"}, {B("h\xc3"), E("h\xc3\xa9llo")}},
    {"Utf8Whole", {"caf\xc3\xa9\r\xe6\x97\xa5\n"}, {E("caf\xc3\xa9"), E("\xe6\x97\xa5")}},
};

class LineSplitterCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterCases, DeliversLinesAcrossChunkBoundaries) {
    LineSplitter splitter;
    EXPECT_EQ(split(splitter, GetParam().chunks), GetParam().expected);
}

// Each instance is named after its case, so a failure names the stream that broke.
INSTANTIATE_TEST_SUITE_P(Streams, LineSplitterCases, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(LineSplitter, FinishStartsAFreshStream) {
    LineSplitter splitter;
    // The first stream ends on a CR, which finish turns into the line "end".
    EXPECT_EQ(split(splitter, {"end\r"}), std::vector<Piece>{E("end")});
    // The CR of the last stream pairs with nothing in the next one.
    EXPECT_EQ(split(splitter, {"\nnext"}), (std::vector<Piece>{E(""), B("next"), E("next")}));
}

TEST(LineSplitter, EachByteAsItsOwnChunkGivesTheSameLines) {
    // The stream mixes a lone CR, CRLF, a NUL, an empty LF line and an unterminated "last" that
    // only finish delivers.
    const std::string stream = "frame=1\rframe=2\r\n\0ok\r\n\nlast"s;
    std::vector<std::string> bytes;
    for (char c : stream)
        bytes.emplace_back(1, c);
    LineSplitter whole, single;
    // Only whole lines are compared, because beginnings depend on where chunks were cut; one-byte
    // chunks report a beginning after most bytes.
    const auto entire = [](std::vector<Piece> v) {
        std::erase_if(v, [](const Piece& p) { return p.type != OutputType::otEntireLine; });
        return v;
    };
    const std::vector<Piece> expected{E("frame=1"), E("frame=2"), E("ok"), E(""), E("last")};
    EXPECT_EQ(entire(split(whole, {stream})), expected);
    EXPECT_EQ(entire(split(single, bytes)), expected);
}

} // namespace
