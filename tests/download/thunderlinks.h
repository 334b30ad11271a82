// Thunder links built from addresses, as the search site gives them. Plain text work, no
// system calls: shared by the tests of both platforms.
#pragma once

#include <string>
#include <string_view>

namespace download_test {

inline std::string base64(std::string_view bytes, bool pad = true)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
            static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out.push_back(kAlphabet[(v >> shift) & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        if (rest == 2)
            out.push_back(kAlphabet[(v >> 6) & 63]);
        if (pad)
            out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

// "thunder://" + base64("AA" + address + "ZZ"), as the search site gives them.
inline std::string thunderLink(std::string_view address)
{
    return "thunder://" + base64("AA" + std::string(address) + "ZZ");
}

inline std::u16string ascii16(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace download_test
