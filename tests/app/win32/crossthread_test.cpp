// Window operations called from worker threads on the real Win32 window: they land whole
// and in order through the window's locked queue and its one wake-up message, a stopped
// worker writes nothing more, and the window thread never waits for a worker.
#include "wintest.h"

#include <atomic>

namespace {

using namespace std::chrono_literals;
using core::Control;
using core::Worker;

class Win32CrossThreadTest : public ::testing::Test {
protected:
    void SetUp() override { window.quitWhenDestroyed = false; }
    void TearDown() override { Worker::joinAll(); }
    bool pumpUntil(const std::function<bool()>& done, int ms = 10000) { return wintest::pumpUntil(&window, done, ms); }
    void pumpFor(int ms) { wintest::pumpFor(&window, ms); }

    app::win32::MainWindow window;
};

// Each row's cells depend on the index appendRow gave back, so a lost, duplicated or
// reordered operation shows up in the cells; the group keeps rows and links in step.
TEST_F(Win32CrossThreadTest, WorkerOperationsLandWholeAndInOrder)
{
    core::WindowOps& ops = window;
    std::vector<web::AnsiText> links; // window thread only, like thunderLinks
    std::atomic<bool> done{false};
    Worker worker;
    worker.start([&](std::stop_token) {
        ops.clearRows();
        for (int i = 0; i < 60; ++i) {
            const int32_t row = ops.appendRow("row " + std::to_string(i));
            ops.setCell(row, 1, "size " + std::to_string(row));
            ops.setControlText(Control::StatusLabel, "found " + std::to_string(ops.rowCount()));
            ops.runGroup([&] {
                const int32_t grouped = ops.appendRow("grouped " + std::to_string(i));
                ops.setCell(grouped, 3, "link " + std::to_string(grouped));
                links.push_back("link " + std::to_string(grouped));
            });
        }
        done = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));

    ASSERT_EQ(ops.rowCount(), 120);
    ASSERT_EQ(links.size(), 60u);
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ops.cellText(2 * i, 0), "row " + std::to_string(i));
        EXPECT_EQ(ops.cellText(2 * i, 1), "size " + std::to_string(2 * i));
        EXPECT_EQ(ops.cellText(2 * i + 1, 0), "grouped " + std::to_string(i));
        EXPECT_EQ(ops.cellText(2 * i + 1, 3), links[i]);
    }
    EXPECT_EQ(wintest::windowText(window.statusLabel().hwnd), L"found 119");
}

TEST_F(Win32CrossThreadTest, StoppedWorkerChangesNothingMore)
{
    core::WindowOps& ops = window;
    std::atomic<int> landed{0}; // rows the worker was told were added
    Worker worker;
    worker.start([&](std::stop_token token) {
        while (!token.stop_requested()) {
            if (ops.appendRow("x") != -1)
                ++landed;
        }
        // Even calls made after the stop are dropped.
        ops.setControlText(Control::StatusLabel, "late");
        ops.appendRow("late");
    });
    ASSERT_TRUE(pumpUntil([&] { return ops.rowCount() >= 5; }));
    worker.stop();
    const int32_t rowsAtStop = ops.rowCount();
    pumpFor(100);
    Worker::joinAll();
    pumpFor(20);

    EXPECT_EQ(ops.rowCount(), rowsAtStop);
    EXPECT_EQ(landed.load(), rowsAtStop);
    EXPECT_NE(ops.cellText(rowsAtStop - 1, 0), "late");
    EXPECT_NE(wintest::windowText(window.statusLabel().hwnd), L"late");
}

// The window thread is busy (not pumping) while the worker waits inside an operation;
// stopping the worker must free it at once, and the dropped operation never runs later.
TEST_F(Win32CrossThreadTest, StoppingWorkerBlockedInsideOperationDoesNotDeadlock)
{
    core::WindowOps& ops = window;
    ops.setControlText(Control::UpdateLink, "before");
    std::atomic<bool> calling{false};
    std::atomic<bool> returned{false};
    std::atomic<int32_t> answer{0};
    Worker worker;
    worker.start([&](std::stop_token) {
        calling = true;
        answer = ops.appendRow("never");
        ops.setControlText(Control::UpdateLink, "never");
        returned = true;
    });
    while (!calling)
        std::this_thread::yield();
    std::this_thread::sleep_for(20ms); // the worker is now waiting for the window thread

    const auto start = std::chrono::steady_clock::now();
    worker.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms); // stop never waits
    while (!returned && std::chrono::steady_clock::now() - start < 5s)
        std::this_thread::sleep_for(1ms); // still no pumping
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(answer.load(), -1);
    Worker::joinAll();

    pumpFor(20);
    EXPECT_EQ(ops.rowCount(), 0);
    EXPECT_EQ(ops.controlText(Control::UpdateLink), "before");
}

// A worker's operation waits while the window thread sits in a modal message box: the box's
// own loop runs it, as the first update check does while the first-run notice is open.
TEST_F(Win32CrossThreadTest, OperationsRunWhileAMessageBoxIsOpen)
{
    core::WindowOps& ops = window;
    std::atomic<bool> written{false};
    Worker worker;
    std::wstring labelDuringBox;
    {
        wintest::WhenOpens box(L"#32770", [&](HWND found) {
            worker.start([&](std::stop_token) {
                ops.setControlText(Control::UpdateLabel, "checked");
                written = true;
            });
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (!written && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            labelDuringBox = wintest::windowText(window.updateLabel().hwnd);
            wintest::pressBoxButton(found, IDOK);
        });
        EXPECT_EQ(ops.messageBox("notice", core::kMbOkCancel | core::kMbIconInformation, "caption"), core::kIdOk);
    }
    EXPECT_TRUE(written.load());
    EXPECT_EQ(labelDuringBox, L"checked");
}

TEST(Win32WindowGoneTest, WorkerWaitingOnDestroyedWindowIsReleased)
{
    auto window = std::make_unique<app::win32::MainWindow>();
    window->quitWhenDestroyed = false;
    std::atomic<bool> calling{false};
    std::atomic<bool> returned{false};
    Worker worker;
    worker.start([&, ops = window.get()](std::stop_token) {
        calling = true;
        ops->setControlText(Control::StatusLabel, "x");
        returned = true;
    });
    while (!calling)
        std::this_thread::yield();
    std::this_thread::sleep_for(20ms);
    window.reset(); // its queued operation is dropped with it
    const auto start = std::chrono::steady_clock::now();
    while (!returned && std::chrono::steady_clock::now() - start < 5s)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(returned.load());
    Worker::joinAll();
    wintest::pumpFor(nullptr, 10); // the wake-up message of the gone window goes nowhere
}

} // namespace
