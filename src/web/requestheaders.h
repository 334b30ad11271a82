// The header text of a request and of its response, apart from any transfer: each
// platform's request builds its lines from these, and the fuzz targets exercise them.
// Pure functions of their arguments; safe on any thread.
#pragma once

#include "web/webrequest.h"

#include <optional>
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

} // namespace web
