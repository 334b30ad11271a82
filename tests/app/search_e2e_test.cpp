// Whole searches in the real window on the offscreen platform against the local HTTPS site
// with the demo content: typing, Enter, the filled list, the requests the site saw, and
// stopping a run by a new search or by closing the window.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "apptest.h"
#include "democontent.h"
#include "search/searchrun.h"
#include "testsite.h"
#include "web/cookiestore.h"
#include "web/webrequest.h"

namespace {

using apptest::q;

class SearchWindow : public apptest::WindowTest {
protected:
    SearchWindow()
    {
        // mkdtemp fills in the trailing XXXXXX in place and creates the folder, so the template is
        // first copied into a writable string and its buffer is passed in.
        std::string name = (std::filesystem::temp_directory_path() / "magrove-e2e-XXXXXX").string();
        // The cookie store, the extra CA file, the search site and the demo routes are all set in
        // the constructor, so the first keystroke of any test already goes to the local HTTPS site
        // with a fresh cookie file.
        cookieDir = ::mkdtemp(name.data());
        web::setCookieStorePath(cookieDir / "cookies.sqlite");
        web::setExtraCaFile(site.caFile());
        search::setSearchSiteForTests(site.url());
        content.addSearchRoutes(site.routes());
    }
    // Held slow pages are released before the cookie folder is removed, so a test that ends while
    // a page is held does not leave that request waiting.
    ~SearchWindow() override
    {
        content.releaseSlowPages();
        // The error_code overload keeps remove_all from throwing inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(cookieDir, ignored);
    }

    // Called while content is being initialised, before site is constructed. The lambda only
    // captures this, so site is touched only later, when the content calls it.
    demosite::DemoContent::Options contentOptions()
    {
        demosite::DemoContent::Options options;
        options.waitUntilStopping = [this](std::chrono::milliseconds d) { return site.waitUntilStopping(d); };
        // A one-hour delay is longer than any wait in these tests, so slow pages move on only when
        // a test calls releaseSlowPages.
        options.slowDelay = std::chrono::hours(1);
        return options;
    }

    QLineEdit* box() { return child<QLineEdit>("编辑框1"); }
    QTreeWidget* list() { return child<QTreeWidget>("超级列表框1"); }
    QString status() { return child<QLabel>("透明标签2")->text(); }

    // Replaces the box's text the way a user does: select all, type.
    void type(const std::string& keyword)
    {
        box()->setFocus();
        box()->selectAll();
        apptest::typeText(box(), QString::fromStdString(keyword));
    }
    void enter() { QTest::keyClick(box(), Qt::Key_Return); }
    // Polls for up to 20000 ms until the search worker is no longer active and returns false on
    // time-out; callers assert on the result.
    bool waitForEnd()
    {
        return QTest::qWaitFor([&] { return !state.searchThread.isActive(); }, 20000);
    }
    // Waits for an exact number of held pages, not at least that many.
    bool waitForHeld(int count)
    {
        return QTest::qWaitFor([&] { return content.heldPages() == count; }, 10000);
    }

    // Cuts the path out of each request line by dropping the first four characters and everything
    // from the last space. For example, "GET /s/a_time_1.html HTTP/1.1" gives "/s/a_time_1.html".
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const auto& request : site.requests()) {
            const std::string& line = request.requestLine;
            out.push_back(line.substr(4, line.rfind(' ') - 4));
        }
        return out;
    }
    // Builds "/s/", then the whole keyword percent-encoded, then "_time_" and the page number,
    // then ".html". For example, page 1 ends in "_time_1.html".
    static std::string pagePath(const std::string& keyword, int page)
    {
        return "/s/" + demosite::percentEncodeAll(keyword) + "_time_" + std::to_string(page) + ".html";
    }

    // One entry per top-level item, in list order, holding the texts of columns 0 to 3.
    std::vector<std::array<QString, 4>> rows()
    {
        std::vector<std::array<QString, 4>> out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list()->topLevelItem(i);
            out.push_back({item->text(0), item->text(1), item->text(2), item->text(3)});
        }
        return out;
    }

    std::filesystem::path cookieDir;
    // Declared before site, so it is constructed first; see contentOptions.
    demosite::DemoContent content{contentOptions()};
    testsite::TestSite site;
};

TEST_F(SearchWindow, KeywordAndEnterFillTheListInOrderFromTheSite)
{
    const std::string keyword = "猫 pages:2 hits:3";
    type(keyword);
    enter();
    ASSERT_TRUE(waitForEnd());

    // The expected rows are page 0's hits followed by page 1's hits.
    std::vector<demosite::Hit> hits = demosite::hitsOf(keyword, 0);
    for (const auto& hit : demosite::hitsOf(keyword, 1))
        hits.push_back(hit);
    const auto shown = rows();
    ASSERT_EQ(shown.size(), hits.size());
    ASSERT_EQ(state.thunderLinks.size(), hits.size());
    for (std::size_t k = 0; k < hits.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(shown[k][0], QString::fromStdString(hits[k].shownName));
        EXPECT_EQ(shown[k][1], QString::fromStdString(hits[k].shownSize));
        EXPECT_EQ(shown[k][2], QString::fromStdString(hits[k].shownHeat));
        EXPECT_EQ(shown[k][3], QString::fromStdString(hits[k].shownCreated));
        EXPECT_EQ(state.thunderLinks[k], hits[k].thunderLink);
    }
    // 6 comes from pages:2 times hits:3.
    EXPECT_EQ(status(), q("搜索完毕....已搜索到 6 条数据"));
    EXPECT_TRUE(child<QPushButton>("按钮1")->isEnabled());

    // The site sees page 1 first, then page 0 and its three detail pages, then page 1 again and
    // its three detail pages: 2 + 3 + 1 + 3 = 9 requests.
    std::vector<std::string> expected = {pagePath(keyword, 1), pagePath(keyword, 0)};
    for (int k = 0; k < 3; ++k)
        expected.push_back(hits[k].detailPath);
    expected.push_back(pagePath(keyword, 1));
    for (int k = 3; k < 6; ++k)
        expected.push_back(hits[k].detailPath);
    EXPECT_EQ(paths(), expected);
    const auto requests = site.requests();
    // Starts at 1: only the first request may arrive without the demo cookie.
    for (std::size_t i = 1; i < requests.size(); ++i) {
        bool cookie = false;
        for (const std::string& line : requests[i].headerLines)
            cookie = cookie || line.rfind(std::string("Cookie: ") + demosite::kCookie, 0) == 0;
        EXPECT_TRUE(cookie) << requests[i].requestLine;
    }
}

TEST_F(SearchWindow, PageCountZeroAndFailingDetailPage)
{
    type("cat pages:0");
    enter();
    ASSERT_TRUE(waitForEnd());
    // With pages:0, only page 1 is requested and no rows are added.
    EXPECT_EQ(paths(), std::vector<std::string>{pagePath("cat pages:0", 1)});
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_EQ(status(), q("搜索完毕....已搜索到 0 条数据"));

    type("cat pages:1 hits:2 brokendetail");
    enter();
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(list()->topLevelItemCount(), 2);
    ASSERT_EQ(state.thunderLinks.size(), 2u);
    // The row whose detail page fails is still listed; its stored link is the literal "thunder".
    EXPECT_EQ(state.thunderLinks[1], "thunder");
    EXPECT_EQ(status(), q("搜索完毕....已搜索到 2 条数据"));
}

TEST_F(SearchWindow, KeywordEditedDuringTheFirstRequestNamesThePages)
{
    type("slow pages:2 hits:1");
    enter();
    // The first request is held, so the keyword can be changed before any later page is named.
    ASSERT_TRUE(waitForHeld(1));
    type("狗 hits:1");
    content.releaseSlowPages();
    ASSERT_TRUE(waitForEnd());
    const auto requested = paths();
    // The five requests are old page 1, new page 0, a detail page, new page 1 and a detail page;
    // only the page paths are checked.
    ASSERT_EQ(requested.size(), 5u);
    EXPECT_EQ(requested[0], pagePath("slow pages:2 hits:1", 1));
    EXPECT_EQ(requested[1], pagePath("狗 hits:1", 0));
    EXPECT_EQ(requested[3], pagePath("狗 hits:1", 1));
    EXPECT_EQ(list()->topLevelItemCount(), 2);
}

TEST_F(SearchWindow, NewSearchWhileTheOldRunWaitsLeavesNothingOfTheOldRun)
{
    type("slow pages:3 hits:2");
    enter();
    ASSERT_TRUE(waitForHeld(1));
    content.releaseSlowPages();
    // The held count reaches 2 after one release, meaning a second page is now held.
    ASSERT_TRUE(waitForHeld(2)); // the old run now waits on page 0
    type("cat pages:1 hits:2");
    // Clicking 按钮1 starts the new search while the old run still waits.
    QTest::mouseClick(child<QPushButton>("按钮1"), Qt::LeftButton);
    ASSERT_TRUE(waitForEnd());
    const auto shown = rows();
    const auto links = state.thunderLinks;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(status(), q("搜索完毕....已搜索到 2 条数据"));

    // The 300 ms wait gives the old run's late answer time to reach the window if it were going
    // to.
    content.releaseSlowPages(); // the old page answers now, to nobody
    QTest::qWait(300);
    EXPECT_EQ(rows(), shown);
    EXPECT_EQ(state.thunderLinks, links);
    EXPECT_EQ(status(), q("搜索完毕....已搜索到 2 条数据"));
}

TEST_F(SearchWindow, ClosingTheWindowDuringARequestThatNeverAnswersEndsTheRun)
{
    type("hang");
    enter();
    ASSERT_TRUE(waitForHeld(1));
    window->close();
    // close() alone has already ended the worker, before joinAll is called.
    EXPECT_FALSE(state.searchThread.isActive());
    // The program joins every worker after its loop; a request that never answers must not
    // hold that up (the test's time-out catches a hang).
    const auto begin = std::chrono::steady_clock::now();
    core::Worker::joinAll();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

} // namespace
