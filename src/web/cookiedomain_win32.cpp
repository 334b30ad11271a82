// Windows offers no public registrable-domain lookup (there is no public suffix list in the
// system), so a name keeps its last two labels, the reduction the program always made; the
// Linux build asks the public suffix list instead. Addresses are keyed as on Linux.
#include "web/cookiedomain.h"

#include "web/markers.h"

#include <winsock2.h>

#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace web {
namespace {

// The text from where urlHost starts the host up to the first "/".
std::string_view hostPart(std::string_view address)
{
    std::size_t start = 0;
    if (const std::size_t at = address.find("http://"); at != std::string_view::npos)
        start = at + 7;
    else if (const std::size_t at = address.find("https://"); at != std::string_view::npos)
        start = at + 8;
    const std::string_view rest = address.substr(start);
    return rest.substr(0, rest.find('/'));
}

// "[2001:DB8::1]" as "2001-db8--1.ipv6-literal.net"; nothing when it is no IPv6 address.
std::optional<AnsiText> ipv6Key(std::string_view host)
{
    const std::size_t close = host.find(']');
    if (!host.starts_with('[') || close == std::string_view::npos)
        return std::nullopt;
    std::string literal(host.substr(1, close - 1));
    std::string zone;
    if (const std::size_t percent = literal.find('%'); percent != std::string::npos) {
        zone = toLowerAscii(literal.substr(percent + 1));
        // In an address the "%" before the zone is itself written "%25".
        if (zone.starts_with("25"))
            zone.erase(0, 2);
        literal.resize(percent);
        if (!std::all_of(zone.begin(), zone.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            return std::nullopt;
    }
    in6_addr address{};
    char canonical[INET6_ADDRSTRLEN] = {};
    if (::inet_pton(AF_INET6, literal.c_str(), &address) != 1 ||
        ::inet_ntop(AF_INET6, &address, canonical, sizeof canonical) == nullptr)
        return std::nullopt;
    AnsiText key = toLowerAscii(canonical);
    std::replace(key.begin(), key.end(), ':', '-');
    if (!zone.empty())
        key += "s" + zone;
    return key + ".ipv6-literal.net";
}

// Hosts whose last label is a number are addresses in one spelling or another (127.0.0.1,
// 127.1, 0x7f.1): no domain name ends in one.
bool isAddress(std::string_view host)
{
    const std::size_t dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty())
        return false;
    if (last.starts_with("0x"))
        return true;
    return std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

AnsiText cookieDomain(std::string_view address)
{
    address = untilNul(address);
    if (auto key = ipv6Key(hostPart(address)))
        return *key;
    AnsiText host = urlHost(address, false);
    // The empty label after a final dot is no label, as in the two-label reduction.
    if (host.ends_with('.'))
        host.pop_back();
    if (host.empty() || isAddress(host))
        return host;
    const std::size_t last = host.rfind('.');
    if (last == std::string::npos || last == 0)
        return host;
    const std::size_t before = host.rfind('.', last - 1);
    return before == std::string::npos ? host : host.substr(before + 1);
}

} // namespace web
