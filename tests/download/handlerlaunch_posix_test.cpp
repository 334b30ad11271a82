/*
 * Checks that xldl::openWithDesktopHandler runs the xdg-open found on PATH with the address as its
 * one argument, and that the built library's exported XL_CreateTaskByThunder decodes a thunder
 * link and reaches that same launch. The fixture puts a recording script named xdg-open in a
 * temporary folder first on PATH. recordedArguments waits for that script's record and parses it.
 */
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
        // The record is "$#" then each argument, each ended by a NUL: one argument "x" gives
        // "1\0x\0", split into {"1", "x"}. The count must match the pieces after it, or nothing is
        // returned; the same happens when the file never appears.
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

    // Members initialise in declaration order, so bin_ exists before record_ and PATH are built
    // from it; /usr/bin and /bin stay on PATH for the script's sh and mv.
    download_test::TempDir bin_;
    std::filesystem::path record_ = bin_.path() / "arguments";
    download_test::ScopedEnv path_{"PATH", bin_.path().string() + ":/usr/bin:/bin"};
};

TEST_F(HandlerLaunch, AddressIsOneArgumentWhateverItHolds)
{
    // Non-ASCII bytes, runs of spaces, quotes, substitution, redirection and a newline must all
    // arrive as one unchanged argument.
    const std::string address = "magnet:?xt=urn:btih:abc&dn=\xC4\xE3\xBA\xC3 a  b;echo hi>x $(id) `id` 'q' \"d\" *\n|&";
    EXPECT_EQ(xldl::openWithDesktopHandler(address), TaskStatus::Started);
    EXPECT_EQ(recordedArguments(), std::vector<std::string>{address});
    EXPECT_FALSE(std::filesystem::exists(bin_.path() / "x")) << "a shell ran the address";
}

TEST_F(HandlerLaunch, NoXdgOpenOnPathIsASpawnFailure)
{
    download_test::TempDir empty;
    // This inner ScopedEnv points PATH at an empty folder and restores the fixture's PATH when it
    // ends.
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
    // A started hand-off answers 0, and only the decoded magnet reaches xdg-open, not the file
    // name.
    EXPECT_EQ(create(link.c_str(), u"名字", u"", u"", u""), 0);
    EXPECT_EQ(recordedArguments(), std::vector<std::string>{std::string(kMagnet)});
}

} // namespace
