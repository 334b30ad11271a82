// The conversions on bytes a site sends or a page plants: response bodies as UTF-8, and
// code page 936 texts (keywords, names, addresses) to UTF-16, UTF-8 and percent-encoding.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzzinput.h"
#include "web/encoding.h"

namespace {

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no
// surrogates, nothing beyond U+10FFFF.
bool isUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2, code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3, code = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4, code = b & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (c & 0x3F);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The number of code points of well-formed UTF-8, or -1 when one lies beyond U+FFFF.
long basicPlaneCodePoints(std::string_view utf8)
{
    long count = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0xF0)
            return -1;
        if ((b & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

// The number of characters of code page 936 text: lead bytes 0x81-0xFE take the next byte.
long characters(std::string_view ansi)
{
    long count = 0;
    for (size_t i = 0; i < ansi.size(); ++count) {
        const auto b = static_cast<unsigned char>(ansi[i]);
        i += b >= 0x81 && b <= 0xFE ? 2 : 1;
    }
    return count;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // A body: code page 936 text that ends where the body's first NUL is.
    const web::AnsiText page = web::utf8BodyToAnsi(bytes);
    FUZZ_CHECK(page.find('\0') == std::string::npos);
    // Every character of a well-formed body is kept, or becomes one "?": none is dropped.
    const std::string_view beforeNul = bytes.substr(0, bytes.find('\0'));
    if (isUtf8(beforeNul)) {
        const long codePoints = basicPlaneCodePoints(beforeNul);
        if (codePoints != -1)
            FUZZ_CHECK(characters(page) == codePoints);
    }

    // A text of the program: UTF-16 with exactly one zero unit, at its end.
    const web::Bytes wide = web::ansiToWide(bytes);
    FUZZ_CHECK(wide.size() >= 2 && wide.size() % 2 == 0);
    for (size_t i = 0; i < wide.size(); i += 2)
        FUZZ_CHECK((wide[i] == 0 && wide[i + 1] == 0) == (i + 2 == wide.size()));

    const web::AnsiText utf8 = web::ansiToUtf8(bytes);
    FUZZ_CHECK(isUtf8(utf8) && utf8.find('\0') == std::string::npos);

    // The keyword's encoding: "%XX" for each byte of its UTF-8 form, nothing else.
    const web::AnsiText encoded = web::percentEncodeKeyword(bytes);
    FUZZ_CHECK(encoded.size() % 3 == 0);
    std::string decoded;
    for (size_t i = 0; i < encoded.size(); i += 3) {
        FUZZ_CHECK(encoded[i] == '%' && hexValue(encoded[i + 1]) >= 0 && hexValue(encoded[i + 2]) >= 0);
        decoded.push_back(static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2])));
    }
    FUZZ_CHECK(isUtf8(decoded));

    // The window's way there and back.
    const std::u16string units = web::ansiToUtf16(bytes);
    FUZZ_CHECK(web::utf16ToAnsi(units).find('\0') == std::string::npos);
    std::u16string anyUnits(size / 2, u'\0');
    if (!anyUnits.empty())
        std::memcpy(anyUnits.data(), data, anyUnits.size() * 2);
    FUZZ_CHECK(web::utf16ToAnsi(anyUnits).find('\0') == std::string::npos);
    return 0;
}
