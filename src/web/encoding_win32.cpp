#include "encoding.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace web {
namespace {

// Code page 936 as Windows has it (0x80 is the euro sign). Named outright: the system's
// ANSI code page differs between machines.
constexpr UINT kChineseCodePage = 936;

// The converters take int lengths; no text the program holds comes near that bound, and one
// that did gives the empty value rather than a cut one.
bool fitsInt(std::size_t size)
{
    return size <= static_cast<std::size_t>(INT_MAX) / 4;
}

std::u16string toUtf16(UINT codePage, std::string_view input)
{
    std::u16string out;
    if (input.empty() || !fitsInt(input.size()))
        return out;
    const int length = static_cast<int>(input.size());
    const int units = MultiByteToWideChar(codePage, 0, input.data(), length, nullptr, 0);
    if (units <= 0)
        return out;
    out.resize(static_cast<std::size_t>(units));
    const int written =
        MultiByteToWideChar(codePage, 0, input.data(), length, reinterpret_cast<wchar_t*>(out.data()), units);
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

std::string fromUtf16(UINT codePage, DWORD flags, std::u16string_view input)
{
    std::string out;
    if (input.empty() || !fitsInt(input.size()))
        return out;
    const auto* units = reinterpret_cast<const wchar_t*>(input.data());
    const int length = static_cast<int>(input.size());
    // UTF-8 takes no default character; code page 936 gets "?", the same on every system.
    const char* defaultChar = codePage == CP_UTF8 ? nullptr : "?";
    const int size = WideCharToMultiByte(codePage, flags, units, length, nullptr, 0, defaultChar, nullptr);
    if (size <= 0)
        return out;
    out.resize(static_cast<std::size_t>(size));
    const int written = WideCharToMultiByte(codePage, flags, units, length, out.data(), size, defaultChar, nullptr);
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

bool isSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// Code page 936 holds no character beyond the first 65,536; the converter would give one
// "?" for each half of such a character, so it becomes one "?" here beforehand.
std::u16string oneUnitPerCharacter(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isSurrogate(text[i])) {
            out.push_back(text[i]);
            continue;
        }
        out.push_back(u'?');
        if (text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
    }
    return out;
}

} // namespace

std::u16string ansiToUtf16(std::string_view ansi)
{
    return toUtf16(kChineseCodePage, untilNul(ansi));
}

AnsiText utf16ToAnsi(std::u16string_view text)
{
    // No best-fit: a character outside the code page becomes "?", never a look-alike.
    const bool hasSurrogates = std::any_of(text.begin(), text.end(), isSurrogate);
    const std::string ansi = hasSurrogates
        ? fromUtf16(kChineseCodePage, WC_NO_BEST_FIT_CHARS, oneUnitPerCharacter(text))
        : fromUtf16(kChineseCodePage, WC_NO_BEST_FIT_CHARS, text);
    return AnsiText(untilNul(ansi));
}

AnsiText ansiToUtf8(std::string_view ansi)
{
    return fromUtf16(CP_UTF8, 0, ansiToUtf16(ansi));
}

AnsiText utf8BodyToAnsi(std::string_view body)
{
    // A zero byte is the only UTF-8 that decodes to U+0000, so cutting the bytes there is
    // the same as cutting the decoded text at its first zero unit.
    return utf16ToAnsi(toUtf16(CP_UTF8, untilNul(body)));
}

} // namespace web
