// The bundled demo site's content: results pages in the magnet search site's format for any
// keyword, detail pages with thunder links whose addresses are magnet links, a cookie on the
// first results page, and the maker's update page. Everything is computed from the address
// alone, so the same request always gets the same answer (tests rely on that).
//
//   demosite::DemoContent content({.waitUntilStopping = [&](auto d) { return site.waitUntilStopping(d); }});
//   content.addSearchRoutes(site.routes());   // GET /s/<keyword>_time_<n>.html, /d/<id>.html
//   content.addUpdateRoutes(updateSite.routes()); // GET /col.jsp?id=110, /download.html
//
// Keywords (UTF-8, words separated by spaces) choose the shape of a search:
//   pages:N      the pager names N as the last page (default 3); the program then asks for
//                pages 0 to N-1
//   hits:M       M hits on every results page (default 10)
//   nopager      the first page shows hits but no pager
//   slow         every results page waits Options::slowDelay (or until releaseSlowPages())
//   hang         every results page waits until the site stops (or releaseSlowPages())
//   brokendetail the second hit of every page links to a detail page that answers 404
// Hits: page p, hit i is named "<em>keyword</em> <word> NNN" with a Chinese word, and has a
// size ("1.2 GB"), a created time ("2019-01-02 03:04"), a heat number, and a detail page
// at the same site (absolute address, built from the request's Host line).
//
// Threads: handlers run on the server's pool; everything here is safe from any thread. The
// content must outlive the servers it was added to.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace demosite {

struct Shape {
    int64_t pages = 3;
    int64_t hitsPerPage = 10;
    bool pager = true;
    bool slow = false;
    bool hang = false;
    bool brokenDetail = false;
};

// The shape a keyword asks for (see above).
Shape shapeOf(std::string_view keyword);

// One hit as the site writes it, and as the program should show it (UTF-8).
struct Hit {
    std::string id; // 40 hex digits: the info-hash of its magnet link
    std::string detailPath; // "/d/<id>.html", or "/d/missing-<id>.html" for a failing one
    std::string nameHtml; // the title link's text, keyword in <em> tags (HTML-escaped)
    std::string size; // e.g. "1.2 GB"
    std::string created; // e.g. "2019-01-02 03:04"
    std::string heat; // e.g. "1 024"
    // What the result list shows: the name without tags, the three fields without spaces.
    std::string shownName;
    std::string shownSize;
    std::string shownHeat;
    std::string shownCreated;
    std::string magnet; // "magnet:?xt=urn:btih:<id>"
    std::string thunderLink; // "thunder://" + base64("AA" + magnet + "ZZ"); "thunder" when failing
};

// The hits of results page `page` for `keyword`, in page order.
std::vector<Hit> hitsOf(std::string_view keyword, int64_t page);

// "thunder://" + base64("AA" + address + "ZZ").
std::string thunderLinkOf(std::string_view address);

// Every byte as %XX (upper-case), as the program encodes its keywords.
std::string percentEncodeAll(std::string_view text);

// The pages themselves (UTF-8 HTML). `siteBase` is "https://host:port" for the detail links.
std::string resultsPage(std::string_view keyword, int64_t page, std::string_view siteBase);
std::string detailPage(std::string_view id);
std::string updatePage(std::string_view version, std::string_view downloadAddress);

// The cookie set by the first results page: "Set-Cookie: <kCookie>; Path=/".
inline constexpr char kCookie[] = "visitor=demo";

class DemoContent {
public:
    struct Options {
        // Waits at most the duration; true once the server is stopping. Slow and hanging
        // pages use it so that stopping the server never waits for them.
        std::function<bool(std::chrono::milliseconds)> waitUntilStopping;
        std::chrono::milliseconds slowDelay{3000};
        std::string updateVersion = "1.1";
        // Download address on the update page; empty: "<update site>/download.html".
        std::string downloadAddress;
        // Scheme of the detail links of the results pages.
        std::string searchScheme = "https";
    };

    explicit DemoContent(Options options);

    void addSearchRoutes(httplib::Server& server);
    void addUpdateRoutes(httplib::Server& server);

    // Lets the slow and hanging pages that are waiting now answer at once.
    void releaseSlowPages();
    // Results page requests that have begun to wait (slow or hanging) so far.
    int heldPages() const { return held_.load(); }

private:
    void waitSlow(std::chrono::milliseconds limit);

    Options options_;
    std::atomic<int64_t> releases_{0};
    std::atomic<int> held_{0};
};

} // namespace demosite
