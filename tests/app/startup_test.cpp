// Start-up and shutdown: the run directory, the first-run notice and its marker file in a
// temporary run directory, and the window's ready and closing events.
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "apptest.h"
#include "core/rundirectory.h"
#include "core/runmode.h"
#include "support/recordingwindow.h"

namespace {

namespace fs = std::filesystem;
using apptest::q;

const char kNoFile[] = "<none>";

class FirstRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("magrove-firstrun-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        core::setRunDirectoryForTests(dir.native());
        core::setRunModeForTests(core::RunMode::WritableCopy);
    }
    void TearDown() override
    {
        core::setRunDirectoryForTests({});
        fs::remove_all(dir);
    }
    fs::path marker() const { return dir / "cls.cls"; }
    void writeMarker(const std::string& bytes)
    {
        if (bytes == kNoFile)
            return;
        std::ofstream(marker(), std::ios::binary) << bytes;
    }
    std::string readMarker() const { return readFile(marker()); }
    static std::string readFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return kNoFile;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
};

TEST_F(FirstRunTest, MarkerDecidesTheNoticeAndOkWritesExactlyYes)
{
    struct Case {
        const char* name;
        std::string before;
        int32_t answer;
        bool noticeShown;
        bool runsOn;
        std::string after;
    };
    const Case cases[] = {
        {"no marker, OK", kNoFile, core::kIdOk, true, true, "Yes"},
        {"accepted", "Yes", core::kIdOk, false, true, "Yes"},
        {"Yes, NUL and junk", std::string("Yes\0junk", 8), core::kIdOk, false, true, std::string("Yes\0junk", 8)},
        {"lower case", "yes", core::kIdOk, true, true, "Yes"},
        {"blank before", " Yes", core::kIdOk, true, true, "Yes"},
        {"line end after", "Yes\r\n", core::kIdOk, true, true, "Yes"},
        {"line feed after", "Yes\n", core::kIdOk, true, true, "Yes"},
        {"empty file", "", core::kIdOk, true, true, "Yes"},
        {"longer content, OK", "Yes, and more", core::kIdOk, true, true, "Yes"},
        {"no marker, Cancel", kNoFile, core::kIdCancel, true, false, kNoFile},
        {"other content, Cancel", "yes", core::kIdCancel, true, false, "yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(marker());
        writeMarker(c.before);
        testing_support::RecordingWindow window;
        window.messageAnswers.push_back(c.answer);
        core::AppState state;
        state.searchRunning = 1;

        EXPECT_EQ(app::mainWindowReady(state, window), c.runsOn);
        EXPECT_EQ(state.searchRunning.load(), 0);
        ASSERT_EQ(window.messageBoxes.size(), c.noticeShown ? 1u : 0u);
        if (c.noticeShown) {
            EXPECT_EQ(window.messageBoxes[0].caption, web::cp936("首次运行公告"));
            EXPECT_EQ(window.messageBoxes[0].text,
                web::cp936("声明\r\n本软件只供搜索服务,请勿用于商业,否则一切责任与作者无关。\r\n"
                           "点击确定进入软件,取消则退出程序!"));
            EXPECT_EQ(window.messageBoxes[0].style & 0xFF, core::kMbOkCancel | core::kMbIconInformation);
        }
        EXPECT_EQ(readMarker(), c.after);
        // mainWindowReady started the first update check, which uses this window and state.
        core::Worker::joinAll();
    }
}

// A folder where the marker cannot be written: the program runs on, shows nothing more, and
// the notice comes back next time.
TEST_F(FirstRunTest, UnwritableMarkerIsIgnored)
{
    fs::create_directory(marker()); // neither readable nor writable as a file, even for root
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        testing_support::RecordingWindow window;
        EXPECT_TRUE(app::showFirstRunNotice(window));
        EXPECT_EQ(window.messageBoxes.size(), 1u);
    }
    core::setRunDirectoryForTests((dir / "missing" / "folder").native());
    testing_support::RecordingWindow window;
    EXPECT_TRUE(app::showFirstRunNotice(window));
    EXPECT_EQ(window.messageBoxes.size(), 1u);
}

// What a hostile user or a careless script can leave at the marker's path: start-up neither
// waits on it, nor reads it without end, nor writes through it. Such a marker is never
// accepted, and OK leaves it as it is (the notice comes back).
TEST_F(FirstRunTest, PlantedMarkersAreNeitherWaitedOnNorFollowed)
{
    const fs::path target = dir / "target";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string targetAfter; // kNoFile: the target must not exist
    };
    const Case cases[] = {
        {"FIFO", [&] { ::mkfifo(marker().c_str(), 0600); }, kNoFile},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", marker()); }, kNoFile},
        {"link to a file",
            [&] {
                std::ofstream(target) << "keep me";
                fs::create_symlink(target, marker());
            },
            "keep me"},
        {"link to a file holding Yes",
            [&] {
                std::ofstream(target) << "Yes";
                fs::create_symlink(target, marker());
            },
            "Yes"},
        {"dangling link", [&] { fs::create_symlink(target, marker()); }, kNoFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(marker());
        fs::remove(target);
        c.plant();
        const fs::file_status planted = fs::symlink_status(marker());

        // On a thread of its own, which is then the recording window's thread, so that a
        // start-up that waits can be told from one that is merely slow.
        auto shown = std::async(std::launch::async, [] {
            testing_support::RecordingWindow window;
            const bool runsOn = app::showFirstRunNotice(window);
            return std::make_pair(runsOn, window.messageBoxes.size());
        });
        if (shown.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
            ADD_FAILURE() << "start-up waits on the marker";
            std::fflush(stdout);
            std::_Exit(1); // the waiting thread cannot be released
        }
        EXPECT_EQ(shown.get(), std::make_pair(true, std::size_t{1}));
        EXPECT_EQ(fs::symlink_status(marker()).type(), planted.type());
        EXPECT_EQ(readFile(target), c.targetAfter);
    }
}

// The real box: closing it with Esc counts as Cancel, and the marker is left alone.
TEST_F(FirstRunTest, ClosingTheRealNoticeEndsWithoutWriting)
{
    writeMarker("no");
    app::MainWindow window;
    QString caption;
    apptest::whenMessageBoxOpens([&](QMessageBox* box) {
        caption = box->windowTitle();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_FALSE(app::showFirstRunNotice(window));
    EXPECT_EQ(caption, q("首次运行公告"));
    EXPECT_EQ(readMarker(), "no");

    apptest::whenMessageBoxOpens([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    EXPECT_TRUE(app::showFirstRunNotice(window));
    EXPECT_EQ(readMarker(), "Yes");
}

TEST(RunDirectoryTest, IsTheProgramsFolderAndBecomesTheCurrentDirectory)
{
    const fs::path before = fs::current_path();
    ASSERT_TRUE(core::fixRunDirectory());
    const fs::path program = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(core::runDirectory(), program.parent_path().native());
    EXPECT_EQ(fs::current_path(), program.parent_path());
    EXPECT_EQ(core::fileBesideProgram("cls.cls"), program.parent_path().native() + "/cls.cls");
    EXPECT_NE(core::runDirectory().back(), '/');
    fs::current_path(before);
    core::setRunDirectoryForTests("");
    EXPECT_EQ(core::fileBesideProgram("cls.cls"), "/cls.cls"); // a program in the root folder
}

TEST(ShutdownTest, ClosingWithoutASearchEndsNormally)
{
    core::AppState state;
    app::mainWindowClosing(state); // no worker: nothing to stop
    EXPECT_FALSE(state.searchThread.isActive());

    // A running search worker is stopped when the window closes.
    std::atomic<bool> ended{false};
    state.searchThread.start([&](std::stop_token token) {
        while (!token.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ended = true;
    });
    app::mainWindowClosing(state);
    core::Worker::joinAll();
    EXPECT_TRUE(ended.load());

    auto owned = std::make_unique<core::AppState>();
    owned->thunderLinks = {"a", "b"};
    app::releaseAppState(owned);
    EXPECT_EQ(owned, nullptr);
}

TEST(ShutdownTest, ClosingTheWindowRunsTheClosingHandler)
{
    core::AppState state;
    app::MainWindow window;
    app::wireEvents(window, state);
    std::atomic<bool> ended{false};
    state.searchThread.start([&](std::stop_token token) {
        while (!token.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ended = true;
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.close();
    core::Worker::joinAll();
    EXPECT_TRUE(ended.load());
}

} // namespace
