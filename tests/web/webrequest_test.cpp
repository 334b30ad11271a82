/*
 * Drives webRequest against a local HTTPS test site and checks both what the site received and
 * what came back in WebRequestArgs. The args are input and output at once. After a call, method,
 * headerBlock and cookies hold what was used, and returnedCookies, location and responseHeaders
 * hold what the final response carried. Cookies are read from and written to the store under
 * cookieDomain of the address, merged with the caller's own. The fixture therefore owns a
 * temporary store, trusts the site's CA and adds POST and PUT handlers for /page.
 */
#include "web/webrequest.h"

#include "web/cookiebridge.h"
#include "web/cookiedomain.h"
#include "web/markers.h"
#include "webtestsupport.h"

#include <testsite.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using testsite::queryEncode;
using web::AnsiText;

// The User-Agent line that the default header block sends.
const AnsiText kUserAgent = "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";

class WebRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This makes the site's own certificate authority trusted, so HTTPS to it succeeds; the
        // untrusted-certificate case clears it.
        web::setExtraCaFile(site.caFile());
        site.routes().Post(
            "/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("posted", "text/plain"); });
        site.routes().Put(
            "/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("put", "text/plain"); });
    }

    // Fetches with only the address set.
    web::Bytes get(const std::string& path)
    {
        web::WebRequestArgs args;
        args.url = site.url(path);
        return web::webRequest(args);
    }

    // Header lines the site received on its only request, without Host.
    std::vector<std::string> receivedHeaders()
    {
        const auto requests = site.requests();
        EXPECT_EQ(requests.size(), 1u);
        if (requests.empty())
            return {};
        std::vector<std::string> lines = requests.back().headerLines;
        // Host must come first; it is then removed, so the cases list only the other headers.
        EXPECT_EQ(lines.at(0), "Host: 127.0.0.1:" + std::to_string(site.port()));
        lines.erase(lines.begin());
        return lines;
    }

    // This is the store key for the site's address, where webRequest reads and writes cookies.
    AnsiText domain() const { return web::cookieDomain(site.url()); }

    webtest::CookieStoreInTempDir store;
    testsite::TestSite site;
};

TEST_F(WebRequest, ACallWithOnlyTheAddressSendsTheDefaultRequest)
{
    web::writeSystemCookies(domain(), "sid=abc; lang=cn");
    web::WebRequestArgs args;
    args.url = site.url("/page");

    EXPECT_EQ(web::webRequest(args), "hello");

    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET /page HTTP/1.1");
    // With no header block, the default block is sent after a Cookie line built from the store
    // with a final ';' added. The Referer is the request's own address.
    EXPECT_EQ(receivedHeaders(),
        (std::vector<std::string>{
            "Cookie: sid=abc; lang=cn;",
            "Referer: " + site.url("/page"),
            "Accept: */*",
            "Accept-Language: zh-cn",
            kUserAgent,
            "Content-Type: application/x-www-form-urlencoded",
        }));
    EXPECT_EQ(requests[0].body, "");
    // The call fills in what it used: the method, the default block for the address and the cookie
    // text. The store keeps the pairs as they were written.
    EXPECT_EQ(args.method, "GET");
    EXPECT_EQ(args.headerBlock, web::defaultHeaderBlock(args.url));
    EXPECT_EQ(args.cookies, "sid=abc; lang=cn;");
    EXPECT_EQ(web::readSystemCookies(domain(), ""), "sid=abc; lang=cn");
}

TEST_F(WebRequest, MethodAndBody)
{
    const struct {
        const char* name;
        AnsiText method;
        AnsiText postText;
        web::Bytes postBytes;
        const char* requestLine;
        web::Bytes sentBody;
        const char* methodAfter;
        const char* answer;
    } cases[] = {
        {"post is upper-cased", "post", "a=1&b=2", "", "POST /page HTTP/1.1", "a=1&b=2", "POST", "posted"},
        {"bytes win over text", "POST", "text", std::string("b\0y", 3), "POST /page HTTP/1.1", std::string("b\0y", 3),
            "POST", "posted"},
        {"empty post", "Post", "", "", "POST /page HTTP/1.1", "", "POST", "posted"},
        {"other methods", "put", "x", "", "PUT /page HTTP/1.1", "x", "PUT", "put"},
    };
    // A lower-case method is sent upper-cased and written back. postBytes, when set, are sent
    // instead of postText, including any embedded NUL.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.clearRequests();
        web::WebRequestArgs args;
        args.url = site.url("/page");
        args.method = c.method;
        args.postText = c.postText;
        args.postBytes = c.postBytes;
        EXPECT_EQ(web::webRequest(args), c.answer);
        EXPECT_EQ(args.method, c.methodAfter);
        const auto requests = site.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].requestLine, c.requestLine);
        EXPECT_EQ(requests[0].body, c.sentBody);
        // Only the block's headers and the length of the body: no Expect, no own Content-Type.
        const auto& lines = requests[0].headerLines;
        // Exactly one Content-Type is sent, the one from the default block.
        EXPECT_EQ(std::count_if(
                      lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Content-Type"); }),
            1);
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Expect"); }), 0);
    }
}

TEST_F(WebRequest, HeaderBlockLines)
{
    const struct {
        const char* name;
        AnsiText block;
        std::vector<std::string> sent;
    } cases[] = {
        {"one line without a break", "X-A: 1", {"X-A: 1"}},
        {"no colon sends nothing", "no header here", {}},
        {"value keeps its colons", "X-A: p:q:r", {"X-A: p:q:r"}},
        {"one final colon dropped", "X-A: p:", {"X-A: p"}},
        {"empty and colon-less lines skipped", "X-A: 1\r\n\r\njunk\r\nX-B:2\r\n", {"X-A: 1", "X-B:2"}},
        {"name without value", "X-A:", {"X-A:"}},
        {"no own Accept when the block has none", "X-A: 1\r\nAccept: text/html", {"X-A: 1", "Accept: text/html"}},
        {"a bare line feed never starts a header", "X-A: 1\nX-Evil: 2\r\nX-B: 3", {"X-B: 3"}},
    };
    // A given block replaces the default one, so no Accept or User-Agent of its own appears, and
    // there is no Cookie line because nothing is stored. Lines split only at CRLF, so in the
    // bare-LF case the whole first line, LF included, goes unsent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.clearRequests();
        web::WebRequestArgs args;
        args.url = site.url("/page");
        args.headerBlock = c.block;
        EXPECT_EQ(web::webRequest(args), "hello");
        EXPECT_EQ(receivedHeaders(), c.sent);
        EXPECT_EQ(args.headerBlock, c.block);
    }
}

TEST_F(WebRequest, AnAddressEndingInAEuroSignKeepsEveryHeader)
{
    // 0x80 is a character of its own: the line break after it still ends the Referer line.
    web::WebRequestArgs args;
    args.url = site.url("/page?q=") + "\x80";
    web::webRequest(args);
    EXPECT_EQ(receivedHeaders(),
        (std::vector<std::string>{
            "Referer: " + site.url("/page?q=") + "\x80",
            "Accept: */*",
            "Accept-Language: zh-cn",
            kUserAgent,
            "Content-Type: application/x-www-form-urlencoded",
        }));
}

TEST_F(WebRequest, ResponseHeaderScan)
{
    const struct {
        const char* name;
        std::string query;
        AnsiText returnedCookies;
        AnsiText location;
    } cases[] = {
        {"pairs without their attributes",
            "/cookies?c=" + queryEncode("a=1; path=/") + "&c=" + queryEncode("b=2; HttpOnly"), "a=1; b=2;", ""},
        {"a pair without a semicolon is not kept", "/cookies?c=c%3D3", ";", ""},
        {"other case is not recognised",
            "/headers?h=" + queryEncode("set-cookie: d=4; path=/") + "&h=" + queryEncode("location: /x"), "", ""},
        {"content-location counts as location", "/headers?h=" + queryEncode("Content-Location: /x"), "", "Content- /x"},
    };
    // Each case has its own store, so cookies from one case cannot reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        webtest::CookieStoreInTempDir own;
        web::WebRequestArgs args;
        args.url = site.url(c.query);
        EXPECT_FALSE(web::webRequest(args).empty());
        // Set-Cookie is matched in exact case, and only a pair followed by ';' is kept, without
        // its attributes. A lone "c=3" leaves just ";" in returnedCookies and nothing in cookies.
        EXPECT_EQ(args.returnedCookies, c.returnedCookies);
        EXPECT_EQ(args.location, c.location);
        EXPECT_EQ(args.cookies, c.returnedCookies == ";" ? "" : c.returnedCookies);
        // responseHeaders hold the header lines without the status line.
        EXPECT_EQ(args.responseHeaders.find("HTTP/"), std::string::npos);
        EXPECT_NE(args.responseHeaders.find("Content-Length: "), std::string::npos);
    }
}

TEST_F(WebRequest, RedirectsAreFollowedUnlessAskedNot)
{
    const std::string target = site.url("/page");
    const std::string path = "/redirect?to=" + queryEncode(target);
    {
        web::WebRequestArgs args;
        args.url = site.url(path);
        EXPECT_EQ(web::webRequest(args), "hello");
        EXPECT_EQ(args.location, ""); // the final response's headers only
        EXPECT_EQ(args.responseHeaders.find("Location"), std::string::npos);
    }
    {
        web::WebRequestArgs args;
        args.url = site.url(path);
        args.noRedirect = true;
        EXPECT_EQ(web::webRequest(args), "");
        EXPECT_EQ(args.location, target);
    }
    const auto requests = site.requests();
    // Three requests in all: the redirect and the page for the first call, and the redirect alone
    // for the second.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].requestLine, "GET /page HTTP/1.1");
}

TEST_F(WebRequest, HttpsIsNeverRedirectedToHttp)
{
    web::WebRequestArgs args;
    args.url = site.url("/to-plain?path=%2Fpage");
    args.cookies = "mine=1";
    // A redirect from HTTPS to plain HTTP fails the call. The body and headers are empty, the
    // caller's cookies only gain a final ';', and the plain address is never requested.
    EXPECT_EQ(web::webRequest(args), "");
    EXPECT_EQ(args.responseHeaders, "");
    EXPECT_EQ(args.cookies, "mine=1;") << "it fails as any failed request does";
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u) << "the plain address was asked";
    EXPECT_EQ(requests[0].requestLine, "GET /to-plain?path=%2Fpage HTTP/1.1");

    // The site does answer there: a plain request that asks for it gets the page.
    const std::string plain = "http://127.0.0.1:" + std::to_string(site.port()) + "/page";
    web::WebRequestArgs direct;
    direct.url = plain;
    EXPECT_EQ(web::webRequest(direct), "hello");
    web::WebRequestArgs unfollowed;
    unfollowed.url = site.url("/to-plain?path=%2Fpage");
    unfollowed.noRedirect = true;
    web::webRequest(unfollowed);
    // Without following, the refused redirect's target is still reported.
    EXPECT_EQ(unfollowed.location, plain);
}

TEST_F(WebRequest, CookiesAreKeyedByTheWholeAddressNotItsLastTwoLabels)
{
    // What every x.y.0.1 host would share, and what every site under co.uk would.
    web::writeSystemCookies("0.1", "shared=1");
    web::writeSystemCookies("127.0.0.1", "own=1");
    EXPECT_EQ(get("/page"), "hello");
    // The key is the whole IPv4 address, so the pair stored under "0.1" is not sent.
    EXPECT_EQ(receivedHeaders().at(0), "Cookie: own=1;");
}

TEST_F(WebRequest, OnlyHttpAndHttpsAddressesAreFetched)
{
    const std::string hostPort = "127.0.0.1:" + std::to_string(site.port());
    const std::string addresses[] = {
        hostPort + "/page",
        "www.x.com/d/1.html",
        "//" + hostPort + "/page",
        "HTTPS://" + hostPort + "/page",
        "Http://" + hostPort + "/page",
        " https://" + hostPort + "/page",
        "ftp://" + hostPort + "/page",
        "file:///etc/passwd",
        "gopher://" + hostPort + "/page",
        "",
    };
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        web::WebRequestArgs args;
        args.url = address;
        EXPECT_EQ(web::webRequest(args), "");
        EXPECT_EQ(args.method, "GET");
        EXPECT_EQ(args.responseHeaders, "");
    }
    EXPECT_EQ(site.connectionCount(), 0);
}

TEST_F(WebRequest, ACookieWithALineBreakNeverBreaksTheCookieLine)
{
    for (const AnsiText& cookies :
        {AnsiText("a=1\rX-Evil: 1"), AnsiText("b=2\nX-Evil: 2"), AnsiText("c=3\r\nX-Evil: 3")}) {
        SCOPED_TRACE(cookies);
        webtest::CookieStoreInTempDir own;
        site.clearRequests();
        web::WebRequestArgs args;
        args.url = site.url("/page");
        args.cookies = cookies; // as the store gives back what a site set
        EXPECT_EQ(web::webRequest(args), "hello");
        // Whatever line break the cookie text holds, no received header may carry a CR or LF or
        // begin with the injected name.
        for (const std::string& line : receivedHeaders()) {
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
            EXPECT_FALSE(line.starts_with("X-Evil")) << line;
        }
    }
}

TEST_F(WebRequest, CookiesSetByOneResponseGoOnTheNext)
{
    web::WebRequestArgs setting;
    setting.url = site.url("/cookies?c=" + queryEncode("sid=42; path=/") + "&c=" + queryEncode("x=1; path=/"));
    web::webRequest(setting);
    EXPECT_EQ(setting.cookies, "sid=42; x=1;");

    web::WebRequestArgs deleting;
    deleting.url = site.url("/cookies?c=" + queryEncode("x=deleted; path=/"));
    deleting.cookies = "extra=7";
    web::webRequest(deleting);
    // x=deleted drops x from the merged text, while the caller's extra pair is added.
    EXPECT_EQ(deleting.cookies, "sid=42; extra=7;");

    site.clearRequests();
    EXPECT_EQ(get("/page"), "hello");
    EXPECT_EQ(receivedHeaders().at(0), "Cookie: sid=42; x=1; extra=7;")
        << "the store keeps a cookie the merge dropped; only new values are written";
}

TEST_F(WebRequest, SetCookiePairsHoldingEarlierPairsStayBounded)
{
    // 21 Set-Cookie lines: one short pair per name, then for each name a pair whose value
    // holds the next name's pair twelve times. Unmerged, each replacement multiplies the text
    // twelvefold until memory runs out.
    constexpr int kNames = 11;
    const auto name = [](int i) { return std::string(1, char('a' + i)); };
    std::string query = "/cookies?";
    for (int i = kNames - 1; i >= 0; --i)
        query += "c=" + queryEncode(name(i) + "=v; path=/") + "&";
    for (int i = 0; i + 1 < kNames; ++i) {
        std::string value;
        for (int k = 0; k < 12; ++k)
            value += " " + name(i + 1) + "=v";
        query += "c=" + queryEncode(name(i) + "=" + value + "; path=/") + "&";
    }
    web::WebRequestArgs args;
    args.url = site.url(query);
    EXPECT_EQ(web::webRequest(args), "cookies");
    // The result keeps real content, over 1000 bytes, yet stays within the bound. It starts with
    // the last name's short pair, which is never replaced.
    EXPECT_GT(args.cookies.size(), 1000u);
    EXPECT_LE(args.cookies.size(), web::kMaxCookieText);
    EXPECT_TRUE(args.cookies.starts_with("k=v; "));
}

TEST_F(WebRequest, FailuresGiveAnEmptyBodyAndStillStoreTheCallersCookies)
{
    int closedPort = 0;
    {
        // Binding to port 0 gets a free loopback port, and closing the socket again leaves nothing
        // listening there.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        closedPort = ntohs(address.sin_port);
        ::close(fd);
    }
    const struct {
        const char* name;
        std::string url;
        std::string caFile;
    } cases[] = {
        {"unreachable", "https://127.0.0.1:" + std::to_string(closedPort) + "/page", site.caFile()},
        {"untrusted certificate", site.url("/page"), ""},
        {"connection dropped mid-body", site.url("/drop"), site.caFile()},
        {"body beyond the cap", site.url("/endless"), site.caFile()},
        {"address rejected", "gopher://127.0.0.1/x", site.caFile()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty CA file removes the site's authority, so its certificate is untrusted.
        web::setExtraCaFile(c.caFile);
        webtest::CookieStoreInTempDir own;
        web::WebRequestArgs args;
        args.url = c.url;
        args.cookies = "mine=1";
        // Every failure gives an empty body and headers and no returned cookies. The caller's
        // cookies are still given a final ';' and stored under the address's key.
        EXPECT_EQ(web::webRequest(args), "");
        EXPECT_EQ(args.responseHeaders, "");
        EXPECT_EQ(args.returnedCookies, "");
        EXPECT_EQ(args.cookies, "mine=1;");
        EXPECT_EQ(web::readSystemCookies(web::cookieDomain(c.url), ""), "mine=1");
    }
}

TEST_F(WebRequest, AStalledReceiveEndsAtTheTimeOut)
{
    web::WebRequestArgs args;
    args.url = site.url("/hang");
    // A one-second timeout ends the wait on a route that never answers.
    args.timeoutSeconds = 1;
    EXPECT_EQ(web::webRequest(args), "");
}

TEST_F(WebRequest, AStoppedCallReturnsAtOnceAndWritesNoCookies)
{
    // A listener that never accepts: the connection opens, the handshake never ends.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(silent, 8);
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    // An HTTPS address pointing at the silent listener, so the handshake never completes.
    const std::string silentUrl = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    const struct {
        const char* name;
        std::string url;
        bool waitForRequest;
    } cases[] = {
        {"handshaking", silentUrl, false},
        {"waiting for the answer", site.url("/hang"), true},
        {"receiving", site.url("/endless"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.clearRequests();
        webtest::CookieStoreInTempDir own;
        std::stop_source stop;
        web::WebRequestArgs args;
        args.url = c.url;
        args.cookies = "mine=1";
        web::Bytes body = "untouched";
        std::thread caller([&] { body = web::webRequest(args, stop.get_token()); });
        // For the site's routes, the stop is requested only after the request has arrived; the
        // silent listener gets a fixed 100 ms instead.
        if (c.waitForRequest) {
            while (site.requests().empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        stop.request_stop();
        caller.join();
        // A stopped call returns an empty body and, unlike a failed one, stores none of the
        // caller's cookies.
        EXPECT_EQ(body, "");
        EXPECT_EQ(web::readSystemCookies(web::cookieDomain(c.url), ""), "");
    }
    ::close(silent);

    std::stop_source already;
    already.request_stop();
    web::WebRequestArgs args;
    args.url = site.url("/page");
    EXPECT_EQ(web::webRequest(args, already.get_token()), "");
    EXPECT_EQ(args.method, "") << "a call stopped before it began touches nothing";
}

TEST_F(WebRequest, CallsOnOneThreadReuseTheConnection)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(get("/page"), "hello");
    // Three calls from one thread must use a single connection.
    EXPECT_EQ(site.connectionCount(), 1);
}

TEST_F(WebRequest, TwoWorkersAtOnceShareOnlyTheStore)
{
    const auto worker = [this](const std::string& name) {
        for (int i = 0; i < 10; ++i) {
            web::WebRequestArgs args;
            args.url = site.url("/cookies?c=" + queryEncode(name + std::to_string(i) + "=1; path=/"));
            EXPECT_EQ(web::webRequest(args), "cookies");
        }
    };
    {
        std::jthread search(worker, "s");
        std::jthread update(worker, "u");
    }
    const AnsiText stored = web::readSystemCookies(domain(), "");
    // Ten cookies from each worker, twenty distinct names in all, must reach the store even though
    // the calls run at once.
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '='), 20) << stored;
}

} // namespace
