/*
 * Cuts fields from page text and reduces addresses to hosts; findText positions count from one,
 * hence each "- 1" before a substring.
 */
#include "markers.h"

namespace web {

AnsiText textBetween(std::string_view text, std::string_view left, std::string_view right)
{
    static const AnsiText kQuoteWord = cp936("#引号");
    const AnsiText leftMarker = replaceAll(left, kQuoteWord, "\"");
    const AnsiText rightMarker = replaceAll(right, kQuoteWord, "\"");

    const int leftAt = findText(text, leftMarker, 1, true);
    if (leftAt < 0)
        return {};
    // Example: text "a<b>c</b>" with left "<b>" found at 2 gives rest "c</b>"; right "</b>" found
    // at 2 then yields "c".
    const std::string_view rest = text.substr(static_cast<std::size_t>(leftAt - 1) + leftMarker.size());
    // An empty right marker gives nothing even when the left one is found.
    if (rightMarker.empty())
        return {};
    const int rightAt = findText(rest, rightMarker, 1, true);
    if (rightAt < 0)
        return {};
    return AnsiText(rest.substr(0, static_cast<std::size_t>(rightAt - 1)));
}

AnsiText urlHost(std::string_view address, bool reduceToDomain)
{
    std::size_t begin = 0;
    // Text before a found scheme is dropped; without one the host starts at the beginning.
    if (const int at = findText(address, "http://"); at > 0)
        begin = static_cast<std::size_t>(at - 1) + 7;
    else if (const int at = findText(address, "https://"); at > 0)
        begin = static_cast<std::size_t>(at - 1) + 8;

    std::string_view host = address.substr(begin);
    if (const int slash = findText(host, "/"); slash > 0)
        host = host.substr(0, static_cast<std::size_t>(slash - 1));
    if (const int colon = findText(host, ":"); colon > 0)
        host = host.substr(0, static_cast<std::size_t>(colon - 1));
    const AnsiText lower = toLowerAscii(host);
    if (!reduceToDomain)
        return lower;

    const std::vector<AnsiText> labels = splitText(lower, ".");
    if (labels.size() < 2)
        return lower;
    return labels[labels.size() - 2] + "." + labels.back();
}

} // namespace web
