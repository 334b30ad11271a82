/*
 * Checks the conversions between the code-page 936 text the program works in and UTF-8 or UTF-16.
 * Keywords are percent-encoded byte by byte from their UTF-8 form, in upper-case hex, and end at
 * the first NUL. Response bodies are converted to code page 936, stopping at a zero byte, with one
 * '?' for each character that is malformed, cut off or absent from the code page. ansiToWide
 * returns little-endian UTF-16 bytes that end in a two-byte zero unit, and the remaining functions
 * must round-trip Chinese text.
 */
#include "web/encoding.h"

#include <gtest/gtest.h>

namespace web {
namespace {

using namespace std::string_literals;

TEST(PercentEncodeKeyword, Cases)
{
    struct Case {
        const char* name;
        AnsiText keyword;
        AnsiText expected;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii is encoded too", "ab 1", "%61%62%20%31"},
        {"tab has a leading zero", "\t", "%09"},
        {"chinese", "\xD6\xD0", "%E4%B8%AD"},
        {"upper-case hex", cp936("中文"), "%E4%B8%AD%E6%96%87"},
        {"euro signs", "\x80\x80", "%E2%82%AC%E2%82%AC"},
        {"unreserved characters", "-._~", "%2D%2E%5F%7E"},
        {"ends at NUL", "a\0b"s, "%61"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(percentEncodeKeyword(c.keyword), c.expected);
    }
}

TEST(Utf8BodyToAnsi, Cases)
{
    struct Case {
        const char* name;
        Bytes body;
        AnsiText expected;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii", "<html>", "<html>"},
        {"ends with a multi-byte character", "a\xE4\xB8\xAD", "a\xD6\xD0"},
        {"stops at a zero byte", "ab\0\xE4\xB8\xAD"s, "ab"},
        {"cut-off sequence becomes a replacement", "ab\xE4\xB8", "ab?"},
        {"malformed byte does not stop",
            "a\xFF"
            "b",
            "a?b"},
        {"not in code page 936", "x\xF0\x9F\x98\x80y", "x?y"},
        {"one replacement per character", "x\xF0\x9F\x98\x80\xF0\x9F\x98\x80y", "x??y"},
        {"no look-alike for a missing letter", "x\xC3\x80\xC5\x81y", "x??y"},
        {"euro sign", "\xE2\x82\xAC", "\x80"},
        {"last byte 0x7F", "a\x7F", "a\x7F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8BodyToAnsi(c.body), c.expected);
    }
}

TEST(Utf8BodyToAnsi, LargeBodyWhole)
{
    // 100,000 repeats of a three-byte UTF-8 character followed by "a" make 400,000 bytes. Each
    // repeat becomes two bytes plus one, so the whole body gives 300,000 bytes, and the last three
    // bytes show nothing was cut off.
    Bytes body;
    for (int i = 0; i < 100000; ++i)
        body += "\xE4\xB8\xAD"
                "a";
    const AnsiText text = utf8BodyToAnsi(body);
    ASSERT_EQ(text.size(), 300000u);
    EXPECT_EQ(text.substr(text.size() - 3),
        "\xD6\xD0"
        "a");
}

TEST(AnsiToWide, Cases)
{
    // The zero unit is part of the result, so an empty text gives two zero bytes and "A" gives
    // 'A', 0, then the terminator.
    EXPECT_EQ(ansiToWide(""), "\0\0"s);
    EXPECT_EQ(ansiToWide("\xD6\xD0"), "\x2D\x4E\0\0"s);
    EXPECT_EQ(ansiToWide("A"), "A\0\0\0"s);
    EXPECT_EQ(ansiToWide("\x80"), "\xAC\x20\0\0"s);
    // Conversion stops at the embedded NUL, so "b" is never reached.
    EXPECT_EQ(ansiToWide("a\0b"s), "a\0\0\0"s);
    // A lone lead byte at the end still gives a value with its zero unit.
    const Bytes broken = ansiToWide("a\xB0");
    ASSERT_GE(broken.size(), 4u);
    EXPECT_EQ(broken.substr(broken.size() - 2), "\0\0"s);
}

TEST(AnsiToUtf8, RoundTripsThroughUtf16)
{
    EXPECT_EQ(ansiToUtf8(""), "");
    EXPECT_EQ(ansiToUtf8(cp936("强力搜索 x")), "强力搜索 x");
    EXPECT_EQ(utf16ToAnsi(ansiToUtf16(cp936("下载量"))), cp936("下载量"));
    EXPECT_EQ(ansiToUtf16(cp936("名称")), u"名称");
}

} // namespace
} // namespace web
