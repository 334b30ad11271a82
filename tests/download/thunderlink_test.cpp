#include "thunderlink.h"
#include "thunderlinks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using download_test::ascii16;
using download_test::thunderLink;
using xldl::TaskStatus;

constexpr std::string_view kMagnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Ubuntu";

TEST(DecodeThunderLink, Table)
{
    // The bytes after the host are non-ASCII and must come back unchanged.
    const std::string gbkName = "http://example.com/\xC4\xE3\xBA\xC3\xA3\xAC.mp4"; // 你好，
    // Shell characters are not the decoder's concern: they must survive decoding exactly.
    const std::string shelly = "magnet:?xt=urn:btih:abc&dn=a b;rm -rf ~ $(id) `id` 'x' \"y\" |&<>";
    // The tests' encoder is called with padding turned off, so the decoder must not require
    // trailing '='.
    const std::string unpadded2 = "thunder://" + download_test::base64("AAftp://hZZ", false);
    const std::string unpadded1 = "thunder://" + download_test::base64("AAftp://h1ZZ", false);
    struct Case {
        const char* name;
        std::u16string link;
        TaskStatus status;
        std::string address; // expected when Started
    };
    // A bad prefix gives NotThunderLink, bad base64 gives BadBase64, a missing frame gives
    // NoFrame, and a disallowed address gives SchemeRefused. A bare prefix decodes to no bytes and
    // so also lacks the frame. QUFodHRwOi8vYVpaQ has 17 characters, 17 mod 4 = 1, and a single
    // leftover character cannot form a byte. AAZ is too short for both the AA start and the ZZ
    // end. The full-width colon fails the ASCII prefix.
    const std::vector<Case> cases = {
        {"magnet", ascii16(thunderLink(kMagnet)), TaskStatus::Started, std::string(kMagnet)},
        {"http", ascii16(thunderLink("http://a.b/c.zip")), TaskStatus::Started, "http://a.b/c.zip"},
        {"https", ascii16(thunderLink("https://a.b/c")), TaskStatus::Started, "https://a.b/c"},
        {"ftp", ascii16(thunderLink("ftp://a.b/c")), TaskStatus::Started, "ftp://a.b/c"},
        {"ed2k", ascii16(thunderLink("ed2k://|file|a.iso|1|ABCD|/")), TaskStatus::Started,
            "ed2k://|file|a.iso|1|ABCD|/"},
        {"scheme in capitals", ascii16(thunderLink("MAGNET:?xt=1")), TaskStatus::Started, "MAGNET:?xt=1"},
        {"prefix in capitals", ascii16("THUNDER://" + thunderLink("http://a").substr(10)), TaskStatus::Started,
            "http://a"},
        {"GBK bytes passed unchanged", ascii16(thunderLink(gbkName)), TaskStatus::Started, gbkName},
        {"spaces and shell characters unchanged", ascii16(thunderLink(shelly)), TaskStatus::Started, shelly},
        {"padding missing, two left over", ascii16(unpadded2), TaskStatus::Started, "ftp://h"},
        {"padding missing, three left over", ascii16(unpadded1), TaskStatus::Started, "ftp://h1"},
        {"empty", u"", TaskStatus::NotThunderLink, ""},
        {"the word alone", u"thunder", TaskStatus::NotThunderLink, ""},
        {"prefix missing", ascii16(thunderLink(kMagnet).substr(10)), TaskStatus::NotThunderLink, ""},
        {"a magnet link as is", ascii16(kMagnet), TaskStatus::NotThunderLink, ""},
        {"non-ASCII prefix", u"thunder\uFF1A//QUFodHRwOi8vYVpa", TaskStatus::NotThunderLink, ""},
        {"prefix only", u"thunder://", TaskStatus::NoFrame, ""},
        {"character outside base64", u"thunder://QUFodHRwOi8v*VpA", TaskStatus::BadBase64, ""},
        {"non-ASCII after prefix", u"thunder://QUFo\u4E2DdHRw", TaskStatus::BadBase64, ""},
        {"padding inside", u"thunder://QQ==QUFo", TaskStatus::BadBase64, ""},
        {"one character left over", u"thunder://QUFodHRwOi8vYVpaQ", TaskStatus::BadBase64, ""},
        {"padding too long", ascii16(thunderLink("http://a") + "="), TaskStatus::BadBase64, ""},
        {"no frame", ascii16("thunder://" + download_test::base64(std::string(kMagnet))), TaskStatus::NoFrame, ""},
        {"frame start only", ascii16("thunder://" + download_test::base64("AAhttp://a")), TaskStatus::NoFrame, ""},
        {"frame end only", ascii16("thunder://" + download_test::base64("http://aZZ")), TaskStatus::NoFrame, ""},
        {"frames overlap", ascii16("thunder://" + download_test::base64("AAZ")), TaskStatus::NoFrame, ""},
        {"empty address", ascii16(thunderLink("")), TaskStatus::SchemeRefused, ""},
        {"file scheme", ascii16(thunderLink("file:///etc/passwd")), TaskStatus::SchemeRefused, ""},
        {"javascript scheme", ascii16(thunderLink("javascript:alert(1)")), TaskStatus::SchemeRefused, ""},
        {"scheme with a suffix", ascii16(thunderLink("magnets:?xt=1")), TaskStatus::SchemeRefused, ""},
        {"no scheme", ascii16(thunderLink("example.com/a")), TaskStatus::SchemeRefused, ""},
        {"option-like address", ascii16(thunderLink("--help")), TaskStatus::SchemeRefused, ""},
        {"NUL inside", ascii16(thunderLink(std::string("http://a\0b", 10))), TaskStatus::SchemeRefused, ""},
    };
    // Every status other than Started must leave the address empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xldl::DecodedLink decoded = xldl::decodeThunderLink(c.link);
        EXPECT_EQ(decoded.status, c.status);
        EXPECT_EQ(decoded.address, c.address);
    }
}

} // namespace
