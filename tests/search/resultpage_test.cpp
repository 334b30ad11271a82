/*
 * Table tests for the result-page helpers: cutting the page count out of the pager, turning text
 * into a clamped 32-bit integer, stripping highlight tags, dropping spaces, and finding the
 * thunder link on a detail page. Each table case runs under SCOPED_TRACE, so a failure names it.
 * Two fixtures, read from MAGROVE_TEST_DATA_DIR and converted with utf8BodyToAnsi, check the same
 * helpers on whole pages.
 */
#include "search/resultpage.h"

#include "web/encoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace search {
namespace {

using web::AnsiText;
using web::cp936;

TEST(CutPageCount, Cases)
{
    struct Case {
        const char* name;
        AnsiText page;
        AnsiText expected;
    };
    // The count is taken after the first time_ that follows the &raquo; arrow, with markers
    // matched in any case. For example, "time_x_time_37.html" gives "x_time_37". A Last that comes
    // before the arrow yields nothing.
    const Case cases[] = {
        {"site pager", "<div>&raquo;</a><a href=/s/%41_time_37.html>Last</a></div>", "37"},
        {"markers in upper case", "&RAQUO;</a><a href=/s/%41_TIME_37.html>LAST</a>", "37"},
        {"no arrow", "<a href=/s/%41_time_37.html>Last</a>", ""},
        {"no last link after the arrow", ">Last</a> &raquo;<a href=/s/%41_time_37.html>", ""},
        {"no time_ between them", "&raquo;<a href=/s/%41_37.html>Last</a>", ""},
        {"first time_ counts", "&raquo;<a href=/s/time_x_time_37.html>Last</a>", "x_time_37"},
        {"empty page", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cutPageCount(c.page), c.expected);
    }
}

TEST(ToInteger, Cases)
{
    struct Case {
        const char* name;
        AnsiText text;
        std::int32_t expected;
    };
    // Leading white space is skipped, including the ideographic space. Then one optional sign
    // (ASCII or full-width) is read, followed by digits (ASCII or full-width) up to the first
    // other character. No digits gives 0, and a space after the sign counts as no digits. Values
    // outside int32 clamp, so "2147483648" gives 2147483647. The smallest value is written
    // -2147483647 - 1 because 2147483648 does not fit in int before the minus is applied.
    const Case cases[] = {
        {"digits", "37", 37},
        {"leading space", " 37", 37},
        {"leading white space of every kind", "\t\n\v\f\r 37", 37},
        {"trailing letters", "37abc", 37},
        {"full-width seven", cp936("3７"), 37},
        {"full-width sign and digits", cp936("－１２"), -12},
        {"ideographic space before", cp936("　8"), 8},
        {"letters", "abc", 0},
        {"empty", "", 0},
        {"negative", "-5", -5},
        {"plus", "+5", 5},
        {"sign alone", "-", 0},
        {"two signs", "+-5", 0},
        {"space after sign", "- 5", 0},
        {"largest", "2147483647", 2147483647},
        {"smallest", "-2147483648", -2147483647 - 1},
        {"above the range clamps", "2147483648", 2147483647},
        {"below the range clamps", "-2147483649", -2147483647 - 1},
        {"many digits clamp", "99999999999999999999999999", 2147483647},
        {"leading zeros", "0000000000000000000042", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toInteger(c.text), c.expected);
    }
}

TEST(CleanName, Cases)
{
    struct Case {
        const char* name;
        AnsiText text;
        AnsiText expected;
    };
    // Only lower-case <em> and </em> are removed, and the result is searched again: "</<em>em>x"
    // loses <em> to become "</em>x", and then "x". A euro sign or a lone 0xFF byte before a tag
    // must not stop that tag from being removed.
    const Case cases[] = {
        {"highlight removed", "<em>Cat</em> film", "Cat film"},
        {"exact case only", "<em>a</em> <EM>b</EM>", "a <EM>b</EM>"},
        {"closing tag formed by the first removal", "</<em>em>x", "x"},
        {"other tags stay", "<b>a</b>&amp;", "<b>a</b>&amp;"},
        {"chinese name", cp936("<em>猫</em>电影"), cp936("猫电影")},
        {"highlight after a euro sign", cp936("€<em>x</em>"), cp936("€x")},
        {"highlight after 0xFF", "\xFF<em>x</em>", "\xFFx"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cleanName(c.text), c.expected);
    }
}

TEST(RemoveSpaces, Cases)
{
    struct Case {
        const char* name;
        AnsiText text;
        AnsiText expected;
    };
    // Only the ASCII space goes. Tabs, CR and LF, the ideographic space and &nbsp; all stay.
    const Case cases[] = {
        {"created time", "2019-01-01 12:00", "2019-01-0112:00"},
        {"size", " 1.2  GB ", "1.2GB"},
        {"other blanks stay", cp936("a\tb\r\nc　d&nbsp;e"), cp936("a\tb\r\nc　d&nbsp;e")},
        {"only spaces", "   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(removeSpaces(c.text), c.expected);
    }
}

TEST(ThunderLinkFromDetail, Cases)
{
    struct Case {
        const char* name;
        AnsiText page;
        AnsiText expected;
    };
    // "thunder" is searched for without regard to case. The result starts at the first occurrence,
    // with that word lower-cased, and runs up to the next double quote, so a script name found
    // first wins. With no occurrence, or no quote after the first one, the result is the bare word
    // "thunder".
    const Case cases[] = {
        {"link in any case", "<a href=\"Thunder://ABC\">x</a>", "thunder://ABC"},
        {"no thunder", "<a href=\"magnet:?xt=1\">x</a>", "thunder"},
        {"no quote after the first thunder", "<a href=\"x\">thunder://ABC", "thunder"},
        {"first occurrence wins", "<script src=\"/js/THUNDER.js\"></script><a href=\"thunder://ABC\">", "thunder.js"},
        {"empty page", "", "thunder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thunderLinkFromDetail(c.page), c.expected);
    }
}

// Reads the file's bytes unchanged and converts the UTF-8 body to the encoding the helpers work
// in. Each fixture test asserts the result is not empty before checking it.
AnsiText readFixture(const char* name)
{
    std::ifstream in(std::string(MAGROVE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return web::utf8BodyToAnsi(bytes.str());
}

TEST(ThunderLinkFromDetail, DetailPageFixture)
{
    const AnsiText page = readFixture("detail_page.html");
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(thunderLinkFromDetail(page), "thunder://QUFtYWduZXQ6P3h0PXVybjpidGloOjg4MTlBQjJDRDNFRjQ1Wlo=");
}

TEST(CutPageCount, ResultsPageFixture)
{
    const AnsiText page = readFixture("results_page.html");
    ASSERT_FALSE(page.empty());
    // The fixture's pager gives "12", and toInteger turns that text into the number 12.
    EXPECT_EQ(cutPageCount(page), "12");
    EXPECT_EQ(toInteger(cutPageCount(page)), 12);
}

} // namespace
} // namespace search
