// The search control and the search run against the local HTTPS site, through the
// recording window: the requests, rows, links and status texts of whole runs.
#include "searchfixture.h"

#include <new>
#include <thread>

namespace searchtest {
namespace {

using core::Control;

std::string resultsPath(const std::string& keyword, int page)
{
    return "/s/" + demosite::percentEncodeAll(keyword) + "_time_" + std::to_string(page) + ".html";
}

std::string headerValue(const testsite::ReceivedRequest& request, const std::string& name)
{
    for (const std::string& line : request.headerLines)
        if (line.size() > name.size() && line.compare(0, name.size() + 2, name + ": ") == 0)
            return line.substr(name.size() + 2);
    return "<none>";
}

using SearchRun = SearchFixture;

// The expected hits are page 0's followed by page 1's, in the order the list should show them.
TEST_F(SearchRun, FillsTheListPageByPageWithLinksRowsAndStatusInOrder)
{
    const std::string keyword = "猫 pages:2 hits:3";
    std::vector<demosite::Hit> hits = demosite::hitsOf(keyword, 0);
    for (auto& hit : demosite::hitsOf(keyword, 1))
        hits.push_back(hit);

    start(keyword);
    // Between any two window operations every row has its link.
    bool paired = true;
    ASSERT_TRUE(window.pumpUntil([&] {
        paired = paired && window.rows.size() == state.thunderLinks.size();
        return !state.searchThread.isActive();
    }));
    EXPECT_TRUE(paired);

    ASSERT_EQ(window.rows.size(), hits.size());
    ASSERT_EQ(state.thunderLinks.size(), hits.size());
    for (std::size_t k = 0; k < hits.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(window.rows[k][0], a(hits[k].shownName));
        EXPECT_EQ(window.rows[k][1], a(hits[k].shownSize));
        EXPECT_EQ(window.rows[k][2], a(hits[k].shownHeat));
        EXPECT_EQ(window.rows[k][3], a(hits[k].shownCreated));
        EXPECT_EQ(state.thunderLinks[k], hits[k].thunderLink);
    }
    EXPECT_EQ(state.searchRunning, 0);
    EXPECT_EQ(state.pageCountText, "2");
    // Three hits on each of two pages give six rows, so the last inserted index is 5 (zero-based).
    EXPECT_EQ(state.lastInsertedRow, 5);
    EXPECT_EQ(state.lastKeyword, a(keyword));
    EXPECT_EQ(window.enabled[Control::SearchButton], true);

    // The status shows "creating" and an empty count first, then an extracting/counting pair for
    // each row, and the final total last.
    std::vector<std::string> status = {"正在创建搜索", counting(0)};
    for (int k = 1; k <= 6; ++k) {
        status.push_back(kExtracting);
        status.push_back(counting(k));
    }
    status.push_back(finished(6));
    EXPECT_EQ(statusTexts(), status);

    // Page 1 for the count, then pages 0 and 1, each followed by its hits' detail pages.
    std::vector<std::string> paths = {resultsPath(keyword, 1), resultsPath(keyword, 0)};
    for (int k = 0; k < 3; ++k)
        paths.push_back(hits[k].detailPath);
    // Page 1 is fetched twice: once for the page count before anything else, and again as the
    // second results page.
    paths.push_back(resultsPath(keyword, 1));
    for (int k = 3; k < 6; ++k)
        paths.push_back(hits[k].detailPath);
    EXPECT_EQ(requestedPaths(), paths);

    // The default headers on every request; the site's cookie from the second on.
    const auto requests = site.requests();
    // The fixture points the cookie store at a fresh temporary directory, so the first request can
    // carry no cookie; the site sets one that every later request must send back.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(requests[i].requestLine);
        EXPECT_EQ(headerValue(requests[i], "Accept-Language"), "zh-cn");
        EXPECT_EQ(
            headerValue(requests[i], "User-Agent"), "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)");
        EXPECT_EQ(headerValue(requests[i], "Referer").rfind(site.url("/"), 0), 0u);
        const std::string cookie = headerValue(requests[i], "Cookie");
        if (i == 0)
            EXPECT_EQ(cookie, "<none>");
        else
            EXPECT_EQ(cookie.rfind(demosite::kCookie, 0), 0u) << cookie;
    }

    // The operations of one hit form one step on the window thread.
    const auto& log = window.log;
    // For each appendRow the log must hold "group {" just before it, then three setCell lines,
    // rowCount, the status text and "group }", so a hit is written in one window step.
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind("appendRow", 0) != 0)
            continue;
        ASSERT_GE(i, 1u);
        EXPECT_EQ(log[i - 1], "group {");
        ASSERT_LT(i + 5, log.size());
        EXPECT_EQ(log[i + 1].rfind("setCell", 0), 0u);
        EXPECT_EQ(log[i + 4].rfind("rowCount", 0), 0u);
        EXPECT_EQ(log[i + 5].rfind("setControlText StatusLabel", 0), 0u);
        EXPECT_EQ(log[i + 6], "group }");
    }
}

// Both cases stop after the count request to page 1. They must also empty the list and links that
// were seeded with an "old" entry before the start.
TEST_F(SearchRun, FirstPageShapesThatEndTheRunAfterOneRequest)
{
    struct Case {
        const char* name;
        std::string keyword;
    };
    const Case cases[] = {
        {"page count 0", "cat pages:0 hits:4"},
        {"no pager although hits", "cat nopager hits:4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list, links, log and request record are reset for each case, so every check sees
        // only that case's run.
        window.rows = {{a("old"), "", "", ""}};
        state.thunderLinks = {"thunder://old"};
        window.log.clear();
        site.clearRequests();
        start(c.keyword);
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(requestedPaths(), std::vector<std::string>{resultsPath(c.keyword, 1)});
        EXPECT_TRUE(window.rows.empty());
        EXPECT_TRUE(state.thunderLinks.empty());
        EXPECT_EQ(statusTexts(), (std::vector<std::string>{"正在创建搜索", counting(0), finished(0)}));
        EXPECT_EQ(state.searchRunning, 0);
    }
}

TEST_F(SearchRun, FailingDetailPageStillGivesARowWithTheBareLink)
{
    const std::string keyword = "cat pages:1 hits:2 brokendetail";
    const auto hits = demosite::hitsOf(keyword, 0);
    start(keyword);
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(window.rows.size(), 2u);
    // The second hit's detail page fails, so its link stays the bare "thunder" prefix, yet its row
    // is still added with the name from the results page.
    EXPECT_EQ(state.thunderLinks, (std::vector<web::AnsiText>{hits[0].thunderLink, "thunder"}));
    EXPECT_EQ(window.rows[1][0], a(hits[1].shownName));
    EXPECT_EQ(statusTexts().back(), finished(2));
}

TEST_F(SearchRun, AWorkerThatThrowsEndsItsRunAsAFailedRequestWouldAndWritesNothingMore)
{
    const struct {
        const char* name;
        // Calls are counted from 1 across appendRow and runGroup together. beforeCall fires only
        // for calls from outside the window thread, so only the worker's calls count.
        int throwAtCall; // which of the worker's appendRow/runGroup calls throws, from 1
        std::size_t rows;
    } cases[] = {
        {"before the button is enabled again", 1, 0},
        {"at the second row", 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // Throwing std::bad_alloc from the hook stands for any exception escaping inside the
        // worker. The expected end state is the same as a failed request's.
        window.beforeCall = [&](const std::string&) {
            if (++calls == c.throwAtCall)
                throw std::bad_alloc();
        };
        start("cat pages:1 hits:3");
        ASSERT_TRUE(runToEnd());
        window.beforeCall = nullptr;
        // Waits for the throwing worker itself, so the next case starts with no worker left over
        // from this one.
        core::Worker::joinAll();
        EXPECT_EQ(window.rows.size(), c.rows);
        EXPECT_EQ(state.thunderLinks.size(), c.rows);
        EXPECT_EQ(state.searchRunning, 0);
        EXPECT_TRUE(window.enabled[Control::SearchButton]);
        EXPECT_EQ(statusTexts().back(), finished(int(c.rows)));
        // The last logged line must close a group, so the worker wrote nothing to the window after
        // the run's final step.
        EXPECT_EQ(window.log.back(), "group }") << "nothing after the run's end";
    }
}

TEST_F(SearchRun, KeywordEditedDuringTheFirstRequestNamesThePagesAfterIt)
{
    start("slow pages:2 hits:1");
    ASSERT_TRUE(window.pumpUntil([&] { return content.heldPages() == 1; }));
    // The run reads the keyword box again after its first page, so this edit names the later
    // pages, while the count still comes from the held first page.
    window.texts[Control::KeywordBox] = a("狗 hits:1");
    content.releaseSlowPages();
    ASSERT_TRUE(runToEnd());
    // The count comes from the first keyword's page, the pages from the edited keyword.
    const std::vector<std::string> paths = {resultsPath("slow pages:2 hits:1", 1), resultsPath("狗 hits:1", 0),
        demosite::hitsOf("狗 hits:1", 0)[0].detailPath, resultsPath("狗 hits:1", 1),
        demosite::hitsOf("狗 hits:1", 1)[0].detailPath};
    EXPECT_EQ(requestedPaths(), paths);
    EXPECT_EQ(window.rows.size(), 2u);
}

TEST_F(SearchRun, NewSearchWhileTheOldRunWaitsLeavesNothingOfTheOldRunAfterwards)
{
    // The old run gets its count, clears the list, then waits on results page 0.
    start("slow pages:3 hits:2");
    ASSERT_TRUE(window.pumpUntil([&] { return content.heldPages() == 1; }));
    content.releaseSlowPages();
    ASSERT_TRUE(window.pumpUntil([&] { return content.heldPages() == 2; }));
    // A count of "3" shows the old run has parsed its first page and is now held on results page 0
    // when the new search starts.
    ASSERT_EQ(state.pageCountText, "3");

    start("cat pages:1 hits:2");
    ASSERT_TRUE(runToEnd());
    const auto links = state.thunderLinks;
    const auto rows = window.rows;
    const auto status = statusTexts();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(status.back(), finished(2));
    // "Stopping" shows before "creating", and the old run wrote nothing in between.
    const std::vector<std::string> expectedTail = {"正在终止上次搜索线程", "正在创建搜索", counting(0), kExtracting,
        counting(1), kExtracting, counting(2), finished(2)};
    ASSERT_GE(status.size(), expectedTail.size());
    // Only the tail is compared: the entries before it belong to the old run's start.
    EXPECT_EQ(std::vector<std::string>(status.end() - long(expectedTail.size()), status.end()), expectedTail);

    // The old page now answers; the old run, had it survived, would add its rows.
    content.releaseSlowPages();
    // The predicate turns true only once 300 ms have passed, so this pumps queued window tasks for
    // that long; the return value is deliberately not checked.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    window.pumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(window.rows, rows);
    EXPECT_EQ(state.thunderLinks, links);
    EXPECT_EQ(statusTexts(), status);
    EXPECT_EQ(state.searchRunning, 0);
    // The old run never asked for a detail page of its keyword.
    for (const std::string& path : requestedPaths())
        EXPECT_EQ(path.find("/d/") == 0 && path.find("slow") != std::string::npos, false) << path;
}

} // namespace
} // namespace searchtest
