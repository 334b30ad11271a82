// The cookie bridge over the system's own store (WinINet).
#include "web/cookiebridge.h"
#include "web/cookiedomain.h"
#include "web/cookiestore.h"
#include "wininetcookies.h"

#include <gtest/gtest.h>

namespace {

class SystemCookieStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        winsite::clearCookies("http://cd.ef");
        winsite::clearCookies("https://cd.ef");
    }
    void TearDown() override { SetUp(); }
};

TEST_F(SystemCookieStore, PairsWrittenAreReadBackForTheHost)
{
    EXPECT_EQ(web::storedCookies("http://cd.ef"), std::nullopt) << "no cookies: the store answers zero";
    EXPECT_EQ(web::writeSystemCookies("cd.ef", "a=1; b=x=y;"), 1);
    EXPECT_EQ(web::readSystemCookies("cd.ef", "b"), "x=y");
    EXPECT_EQ(web::readSystemCookies("cd.ef", "a"), "1");
    EXPECT_EQ(web::readSystemCookies("cd.ef", "zz"), "");
    // The store normalises the space our second name begins with into its own separator.
    const web::AnsiText all = web::readSystemCookies("http://cd.ef/any/path", "");
    EXPECT_NE(all.find("a=1"), std::string::npos) << all;
    EXPECT_NE(all.find("b=x=y"), std::string::npos) << all;
}

TEST_F(SystemCookieStore, TextBeyondTheBufferReadsAsNone)
{
    // Twenty pairs of about sixty bytes: more than the 1024-byte buffer holds.
    web::AnsiText many;
    for (int i = 0; i < 20; ++i)
        many += "k" + std::to_string(i) + "=" + std::string(56, 'v') + "; ";
    web::writeSystemCookies("cd.ef", many);
    EXPECT_EQ(web::storedCookies("http://cd.ef"), std::nullopt);
    EXPECT_EQ(web::readSystemCookies("cd.ef", ""), "");
}

TEST_F(SystemCookieStore, TheStoreHasNoFileOfOurs)
{
    web::setCookieStorePath("C:\\elsewhere\\cookies.sqlite");
    EXPECT_TRUE(web::cookieStorePath().empty());
    EXPECT_EQ(web::writeSystemCookies("cd.ef", "a=1"), 1);
    EXPECT_EQ(web::readSystemCookies("cd.ef", "a"), "1");
}

// The key the cookies of an address are kept under. Windows has no public suffix list, so a
// name keeps its last two labels (the Linux build keeps example.com.cn apart from other.com.cn).
TEST(CookieDomain, Table)
{
    const struct {
        const char* address;
        const char* key;
    } cases[] = {
        {"https://localhost:8443/page", "localhost"},
        {"http://a.b.Example.COM/x", "example.com"},
        {"http://host.example.com./x", "example.com"},
        {"https://www.example.com.cn/x", "com.cn"},
        {"http://127.0.0.1:8080/", "127.0.0.1"},
        {"http://[2001:DB8::1]:80/", "2001-db8--1.ipv6-literal.net"},
        {"example.org", "example.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(web::cookieDomain(c.address), c.key);
    }
}

} // namespace
