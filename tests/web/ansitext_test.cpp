/*
 * Tests the byte-level helpers for CP936 text, where a byte from 0x81 to 0xFE starts a two-byte
 * character and the next byte belongs to it whatever its value, while 0x80 and 0xFF stand alone.
 * Searching, trimming, splitting and suffix tests must never match on a second byte, so each table
 * holds runs of lead bytes and second bytes equal to ASCII. Positions are 1-based and -1 means not
 * found. A generated-text test compares findText with referenceFind, a plain character walk.
 */
#include "web/ansitext.h"

#include <gtest/gtest.h>

namespace web {
namespace {

const AnsiText kZhong = cp936("中"); // D6 D0
const AnsiText kIdeoSpace = "\xA1\xA1";

TEST(Cp936, ConvertsSourceLiterals)
{
    EXPECT_EQ(kZhong, "\xD6\xD0");
    // The euro sign becomes the single byte 0x80, which is why 0x80 is a one-byte character in the
    // tables below.
    EXPECT_EQ(cp936("€"), "\x80");
}

TEST(FindText, Cases)
{
    struct Case {
        const char* name;
        AnsiText text;
        AnsiText needle;
        int start;
        bool ignoreCase;
        int expected;
    };
    // A start below 1 counts as 1, and an empty needle matches at the first character boundary at
    // or after start but never at the end of the text, so empty text gives -1; in "odd run of lead
    // bytes" the characters start at 1, 2 and 4, so from 3 the first hit is 4.
    const Case cases[] = {
        {"first byte", "abc", "a", 1, false, 1},
        {"not found", "abc", "d", 1, false, -1},
        {"from start", "abcabc", "abc", 2, false, 4},
        {"case sensitive", "ABC", "b", 1, false, -1},
        {"case insensitive", "xABC", "abc", 1, true, 2},
        {"folds only ascii", "\xC1", "\xE1", 1, true, -1},
        {"empty needle in text", "abc", "", 1, false, 1},
        {"empty needle in empty text", "", "", 1, false, -1},
        {"needle longer than text", "ab", "abc", 1, false, -1},
        {"start before text", "abc", "a", -5, false, 1},
        {"start past end", "abc", "a", 9, false, -1},
        // B0 41 is one character: its second byte "A" is not a match.
        {"never on a trail byte",
            "\xB0"
            "A",
            "A", 1, false, -1},
        {"after a trail byte",
            "\xB0"
            "AA",
            "A", 1, false, 3},
        {"trail equals lead of needle", "\xB0\xB0\xB0", "\xB0\xB0", 1, false, 1},
        {"odd run of lead bytes", "x\xB0\xB0\xB0\xB0", "\xB0\xB0", 3, false, 4},
        {"0x80 stands alone",
            "\x80"
            "A",
            "A", 1, false, 2},
        {"0xFF stands alone",
            "\xFF"
            "A",
            "A", 1, false, 2},
        {"lead byte after 0x80", "\x80\xB0\xB0", "\xB0\xB0", 1, false, 2},
        {"empty needle on a lead byte",
            "a\xB0"
            "A",
            "", 2, false, 2},
        {"empty needle on a second byte",
            "\xB0"
            "Ab",
            "", 2, false, 3},
        {"empty needle on the last second byte",
            "\xB0"
            "A",
            "", 2, false, -1},
        {"empty needle after 0x80",
            "\x80"
            "A",
            "", 2, false, 2},
        {"chinese", "ab" + kZhong + "c", "c", 1, false, 5},
        {"ignore case after chinese", kZhong + kZhong + "Set-Cookie", "set-cookie", 1, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findText(c.text, c.needle, c.start, c.ignoreCase), c.expected);
    }
}

TEST(FindText, LongRunsOfTwoByteCharactersStayLinear)
{
    // Every candidate sits on a trail byte; the answer must still be exact.
    AnsiText text;
    // Each "A" here is the second byte of a pair and must not match; a search that re-walked from
    // the start for each candidate would take quadratic time on this text.
    for (int i = 0; i < 200000; ++i)
        text += "\x81\x41";
    EXPECT_EQ(findText(text, "A"), -1);
    // The appended "A" is a character of its own at 1-based position size + 1.
    EXPECT_EQ(findText(text + "A", "A"), static_cast<int>(text.size() + 1));
}

TEST(Trim, Cases)
{
    struct Case {
        const char* name;
        AnsiText text;
        AnsiText expected;
    };
    // Trimming drops ASCII spaces and whole ideographic spaces at both ends, not tabs; in x B0 A1
    // A1 the bytes A1 A1 span the pair B0 A1 and a lone A1, so nothing is trimmed.
    const Case cases[] = {
        {"spaces", "  a b  ", "a b"},
        {"ideographic spaces", kIdeoSpace + "a" + kIdeoSpace, "a"},
        {"all ideographic spaces", kIdeoSpace + kIdeoSpace + " ", ""},
        {"tabs stay", "\ta\t", "\ta\t"},
        {"A1 A1 across two characters", "x\xB0\xA1\xA1", "x\xB0\xA1\xA1"},
        {"trailing ideographic space after chinese", "\xB0\xA1\xA1\xA1", "\xB0\xA1"},
        {"space after 0xFF", "\xFF ", "\xFF"},
        {"ideographic space after 0x80", "\x80\xA1\xA1", "\x80"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimSpaces(c.text), c.expected);
    }
}

TEST(Split, Cases)
{
    struct Case {
        const char* name;
        AnsiText text;
        AnsiText separator;
        std::vector<AnsiText> expected;
    };
    // Pieces are cut only at separators on a character boundary; an empty piece before a separator
    // is kept, but none is added for an empty rest, so "." gives one empty piece and "" gives
    // none.
    const Case cases[] = {
        {"plain", "a.b.c", ".", {"a", "b", "c"}},
        {"empty between", "a..b", ".", {"a", "", "b"}},
        {"empty before first", ".a", ".", {"", "a"}},
        {"no piece for empty rest", "a.", ".", {"a"}},
        {"empty text", "", ".", {}},
        {"only separator", ".", ".", {""}},
        {"separator on a trail byte", "\xB0.x", ".", {"\xB0.x"}},
        {"separator after a euro sign", "\x80.x", ".", {"\x80", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitText(c.text, c.separator), c.expected);
    }
}

TEST(EndsWithText, LooksAtTheLastCharacters)
{
    struct Case {
        const char* name;
        AnsiText text;
        AnsiText suffix;
        bool expected;
    };
    // The suffix must begin on a character boundary: in x B0 B0 B0 = the pairs are B0 B0 and B0 =,
    // so the final "=" is a second byte.
    const Case cases[] = {
        {"plain", "a=1;", ";", true},
        {"other byte", "a=1", ";", false},
        {"empty text", "", ";", false},
        {"second byte of a character", "a=\xB0;", ";", false},
        {"after a whole character", "a=\xB0\xB0;", ";", true},
        {"odd run of lead bytes", "x\xB0\xB0\xB0=", "=", false},
        {"after a euro sign", "a=\x80;", ";", true},
        {"after 0xFF", "a=\xFF=", "=", true},
        {"several characters", "a=deleted", "=deleted", true},
        {"several characters, first one a second byte", "a\xB0=deleted", "=deleted", false},
        {"longer than the text", "=", "a=", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(endsWithText(c.text, c.suffix), c.expected);
    }
}

TEST(NextCharacterStart, SkipsTheWholeCharacter)
{
    struct Case {
        const char* name;
        AnsiText text;
        int position;
        int expected;
    };
    // Positions are 1-based, and a lead byte and its second byte both lead past the pair; a lead
    // byte ending the text counts as one byte, giving size + 1.
    const Case cases[] = {
        {"one-byte character", "ab", 1, 2},
        {"lead byte", "a\xB0=b", 2, 4},
        {"second byte", "a\xB0=b", 3, 4},
        {"last character", "a\xB0=", 2, 4},
        {"lead byte at the very end", "a\xB0", 2, 3},
        {"euro sign", "\x80=b", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextCharacterStart(c.text, c.position), c.expected);
    }
}

TEST(TextParts, LeftRightMidReplaceAndCase)
{
    // Counts beyond the text are cut to it, zero or negative counts give empty text, and midText's
    // 1-based start past the end gives empty text.
    EXPECT_EQ(leftText("abc", 2), "ab");
    EXPECT_EQ(leftText("abc", 0), "");
    EXPECT_EQ(leftText("abc", 9), "abc");
    EXPECT_EQ(rightText("abc", 2), "bc");
    EXPECT_EQ(rightText("abc", -1), "");
    EXPECT_EQ(rightText("abc", 9), "abc");
    EXPECT_EQ(midText("abcdef", 2, 3), "bcd");
    EXPECT_EQ(midText("abcdef", 5, 9), "ef");
    EXPECT_EQ(midText("abc", 2, 0), "");
    EXPECT_EQ(midText("abc", 4, 1), "");
    EXPECT_EQ(replaceAll("a-b-c", "-", "+"), "a+b+c");
    // Separators on a second byte are skipped, matches do not overlap ("aaa" gives "ba"), an empty
    // pattern changes nothing, and the last argument ignores ASCII case.
    EXPECT_EQ(replaceAll("\xB0-", "-", "+"), "\xB0-");
    EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replaceAll("ab", "", "x"), "ab");
    EXPECT_EQ(replaceAll("aXbxc", "x", "-", true), "a-b-c");
    // Only matches on a character boundary are listed, so the "A" that is the second byte of B0 A
    // is not; with four hits possible in "aAaA", the last argument caps the list at three.
    EXPECT_EQ(findAll("\xB0"
                      "AAA",
                  "A"),
        (std::vector<int>{3, 4}));
    EXPECT_EQ(findAll("aAaA", "a", true, 3), (std::vector<int>{1, 2, 3}));
    // Only ASCII letters change case; C1 and E1 stay as they are.
    EXPECT_EQ(toLowerAscii("AbC\xC1"), "abc\xC1");
    EXPECT_EQ(toUpperAscii("aBc\xE1"), "ABC\xE1");
}

TEST(FullWidth, Folding)
{
    struct Case {
        const char* name;
        AnsiText text;
        AnsiText expected;
    };
    // A pair is folded only when it starts on a character boundary, and an A3 lead followed by a
    // byte below A1 stays as it is.
    const Case cases[] = {
        {"digits and full stop", cp936("１２．５"), "12.5"},
        {"letters and signs", cp936("Ａｚ＋－"), "Az+-"},
        {"ideographic space", kIdeoSpace, " "},
        {"wave dash", "\xA1\xAB", "~"},
        {"stars", "\xA1\xEE\xA1\xEF", "**"},
        {"other characters stay", kZhong + "1", kZhong + "1"},
        {"A3 followed by a byte below A1 stays", "\xA3\x40", "\xA3\x40"},
        {"full-width digit after a euro sign", "\x80" + cp936("１"),
            "\x80"
            "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foldFullWidth(c.text), c.expected);
    }
}

} // namespace
} // namespace web

namespace web {
namespace {

// The plain definition: walk characters from the start and compare at each boundary.
int referenceFind(std::string_view text, std::string_view needle, int start, bool ignoreCase)
{
    if (start < 1)
        start = 1;
    std::size_t pos = 0;
    // Stepping whole characters makes every candidate a boundary; only those at or after start
    // with room for the needle are compared.
    while (pos < text.size()) {
        if (pos + 1 >= static_cast<std::size_t>(start) && pos + needle.size() <= text.size()) {
            const std::string_view here = text.substr(pos, needle.size());
            if (ignoreCase ? equalsIgnoreCase(here, needle) : here == needle)
                return static_cast<int>(pos + 1);
        }
        const auto b = static_cast<unsigned char>(text[pos]);
        pos += b >= 0x81 && b <= 0xFE ? 2 : 1;
    }
    return -1;
}

TEST(FindText, AgreesWithCharacterWalkOnGeneratedTexts)
{
    // A small alphabet with both letter cases, lead bytes, the one-byte 0x80 and 0xFF and
    // HTML punctuation makes near-misses, trail-byte hits and hits at the very end frequent.
    const std::string alphabet = "aAbB<> \x81\xB0\xA1\x80\xFE\xFF"
                                 "1:";
    // A fixed seed and a linear congruential step give the same 4000 cases on each run, so a
    // failing round can be replayed; the shift drops the low bits.
    std::uint32_t seed = 12345;
    const auto random = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 4000; ++round) {
        // Texts of up to 69 bytes, needles of up to 4 and starts from 0 to 4, so empty needles,
        // empty texts and starts below 1 are covered as well.
        std::string text(random(70), ' ');
        for (char& c : text)
            c = alphabet[random(static_cast<std::uint32_t>(alphabet.size()))];
        std::string needle(random(5), ' ');
        for (char& c : needle)
            c = alphabet[random(static_cast<std::uint32_t>(alphabet.size()))];
        const int start = static_cast<int>(random(5));
        const bool ignoreCase = random(2) == 1;
        ASSERT_EQ(findText(text, needle, start, ignoreCase), referenceFind(text, needle, start, ignoreCase))
            << "round " << round;
    }
}

} // namespace
} // namespace web
