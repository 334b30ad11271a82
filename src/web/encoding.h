// Conversions between the program's code page 936 text, UTF-8 and UTF-16.
//
// Stateless and thread-safe (each thread keeps its own ICU converters). Malformed input
// never stops a conversion: it becomes the converter's replacement character.
#pragma once

#include "ansitext.h"

#include <string>
#include <string_view>

namespace web {

// UTF-16LE code units of the text up to its first NUL, followed by one zero unit.
Bytes ansiToWide(std::string_view ansi);

// The complete UTF-8 form of the text up to its first NUL.
AnsiText ansiToUtf8(std::string_view ansi);

// "%XX" (upper-case hex) for every UTF-8 byte of the keyword; empty keyword, empty result.
AnsiText percentEncodeKeyword(std::string_view keyword);

// A UTF-8 response body as code page 936, ending at the body's first NUL character.
AnsiText utf8BodyToAnsi(std::string_view body);

// Helpers for the window boundary, which holds text as UTF-16.
std::u16string ansiToUtf16(std::string_view ansi);
AnsiText utf16ToAnsi(std::u16string_view text);

} // namespace web
