#include "thunderlink.h"

#include <array>

namespace xldl {
namespace {

constexpr std::u16string_view kPrefix = u"thunder://";

char lowerAscii(char c)
{
    // Only A-Z moves, so bytes of 0x80 and above pass through unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // Any other character, including an "=" left inside the text, gives -1, which makes
    // decodeBase64 fail.
    return -1;
}

// Standard base64. "=" may only close the text; without it the length must still name
// whole bytes (a lone trailing character cannot).
bool decodeBase64(std::string_view text, std::string& out)
{
    std::size_t padding = 0;
    // At most two "=" are stripped; a third stays and is refused as a non-alphabet character.
    while (!text.empty() && text.back() == '=' && padding < 2) {
        text.remove_suffix(1);
        ++padding;
    }
    // "QQ=" is 2 + 1 = 3 characters, not a multiple of 4, so it is refused; "QQ==" passes.
    if (padding > 0 && (text.size() + padding) % 4 != 0)
        return false;
    if (text.size() % 4 == 1)
        return false;
    out.clear();
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const int value = base64Value(c);
        if (value < 0)
            return false;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        // A byte leaves as soon as 8 bits are held; leftover bits at the end are dropped. For
        // "QUE" (16, 20, 4), 12 bits give 0x41 and 18 bits give another 0x41: "AA".
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return true;
}

} // namespace

bool acceptedAddress(std::string_view address)
{
    static constexpr std::array<std::string_view, 5> kSchemes = {"magnet", "http", "https", "ftp", "ed2k"};
    // The scheme is everything before the first colon, so "HTTP:x" folds to "http" and is
    // accepted.
    const auto colon = address.find(':');
    if (colon == std::string_view::npos)
        return false;
    // A NUL would cut the address short on its way to the handler's argument list.
    if (address.find('\0') != std::string_view::npos)
        return false;
    std::string scheme;
    for (char c : address.substr(0, colon))
        scheme.push_back(lowerAscii(c));
    for (auto accepted : kSchemes) {
        if (scheme == accepted)
            return true;
    }
    return false;
}

DecodedLink decodeThunderLink(std::u16string_view link)
{
    DecodedLink result;
    // Too short to hold the prefix keeps the default NotThunderLink.
    if (link.size() < kPrefix.size())
        return result;
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        const char16_t c = link[i];
        if (c > 0x7F || lowerAscii(static_cast<char>(c)) != static_cast<char>(kPrefix[i]))
            return result;
    }
    std::string encoded;
    for (char16_t c : link.substr(kPrefix.size())) {
        // A non-ASCII unit after a valid prefix counts as bad base64, not as no link.
        if (c > 0x7F) {
            result.status = TaskStatus::BadBase64;
            return result;
        }
        encoded.push_back(static_cast<char>(c));
    }
    std::string framed;
    if (!decodeBase64(encoded, framed)) {
        result.status = TaskStatus::BadBase64;
        return result;
    }
    // The size check keeps the substr below in range; "AAZZ" gives an empty address, which has no
    // colon and is refused.
    if (framed.size() < 4 || !framed.starts_with("AA") || !framed.ends_with("ZZ")) {
        result.status = TaskStatus::NoFrame;
        return result;
    }
    std::string address = framed.substr(2, framed.size() - 4);
    if (!acceptedAddress(address)) {
        result.status = TaskStatus::SchemeRefused;
        return result;
    }
    result.status = TaskStatus::Started;
    result.address = std::move(address);
    return result;
}

} // namespace xldl
