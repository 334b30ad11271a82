#include "handlerlaunch.h"
#include "testsupport.h"
#include "thunderlink.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using download_test::ascii16;
using download_test::thunderLink;
using xldl::TaskStatus;

constexpr std::string_view kMagnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Ubuntu";

TEST(DecodeThunderLink, Table)
{
    const std::string gbkName = "http://example.com/\xC4\xE3\xBA\xC3\xA3\xAC.mp4"; // 你好，
    const std::string shelly = "magnet:?xt=urn:btih:abc&dn=a b;rm -rf ~ $(id) `id` 'x' \"y\" |&<>";
    const std::string unpadded2 = "thunder://" + download_test::base64("AAftp://hZZ", false);
    const std::string unpadded1 = "thunder://" + download_test::base64("AAftp://h1ZZ", false);
    struct Case {
        const char* name;
        std::u16string link;
        TaskStatus status;
        std::string address; // expected when Started
    };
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xldl::DecodedLink decoded = xldl::decodeThunderLink(c.link);
        EXPECT_EQ(decoded.status, c.status);
        EXPECT_EQ(decoded.address, c.address);
    }
}

// A stand-in xdg-open first on PATH, recording what it is given.
class HandlerLaunch : public ::testing::Test {
protected:
    void SetUp() override
    {
        download_test::writeFile(
            bin_.path() / "xdg-open", download_test::argumentRecorderScript(record_), download_test::kExecutable);
    }

    // The arguments the stand-in received, in order (after the count, which is checked).
    std::vector<std::string> recordedArguments()
    {
        std::vector<std::string> pieces;
        if (!download_test::waitForFile(record_))
            return pieces;
        const std::string bytes = download_test::readFile(record_);
        std::size_t start = 0;
        for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
            pieces.push_back(bytes.substr(start, end - start));
        }
        if (pieces.empty() || pieces.front() != std::to_string(pieces.size() - 1))
            return {};
        pieces.erase(pieces.begin());
        return pieces;
    }

    download_test::TempDir bin_;
    std::filesystem::path record_ = bin_.path() / "arguments";
    download_test::ScopedEnv path_{"PATH", bin_.path().string() + ":/usr/bin:/bin"};
};

TEST_F(HandlerLaunch, AddressIsOneArgumentWhateverItHolds)
{
    const std::string address = "magnet:?xt=urn:btih:abc&dn=\xC4\xE3\xBA\xC3 a  b;echo hi>x $(id) `id` 'q' \"d\" *\n|&";
    EXPECT_EQ(xldl::openWithDesktopHandler(address), TaskStatus::Started);
    EXPECT_EQ(recordedArguments(), std::vector<std::string>{address});
    EXPECT_FALSE(std::filesystem::exists(bin_.path() / "x")) << "a shell ran the address";
}

TEST_F(HandlerLaunch, NoXdgOpenOnPathIsASpawnFailure)
{
    download_test::TempDir empty;
    download_test::ScopedEnv path("PATH", empty.path().string());
    EXPECT_EQ(xldl::openWithDesktopHandler(std::string(kMagnet)), TaskStatus::SpawnFailed);
}

// The built library itself: its export decodes and hands over, answering the statuses.
TEST_F(HandlerLaunch, ExportedFunctionOfTheBuiltLibrary)
{
    void* library = dlopen(MAGROVE_XLDL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using CreateTask = int32_t (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*);
    const auto create = reinterpret_cast<CreateTask>(dlsym(library, "XL_CreateTaskByThunder"));
    ASSERT_NE(create, nullptr);

    EXPECT_EQ(create(nullptr, u"", u"", u"", u""), static_cast<int32_t>(TaskStatus::NotThunderLink));
    EXPECT_EQ(create(u"thunder", u"", u"", u"", u""), static_cast<int32_t>(TaskStatus::NotThunderLink));
    const std::u16string link = ascii16(thunderLink(kMagnet));
    EXPECT_EQ(create(link.c_str(), u"名字", u"", u"", u""), 0);
    EXPECT_EQ(recordedArguments(), std::vector<std::string>{std::string(kMagnet)});
}

} // namespace
