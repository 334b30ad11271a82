/*
 * Gives the Windows tests the site addresses and scratch folder that the runner puts in the
 * environment, and talks to the local sites with plain WinHTTP GETs. fetch opens its own session,
 * connection and request on each call and returns the body, or empty text on failure. received,
 * clearReceived and connectionCount each call fetch on one of the sites' control paths. received
 * turns a length-prefixed record stream into ReceivedRequest values and stops at the first
 * incomplete record.
 */
#include "winsite.h"

#include <windows.h>

#include <winhttp.h>

#include <cstdlib>

namespace winsite {
namespace {

// Owns one WinHTTP handle and closes it at scope exit; in fetch the request closes before the
// connection, and the connection before the session.
struct Handle {
    HINTERNET handle = nullptr;
    ~Handle()
    {
        if (handle != nullptr)
            WinHttpCloseHandle(handle);
    }
};

// An unset variable gives empty text, so every address reads as empty outside the runner.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Reads one "<length>:<bytes>" field at `at`; false when the text ends early.
bool readField(const std::string& text, std::size_t& at, std::string& field)
{
    const std::size_t colon = text.find(':', at);
    if (colon == std::string::npos)
        return false;
    // For "5:hello" at 0, the colon is at 1 and the length is 5, so the field is "hello" and `at`
    // moves to 7. A length that is not a number makes std::stoul throw.
    const std::size_t length = std::stoul(text.substr(at, colon - at));
    if (colon + 1 + length > text.size())
        return false;
    field = text.substr(colon + 1, length);
    at = colon + 1 + length;
    return true;
}

} // namespace

std::string httpsBase()
{
    return environment("MAGROVE_TEST_HTTPS");
}

std::string httpBase()
{
    return environment("MAGROVE_TEST_HTTP");
}

std::string untrustedBase()
{
    return environment("MAGROVE_TEST_UNTRUSTED");
}

std::string scratchLinuxPath()
{
    return environment("MAGROVE_TEST_DIR");
}

// A scratch path of "/tmp/run" becomes "Z:\tmp\run".
std::string scratchWindowsPath()
{
    // Wine shows the Linux root as drive Z:.
    std::string path = "Z:" + scratchLinuxPath();
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

std::string fetch(const std::string& url)
{
    // Each byte is widened to one wide character, so the URL is expected to be ASCII.
    const std::wstring wide(url.begin(), url.end());
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer makes WinHttpCrackUrl point each part into `wide`, which
    // must stay alive while `host` and `path` are built.
    parts.dwHostNameLength = DWORD(-1);
    parts.dwUrlPathLength = DWORD(-1);
    parts.dwExtraInfoLength = DWORD(-1);
    if (!WinHttpCrackUrl(wide.c_str(), DWORD(wide.size()), 0, &parts))
        return {};
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    // The query comes back as extra info and is joined back onto the path, so "/_received?x" keeps
    // its "?x".
    const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    Handle session{
        WinHttpOpen(L"magrove-test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)};
    // Each handle opens only if the one before it opened, so the single null check below covers
    // all three.
    Handle connection{session.handle ? WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0) : nullptr};
    Handle request{connection.handle
            ? WinHttpOpenRequest(connection.handle, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                  WINHTTP_DEFAULT_ACCEPT_TYPES, parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0)
            : nullptr};
    if (request.handle == nullptr ||
        !WinHttpSendRequest(request.handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.handle, nullptr))
        return {};
    std::string body;
    char buffer[16384];
    DWORD got = 0;
    // Reading stops at a failed read or at a read of zero bytes, which marks the end of the body.
    while (WinHttpReadData(request.handle, buffer, sizeof buffer, &got) && got > 0)
        body.append(buffer, got);
    return body;
}

std::vector<ReceivedRequest> received(const std::string& base)
{
    // Each record is a run of "<length>:<bytes>" fields: the request line, the connection number,
    // the header count, that many header lines, then the body.
    const std::string text = fetch(base + "/_received");
    std::vector<ReceivedRequest> requests;
    std::size_t at = 0;
    while (at < text.size()) {
        ReceivedRequest request;
        std::string connection;
        std::string count;
        if (!readField(text, at, request.requestLine) || !readField(text, at, connection) ||
            !readField(text, at, count))
            break;
        request.connection = std::stoi(connection);
        request.headerLines.resize(std::stoul(count));
        bool whole = true;
        for (std::string& line : request.headerLines)
            whole = whole && readField(text, at, line);
        // An incomplete record ends the parse; the records read before it are kept.
        if (!whole || !readField(text, at, request.body))
            break;
        requests.push_back(std::move(request));
    }
    return requests;
}

void clearReceived(const std::string& base)
{
    fetch(base + "/_clear");
}

int connectionCount(const std::string& base)
{
    const std::string count = fetch(base + "/_connections");
    // -1 marks a failed fetch, since an empty body cannot be parsed as a count.
    return count.empty() ? -1 : std::stoi(count);
}

} // namespace winsite
