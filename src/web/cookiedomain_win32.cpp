#include "web/cookiedomain.h"

#include "web/markers.h"

namespace web {
namespace {

// True for a dotted-decimal IPv4 address: four numbers of 0 to 255.
bool isIpv4Literal(std::string_view host)
{
    const std::vector<AnsiText> parts = splitText(host, ".");
    if (parts.size() != 4 || host.back() == '.')
        return false;
    for (const AnsiText& part : parts) {
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != AnsiText::npos)
            return false;
        if (std::stoi(part) > 255)
            return false;
    }
    return true;
}

// The bracketed IPv6 host of an address, which urlHost would cut at its first colon.
AnsiText bracketedHost(std::string_view url)
{
    std::size_t begin = url.find("://");
    begin = begin == std::string_view::npos ? 0 : begin + 3;
    if (begin >= url.size() || url[begin] != '[')
        return {};
    const std::size_t end = url.find(']', begin);
    if (end == std::string_view::npos)
        return {};
    return toLowerAscii(url.substr(begin, end - begin + 1));
}

} // namespace

AnsiText cookieDomain(std::string_view url)
{
    // Windows offers no public registrable-domain lookup, so other hosts keep the last two
    // labels; the Linux build asks the public suffix list instead.
    if (AnsiText v6 = bracketedHost(url); !v6.empty())
        return v6;
    const AnsiText host = urlHost(url, false);
    if (isIpv4Literal(host))
        return host;
    return urlHost(url, true);
}

} // namespace web
