#include "search/searchrun.h"

#include <mutex>
#include <utility>

#include "buildconfig.h"
#include "search/resultpage.h"
#include "search/resultpattern.h"
#include "web/encoding.h"
#include "web/webrequest.h"

namespace search {
namespace {

using core::Control;

std::mutex siteMutex;
std::string site = buildconfig::kSearchSite;

struct Texts {
    web::AnsiText searching = web::cp936("正在搜索中....已搜索到 ");
    web::AnsiText extracting = web::cp936("正在提取迅雷下载地址...");
    web::AnsiText finished = web::cp936("搜索完毕....已搜索到 ");
    web::AnsiText rowsSuffix = web::cp936(" 条数据");
};

const Texts& texts()
{
    static const Texts converted;
    return converted;
}

// The page text of one address, or empty text when the request failed or was stopped.
web::AnsiText fetchPage(const std::string& address, const std::stop_token& stop)
{
    web::WebRequestArgs args;
    args.url = address;
    return web::utf8BodyToAnsi(web::webRequest(args, stop));
}

// Window thread (inside a group): the status label with the list's current row count.
void showCount(core::WindowOps& window, const web::AnsiText& prefix)
{
    window.setControlText(Control::StatusLabel, prefix + std::to_string(window.rowCount()) + texts().rowsSuffix);
}

} // namespace

std::string searchSite()
{
    std::lock_guard lock(siteMutex);
    return site;
}

void setSearchSiteForTests(std::string baseAddress)
{
    std::lock_guard lock(siteMutex);
    site = std::move(baseAddress);
}

std::string resultsPageAddress(const std::string& encodedKeyword, int64_t page)
{
    return searchSite() + "/s/" + encodedKeyword + "_time_" + std::to_string(page) + ".html";
}

void runSearch(core::AppState& state, core::WindowOps& window, std::stop_token stop)
{
    // The flag changes on the window thread, where startSearch reads it, and not at all once
    // this run has been stopped.
    window.runGroup([&] {
        state.searchRunning = 1;
        window.setEnabled(Control::SearchButton, true);
    });

    const web::AnsiText firstKeyword = web::percentEncodeKeyword(window.controlText(Control::KeywordBox));
    if (stop.stop_requested())
        return;
    const web::AnsiText firstPage = fetchPage(resultsPageAddress(firstKeyword, 1), stop);
    if (stop.stop_requested())
        return;
    const web::AnsiText pageCount = cutPageCount(firstPage);

    // The rows go before their links, so no row is ever left without its link.
    window.runGroup([&] {
        state.pageCountText = pageCount;
        window.clearRows();
        showCount(window, texts().searching);
        state.thunderLinks.clear();
    });

    // Read again: an edit made during the first request names the pages from here on.
    const web::AnsiText keyword = web::percentEncodeKeyword(window.controlText(Control::KeywordBox));
    const ResultPattern pattern;
    const int32_t pages = toInteger(pageCount);

    for (int64_t page = 0; page < pages && !stop.stop_requested(); ++page) {
        const web::AnsiText pageText = fetchPage(resultsPageAddress(keyword, page), stop);
        if (stop.stop_requested())
            return;
        for (const SearchResult& hit : findResults(pattern, pageText)) {
            const web::AnsiText name = cleanName(hit.name);
            window.setControlText(Control::StatusLabel, texts().extracting);
            if (stop.stop_requested())
                return;
            const web::AnsiText link = thunderLinkFromDetail(fetchPage(hit.detailUrl, stop));
            if (stop.stop_requested())
                return;
            const web::AnsiText size = removeSpaces(hit.fileSize);
            const web::AnsiText heat = removeSpaces(hit.downloadHeat);
            const web::AnsiText created = removeSpaces(hit.createdTime);
            // One step on the window thread per hit: one repaint, and the link is in place
            // before the row that it belongs to appears.
            window.runGroup([&] {
                state.thunderLinks.push_back(link);
                state.lastInsertedRow = window.appendRow(name);
                window.setCell(state.lastInsertedRow, 1, size);
                window.setCell(state.lastInsertedRow, 2, heat);
                window.setCell(state.lastInsertedRow, 3, created);
                showCount(window, texts().searching);
            });
        }
    }
    if (stop.stop_requested())
        return;

    window.runGroup([&] {
        state.searchRunning = 0;
        showCount(window, texts().finished);
    });
}

void endBrokenSearch(core::AppState& state, core::WindowOps& window)
{
    window.runGroup([&] {
        state.searchRunning = 0;
        window.setEnabled(Control::SearchButton, true);
        showCount(window, texts().finished);
    });
}

} // namespace search
