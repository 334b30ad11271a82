/*
 * Tests the marker helpers that pick text out of pages and addresses. textBetween finds the first
 * left marker, ignoring ASCII case, then the next right marker after it, and returns what lies
 * between. The result is empty when either marker is missing or the right marker is empty, and an
 * empty left marker means the start of the text. A marker counts only where a code-page-936
 * character begins, so the second byte of a two-byte character is never one, while 0x80 and 0xFF
 * stand alone. urlHost takes the lowercased host from an address without port or path, and with
 * reduce keeps only its last two labels.
 */
#include "web/markers.h"

#include <gtest/gtest.h>

namespace web {
namespace {

TEST(TextBetween, Cases)
{
    struct Case {
        const char* name;
        AnsiText text;
        AnsiText left;
        AnsiText right;
        AnsiText expected;
    };
    const Case cases[] = {
        {"both markers", "abc[x]def", "[", "]", "x"},
        {"right missing", "abc[x]def", "[", "}", ""},
        {"left missing", "abc[x]def", "{", "]", ""},
        {"ignores ascii case", "Set-Cookie: a=1; path=/", "SET-COOKIE:", ";", " a=1"},
        {"first left counts", "[a][b]", "[", "]", "a"},
        {"right only before left", "]x[", "[", "]", ""},
        {"adjacent markers", "a[]b", "[", "]", ""},
        {"empty right marker", "a[b]", "[", "", ""},
        {"empty left marker", "ab]c", "", "]", "ab"},
        {"quote word", "a\"b\"c", cp936("#引号"), cp936("#引号"), "b"},
        {"left marker on a trail byte", "\xB0[[x]", "[", "]", "x"},
        {"right marker on a trail byte", "[x\xB0]y]", "[", "]", "x\xB0]y"},
        {"left marker only on a trail byte", "\xB0[x]", "[", "]", ""},
        {"markers after one-byte 0x80 and 0xFF", "\x80[x\xFF]", "[", "]", "x\xFF"},
        {"thunder link", "href=\"thunder://QUFh\" x", "href=\"thunder://", "\"", "QUFh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textBetween(c.text, c.left, c.right), c.expected);
    }
}

TEST(UrlHost, Cases)
{
    struct Case {
        const char* name;
        AnsiText address;
        bool reduce;
        AnsiText expected;
    };
    const Case cases[] = {
        {"https with port", "https://Ab.Cd.Ef:8080/s/x.html", false, "ab.cd.ef"},
        {"https reduced", "https://Ab.Cd.Ef:8080/s/x.html", true, "cd.ef"},
        {"no scheme no path", "cd.ef", false, "cd.ef"},
        {"single label reduced", "localhost", true, "localhost"},
        {"scheme anywhere", "ab.cd/?u=http://ef.gh/x", false, "ef.gh"},
        {"scheme case is exact", "HTTP://AB.CD/x", false, "http"},
        {"many labels reduced", "a.b.c.d.e", true, "d.e"},
        {"empty label before a final dot", "http://a.b./", true, "a.b"},
        {"leading dot", "http://.b/", true, ".b"},
        {"ip address reduced", "https://127.0.0.1:8443/", true, "0.1"},
        {"empty", "", true, ""},
        {"port after a euro sign", "http://Ab\x80:80/x", false, "ab\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(urlHost(c.address, c.reduce), c.expected);
    }
}

} // namespace
} // namespace web
