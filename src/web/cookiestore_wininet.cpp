// The store is the system's own: WinINet's per-user cookies, shared with every program that
// uses them. Its A functions take code page 936 bytes as they are; the SQLite file and its
// location belong to the Linux build only.
#include "web/cookiestore.h"

#include <windows.h>
#include <wininet.h>

namespace web {

std::filesystem::path cookieStorePath()
{
    return {};
}

void setCookieStorePath(std::filesystem::path)
{
    // The system keeps the store where it keeps it; there is no file of ours to move.
}

std::optional<AnsiText> storedCookies(std::string_view siteAddress)
{
    // The system's answer goes into a 1024-byte buffer: cookies that do not fit with their
    // terminating zero, like no cookies at all, give a zero result.
    constexpr DWORD kBufferSize = 1024;
    const std::string address(untilNul(siteAddress));
    char buffer[kBufferSize] = {};
    DWORD size = kBufferSize;
    if (!InternetGetCookieA(address.c_str(), "", buffer, &size))
        return std::nullopt;
    return AnsiText(buffer, strnlen(buffer, kBufferSize));
}

bool storeCookie(std::string_view siteAddress, std::string_view name, std::string_view value)
{
    // Pairs of a built cookie text carry the space after their separator; the cookie's name
    // does not (the store would keep " x" apart from "x" and send both).
    const AnsiText cookieName = trimSpaces(untilNul(name));
    if (cookieName.empty())
        return false;
    const std::string address(untilNul(siteAddress));
    const std::string cookieValue(untilNul(value));
    return InternetSetCookieA(address.c_str(), cookieName.c_str(), cookieValue.c_str()) != FALSE;
}

} // namespace web
