/*
 * Expires every cookie that WinINet returns for a site. It reads the site's cookie string, then
 * sets each named cookie again with an expiry date in the past.
 */
#include "wininetcookies.h"

#include <windows.h>

#include <wininet.h>

#include <vector>

namespace winsite {

void clearCookies(const std::string& siteAddress)
{
    DWORD size = 0;
    // A first call with no buffer only asks for the size needed; a failed call or a size of zero
    // means there is nothing to expire.
    if (!InternetGetCookieA(siteAddress.c_str(), nullptr, nullptr, &size) || size == 0)
        return;
    // One extra zero byte keeps the text terminated whatever the reported size counts.
    std::vector<char> text(size + 1, '\0');
    if (!InternetGetCookieA(siteAddress.c_str(), nullptr, text.data(), &size))
        return;
    std::string all(text.data());
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find(';', at);
        if (end == std::string::npos)
            end = all.size();
        // For "a=1; b=2" the pieces are "a=1" and " b=2", which give the names "a" and "b".
        const std::string pair = all.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        std::string name = pair.substr(0, equals);
        // The store gives "; " between pairs; a name of ours may begin with a space itself.
        if (!name.empty() && name[0] == ' ')
            name.erase(0, 1);
        InternetSetCookieA(siteAddress.c_str(), name.c_str(), "x; expires=Thu, 01 Jan 1970 00:00:00 GMT");
        at = end + 1;
    }
}

} // namespace winsite
