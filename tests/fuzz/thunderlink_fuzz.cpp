// Thunder links as a page can write them, through the library's entry point with the
// desktop handler stubbed: any UTF-16 text, and well-framed links around any address, so
// the fuzzer reaches the scheme check and the hand-over as often as the decoder.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzzinput.h"
#include "handlerlaunch.h"
#include "thunderlink.h"

extern "C" int32_t XL_CreateTaskByThunder(const char16_t* url, const char16_t* fileName, const char16_t* referer,
    const char16_t* charset, const char16_t* cookie);

namespace xldl {
extern std::string lastHandedAddress;
}

namespace {

std::u16string base64(std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::u16string out;
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t bits =
            uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out.push_back(static_cast<char16_t>(kDigits[(bits >> shift) & 0x3F]));
    }
    if (i + 1 == bytes.size()) {
        const uint32_t bits = uint32_t(uint8_t(bytes[i])) << 16;
        out += {char16_t(kDigits[bits >> 18]), char16_t(kDigits[(bits >> 12) & 0x3F]), u'=', u'='};
    } else if (i + 2 == bytes.size()) {
        const uint32_t bits = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += {char16_t(kDigits[bits >> 18]), char16_t(kDigits[(bits >> 12) & 0x3F]),
            char16_t(kDigits[(bits >> 6) & 0x3F]), u'='};
    }
    return out;
}

// Hands the link over as the hand-off does and checks the answer against the decoder's.
xldl::DecodedLink handOver(const std::u16string& link)
{
    const xldl::DecodedLink decoded = xldl::decodeThunderLink(link);
    xldl::lastHandedAddress = "(nothing)";
    const int32_t status = XL_CreateTaskByThunder(link.c_str(), u"name", u"", u"", u"");
    FUZZ_CHECK(status == static_cast<int32_t>(decoded.status));
    if (decoded.status == xldl::TaskStatus::Started) {
        // Only an accepted address, whole, reaches the handler.
        FUZZ_CHECK(xldl::acceptedAddress(decoded.address));
        FUZZ_CHECK(decoded.address.find('\0') == std::string::npos);
        FUZZ_CHECK(xldl::lastHandedAddress == decoded.address);
    } else {
        FUZZ_CHECK(xldl::lastHandedAddress == "(nothing)");
    }
    return decoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Any text: the units as they come (the entry point reads up to the first zero unit).
    std::u16string units(size / 2, u'\0');
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    handOver(std::u16string(units.c_str()));
    // The bytes as the ASCII text of a link.
    handOver(u"thunder://" + std::u16string(bytes.begin(), bytes.end()).substr(0, bytes.find('\0')));

    // A well-framed link gives back exactly its address, or refuses its scheme.
    const std::string address(bytes.substr(0, bytes.find('\0')));
    const xldl::DecodedLink framed = handOver(u"thunder://" + base64("AA" + address + "ZZ"));
    if (xldl::acceptedAddress(address))
        FUZZ_CHECK(framed.status == xldl::TaskStatus::Started && framed.address == address);
    else
        FUZZ_CHECK(framed.status == xldl::TaskStatus::SchemeRefused);
    return 0;
}
