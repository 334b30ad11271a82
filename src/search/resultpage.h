// The text work on the search site's pages that needs no pattern: the page count of the
// first results page, the number it holds, the cleaning of the shown fields, and the
// thunder link of a detail page. Pure functions on code page 936 text; they never throw
// and are safe on any thread.
#pragma once

#include "web/ansitext.h"

#include <cstdint>
#include <string_view>

namespace search {

// The last page's number as the pager writes it (the text between "time_" and "." of the
// stretch from "&raquo;" to ">Last"); empty when the page has no such pager.
web::AnsiText cutPageCount(std::string_view firstPage);

// Full-width forms folded, leading white space skipped, an optional sign, then decimal
// digits up to the first non-digit. No digits give 0; a value beyond the 32-bit range is
// clamped to it rather than wrapped.
std::int32_t toInteger(std::string_view text);

// The name without the site's highlight tags: every "<em>" removed, then every "</em>"
// (exact case).
web::AnsiText cleanName(std::string_view name);

// The text without any space byte (0x20); other blanks stay.
web::AnsiText removeSpaces(std::string_view text);

// "thunder" followed by the text between the first "thunder" of the page (any case) and
// the next double quote; just "thunder" when either is missing.
web::AnsiText thunderLinkFromDetail(std::string_view detailPage);

} // namespace search
