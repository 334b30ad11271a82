// Cutting fields out of page text between markers, and reducing addresses to hosts.
// Pure functions on code page 936 text; safe on any thread.
#pragma once

#include "ansitext.h"

namespace web {

// The text between the first `left` and the first `right` after it, markers compared
// ASCII-case-insensitively; empty when either is missing. "#引号" in a marker stands for
// a double quote.
AnsiText textBetween(std::string_view text, std::string_view left, std::string_view right);

// The lower-case host of an address; with `reduceToDomain` its last two labels.
AnsiText urlHost(std::string_view address, bool reduceToDomain);

} // namespace web
