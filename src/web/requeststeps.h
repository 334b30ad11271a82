// The steps of a request that no platform does differently: its header text, the response's
// header text, and the cookies carried in and out. Each platform's webRequest runs its own
// transfer between prepareRequest and finishRequest; the fuzz targets exercise the text
// steps. Safe on any thread; only the two cookie steps touch the shared cookie store.
#pragma once

#include "web/webrequest.h"

#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace web {

struct HeaderField {
    std::string_view name;
    std::string_view value; // as written after the colon, a final ":" dropped
};

// One line of a request header block (up to its first NUL) split at its first ":", or
// nothing for a line to skip: one without a colon, or one holding a bare line break, which
// would start a header nobody asked for.
std::optional<HeaderField> headerField(std::string_view line);

// The pieces of a request header block between its "\r\n"s (the whole block when it has
// none), each one line for headerField.
std::vector<AnsiText> headerBlockPieces(const AnsiText& block);

// Fills args.location and args.returnedCookies from args.responseHeaders.
void scanResponseHeaders(WebRequestArgs& args);

// Before the transfer: the method upper-cased (empty: "GET"), the default header block when
// none is given, and the store's cookies of the address's domain merged with the caller's
// into args.cookies. Gives the "Cookie: " line to send, unchecked (empty without cookies),
// and the cookie key in `domain`.
AnsiText prepareRequest(WebRequestArgs& args, AnsiText& domain);

// After a transfer that was not abandoned: the response's Location and Set-Cookie lines
// read (args.responseHeaders already holds the final response's lines, or nothing after a
// failure), its cookies merged into args.cookies and, unless `stop` was requested meanwhile,
// written to the store under `domain`.
void finishRequest(WebRequestArgs& args, const AnsiText& domain, std::stop_token stop);

} // namespace web
