// One HTTP or HTTPS request with the program's default headers, time-outs and the cookies
// of the shared cookie store carried in and out.
//
// Threads: any thread may call webRequest; each call uses only its own arguments. Calls on
// the same thread may reuse an open connection to the same host (one connection cache per
// thread, never shared); nothing else outlives a call except the cookie store.
// Cancellation: when `stop` is requested from another thread the transfer ends at once
// (well under 10 ms, whatever it is doing), the body is empty and no cookie is written.
// Errors: none are thrown or shown; a failed call gives an empty body. An address that does
// not start with "http://" or "https://" fails without touching the network, and a redirect
// from HTTPS to HTTP is never followed (the call fails).
// Cookies are kept under cookieDomain(url) (cookiedomain.h).
#pragma once

#include "web/ansitext.h"

#include <cstdint>
#include <stop_token>
#include <string>

namespace web {

// Inputs and outputs of one call; in/out fields are changed in place.
struct WebRequestArgs {
    AnsiText url; // in: address with "http://" or "https://"
    AnsiText method; // in/out: upper-cased; empty becomes "GET"
    AnsiText postText; // in: body sent when postBytes is empty
    AnsiText cookies; // in/out: extra cookies; on return the domain's cookie text
    AnsiText returnedCookies; // out: name=value pairs of the response's Set-Cookie lines
    AnsiText headerBlock; // in/out: "\r\n"-separated header lines; empty gives the default
    AnsiText location; // out: value of the response's Location line
    bool noRedirect = false; // in: true leaves redirects unfollowed
    int32_t timeoutSeconds = 0; // in: -1 keeps curl's own; 0 or less 15 s; else this many s
    AnsiText responseHeaders; // out: the final response's header lines joined by "\r\n"
    Bytes postBytes; // in: body; when not empty sent instead of postText
};

// Fetches args.url and returns the response body (empty on any failure).
Bytes webRequest(WebRequestArgs& args, std::stop_token stop = {});

// The default header block for an address (Referer first, then the fixed four lines).
AnsiText defaultHeaderBlock(std::string_view url);

// An extra CA file trusted besides the system store; empty for the system store only.
// Defaults to the build setting; tests point it at their local site's certificate.
// Set it before requests start (it is read by every call, guarded by a lock).
void setExtraCaFile(std::string path);
std::string extraCaFile();

// Largest body accepted; a longer one ends the transfer and the call counts as failed.
inline constexpr std::size_t kMaxBodyBytes = 64u << 20;

} // namespace web
