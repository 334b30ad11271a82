#include "web/cookiebridge.h"

#include "webtestsupport.h"

#include <gtest/gtest.h>

namespace {

using web::AnsiText;

struct MergeCase {
    const char* name;
    AnsiText base;
    AnsiText update;
    AnsiText merged;
    AnsiText updateAfter;
};

TEST(MergeCookies, FollowsTheReplaceAddAndDropRules)
{
    const MergeCase cases[] = {
        {"replace and add", "a=1; b=2", "b=3; c=4;", "a=1; b=3; c=4;", "b=3; c=4;"},
        {"deleted removes", "a=1; b=2", "a=deleted", "b=2;", "a=deleted;"},
        {"empty value removes", "a=1; b=2", "a=", "b=2;", "a=;"},
        {"both empty", "", "", "", ""},
        {"empty update", "a=1", "", "a=1;", ""},
        {"names ignore case", "SID=1", "sid=2", "sid=2;", "sid=2;"},
        {"name found inside a longer one", "sid=1; id=2", "id=3", "sid=3; id=2;", "id=3;"},
        {"later names carry their space, not found", "y=5; z=6", "x=1; y=2", "y=5; z=6; x=1; y=2;", "x=1; y=2;"},
        {"later names carry their space, found", "z=6; y=5", "x=1; y=2", "z=6; y=2; x=1;", "x=1; y=2;"},
        {"piece without = ignored", "a=1", "junk; b=2", "a=1; b=2;", "junk; b=2;"},
        {"empty piece in base survives", "a=1;;b=2", "", "a=1; ; b=2;", ""},
        {"spaces trimmed", "  a=1  ", "  b=2 ", "a=1; b=2;", "b=2;"},
        {"deleted is exact case", "a=1", "a=DELETED", "a=DELETED;", "a=DELETED;"},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        AnsiText base = c.base;
        AnsiText update = c.update;
        EXPECT_EQ(web::mergeCookies(base, update), c.merged);
        EXPECT_EQ(base, c.merged);
        EXPECT_EQ(update, c.updateAfter);
    }
}

class CookieBridge : public ::testing::Test {
protected:
    webtest::CookieStoreInTempDir store;
};

TEST_F(CookieBridge, WritesEveryPairAndReadsThemBack)
{
    EXPECT_EQ(web::writeSystemCookies("cd.ef", "a=1; b=x=y; junk; c=3=;"), 1);
    EXPECT_EQ(web::readSystemCookies("cd.ef", ""), "a=1; b=x=y; c=3");
    EXPECT_EQ(web::storedCookies("http://cd.ef"), "a=1; b=x=y; c=3");
    EXPECT_EQ(web::writeSystemCookies("cd.ef", "no pairs here"), 0);
}

TEST_F(CookieBridge, ReadsANamedCookieBySubstring)
{
    web::writeSystemCookies("cd.ef", "a=1; b=2; sid=9");
    struct Case {
        const char* name;
        AnsiText value;
    } const cases[] = {{"b", "2"}, {"x", ""}, {"A", "1"}, {"id", "9"}, {"sid", "9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(web::readSystemCookies("cd.ef", c.name), c.value);
    }
}

TEST_F(CookieBridge, SchemeAndHostComeFromTheAddress)
{
    web::writeSystemCookies("https://WWW.Cd.Ef:8443/s/x.html", "t=1");
    EXPECT_EQ(web::storedCookies("https://www.cd.ef"), "t=1");
    EXPECT_EQ(web::readSystemCookies("https://www.cd.ef/other", ""), "t=1");
    // A bare host always means http.
    EXPECT_EQ(web::readSystemCookies("www.cd.ef", ""), "");
}

TEST_F(CookieBridge, TextThatDoesNotFitTheBufferReadsAsNone)
{
    // "k=" plus the value: 1023 bytes fit with the terminating zero, 1024 do not.
    web::writeSystemCookies("fits.ef", "k=" + std::string(1021, 'v'));
    web::writeSystemCookies("toolong.ef", "k=" + std::string(1022, 'v'));
    EXPECT_EQ(web::readSystemCookies("fits.ef", "").size(), 1023u);
    EXPECT_EQ(web::readSystemCookies("toolong.ef", ""), "");
}

} // namespace
