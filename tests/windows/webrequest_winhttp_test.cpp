// The WinHTTP web request against the local sites (run natively beside this program by
// tools/wine-site), with the system's own cookie store.
#include "web/webrequest.h"

#include "web/cookiebridge.h"
#include "web/cookiedomain.h"
#include "web/markers.h"
#include "wininetcookies.h"
#include "winsite.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using web::AnsiText;
using namespace std::chrono_literals;

// The exact user-agent line the site should receive whenever the header block names no user agent
// of its own; WinHTTP sends it from the session.
const std::string kUserAgent = "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";

// Percent-encodes every byte except letters, digits and - . _ ~, so that a cookie or header text
// passes through one query parameter; for example "a=1; path=/" becomes "a%3D1%3B%20path%3D%2F".
std::string queryEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Iterating as unsigned char keeps bytes above 0x7F non-negative for std::isalnum and for the
    // shifts below.
    for (unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            // High nibble, then low: ';' is 0x3B, so it becomes '%', hex[3] = '3', hex[11] = 'B'.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The pairs of a cookie text, sorted: the system's store gives them in an order of its own.
std::vector<std::string> pairsOf(std::string_view text)
{
    std::vector<std::string> pairs;
    // Pieces that trim to nothing are dropped, so "sid=42; x=1;" and "sid=42; x=1" both give
    // {"sid=42", "x=1"}.
    for (const AnsiText& piece : web::splitText(text, ";")) {
        if (const AnsiText pair = web::trimSpaces(piece); !pair.empty())
            pairs.push_back(pair);
    }
    // Sorting lets two cookie texts compare equal whatever order the store listed their pairs in.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// The header lines WinHTTP adds on its own, left out of comparisons.
bool platformLine(const std::string& line)
{
    // These lines change with the connection and the body size, so comparing them would tie the
    // tests to the transport rather than to the request the code built.
    return line.starts_with("Host: ") || line.starts_with("Connection: ") || line.starts_with("Content-Length: ");
}

class WebRequest : public ::testing::Test {
protected:
    // Each test starts with no recorded request on either site and no stored cookie for localhost;
    // a failed assertion here skips the test body.
    void SetUp() override
    {
        ASSERT_FALSE(https.empty()) << "run under magrove-wine-site";
        winsite::clearReceived(https);
        winsite::clearReceived(http);
        winsite::clearCookies("http://localhost");
    }
    // Only the cookies need clearing afterwards, because the next SetUp clears the recorded
    // requests anyway.
    void TearDown() override { winsite::clearCookies("http://localhost"); }

    std::string url(const std::string& path) const { return https + path; }

    // The header lines the site received on its only request, without WinHTTP's own.
    std::vector<std::string> receivedHeaders()
    {
        // EXPECT rather than ASSERT, so a wrong count still returns the headers of the last
        // request for comparison; no request at all gives an empty list.
        const auto requests = winsite::received(https);
        EXPECT_EQ(requests.size(), 1u);
        if (requests.empty())
            return {};
        std::vector<std::string> lines;
        for (const std::string& line : requests.back().headerLines) {
            if (!platformLine(line))
                lines.push_back(line);
        }
        return lines;
    }

    // Read when the fixture is constructed, before SetUp runs, so an empty base shows that the
    // site runner is absent.
    const std::string https = winsite::httpsBase();
    const std::string http = winsite::httpBase();
};

TEST_F(WebRequest, ACallWithOnlyTheAddressSendsTheDefaultRequest)
{
    const AnsiText domain = web::cookieDomain(url("/page"));
    EXPECT_EQ(domain, "localhost");
    // Written straight into the system store, so the request can only have found these cookies
    // there.
    web::writeSystemCookies(domain, "sid=abc; lang=cn");
    web::WebRequestArgs args;
    args.url = url("/page");

    EXPECT_EQ(web::webRequest(args), "hello");

    const auto requests = winsite::received(https);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET /page HTTP/1.1");
    // The order is the order on the wire: the store's cookies come first, each pair ending in ';'.
    EXPECT_EQ(receivedHeaders(),
        (std::vector<std::string>{
            "Cookie: sid=abc; lang=cn;",
            "Referer: " + url("/page"),
            "Accept: */*",
            "Accept-Language: zh-cn",
            kUserAgent,
            "Content-Type: application/x-www-form-urlencoded",
        }));
    EXPECT_EQ(requests[0].body, "");
    // An empty method, header block or cookie text is filled in on the caller's args with what was
    // actually sent.
    EXPECT_EQ(args.method, "GET");
    EXPECT_EQ(args.headerBlock, web::defaultHeaderBlock(args.url));
    EXPECT_EQ(args.cookies, "sid=abc; lang=cn;");
    // The response headers come without the status line but still carry the body length: "hello"
    // is 5 bytes.
    EXPECT_EQ(args.responseHeaders.find("HTTP/"), std::string::npos);
    EXPECT_NE(args.responseHeaders.find("Content-Length: 5"), std::string::npos);
}

TEST_F(WebRequest, MethodAndBody)
{
    // Each case gives the method as the caller spells it, the two body sources, and what the site
    // should record; "b\0y" is built with length 3 so that its NUL byte is sent.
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        winsite::clearReceived(https);
        web::WebRequestArgs args;
        args.url = url("/page");
        args.method = c.method;
        args.postText = c.postText;
        args.postBytes = c.postBytes;
        EXPECT_EQ(web::webRequest(args), c.answer);
        EXPECT_EQ(args.method, c.methodAfter);
        const auto requests = winsite::received(https);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].requestLine, c.requestLine);
        EXPECT_EQ(requests[0].body, c.sentBody);
        const auto& lines = requests[0].headerLines;
        // Whatever the method or body, exactly one Content-Type line is sent.
        EXPECT_EQ(std::count_if(
                      lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Content-Type"); }),
            1);
    }
}

// WinHTTP writes every header as "Name: value" (one space after the colon) and adds the
// session's user agent when the block names none.
TEST_F(WebRequest, HeaderBlockLines)
{
    // Each case pairs a caller's header block with the non-platform lines the site should receive,
    // in order.
    const struct {
        const char* name;
        AnsiText block;
        std::vector<std::string> sent;
    } cases[] = {
        {"one line without a break", "X-A: 1", {"X-A: 1", kUserAgent}},
        {"no colon sends nothing", "no header here", {kUserAgent}},
        {"value keeps its colons", "X-A: p:q:r", {"X-A: p:q:r", kUserAgent}},
        {"one final colon dropped", "X-A: p:", {"X-A: p", kUserAgent}},
        {"empty and colon-less lines skipped", "X-A: 1\r\n\r\njunk\r\nX-B:2\r\n", {"X-A: 1", "X-B: 2", kUserAgent}},
        {"no own Accept when the block has none", "X-A: 1\r\nAccept: text/html",
            {"X-A: 1", "Accept: text/html", kUserAgent}},
        {"a bare line feed never starts a header", "X-A: 1\nX-Evil: 2\r\nX-B: 3", {"X-B: 3", kUserAgent}},
        {"the block's user agent replaces the session's", "User-Agent: other\r\nX-A: 1",
            {"User-Agent: other", "X-A: 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        winsite::clearReceived(https);
        web::WebRequestArgs args;
        args.url = url("/page");
        args.headerBlock = c.block;
        EXPECT_EQ(web::webRequest(args), "hello");
        EXPECT_EQ(receivedHeaders(), c.sent);
        // A block the caller supplied is left as it was, unlike an empty one, which is replaced by
        // the default.
        EXPECT_EQ(args.headerBlock, c.block);
    }
}

TEST_F(WebRequest, ResponseHeaderScan)
{
    // Each case sets headers through the site's /cookies or /headers endpoints and gives the
    // expected returned cookies and location.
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        winsite::clearCookies("http://localhost");
        web::WebRequestArgs args;
        args.url = url(c.query);
        EXPECT_FALSE(web::webRequest(args).empty());
        // Returned cookies keep only each name=value pair, each followed by ';', so two headers
        // give "a=1; b=2;".
        EXPECT_EQ(args.returnedCookies, c.returnedCookies);
        EXPECT_EQ(args.location, c.location);
        // A response whose only pair left nothing gives ";" as returned cookies, yet leaves the
        // caller's cookies empty; otherwise the two texts match.
        EXPECT_EQ(args.cookies, c.returnedCookies == ";" ? "" : c.returnedCookies);
        EXPECT_EQ(args.responseHeaders.find("HTTP/"), std::string::npos);
        EXPECT_NE(args.responseHeaders.find("Content-Length: "), std::string::npos);
    }
}

TEST_F(WebRequest, RedirectsAreFollowedUnlessAskedNotButNeverFromHttpsToHttp)
{
    // Each case gives the request counts each site should record, which shows whether the redirect
    // was followed.
    const struct {
        const char* name;
        std::string from;
        std::string to;
        bool noRedirect;
        const char* body;
        const char* location;
        std::size_t httpsRequests;
        std::size_t httpRequests;
    } cases[] = {
        {"followed, final headers only", https, https + "/page", false, "hello", "", 2, 0},
        {"left alone when asked", https, https + "/page", true, "", "", 1, 0},
        {"http up to https", http, https + "/page", false, "hello", "", 1, 1},
        {"https down to http refused", https, http + "/page", false, "", "", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        winsite::clearReceived(https);
        winsite::clearReceived(http);
        web::WebRequestArgs args;
        args.url = c.from + "/redirect?to=" + queryEncode(c.to);
        args.noRedirect = c.noRedirect;
        EXPECT_EQ(web::webRequest(args), c.body);
        // The location is reported only when the redirect is left alone; a followed or refused
        // redirect reports none.
        EXPECT_EQ(args.location, c.noRedirect ? c.to : c.location);
        EXPECT_EQ(winsite::received(https).size(), c.httpsRequests);
        EXPECT_EQ(winsite::received(http).size(), c.httpRequests);
    }
}

TEST_F(WebRequest, CookiesSetByOneResponseGoOnTheNext)
{
    // The first response sets two cookies, which become the args' cookies.
    web::WebRequestArgs setting;
    setting.url = url("/cookies?c=" + queryEncode("sid=42; path=/") + "&c=" + queryEncode("x=1; path=/"));
    web::webRequest(setting);
    EXPECT_EQ(pairsOf(setting.cookies), pairsOf("sid=42; x=1"));

    // The second response overwrites x with "deleted", and the caller adds extra=7; the merged
    // result drops x and keeps the caller's pair.
    web::WebRequestArgs deleting;
    deleting.url = url("/cookies?c=" + queryEncode("x=deleted; path=/"));
    deleting.cookies = "extra=7";
    web::webRequest(deleting);
    EXPECT_EQ(pairsOf(deleting.cookies), pairsOf("sid=42; extra=7"));

    winsite::clearReceived(https);
    web::WebRequestArgs plain;
    plain.url = url("/page");
    EXPECT_EQ(web::webRequest(plain), "hello");
    // The Cookie line comes first among the received headers; substr(8) skips "Cookie: ".
    const std::string cookieLine = receivedHeaders().at(0);
    ASSERT_TRUE(cookieLine.starts_with("Cookie: "));
    EXPECT_EQ(pairsOf(cookieLine.substr(8)), pairsOf("sid=42; x=1; extra=7"))
        << "the store keeps a cookie the merge dropped; only new values are written";
}

// A port on loopback that nothing listens on.
int closedPort()
{
    // Binding with a zeroed port lets the system choose a free one; getsockname reads which, and
    // closing the socket leaves the port with no listener.
    SOCKET fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::closesocket(fd);
    return ntohs(address.sin_port);
}

// Winsock has to be started before closedPort and the silent listener below can use sockets.
class Winsock : public ::testing::Environment {
public:
    void SetUp() override
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    void TearDown() override { WSACleanup(); }
};
// Registered while the program is initialised, so gtest runs its SetUp before any test and its
// TearDown after all of them.
const auto* const winsock = ::testing::AddGlobalTestEnvironment(new Winsock);

// Every failure gives an empty body and no response data, yet the caller's cookies gain their ';'
// and are written to the store under the domain of the address, even one whose scheme is rejected.
TEST_F(WebRequest, FailuresGiveAnEmptyBodyAndStillStoreTheCallersCookies)
{
    const struct {
        const char* name;
        std::string url;
    } cases[] = {
        {"unreachable", "https://localhost:" + std::to_string(closedPort()) + "/page"},
        {"untrusted certificate", winsite::untrustedBase() + "/page"},
        {"connection dropped mid-body", url("/drop")},
        {"body beyond the cap", url("/endless")},
        {"address rejected", "gopher://localhost/x"},
        {"no scheme", "localhost/page"},
        {"scheme in capitals", "HTTPS://localhost/page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        winsite::clearCookies("http://localhost");
        web::WebRequestArgs args;
        args.url = c.url;
        args.cookies = "mine=1";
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
    args.url = url("/hang");
    // One second is far below the platform's own wait, so an early return can only come from this
    // setting.
    args.timeoutSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(web::webRequest(args), "");
    // The platform's own wait for the response's headers is 90 s; the call's time-out bounds it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(WebRequest, AStoppedCallReturnsAtOnceAndWritesNoCookies)
{
    // A listener that never accepts: the connection opens, the handshake never ends.
    SOCKET silent = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is zeroed so the system picks one; listen lets the system finish the TCP connection
    // into its backlog while nothing accepts, so the TLS handshake never gets an answer.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(silent, 8);
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string silentUrl = "https://localhost:" + std::to_string(ntohs(address.sin_port)) + "/";

    const struct {
        const char* name;
        std::string url;
        bool waitForRequest;
    } cases[] = {
        {"handshaking", silentUrl, false},
        {"waiting for the answer", url("/hang"), true},
        {"receiving", url("/endless"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        winsite::clearReceived(https);
        winsite::clearCookies("http://localhost");
        // A fresh stop source for each case, since a stop request cannot be withdrawn.
        std::stop_source stop;
        web::WebRequestArgs args;
        args.url = c.url;
        args.cookies = "mine=1";
        args.timeoutSeconds = 120; // far beyond the test's patience: only the stop ends it
        web::Bytes body = "untouched";
        std::chrono::steady_clock::time_point returned;
        // The lambda captures by reference; join below comes before body and returned are read.
        std::thread caller([&] {
            body = web::webRequest(args, stop.get_token());
            returned = std::chrono::steady_clock::now();
        });
        // Cases that reach the site wait until it has recorded the request, so the stop lands
        // while the call waits or receives; the handshake case can only sleep.
        if (c.waitForRequest) {
            while (winsite::received(https).empty())
                std::this_thread::sleep_for(5ms);
        } else {
            std::this_thread::sleep_for(200ms);
        }
        const auto stopped = std::chrono::steady_clock::now();
        stop.request_stop();
        caller.join();
        EXPECT_EQ(body, "");
        // Measured from the stop request, not from the start, so the time spent waiting before it
        // does not count.
        EXPECT_LT(returned - stopped, 5s) << "the call returns at once, not at its time-out";
        // Unlike a failed call, a stopped one writes even the caller's mine=1 nowhere.
        EXPECT_EQ(web::readSystemCookies("localhost", ""), "");
    }
    ::closesocket(silent);

    // A token that is already stopped makes the call return before it fills in any defaults.
    std::stop_source already;
    already.request_stop();
    web::WebRequestArgs args;
    args.url = url("/page");
    EXPECT_EQ(web::webRequest(args, already.get_token()), "");
    EXPECT_EQ(args.method, "") << "a call stopped before it began touches nothing";
}

TEST_F(WebRequest, CallsReuseTheConnection)
{
    // Counted as a difference, so connections opened by earlier tests do not matter.
    const int before = winsite::connectionCount(https);
    for (int i = 0; i < 3; ++i) {
        web::WebRequestArgs args;
        args.url = url("/page");
        EXPECT_EQ(web::webRequest(args), "hello");
    }
    // The count includes the connections of the two questions to the site.
    EXPECT_LE(winsite::connectionCount(https) - before, 1);
}

TEST_F(WebRequest, TwoWorkersAtOnceShareOnlyTheStore)
{
    // Each worker sets ten cookies with names of its own, s0 to s9 or u0 to u9, so the store
    // should end with 20 distinct pairs.
    const auto worker = [this](const std::string& name) {
        for (int i = 0; i < 10; ++i) {
            web::WebRequestArgs args;
            args.url = url("/cookies?c=" + queryEncode(name + std::to_string(i) + "=1; path=/"));
            EXPECT_EQ(web::webRequest(args), "cookies");
        }
    };
    {
        // Both threads run at once; each jthread joins when the block ends, before the store is
        // read.
        std::jthread search(worker, "s");
        std::jthread update(worker, "u");
    }
    const AnsiText stored = web::readSystemCookies("localhost", "");
    EXPECT_EQ(pairsOf(stored).size(), 20u) << stored;
}

} // namespace
