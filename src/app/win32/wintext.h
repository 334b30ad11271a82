// Text at the window boundary: the program's code page 936 text to Win32's UTF-16 and back,
// converted explicitly, never through the system's ANSI code page (1252 on many machines).
// Only the window converts; everything behind it keeps AnsiText. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "web/ansitext.h"
#include "web/encoding.h"

namespace app::win32 {

inline std::wstring toWide(std::string_view ansi)
{
    const std::u16string units = web::ansiToUtf16(ansi);
    return std::wstring(units.begin(), units.end());
}

inline web::AnsiText fromWide(std::wstring_view text)
{
    return web::utf16ToAnsi(std::u16string(text.begin(), text.end()));
}

// A UTF-8 literal of the source as UTF-16 (the window's own captions and titles).
std::wstring fromUtf8(std::string_view utf8);

} // namespace app::win32
