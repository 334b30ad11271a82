/*
 * Packs code page 936 text into little-endian UTF-16 bytes and percent-encodes a keyword's UTF-8
 * form byte by byte.
 */
#include "encoding.h"

namespace web {

Bytes ansiToWide(std::string_view ansi)
{
    const std::u16string units = ansiToUtf16(ansi);
    // Two bytes per unit plus a final zero unit; low byte first.
    Bytes wide(2 * (units.size() + 1), '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        wide[2 * i] = static_cast<char>(units[i] & 0xFF);
        wide[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return wide;
}

AnsiText percentEncodeKeyword(std::string_view keyword)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const AnsiText utf8 = ansiToUtf8(keyword);
    AnsiText encoded;
    encoded.reserve(utf8.size() * 3);
    // Every byte is escaped, letters too: "a" becomes "%61".
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        encoded.push_back('%');
        encoded.push_back(kHex[b >> 4]);
        encoded.push_back(kHex[b & 0x0F]);
    }
    return encoded;
}

} // namespace web
