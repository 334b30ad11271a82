// The Windows download-engine library and its file: written beside the program only when
// missing, loaded with LoadLibraryW by absolute path, and handing the address to the user's
// registered handler with ShellExecuteW, which Wine passes to the command named by its
// browser setting (here the runner's recording script).
#include "core/rundirectory.h"
#include "download/handoff.h"
#include "download/thunderlibrary.h"
#include "download/thunderlibraryresource.h"
#include "support/recordingwindow.h"
#include "thunderlinks.h"
#include "web/ansitext.h"
#include "web/encoding.h"
#include "winsite.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using download_test::thunderLink;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The built library as Windows sees it (the build tree is on Wine's drive Z:).
fs::path builtLibrary()
{
    std::wstring path = L"Z:";
    for (char c : std::string(MAGROVE_XLDL_PATH))
        path.push_back(c == '/' ? L'\\' : wchar_t(c));
    return path;
}

// A fresh run directory of the test's own in the runner's scratch folder, which the runner
// removes once this process has ended (a loaded library cannot be deleted before).
class RunDirectory {
public:
    RunDirectory()
    {
        static int counter = 0;
        path_ = fs::path(winsite::scratchWindowsPath()) / ("run-" + std::to_string(counter++));
        created_ = fs::create_directories(path_);
    }
    const fs::path& path() const { return path_; }
    fs::path library() const { return download::thunderLibraryPath(path_); }
    bool fresh() const { return created_; }

private:
    fs::path path_;
    bool created_ = false;
};

TEST(ThunderLibrary, WrittenByteForByteWhenMissing)
{
    ASSERT_FALSE(winsite::scratchLinuxPath().empty()) << "run under magrove-wine-site";
    RunDirectory run;
    ASSERT_TRUE(run.fresh());
    EXPECT_EQ(run.library(), fs::path(run.path().native() + L"\\xldl.dll"));
    download::ensureThunderLibrary(run.path());

    const std::string built = readFile(builtLibrary());
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(download::thunderLibraryBytes(), built);
    EXPECT_EQ(readFile(run.library()), built);
    EXPECT_EQ(std::distance(fs::directory_iterator(run.path()), fs::directory_iterator()), 1)
        << "nothing but the library is left behind";
    EXPECT_TRUE(download::createThunderTask(run.library(), "thunder", "name").has_value()) << "and it loads";
}

// A program in a folder with Chinese characters: the run directory is code page 936 text,
// and the library lands in that very folder.
TEST(ThunderLibrary, HandOffInAFolderWithChineseCharacters)
{
    RunDirectory run;
    const fs::path folder = run.path() / L"\u4e0b\u8f7d\u5de5\u5177"; // 下载工具
    fs::create_directory(folder);
    const std::wstring wide = folder.native();
    core::setRunDirectoryForTests(web::utf16ToAnsi(std::u16string(wide.begin(), wide.end())));
    EXPECT_EQ(download::runDirectoryPath(core::runDirectory()), folder);

    testing_support::RecordingWindow window;
    core::AppState state;
    window.rows.push_back({"name", "", "", ""});
    state.thunderLinks.push_back("thunder"); // the real library starts nothing for this link
    window.selected = 0;
    download::handToThunder(state, window);

    EXPECT_EQ(readFile(folder / L"xldl.dll"), download::thunderLibraryBytes());
    EXPECT_TRUE(window.messageBoxes.empty());
}

TEST(ThunderLibrary, TheExportIsTheUndecoratedName)
{
    HMODULE module = LoadLibraryW(builtLibrary().c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "XL_CreateTaskByThunder"), nullptr);
}

// Whatever sits at the path is kept as it is, and what cannot be loaded gives no task.
TEST(ThunderLibrary, ExistingFileIsNeverRewritten)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"foreign file", "MZ\x90 not a library"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunDirectory run;
        writeFile(run.library(), c.bytes);
        download::ensureThunderLibrary(run.path());
        EXPECT_EQ(readFile(run.library()), c.bytes);
        EXPECT_EQ(download::createThunderTask(run.library(), "thunder://x", "name"), std::nullopt);
        EXPECT_EQ(readFile(run.library()), c.bytes);
    }
    RunDirectory run;
    fs::create_directory(run.library());
    download::ensureThunderLibrary(run.path());
    EXPECT_TRUE(fs::is_directory(run.library())) << "a folder at the path is kept too";
    EXPECT_EQ(download::createThunderTask(run.library(), "thunder://x", "name"), std::nullopt);
}

// Sets a string value in the registry of this Wine prefix for the life of the object; the
// key is removed afterwards when the object made it.
class RegistryValue {
public:
    RegistryValue(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value)
        : root_(root), key_(key), name_(name != nullptr ? name : L"")
    {
        DWORD disposition = 0;
        RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle_, &disposition);
        created_ = disposition == REG_CREATED_NEW_KEY;
        RegSetValueExW(handle_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
            DWORD((value.size() + 1) * sizeof(wchar_t)));
    }
    ~RegistryValue()
    {
        RegDeleteValueW(handle_, name_.empty() ? nullptr : name_.c_str());
        RegCloseKey(handle_);
        if (created_)
            RegDeleteTreeW(root_, key_.c_str());
    }
    RegistryValue(const RegistryValue&) = delete;
    RegistryValue& operator=(const RegistryValue&) = delete;

private:
    HKEY root_;
    std::wstring key_;
    std::wstring name_;
    HKEY handle_ = nullptr;
    bool created_ = false;
};

std::wstring widen(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

// The lines the recording browser wrote, once there are `count` of them (or after 30 s).
std::vector<std::string> browserCalls(std::size_t count)
{
    const fs::path file = fs::path(winsite::scratchWindowsPath()) / "browser-calls";
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::vector<std::string> lines;
    for (;;) {
        lines.clear();
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (lines.size() >= count || std::chrono::steady_clock::now() > deadline)
            return lines;
        std::this_thread::sleep_for(20ms);
    }
}

TEST(ThunderLibrary, HandsTheAddressToTheRegisteredHandler)
{
    ASSERT_FALSE(winsite::scratchLinuxPath().empty()) << "run under magrove-wine-site";
    const RegistryValue browsers(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", L"Browsers",
        widen(winsite::scratchLinuxPath() + "/record-browser.sh"));
    // A magnet handler as a torrent client registers one, here Wine's own browser launcher
    // (Wine reads the classes of the machine, not the user's).
    const RegistryValue magnet(HKEY_CLASSES_ROOT, L"magnet", L"URL Protocol", L"");
    const RegistryValue magnetOpen(
        HKEY_CLASSES_ROOT, L"magnet\\shell\\open\\command", nullptr, L"C:\\windows\\system32\\winebrowser.exe \"%1\"");

    RunDirectory run;
    download::ensureThunderLibrary(run.path());
    const web::AnsiText chinese = web::cp936("http://localhost/下载/电影.torrent");
    const struct {
        const char* name;
        web::AnsiText address;
        int32_t status;
    } cases[] = {
        {"http address in code page 936", chinese, 0},
        {"magnet", "magnet:?xt=urn:btih:0123456789abcdef", 0},
        {"refused scheme", "javascript:alert(1)", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(download::createThunderTask(run.library(), thunderLink(c.address), "name"), c.status);
    }
    const std::vector<std::string> calls = browserCalls(2);
    std::string seen;
    for (const std::string& call : calls)
        seen += call + "\n";
    ASSERT_EQ(calls.size(), 2u) << seen;
    // The handler starts on a thread of the library's own, so the two may come in either order.
    const std::vector<std::string> expected = {
        "http://localhost/下载/电影.torrent",
        "magnet:?xt=urn:btih:0123456789abcdef",
    };
    EXPECT_TRUE(std::is_permutation(calls.begin(), calls.end(), expected.begin())) << seen;
}

} // namespace
