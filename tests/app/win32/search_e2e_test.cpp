// The whole program's way under Wine, in the real Win32 window against the local sites
// (run beside them by magrove-wine-site, with the demo content): a search typed and started
// with Enter fills the list, a double-click hands the row to the download client, the update
// check finds the newer version and its link opens the download page, and closing the window
// while a request hangs ends at once. The shell's "open" lands in a recording script.
#include "wintest.h"

#include <commctrl.h>

#include <filesystem>
#include <fstream>

#include "core/rundirectory.h"
#include "search/searchrun.h"
#include "update/updatecheck.h"
#include "winsite.h"

namespace {

namespace fs = std::filesystem;
using app::win32::fromUtf8;
using core::Control;
using wintest::utf8;

void setRegistryText(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value)
{
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr), ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

class Win32WholeProgramTest : public wintest::WindowTest {
protected:
    void SetUp() override
    {
        https = winsite::httpsBase();
        http = winsite::httpBase();
        if (https.empty())
            GTEST_SKIP() << "run by magrove-wine-site";
        search::setSearchSiteForTests(https);
        update::setUpdateSiteForTests(http);
        // A folder per test: the library loaded from one stays loaded, and in use, until exit.
        static int tests = 0;
        runDirectory = fs::temp_directory_path() /
            ("magrove-e2e-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++tests));
        std::error_code ignored;
        fs::remove_all(runDirectory, ignored);
        fs::create_directories(runDirectory);
        core::setRunDirectoryForTests(runDirectory.string());
        fs::remove(openedFile());
        // Addresses the shell opens go to the recording script: web addresses through Wine's
        // browser launcher, magnet links (the download client's) through the same.
        setRegistryText(
            HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", L"Browsers", fromUtf8(MAGROVE_OPEN_RECORDER));
        // Wine's prefix asks its own browser by DDE first; the command alone is to run.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\http\\shell\\open\\ddeexec");
        setRegistryText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\magnet", L"URL Protocol", L"");
        setRegistryText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\magnet\\shell\\open\\command", nullptr,
            L"C:\\windows\\system32\\winebrowser.exe \"%1\"");
        winsite::clearReceived(https);
        wintest::WindowTest::SetUp();
        window->openUrl = app::win32::MainWindow::shellOpen; // the real shell, not the fixture's record
    }
    void TearDown() override
    {
        if (https.empty())
            return;
        wintest::WindowTest::TearDown();
        core::setRunDirectoryForTests({});
        std::error_code ignored;
        fs::remove_all(runDirectory, ignored);
    }

    static std::string openedFile() { return std::string("Z:") + MAGROVE_OPENED_FILE; }
    static std::vector<std::string> opened()
    {
        std::vector<std::string> lines;
        std::ifstream in(openedFile());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    void searchFor(const char* keyword)
    {
        click(window->keywordBox().hwnd, {50, 12});
        wintest::typeText(fromUtf8(keyword));
        wintest::pressKey(VK_RETURN);
        pumpFor(50);
    }
    bool waitForEnd()
    {
        return pumpUntil([&] { return !state.searchThread.isActive(); }, 30000);
    }

    std::string https;
    std::string http;
    fs::path runDirectory;
};

TEST_F(Win32WholeProgramTest, SearchFillsTheListAndADoubleClickHandsTheRowOver)
{
    searchFor("猫 pages:2 hits:3");
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(window->rowCount(), 6);
    ASSERT_EQ(state.thunderLinks.size(), 6u);
    for (int32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NE(utf8(wintest::windowText(window->keywordBox().hwnd)), "");
        EXPECT_NE(window->cellText(k, 0).find(web::cp936("猫")), std::string::npos);
        for (int32_t column = 1; column < 4; ++column)
            EXPECT_FALSE(window->cellText(k, column).empty());
        EXPECT_EQ(state.thunderLinks[static_cast<size_t>(k)].rfind("thunder://", 0), 0u);
    }
    EXPECT_EQ(utf8(wintest::windowText(window->statusLabel().hwnd)), "搜索完毕....已搜索到 6 条数据");
    EXPECT_TRUE(IsWindowEnabled(window->searchButton().hwnd));
    // Results page 1 for the count, pages 0 and 1 with three detail pages each.
    EXPECT_EQ(winsite::received(https).size(), 9u);

    // The library is written beside the program and hands the row's magnet link over.
    HWND list = window->resultList().hwnd;
    RECT row;
    ListView_GetItemRect(list, 1, &row, LVIR_BOUNDS);
    wintest::MessageBoxAnswerer answerer; // none is expected; a failure must not hang
    doubleClick(list, {100, (row.top + row.bottom) / 2});
    EXPECT_TRUE(fs::exists(runDirectory / "xldl.dll"));
    ASSERT_TRUE(pumpUntil([] { return !opened().empty(); }, 15000));
    EXPECT_EQ(opened()[0].rfind("magnet:?xt=urn:btih:", 0), 0u) << opened()[0];
    EXPECT_TRUE(answerer.texts().empty());
}

TEST_F(Win32WholeProgramTest, UpdateCheckFindsTheNewerVersionAndItsLinkOpensTheDownloadPage)
{
    update::updateLinkReleased(state, *window, -1, -1, -1);
    ASSERT_TRUE(pumpUntil([&] { return window->controlText(Control::UpdateLink) == web::cp936("前往下载"); }, 15000));
    EXPECT_EQ(utf8(wintest::windowText(window->updateLabel().hwnd)), "发现新版本, Ver 1.2");
    core::Worker::joinAll();

    click(window->updateLink().hwnd, {20, 12});
    ASSERT_TRUE(pumpUntil([] { return !opened().empty(); }, 15000));
    EXPECT_EQ(opened()[0], http + "/download.html");
}

TEST_F(Win32WholeProgramTest, ClosingTheWindowDuringARequestThatNeverAnswersEndsTheRun)
{
    searchFor("hang");
    ASSERT_TRUE(pumpUntil([&] { return !winsite::received(https).empty(); }, 10000));
    pumpFor(100);
    SendMessageW(window->hwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(state.searchThread.isActive());
    // The program joins every worker after its loop; a request that never answers must not
    // hold that up (the test's time-out catches a hang).
    const auto begin = std::chrono::steady_clock::now();
    core::Worker::joinAll();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

} // namespace
