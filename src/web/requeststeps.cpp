/*
 * Holds the request steps shared by every platform. prepareRequest fills the method, the header
 * block and the merged cookies before a transfer; finishRequest reads the response's header text
 * through scanResponseHeaders, merges its cookies and writes them to the store. Each platform's
 * webRequest runs its own transfer between these two, using the same `domain`. headerField and
 * headerBlockPieces turn a request header block into single lines.
 */
#include "web/requeststeps.h"

#include "web/cookiebridge.h"
#include "web/cookiedomain.h"
#include "web/markers.h"

namespace web {

std::optional<HeaderField> headerField(std::string_view line)
{
    line = untilNul(line);
    const int colon = findText(line, ":");
    if (colon == -1 || line.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    // The value keeps what follows the colon as written, so "A: b" gives name "A" and value " b".
    HeaderField field{line.substr(0, std::size_t(colon - 1)), line.substr(std::size_t(colon))};
    if (endsWithText(field.value, ":"))
        field.value.remove_suffix(1);
    return field;
}

std::vector<AnsiText> headerBlockPieces(const AnsiText& block)
{
    if (findText(block, "\r\n") == -1)
        return {block};
    return splitText(block, "\r\n");
}

void scanResponseHeaders(WebRequestArgs& args)
{
    // Cleared first, so cookies from an earlier call on the same args never carry over.
    args.returnedCookies.clear();
    for (const AnsiText& piece : splitText(args.responseHeaders, "\r\n")) {
        if (const int at = findText(piece, "Location:"); at != -1)
            args.location = trimSpaces(leftText(piece, at - 1) + piece.substr(std::size_t(at - 1 + 9)));
        if (findText(piece, "Set-Cookie") != -1)
            args.returnedCookies += trimSpaces(textBetween(piece, "Set-Cookie:", ";")) + "; ";
    }
}

AnsiText defaultHeaderBlock(std::string_view url)
{
    return "Referer: " + std::string(url) +
        "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/5.0 (compatible; "
        "MSIE 9.0; Windows NT 6.1; Trident/5.0)\r\nContent-Type: "
        "application/x-www-form-urlencoded";
}

AnsiText prepareRequest(WebRequestArgs& args, AnsiText& domain)
{
    args.method = toUpperAscii(args.method);
    if (args.method.empty())
        args.method = "GET";
    if (args.headerBlock.empty())
        args.headerBlock = defaultHeaderBlock(args.url);
    domain = cookieDomain(args.url);
    AnsiText stored = readSystemCookies(domain, "");
    // Stored cookies go first and the caller's second into the merge.
    args.cookies = mergeCookies(stored, args.cookies);
    if (args.cookies.empty())
        return {};
    return "Cookie: " + AnsiText(untilNul(args.cookies));
}

void finishRequest(WebRequestArgs& args, const AnsiText& domain, std::stop_token stop)
{
    scanResponseHeaders(args);
    // The returned cookies go after the request's own in the merge, before anything is written.
    args.cookies = mergeCookies(args.cookies, args.returnedCookies);
    if (!stop.stop_requested())
        writeSystemCookies(domain, args.cookies);
}

} // namespace web
