/*
 * Checks the helpers that turn bytes, addresses, floats and system errors into text and values.
 * The tests for quoting, decoding and splitting addresses walk tables of inputs and expected
 * results, and go on to the next case after a mismatch. There is no fixture, and the tests do not
 * depend on each other's order. The one piece of process-wide state they touch is the message
 * locale, which the last test changes and then sets back to C.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/system_error.h"
#include "core/text_format.h"
#include "core/uri.h"
#include "core/utf8.h"
#include "settings/app_state.h"

namespace vantomel {
namespace {

TEST(Quote, EscapesWhatIsNotPrintable) {
    struct Case {
        std::string in, out;
    };
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // "\xa0break" would read the "b" as part of the number. The string with a NUL is given its
    // length, as it would otherwise end there.
    const Case cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(back\slash)", R"("back\\slash")"},
        {"tab\tnl\ncr\r", R"("tab\tnl\ncr\r")"},
        {std::string("nul\0x", 5), R"("nul\x00x")"},
        {"\x7f", R"("\x7f")"},
        {"caf\xc3\xa9 \xe2\x99\xaa", "\"caf\xc3\xa9 \xe2\x99\xaa\""},
        {"bad \xff\xc3", R"("bad \xff\xc3")"},
        {"\xc2\x85", R"("\u0085")"},
        {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // a surrogate is not UTF-8
        // Only the ASCII space among the spaces; no format characters, no
        // separators, no private use, nothing unassigned.
        {"no\xc2\xa0"
         "break",
         R"("no\u00a0break")"},
        {"soft\xc2\xadhyphen", R"("soft\u00adhyphen")"},
        {"zero\xe2\x80\x8bwidth", R"("zero\u200bwidth")"},
        {"line\xe2\x80\xa8sep", R"("line\u2028sep")"},
        {"x\xe2\x80\xaey", R"("x\u202ey")"},  // the right-to-left override
        {"\xef\xbb\xbf"
         "bom",
         R"("\ufeffbom")"},
        {"\xe3\x80\x80", R"("\u3000")"},          // ideographic space
        {"\xee\x80\x80", R"("\ue000")"},          // private use
        {"\xcd\xb8", R"("\u0378")"},              // unassigned
        {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // a language tag
        {"\xf4\x8f\xbf\xbd", R"("\U0010fffd")"},  // private use, plane 16
        // Letters, marks, numbers, punctuation and symbols of every plane.
        {"e\xcc\x81 \xe0\xa4\xa8\xe0\xa4\xbf \xd9\xa3 \xc2\xbf \xe2\x82\xac",
         "\"e\xcc\x81 \xe0\xa4\xa8\xe0\xa4\xbf \xd9\xa3 \xc2\xbf \xe2\x82\xac\""},
        {"\xf0\x9f\x98\x80 \xf0\x9f\xab\xa8 \xef\xbf\xbd",
         "\"\xf0\x9f\x98\x80 \xf0\x9f\xab\xa8 \xef\xbf\xbd\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.in;
}

// Each text walked from its start: the code points, U+FFFD for each byte
// that starts no valid sequence, and where each one ends.
TEST(Utf8Decoder, DecodesWellFormedSequencesAndEachStrayByteAlone) {
    struct Case {
        std::string text;
        std::vector<std::pair<char32_t, std::size_t>> decoded;  // code point, next offset
        const char* what;
    };
    // The invalid cases sit right at the limits: F4 90 80 80 would be U+110000, one past the last
    // code point, ED A0 80 would be U+D800, the first surrogate, and C0 AF and E0 80 AF are longer
    // spellings of "/", 2F. After a bad byte decoding resumes at the very next one, so "\xE2\x99x"
    // gives two replacements and still finds the "x", ending at offset 3.
    const Case cases[] = {
        {"a", {{'a', 1}}, "ASCII"},
        {std::string("\0", 1), {{0, 1}}, "NUL"},
        {"\xC3\xA9", {{0xE9, 2}}, "two bytes"},
        {"\xE2\x99\xAA", {{0x266A, 3}}, "three bytes"},
        {"\xF0\x9F\x8E\xB5", {{0x1F3B5, 4}}, "four bytes"},
        {"\xF4\x8F\xBF\xBF", {{0x10FFFF, 4}}, "the last code point"},
        {"\xF4\x90\x80\x80", {{0xFFFD, 1}, {0xFFFD, 2}, {0xFFFD, 3}, {0xFFFD, 4}}, "past U+10FFFF"},
        {"\xED\xA0\x80", {{0xFFFD, 1}, {0xFFFD, 2}, {0xFFFD, 3}}, "a surrogate"},
        {"\xC0\xAF", {{0xFFFD, 1}, {0xFFFD, 2}}, "an overlong slash"},
        {"\xE0\x80\xAF", {{0xFFFD, 1}, {0xFFFD, 2}, {0xFFFD, 3}}, "an overlong in three"},
        {"\xE2\x99", {{0xFFFD, 1}, {0xFFFD, 2}}, "cut short at the end"},
        {"\xE2\x99x", {{0xFFFD, 1}, {0xFFFD, 2}, {'x', 3}}, "cut short by ASCII"},
        {"\x80\xFF\xF5", {{0xFFFD, 1}, {0xFFFD, 2}, {0xFFFD, 3}}, "bytes that start nothing"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<char32_t, std::size_t>> decoded;
        // The loop ends only because decodeAt moves on by at least one byte, even over invalid
        // input.
        for (std::size_t at = 0; at < c.text.size();) {
            char32_t cp = 0;
            bool valid = false;
            at = utf8::decodeAt(c.text, at, cp, &valid);
            // This holds as long as no case contains a real U+FFFD (EF BF BD), which is valid and
            // yet equals the replacement character.
            EXPECT_EQ(valid, cp != utf8::replacementCharacter) << c.what;
            decoded.emplace_back(cp, at);
        }
        EXPECT_EQ(decoded, c.decoded) << c.what;
    }
}

// An empty list still gives its brackets. The client tests find command lines in the log by this
// form, so a change to it affects them too.
TEST(ListForm, JoinsItemsWithSpacesInBrackets) {
    EXPECT_EQ(listForm({}), "[]");
    EXPECT_EQ(listForm({"--hostID", "studio", "tcp://localhost:1704"}),
              "[--hostID studio tcp://localhost:1704]");
}

TEST(SplitHostPort, TakesDigitsAfterTheLastColonAsThePort) {
    struct Case {
        std::string in, host, port;
    };
    // Only digits, or nothing, after the last colon count as a port, so "host:abc" stays whole as
    // the host. In "[fd00::1]" the last colon is followed by "1]", so there is no port, and the
    // brackets are dropped.
    const Case cases[] = {
        {"localhost:1704", "localhost", "1704"},
        {"10.0.0.2", "10.0.0.2", ""},
        {"studio:", "studio", ""},
        {"[fd00::1]:1704", "fd00::1", "1704"},
        {"[fd00::1]", "fd00::1", ""},
        {"host:abc", "host:abc", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        HostPort split = splitHostPort(c.in);
        EXPECT_EQ(split.host, c.host) << c.in;
        EXPECT_EQ(split.port, c.port) << c.in;
    }
}

TEST(Uri, ParsesFormatsAndChangesScheme) {
    auto uri = Uri::parse("ws://10.0.0.2:1704/stream?x=1");
    ASSERT_TRUE(uri.ok());
    EXPECT_EQ(uri->scheme(), "ws");
    EXPECT_EQ(uri->hostPort().host, "10.0.0.2");
    EXPECT_EQ(uri->hostPort().port, "1704");
    // The return value tells whether the scheme was accepted. Changing it leaves host, port, path
    // and query alone, and a rejected one leaves the old scheme in place.
    EXPECT_TRUE(uri->setScheme("wss"));
    EXPECT_EQ(uri->text(), "wss://10.0.0.2:1704/stream?x=1");
    EXPECT_FALSE(uri->setScheme("not a scheme"));
    EXPECT_EQ(uri->scheme(), "wss");

    EXPECT_FALSE(Uri::parse("tcp://a b:1704").ok());
    EXPECT_FALSE(Uri::parse("tcp://studio:12ab").ok());
    // A colon with no port after it is accepted, unlike a port that is not a number.
    EXPECT_TRUE(Uri::parse("tcp://studio:").ok());
    // Text without a scheme parses too, so ok() alone does not mean that there is one.
    auto relative = Uri::parse("just-a-path");
    ASSERT_TRUE(relative.ok());
    EXPECT_EQ(relative->scheme(), "");
}

TEST(WholeMilliseconds, TruncatesTowardZeroAndSaturates) {
    using Limits = std::numeric_limits<std::int64_t>;
    EXPECT_EQ(wholeMilliseconds(250.9f), 250);
    EXPECT_EQ(wholeMilliseconds(-20.7f), -20);
    EXPECT_EQ(wholeMilliseconds(0.0f), 0);
    // 9.3e18 lies beyond the largest 64-bit value, about 9.22e18, where a plain cast from float
    // would be undefined. The result is held at the limit instead, and NaN, which has no nearest
    // limit, gives 0.
    EXPECT_EQ(wholeMilliseconds(9.3e18f), Limits::max());
    EXPECT_EQ(wholeMilliseconds(-9.3e18f), Limits::min());
    EXPECT_EQ(wholeMilliseconds(std::numeric_limits<float>::infinity()), Limits::max());
    EXPECT_EQ(wholeMilliseconds(std::nanf("")), 0);
}

// The system's reasons read as in C whatever the language: the window's
// language sets LC_MESSAGES, which strerror follows.
TEST(ErrorText, IsTheCLocalesInEveryLanguage) {
    for (const char* lang : {"de_DE.UTF-8", "fr_FR.UTF-8", "tr_TR.UTF-8", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(lang);
        // Stops the test if the locale is not installed, since the checks below would then prove
        // nothing.
        ASSERT_NE(std::setlocale(LC_MESSAGES, lang), nullptr);
        // What the fault was: the system's text is the language's.
        EXPECT_NE(std::string(std::strerror(ECONNREFUSED)), "Connection refused");
        EXPECT_EQ(errorText(ECONNREFUSED), "Connection refused");
        EXPECT_EQ(errorText(std::make_error_code(std::errc::no_such_file_or_directory)),
                  "No such file or directory");
        EXPECT_EQ(sysError("open", "/x", EACCES), "open /x: Permission denied");
    }
    // The locale belongs to the whole process, so tests that run later would otherwise still be
    // under ja_JP.
    std::setlocale(LC_MESSAGES, "C");
}

}  // namespace
}  // namespace vantomel
