// Start-up and shutdown with the real Win32 window: the first-run notice as the real message
// box, and the window's closing event stopping the search worker.
#include "wintest.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/startup.h"
#include "core/rundirectory.h"

namespace {

namespace fs = std::filesystem;
using wintest::utf8;

// Each first-run test gets a fresh temporary folder as the run directory, so fileBesideProgram
// resolves inside it and every test starts with no marker file.
class Win32FirstRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the folder name keeps separate runs of the test binary from sharing a
        // marker.
        dir = fs::temp_directory_path() / ("magrove-firstrun-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        core::setRunDirectoryForTests(dir.string());
        window.quitWhenDestroyed = false;
    }
    void TearDown() override
    {
        core::setRunDirectoryForTests({});
        fs::remove_all(dir);
    }
    std::string readMarker() const
    {
        std::ifstream in(core::fileBesideProgram("cls.cls"), std::ios::binary);
        if (!in)
            return "<none>";
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
    app::win32::MainWindow window;
};

// Esc on the notice counts as Cancel and leaves the marker alone; OK writes exactly "Yes".
TEST_F(Win32FirstRunTest, ClosingTheRealNoticeEndsWithoutWriting)
{
    // Seeding the marker with "no" lets the check after Esc tell an untouched file from one that
    // was rewritten or deleted.
    std::ofstream(core::fileBesideProgram("cls.cls"), std::ios::binary) << "no";
    wintest::BoxSeen seen;
    {
        // The watcher acts from a second thread while showFirstRunNotice blocks in the box's modal
        // loop; its scope closes before the assertions, so the thread is joined and seen is fully
        // written.
        wintest::WhenOpens box(L"#32770", [&](HWND found) {
            seen = wintest::readBox(found);
            wintest::escapeBox(found);
        });
        EXPECT_FALSE(app::showFirstRunNotice(window));
    }
    EXPECT_EQ(utf8(seen.caption), "首次运行公告");
    EXPECT_EQ(utf8(seen.text),
        "声明\r\n本软件只供搜索服务,请勿用于商业,否则一切责任与作者无关。\r\n"
        "点击确定进入软件,取消则退出程序!");
    EXPECT_TRUE(seen.informationIcon);
    EXPECT_EQ(readMarker(), "no");

    {
        wintest::WhenOpens box(L"#32770", [](HWND found) { wintest::pressBoxButton(found, IDOK); });
        EXPECT_TRUE(app::showFirstRunNotice(window));
    }
    EXPECT_EQ(readMarker(), "Yes");
}

TEST(Win32ShutdownTest, ClosingTheWindowRunsTheClosingHandler)
{
    core::AppState state;
    app::win32::MainWindow window;
    window.quitWhenDestroyed = false;
    app::win32::wireEvents(window, state);
    std::atomic<bool> ended{false};
    // The worker spins until a stop is requested, and ended records that it actually saw that
    // stop.
    state.searchThread.start([&](std::stop_token token) {
        while (!token.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ended = true;
    });
    window.show();
    SendMessageW(window.hwnd(), WM_CLOSE, 0, 0); // the close button, Alt+F4, the system menu
    // A null handle shows the window was destroyed within the SendMessageW call itself.
    EXPECT_EQ(window.hwnd(), nullptr);
    EXPECT_FALSE(state.searchThread.isActive());
    core::Worker::joinAll();
    EXPECT_TRUE(ended.load());
}

} // namespace
