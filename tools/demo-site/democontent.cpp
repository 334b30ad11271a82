/*
 * Computes the demo site's pages from the request address alone. The words of a keyword set a
 * Shape, and hitsOf derives every field of every hit from a hash of the keyword, page and hit
 * index, so the same request always yields the same bytes. resultsPage, detailPage and updatePage
 * render these as HTML, and DemoContent registers them as routes on a server. Slow and hanging
 * results pages wait in waitSlow, which checks a release counter and the stopping callback about
 * every 10 ms, so either releaseSlowPages or a stopping server ends the wait.
 */
#include "democontent.h"

#include <array>
#include <cstdio>
#include <regex>

namespace demosite {
namespace {

constexpr std::array<const char*, 8> kWords = {"电影", "纪录片", "合集", "高清", "音乐", "动画", "教程", "全集"};

// Folds each byte in by xor, then multiply; the start value can be passed in, so hitsOf chains the
// hash of the hit's position onto the keyword's hash.
uint64_t fnv1a(std::string_view text, uint64_t hash = 14695981039346656037ull)
{
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Spreads the bits of its input, so seed, seed+1 and seed+2 give unrelated 64-bit values for the
// three parts of an id.
uint64_t mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::string htmlEscape(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string withoutSpaces(std::string text)
{
    std::erase(text, ' ');
    return text;
}

// Output longer than 127 characters would be cut off; every use here stays far shorter.
std::string format(const char* pattern, auto... values)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// Splits on single spaces and drops empty words, so "a  b" gives "a" and "b".
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        if (space != 0)
            out.push_back(text.substr(0, space));
        if (space == std::string_view::npos)
            break;
        text.remove_prefix(space + 1);
    }
    return out;
}

// Accepts only "<label><digits>" and leaves `value` untouched otherwise; a bare "pages:" gives 0.
// A digit is refused once the number so far passes 1000000, which keeps the result at most
// 10000009.
bool readCount(std::string_view word, std::string_view label, int64_t& value)
{
    if (word.substr(0, label.size()) != label)
        return false;
    int64_t number = 0;
    for (char c : word.substr(label.size())) {
        if (c < '0' || c > '9' || number > 1000000)
            return false;
        number = number * 10 + (c - '0');
    }
    value = number;
    return true;
}

} // namespace

Shape shapeOf(std::string_view keyword)
{
    Shape shape;
    for (std::string_view word : words(keyword)) {
        // A count word sets its field and is looked at no further. Other words switch flags, and
        // unknown words change nothing, so "pages:5 hang" gives five pages of ten hits that hang.
        if (readCount(word, "pages:", shape.pages) || readCount(word, "hits:", shape.hitsPerPage))
            continue;
        // Flags only move away from their defaults, so repeating a word changes nothing.
        shape.pager = shape.pager && word != "nopager";
        shape.slow = shape.slow || word == "slow";
        shape.hang = shape.hang || word == "hang";
        shape.brokenDetail = shape.brokenDetail || word == "brokendetail";
    }
    return shape;
}

std::string percentEncodeAll(std::string_view text)
{
    // Every byte is encoded, letters and digits included: "a b" becomes "%61%20%62".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string thunderLinkOf(std::string_view address)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Base64 of the wrapped address, padded with '=' when the last group has one or two bytes. For
    // "x" the input is "AAxZZ", five bytes, so the second group holds two bytes and ends in one
    // '='.
    const std::string in = "AA" + std::string(address) + "ZZ";
    std::string out = "thunder://";
    for (std::size_t i = 0; i < in.size(); i += 3) {
        uint32_t chunk = uint32_t(uint8_t(in[i])) << 16;
        if (i + 1 < in.size())
            chunk |= uint32_t(uint8_t(in[i + 1])) << 8;
        if (i + 2 < in.size())
            chunk |= uint8_t(in[i + 2]);
        out += kAlphabet[(chunk >> 18) & 63];
        out += kAlphabet[(chunk >> 12) & 63];
        out += i + 1 < in.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
        out += i + 2 < in.size() ? kAlphabet[chunk & 63] : '=';
    }
    return out;
}

std::vector<Hit> hitsOf(std::string_view keyword, int64_t page)
{
    const Shape shape = shapeOf(keyword);
    const std::string escaped = htmlEscape(keyword);
    std::vector<Hit> hits;
    for (int64_t i = 0; i < shape.hitsPerPage; ++i) {
        // The seed hashes "<page>/<index>" starting from the keyword's hash, so each hit differs
        // from the others but repeats exactly for the same request.
        const uint64_t seed = fnv1a(std::to_string(page) + "/" + std::to_string(i), fnv1a(keyword));
        Hit hit;
        for (int part = 0; part < 3; ++part)
            hit.id += format("%016llX", static_cast<unsigned long long>(mix(seed + part)));
        hit.id.resize(40);
        // Only the second hit of a page fails, and only for brokendetail; its path has a
        // "missing-" prefix that the detail route's pattern does not allow.
        const bool failing = shape.brokenDetail && i == 1;
        hit.detailPath = (failing ? "/d/missing-" : "/d/") + hit.id + ".html";
        const std::string word = kWords[seed % kWords.size()];
        // Numbers carry on across pages: with 10 hits per page, hit 0 of page 2 is "021".
        const std::string number = format("%03lld", static_cast<long long>(page * shape.hitsPerPage + i + 1));
        hit.nameHtml = "<em>" + escaped + "</em> " + word + " " + number;
        hit.shownName = escaped + " " + word + " " + number;
        const uint64_t r = mix(seed ^ 0xABCDEFull);
        // A hit whose r is a multiple of three gets a size from 1.0 to 40.9 GB; any other hit gets
        // 100 to 999 MB.
        hit.size = (r % 3 == 0)
            ? format("%llu.%llu GB", (unsigned long long)(r >> 8) % 40 + 1, (unsigned long long)(r >> 16) % 10)
            : format("%llu MB", (unsigned long long)(r >> 8) % 900 + 100);
        // Years run from 2014 to 2023, and days only go to 28, so every month's date is valid.
        hit.created = format("20%02llu-%02llu-%02llu %02llu:%02llu", (unsigned long long)(r >> 20) % 10 + 14,
            (unsigned long long)(r >> 24) % 12 + 1, (unsigned long long)(r >> 28) % 28 + 1,
            (unsigned long long)(r >> 32) % 24, (unsigned long long)(r >> 40) % 60);
        const unsigned long long heat = (r >> 44) % 5000;
        // A heat of 1000 or more gets a space before its last three digits: 1024 is written "1
        // 024" and shown as "1024".
        hit.heat = heat >= 1000 ? format("%llu %03llu", heat / 1000, heat % 1000) : format("%llu", heat);
        hit.shownSize = withoutSpaces(hit.size);
        hit.shownHeat = withoutSpaces(hit.heat);
        hit.shownCreated = withoutSpaces(hit.created);
        hit.magnet = "magnet:?xt=urn:btih:" + hit.id;
        hit.thunderLink = failing ? "thunder" : thunderLinkOf(hit.magnet);
        hits.push_back(std::move(hit));
    }
    return hits;
}

std::string resultsPage(std::string_view keyword, int64_t page, std::string_view siteBase)
{
    const Shape shape = shapeOf(keyword);
    const std::string escaped = htmlEscape(keyword);
    const std::string encoded = percentEncodeAll(keyword);
    // The stated total is pages times hits per page, 30 with the default shape.
    std::string html = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + escaped +
        " - 磁力搜索</title>\n</head>\n<body>\n"
        "<div class=\"header\"><a href=\"/\" target=\"_self\">首页</a></div>\n"
        "<div class=\"search-tips\">找到约 " +
        std::to_string(shape.pages * shape.hitsPerPage) + " 条结果</div>\n<div class=\"search-list\">\n";
    for (const Hit& hit : hitsOf(keyword, page)) {
        html += "<div class=\"search-item\">\n<h3><a href=\"" + std::string(siteBase) + hit.detailPath + "\" title=\"" +
            hit.shownName + "\" target=\"_blank\">" + hit.nameHtml +
            "</a></h3>\n<div class=\"item-bar\"><span>创建时间：<b>" + hit.created +
            "</b></span><span>文件大小：<b class=\"cpill yellow-pill\">" + hit.size + "</b></span><span>下载热度：<b>" +
            hit.heat + "</b></span></div>\n</div>\n";
    }
    html += "</div>\n";
    if (shape.pager) {
        // Pager links carry the fully percent-encoded keyword; "&raquo;" goes to page+1 and "Last"
        // goes to the shape's page count.
        const auto link = [&](int64_t number, const std::string& text) {
            return "<a href=\"/s/" + encoded + "_time_" + std::to_string(number) + ".html\">" + text + "</a>";
        };
        html += "<div class=\"pager\"><span>" + std::to_string(page) + "</span>";
        html += link(page + 1, "&raquo;") + link(shape.pages, "Last") + "</div>\n";
    }
    html += "<div class=\"footer\">&copy; Magrove demo</div>\n</body>\n</html>\n";
    return html;
}

std::string detailPage(std::string_view id)
{
    const std::string magnet = "magnet:?xt=urn:btih:" + std::string(id);
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>磁力详情</title>\n"
           "</head>\n<body>\n<div class=\"detail\">\n<div class=\"links\">\n<a class=\"magnet\" href=\"" +
        magnet + "\">磁力链接</a>\n<a class=\"download\" href=\"" + thunderLinkOf(magnet) +
        "\">迅雷下载</a>\n</div>\n</div>\n</body>\n</html>\n";
}

std::string updatePage(std::string_view version, std::string_view downloadAddress)
{
    return "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>更新</title></head>\n<body>\n<p>软件版本号[" +
        std::string(version) + "]软件版本号</p>\n<p>网盘下载地址[" + std::string(downloadAddress) +
        "]网盘下载地址</p>\n</body>\n</html>\n";
}

DemoContent::DemoContent(Options options) : options_(std::move(options))
{
}

void DemoContent::waitSlow(std::chrono::milliseconds limit)
{
    // The release count is read before the wait begins, so only releaseSlowPages calls made after
    // this point end it.
    const int64_t releases = releases_.load();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The page is counted before it waits, so heldPages can tell a test that the page is now
    // waiting.
    ++held_;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || releases_.load() != releases)
            break;
        // Waits in slices of at most 10 ms so that a release is noticed soon; a true answer from
        // the stopping callback ends the wait at once.
        if (options_.waitUntilStopping(std::min(left, std::chrono::milliseconds(10))))
            break;
    }
}

void DemoContent::releaseSlowPages()
{
    ++releases_;
}

void DemoContent::addSearchRoutes(httplib::Server& server)
{
    // The page number has 1 to 9 digits, so std::stoll cannot overflow; the greedy first group
    // takes everything before the last "_time_".
    server.Get(R"(/s/(.*)_time_(\d{1,9})\.html)", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string keyword = req.matches[1];
        const int64_t page = std::stoll(req.matches[2]);
        const Shape shape = shapeOf(keyword);
        if (shape.hang)
            waitSlow(std::chrono::hours(24 * 365));
        else if (shape.slow)
            waitSlow(options_.slowDelay);
        // Only page 1 sets the cookie; page numbers are not checked against the page count, so any
        // number gets a page of hits.
        if (page == 1)
            res.set_header("Set-Cookie", std::string(kCookie) + "; Path=/");
        // Detail links are absolute, built from the scheme option and the request's Host line, so
        // they point back at the host and port the client used.
        const std::string base = options_.searchScheme + "://" + req.get_header_value("Host");
        res.set_content(resultsPage(keyword, page, base), "text/html; charset=utf-8");
    });
    server.Get(R"(/d/([0-9A-F]{40})\.html)", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(detailPage(req.matches[1].str()), "text/html; charset=utf-8");
    });
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html><html><body><p>Magrove demo site: /s/&lt;keyword&gt;_time_1.html</p></body></html>",
            "text/html; charset=utf-8");
    });
}

void DemoContent::addUpdateRoutes(httplib::Server& server)
{
    server.Get("/col.jsp", [this](const httplib::Request& req, httplib::Response& res) {
        // Any id other than 110 gets a 404 with an empty body.
        if (req.get_param_value("id") != "110") {
            res.status = 404;
            return;
        }
        // An empty downloadAddress points at this same site's /download.html.
        const std::string address = options_.downloadAddress.empty()
            ? "http://" + req.get_header_value("Host") + "/download.html"
            : options_.downloadAddress;
        res.set_content(updatePage(options_.updateVersion, address), "text/html; charset=utf-8");
    });
    server.Get("/download.html", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><html><body><p>Magrove " + options_.updateVersion + "</p></body></html>",
            "text/html; charset=utf-8");
    });
}

} // namespace demosite
