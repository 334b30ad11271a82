#include "resultpage.h"

#include "web/markers.h"

#include <algorithm>
#include <limits>

namespace search {

web::AnsiText cutPageCount(std::string_view firstPage)
{
    // The pager's stretch from the next-page arrow to the last-page link holds the last
    // page's address, «…_time_37.html».
    const web::AnsiText lastLink = web::textBetween(firstPage, "&raquo;", ">Last");
    return web::textBetween(lastLink, "time_", ".");
}

std::int32_t toInteger(std::string_view text)
{
    const web::AnsiText folded = web::foldFullWidth(text);
    std::size_t at = 0;
    const auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (at < folded.size() && isBlank(folded[at]))
        ++at;
    bool negative = false;
    if (at < folded.size() && (folded[at] == '+' || folded[at] == '-'))
        negative = folded[at++] == '-';

    // Accumulate towards the sign so the minimum is reachable; stop growing once past the
    // range so a page number of any length clamps instead of wrapping.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (; at < folded.size() && folded[at] >= '0' && folded[at] <= '9'; ++at)
        value = std::min(kLimit, value * 10 + (folded[at] - '0'));
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, kLimit - 1));
}

web::AnsiText cleanName(std::string_view name)
{
    // "</em>" goes after "<em>", so a name like «</<em>em>x» loses both.
    return web::replaceAll(web::replaceAll(name, "<em>", ""), "</em>", "");
}

web::AnsiText removeSpaces(std::string_view text)
{
    web::AnsiText out(text);
    std::erase(out, ' ');
    return out;
}

web::AnsiText thunderLinkFromDetail(std::string_view detailPage)
{
    // The page may write the scheme in any case; the link handed on is always lower-case.
    return "thunder" + web::textBetween(detailPage, "thunder", "\"");
}

} // namespace search
