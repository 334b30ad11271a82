// Window operations called from worker threads, on both implementations: the real window
// and the recording window other subsystems test with.
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "app/qt/mainwindow.h"
#include "core/worker.h"
#include "support/recordingwindow.h"
#include "web/ansitext.h"

namespace {

using namespace std::chrono_literals;
using core::Control;
using core::Worker;

struct QtHarness {
    app::MainWindow window;
    core::WindowOps& ops() { return window; }
    // QTest::qWaitFor sleeps 10 ms between rounds; a worker waits for each operation, so
    // pump without that pause.
    bool pumpUntil(const std::function<bool()>& done, int ms = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }
    void pumpFor(int ms)
    {
        pumpUntil([] { return false; }, ms);
    }
};

struct RecordingHarness {
    testing_support::RecordingWindow window;
    core::WindowOps& ops() { return window; }
    bool pumpUntil(const std::function<bool()>& done, int ms = 10000)
    {
        return window.pumpUntil(done, std::chrono::milliseconds(ms));
    }
    void pumpFor(int ms)
    {
        window.pumpUntil([] { return false; }, std::chrono::milliseconds(ms));
    }
};

template <class H> class CrossThreadTest : public ::testing::Test {
protected:
    void TearDown() override { Worker::joinAll(); }
    H harness;
};

using Harnesses = ::testing::Types<QtHarness, RecordingHarness>;
class HarnessNames {
public:
    template <class T> static std::string GetName(int)
    {
        return std::is_same_v<T, QtHarness> ? "QtWindow" : "RecordingWindow";
    }
};
TYPED_TEST_SUITE(CrossThreadTest, Harnesses, HarnessNames);

// Each row's cells depend on the index appendRow gave back, so a lost, duplicated or
// reordered operation shows up in the cells; the group keeps rows and links in step.
TYPED_TEST(CrossThreadTest, WorkerOperationsLandWholeAndInOrder)
{
    core::WindowOps& ops = this->harness.ops();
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
    ASSERT_TRUE(this->harness.pumpUntil([&] { return done.load(); }));

    ASSERT_EQ(ops.rowCount(), 120);
    ASSERT_EQ(links.size(), 60u);
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ops.cellText(2 * i, 0), "row " + std::to_string(i));
        EXPECT_EQ(ops.cellText(2 * i, 1), "size " + std::to_string(2 * i));
        EXPECT_EQ(ops.cellText(2 * i + 1, 0), "grouped " + std::to_string(i));
        EXPECT_EQ(ops.cellText(2 * i + 1, 3), links[i]);
    }
}

TYPED_TEST(CrossThreadTest, StoppedWorkerChangesNothingMore)
{
    core::WindowOps& ops = this->harness.ops();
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
    ASSERT_TRUE(this->harness.pumpUntil([&] { return ops.rowCount() >= 5; }));
    worker.stop();
    const int32_t rowsAtStop = ops.rowCount();
    this->harness.pumpFor(100);
    Worker::joinAll();
    this->harness.pumpFor(20);

    EXPECT_EQ(ops.rowCount(), rowsAtStop);
    EXPECT_EQ(landed.load(), rowsAtStop);
    EXPECT_NE(ops.cellText(rowsAtStop - 1, 0), "late");
}

// The window thread is busy (not pumping) while the worker waits inside an operation; stopping
// the worker must free it at once, and the dropped operation never runs later.
TYPED_TEST(CrossThreadTest, StoppingWorkerBlockedInsideOperationDoesNotDeadlock)
{
    core::WindowOps& ops = this->harness.ops();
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

    this->harness.pumpFor(20);
    EXPECT_EQ(ops.rowCount(), 0);
    EXPECT_EQ(ops.controlText(Control::UpdateLink), "before");
}

TEST(WindowGoneTest, WorkerWaitingOnDestroyedWindowIsReleased)
{
    auto window = std::make_unique<app::MainWindow>();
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
}

TEST(WorkerTest, StartReplacesAndJoinAllEndsEverything)
{
    std::atomic<int> running{0};
    auto body = [&](std::stop_token token) {
        ++running;
        while (!token.stop_requested())
            std::this_thread::sleep_for(1ms);
        --running;
    };
    Worker first;
    Worker second;
    ASSERT_TRUE(first.start(body));
    ASSERT_TRUE(first.start(body)); // stops the thread it held
    EXPECT_NE(first.id(), std::thread::id{});
    ASSERT_TRUE(second.start(body));
    EXPECT_TRUE(first.isActive());
    EXPECT_TRUE(core::currentStopToken().stop_possible() == false);

    Worker::joinAll();
    EXPECT_EQ(running.load(), 0);
    EXPECT_FALSE(first.isActive());
    EXPECT_FALSE(second.isActive());
    first.stop(); // already joined: a no-op
    Worker never;
    EXPECT_FALSE(never.isActive());
    EXPECT_EQ(never.id(), std::thread::id{});
}

TEST(WorkerTest, BodySeesItsOwnToken)
{
    std::atomic<bool> sawStop{false};
    std::atomic<bool> started{false};
    Worker worker;
    worker.start([&](std::stop_token) {
        started = true;
        while (!core::currentStopToken().stop_requested())
            std::this_thread::sleep_for(1ms);
        sawStop = true;
    });
    while (!started)
        std::this_thread::yield();
    worker.stop();
    Worker::joinAll();
    EXPECT_TRUE(sawStop.load());
}

} // namespace
