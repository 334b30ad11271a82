// A search against the local HTTPS site with the demo content, through the recording window.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/appstate.h"
#include "core/worker.h"
#include "democontent.h"
#include "search/searchcontrol.h"
#include "search/searchrun.h"
#include "support/recordingwindow.h"
#include "support/tempdir.h"
#include "testsite.h"
#include "web/cookiestore.h"
#include "web/encoding.h"
#include "web/webrequest.h"

namespace searchtest {

// UTF-8 literal to the program's code page.
inline web::AnsiText a(const std::string& utf8)
{
    return web::cp936(utf8);
}

inline std::string counting(int rows)
{
    return "正在搜索中....已搜索到 " + std::to_string(rows) + " 条数据";
}
inline std::string finished(int rows)
{
    return "搜索完毕....已搜索到 " + std::to_string(rows) + " 条数据";
}
inline const std::string kExtracting = "正在提取迅雷下载地址...";

class SearchFixture : public ::testing::Test {
protected:
    SearchFixture()
    {
        web::setCookieStorePath(cookies.path() / "cookies.sqlite");
        web::setExtraCaFile(site.caFile());
        search::setSearchSiteForTests(site.url());
        content.addSearchRoutes(site.routes());
    }
    ~SearchFixture() override
    {
        core::Worker::joinAll();
        content.releaseSlowPages();
    }

    // Types the keyword and presses Enter, as far as the search control is concerned.
    void start(const std::string& keywordUtf8)
    {
        window.texts[core::Control::KeywordBox] = a(keywordUtf8);
        search::startSearch(state, window);
    }

    // Pumps the window until the current worker has ended.
    bool runToEnd()
    {
        return window.pumpUntil([&] { return !state.searchThread.isActive(); });
    }

    // The paths of the requests the site received, in order.
    std::vector<std::string> requestedPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& request : site.requests()) {
            const std::string& line = request.requestLine;
            const std::size_t first = line.find(' ');
            paths.push_back(line.substr(first + 1, line.rfind(' ') - first - 1));
        }
        return paths;
    }

    std::vector<std::string> statusTexts() const
    {
        std::vector<std::string> texts;
        const std::string prefix = "setControlText StatusLabel ";
        for (const std::string& line : window.logLines(prefix))
            texts.push_back(web::ansiToUtf8(line.substr(prefix.size())));
        return texts;
    }

    demosite::DemoContent::Options contentOptions()
    {
        demosite::DemoContent::Options options;
        options.waitUntilStopping = [this](std::chrono::milliseconds d) { return site.waitUntilStopping(d); };
        // Slow pages wait until the test releases them.
        options.slowDelay = std::chrono::hours(1);
        return options;
    }

    testing_support::TempDir cookies;
    // Declared before the site: its pages may still be waiting while the site stops.
    demosite::DemoContent content{contentOptions()};
    testsite::TestSite site;
    testing_support::RecordingWindow window;
    core::AppState state;
};

} // namespace searchtest
