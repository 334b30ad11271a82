/*
 * Tests the update check end to end against a local plain-HTTP site: a click on the update link
 * starts a worker that fetches the page, reads the version and the address between their markers,
 * and writes the label, the link and state.downloadAddress through the RecordingWindow. SetUp
 * points the update site and the cookie store at test locations. TearDown joins the workers before
 * restoring an unreachable site, so no worker outlives the fixture's window. Tests run the window
 * thread by pumping until a label text appears.
 */
#include "update/updatecheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "support/recordingwindow.h"
#include "testsite.h"
#include "web/cookiestore.h"
#include "web/encoding.h"

namespace update {
namespace {

using core::Control;
using namespace std::chrono_literals;

// The maker's update page on a local plain-HTTP site; each request gets the next page of
// `pages` (the last one repeats).
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.texts[Control::UpdateLink] = web::cp936("检查更新");
        window.texts[Control::UpdateLabel] = web::cp936("正在检查更新....");
        site.routes().Get("/col.jsp", [this](const httplib::Request&, httplib::Response& response) {
            // served counts requests from worker threads, hence atomic; the index stops at the
            // last page, so with two pages every request after the first gets the second one.
            const std::size_t index = std::min<std::size_t>(served++, pages.size() - 1);
            response.set_content(pages[index], "text/html; charset=utf-8");
        });
        setUpdateSiteForTests(site.url());
        // The checks' requests keep cookies; never in the user's own store.
        web::setCookieStorePath(std::filesystem::path(::testing::TempDir()) / "magrove-update" / "cookies.sqlite");
    }

    void TearDown() override
    {
        // Joining first lets every worker finish writing to window and state before the fixture's
        // members are destroyed.
        core::Worker::joinAll();
        setUpdateSiteForTests("http://127.0.0.1:1");
    }

    // The version and the address each sit between two copies of the same marker text; tests vary
    // only what is inside.
    static std::string page(const std::string& version, const std::string& address)
    {
        return "<html><p>软件版本号[" + version + "]软件版本号</p><p>网盘下载地址[" + address +
            "]网盘下载地址</p></html>";
    }

    void click() { updateLinkReleased(state, window, -1, -1, -1); }

    // The window holds CP936 text, so the UTF-8 literal is converted once before comparing; false
    // when the label does not reach it in time.
    bool waitForLabel(const std::string& utf8, std::chrono::milliseconds timeout = 10s)
    {
        const web::AnsiText wanted = web::cp936(utf8);
        return window.pumpUntil([&] { return window.texts[Control::UpdateLabel] == wanted; }, timeout);
    }

    // Unlike texts, which keeps only the last value, this gives every text the label was set to,
    // in order, by cutting the log prefix off each matching line.
    std::vector<std::string> labelTexts() const
    {
        std::vector<std::string> texts;
        for (const std::string& line : window.logLines("setControlText UpdateLabel "))
            texts.push_back(web::ansiToUtf8(line.substr(std::string("setControlText UpdateLabel ").size())));
        return texts;
    }

    testsite::TestSite site{{.tls = false}};
    // Same version as the program's current 1.1, so by default a check finds nothing newer.
    std::vector<std::string> pages{page("1.1", "http://example.invalid/get")};
    std::atomic<std::size_t> served{0};
    testing_support::RecordingWindow window;
    core::AppState state;
};

TEST_F(UpdateCheck, NewerVersionTurnsTheLinkIntoADownloadLink)
{
    // Full-width digits and full stop are still read as 1.2, and the label shows the version as
    // published.
    pages = {page("１．２", "https://example.invalid/magrove.zip")};
    click();
    ASSERT_TRUE(waitForLabel("发现新版本, Ver １．２"));
    EXPECT_EQ(window.texts[Control::UpdateLink], web::cp936("前往下载"));
    EXPECT_EQ(state.downloadAddress, "https://example.invalid/magrove.zip");
    EXPECT_EQ(site.requests().at(0).requestLine, "GET /col.jsp?id=110 HTTP/1.1");

    // Now the link opens the address and starts no other check.
    click();
    EXPECT_EQ(window.openedAddresses, std::vector<web::AnsiText>{"https://example.invalid/magrove.zip"});
    EXPECT_EQ(site.requests().size(), 1u);
}

TEST_F(UpdateCheck, SameVersionShowsLatestThenCurrentAfterTheWait)
{
    click();
    ASSERT_TRUE(waitForLabel("您使用的版本为最新版本"));
    // The second text waits two seconds: it cannot be there after one.
    EXPECT_FALSE(
        window.pumpUntil([&] { return window.texts[Control::UpdateLabel] == web::cp936("当前   Ver 1.1 Beat"); }, 1s));
    ASSERT_TRUE(waitForLabel("当前   Ver 1.1 Beat"));
    EXPECT_EQ(
        labelTexts(), (std::vector<std::string>{"正在检查更新....", "您使用的版本为最新版本", "当前   Ver 1.1 Beat"}));
    EXPECT_EQ(window.texts[Control::UpdateLink], web::cp936("检查更新"));
    EXPECT_EQ(state.downloadAddress, "http://example.invalid/get");
}

TEST_F(UpdateCheck, UnreachableServerGivesTheLatestVersionTexts)
{
    // Port 1 on localhost gets no answer, and the failed check reads as "no newer version" and
    // clears the stored address.
    setUpdateSiteForTests("http://127.0.0.1:1");
    state.downloadAddress = "http://old.invalid/";
    click();
    ASSERT_TRUE(waitForLabel("当前   Ver 1.1 Beat"));
    EXPECT_EQ(
        labelTexts(), (std::vector<std::string>{"正在检查更新....", "您使用的版本为最新版本", "当前   Ver 1.1 Beat"}));
    EXPECT_EQ(state.downloadAddress, "");
    EXPECT_TRUE(window.openedAddresses.empty());
}

TEST_F(UpdateCheck, ClickDuringTheWaitRestartsAndTheOldWorkerWritesNothingMore)
{
    pages = {page("1.1", ""), page("1.3", "http://example.invalid/new")};
    click();
    ASSERT_TRUE(waitForLabel("您使用的版本为最新版本"));
    // Log position before the second click; only writes after it are compared below.
    const std::size_t before = window.log.size();
    click();
    ASSERT_TRUE(waitForLabel("发现新版本, Ver 1.3"));
    // Past the moment the old worker would have ended its wait.
    window.pumpUntil([] { return false; }, 2500ms);
    // Exactly two label writes may follow; a third, the first worker's delayed text, would show
    // that it was not stopped.
    std::vector<std::string> after;
    for (std::size_t i = before; i < window.log.size(); ++i) {
        if (window.log[i].starts_with("setControlText UpdateLabel "))
            after.push_back(window.log[i]);
    }
    EXPECT_EQ(after,
        (std::vector<std::string>{"setControlText UpdateLabel " + web::cp936("正在检查更新...."),
            "setControlText UpdateLabel " + web::cp936("发现新版本, Ver 1.3")}));
    EXPECT_EQ(state.downloadAddress, "http://example.invalid/new");
}

TEST_F(UpdateCheck, OnlyWebAddressesAreOpened)
{
    // Each is stored as the download address while the link shows the download text, yet none is
    // opened.
    const char* const unsafe[] = {"file:///etc/passwd", "javascript:alert(1)", "", "/usr/bin/xterm", "smb://host/x"};
    for (const char* address : unsafe) {
        SCOPED_TRACE(address);
        window.texts[Control::UpdateLink] = web::cp936("前往下载");
        state.downloadAddress = address;
        click();
        EXPECT_TRUE(window.openedAddresses.empty());
    }
    // The scheme is matched without regard to case.
    state.downloadAddress = "HTTP://example.invalid/";
    click();
    EXPECT_EQ(window.openedAddresses.size(), 1u);
}

TEST_F(UpdateCheck, UnsafeAddressFromThePageIsNeverOpened)
{
    // The page's address still turns the link into a download link, but the next click opens
    // nothing and shows no message box.
    pages = {page("9", "file:///etc/passwd")};
    click();
    ASSERT_TRUE(waitForLabel("发现新版本, Ver 9"));
    click();
    EXPECT_TRUE(window.openedAddresses.empty());
    EXPECT_TRUE(window.messageBoxes.empty());
}

} // namespace
} // namespace update
