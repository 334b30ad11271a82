// Starting and stopping searches: refusals, the texts around a replaced run, and at most one
// worker also when starts overlap.
#include "searchfixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace searchtest {
namespace {

using core::Control;

using SearchControl = SearchFixture;

TEST_F(SearchControl, EmptyOrPlaceholderKeywordIsRefusedAndNothingElseChanges)
{
    // A running search must go on untouched by a refused start.
    start("slow pages:1 hits:1");
    ASSERT_TRUE(window.pumpUntil([&] { return content.heldPages() == 1; }));
    const web::AnsiText lastKeyword = state.lastKeyword;
    const std::thread::id worker = state.searchThread.id();

    for (const char* keyword : {"", "在这里输入你想输入的内容然后进行搜索"}) {
        SCOPED_TRACE(keyword);
        window.log.clear();
        window.messageBoxes.clear();
        start(keyword);
        ASSERT_EQ(window.messageBoxes.size(), 1u);
        EXPECT_EQ(window.messageBoxes[0].text, a("请输入搜索内容在进行搜索"));
        EXPECT_EQ(window.messageBoxes[0].caption, a("提示"));
        EXPECT_EQ(window.messageBoxes[0].style & 0xF, core::kMbOk);
        EXPECT_EQ(window.messageBoxes[0].style & core::kMbIconInformation, core::kMbIconInformation);
        EXPECT_TRUE(window.logLines("setEnabled").empty());
        EXPECT_TRUE(window.logLines("setControlText").empty());
        EXPECT_EQ(state.lastKeyword, lastKeyword);
        EXPECT_EQ(state.searchThread.id(), worker);
    }
    // The run reads the box again after its first page: give it its keyword back.
    window.texts[Control::KeywordBox] = a("slow pages:1 hits:1");
    content.releaseSlowPages();
    ASSERT_TRUE(window.pumpUntil([&] { return content.heldPages() == 2; }));
    content.releaseSlowPages();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(window.rows.size(), 1u);
}

TEST_F(SearchControl, KeywordOfOneSpaceIsSearchedForUnchanged)
{
    start(" ");
    EXPECT_EQ(window.enabled[Control::SearchButton], false);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(state.lastKeyword, " ");
    EXPECT_EQ(site.requests().at(0).requestLine, "GET /s/%20_time_1.html HTTP/1.1");
    EXPECT_EQ(window.rows.size(), 30u);
}

TEST_F(SearchControl, StartAfterAFinishedRunDoesNotSayItStopsOne)
{
    start("cat pages:1 hits:1");
    ASSERT_TRUE(runToEnd());
    window.log.clear();
    start("dog pages:1 hits:1");
    ASSERT_TRUE(runToEnd());
    const auto status = statusTexts();
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front(), "正在创建搜索");
    EXPECT_EQ(window.rows.size(), 1u);
    EXPECT_EQ(window.rows[0][0], a(demosite::hitsOf("dog pages:1 hits:1", 0)[0].shownName));
}

TEST_F(SearchControl, StartBeforeThePreviousWorkerSetItsFlagStillReplacesIt)
{
    // No pumping between the starts: the first worker cannot have set searchRunning yet.
    start("first pages:1 hits:2");
    ASSERT_EQ(state.searchRunning, 0);
    start("second pages:1 hits:2");
    ASSERT_TRUE(runToEnd());
    const auto status = statusTexts();
    EXPECT_EQ(status,
        (std::vector<std::string>{"正在创建搜索", "正在终止上次搜索线程", "正在创建搜索", counting(0), kExtracting,
            counting(1), kExtracting, counting(2), finished(2)}));
    for (const std::string& line : window.logLines("appendRow"))
        EXPECT_NE(line.find("second"), std::string::npos) << line;
    EXPECT_EQ(window.rows.size(), 2u);
    // The first worker never reached the site.
    for (const auto& request : site.requests())
        EXPECT_EQ(request.requestLine.find("first"), std::string::npos) << request.requestLine;
}

TEST_F(SearchControl, StartArrivingWhilePendingEventsAreHandledLeavesOneWorker)
{
    start("slow pages:1 hits:1");
    ASSERT_TRUE(window.pumpUntil([&] { return content.heldPages() == 1 && state.searchRunning == 1; }));

    // A queued Enter: a start waiting in the window's queue, run by the next
    // processPendingEvents, which is the one inside the following start.
    std::atomic<bool> queued{false};
    core::Worker enter;
    enter.start([&](std::stop_token) {
        queued = true;
        window.runGroup([&] { start("inner pages:1 hits:1"); });
    });
    while (!queued)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    start("outer pages:1 hits:1");
    ASSERT_TRUE(runToEnd());
    // The inner start ran inside the outer one and typed its keyword, which the outer start
    // then read; the outer start's worker replaced the inner one before it reached the site.
    EXPECT_EQ(state.lastKeyword, a("inner pages:1 hits:1"));
    ASSERT_EQ(window.rows.size(), 1u);
    EXPECT_EQ(window.rows[0][0], a(demosite::hitsOf("inner pages:1 hits:1", 0)[0].shownName));
    EXPECT_EQ(window.logLines("appendRow").size(), 1u);
    const auto status = statusTexts();
    EXPECT_EQ(std::count(status.begin(), status.end(), counting(0)), 1);
    EXPECT_EQ(status.back(), finished(1));
    int firstPages = 0;
    for (const auto& request : site.requests())
        firstPages += request.requestLine.find("_time_1.html") != std::string::npos ? 1 : 0;
    EXPECT_EQ(firstPages, 2); // the slow run's and the replacing run's
}

TEST_F(SearchControl, StopSearchIsImmediateAndWithoutAWorkerDoesNothing)
{
    search::stopSearch(state);
    EXPECT_TRUE(window.log.empty());

    start("hang");
    ASSERT_TRUE(window.pumpUntil([&] { return content.heldPages() == 1; }));
    window.log.clear();
    search::stopSearch(state);
    // The worker is gone from the state at once; the request that never answers does not
    // hold up the join (the fixture's joinAll would hang otherwise).
    EXPECT_FALSE(state.searchThread.isActive());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    window.pumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_TRUE(window.log.empty());
    EXPECT_EQ(state.searchRunning, 1);
}

} // namespace
} // namespace searchtest
