// A whole search run of 20 pages x 10 hits (221 requests) through the real Win32 window
// (shown) against the local HTTPS site, beside its floor: one reused WinHTTP session and
// connection fetching the same addresses in the same order. Beside them, the program's own
// request routine for those addresses alone, the system cookie store's reads that routine
// makes before each request, the run with the window hidden (no painting), and the longest
// time the window thread spent away from its message queue. Prints medians and the ratio;
// asserts nothing. Runs beside the sites with the demo content:
//   MAGROVE_WINE_SITE_DEMO=1.1 magrove-wine-site tests/app/win32/wine-window.sh PREFIX
//     bench_searchrun_win32.exe [rounds]          (one command line)
#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/win32/mainwindow.h"
#include "core/appstate.h"
#include "core/worker.h"
#include "search/searchcontrol.h"
#include "search/searchrun.h"
#include "web/cookiebridge.h"
#include "web/cookiedomain.h"
#include "web/webrequest.h"
#include "winsite.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct RunFigures {
    double ms = 0;
    double longestStallMs = 0;
    int rows = 0;
};

// The window is made, shown and painted before the clock starts: only the run is measured.
RunFigures runInWindow(const std::string& keyword, bool shown)
{
    core::AppState state;
    app::win32::MainWindow window;
    window.quitWhenDestroyed = false;
    if (shown)
        window.show();
    window.setControlText(core::Control::KeywordBox, keyword);
    window.processPendingEvents();

    RunFigures figures;
    const Clock::time_point begin = Clock::now();
    search::startSearch(state, window);
    Clock::time_point lastTurn = Clock::now();
    while (state.searchThread.isActive()) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            window.dispatch(message);
        const Clock::time_point now = Clock::now();
        figures.longestStallMs = std::max(figures.longestStallMs, milliseconds(now - lastTurn));
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        lastTurn = Clock::now();
    }
    figures.ms = milliseconds(Clock::now() - begin);
    figures.rows = window.rowCount();
    core::Worker::joinAll();
    return figures;
}

struct Handle {
    HINTERNET handle = nullptr;
    ~Handle()
    {
        if (handle)
            WinHttpCloseHandle(handle);
    }
};

// The floor: the same paths over one session and one connection, bodies read and dropped.
double floorRun(const std::string& base, const std::vector<std::string>& paths)
{
    const std::wstring host = L"localhost";
    const INTERNET_PORT port = static_cast<INTERNET_PORT>(std::stoi(base.substr(base.rfind(':') + 1)));
    Handle session{
        WinHttpOpen(L"floor", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)};
    Handle connection{WinHttpConnect(session.handle, host.c_str(), port, 0)};
    const Clock::time_point begin = Clock::now();
    for (const std::string& path : paths) {
        const std::wstring widePath(path.begin(), path.end());
        Handle request{WinHttpOpenRequest(connection.handle, L"GET", widePath.c_str(), nullptr, WINHTTP_NO_REFERER,
            WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE)};
        if (!WinHttpSendRequest(request.handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !WinHttpReceiveResponse(request.handle, nullptr))
            return -1;
        char buffer[16384];
        DWORD got = 0;
        while (WinHttpReadData(request.handle, buffer, sizeof buffer, &got) && got > 0) { }
    }
    return milliseconds(Clock::now() - begin);
}

// The program's own request routine for the same addresses, one after another on this thread:
// what the run costs before any window operation.
double requestRun(const std::string& base, const std::vector<std::string>& paths)
{
    const Clock::time_point begin = Clock::now();
    for (const std::string& path : paths) {
        web::WebRequestArgs args;
        args.url = base + path;
        web::webRequest(args);
    }
    return milliseconds(Clock::now() - begin);
}

// The read of the system's cookies the routine makes before each of those requests, alone:
// under Wine most of what the routine costs beyond the floor.
double cookieReadRun(const std::string& base, const std::vector<std::string>& paths)
{
    const Clock::time_point begin = Clock::now();
    for (const std::string& path : paths)
        web::readSystemCookies(web::cookieDomain(base + path), "");
    return milliseconds(Clock::now() - begin);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const std::string base = winsite::httpsBase();
    if (base.empty()) {
        std::fprintf(stderr, "run beside the local sites (magrove-wine-site)\n");
        return 2;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    search::setSearchSiteForTests(base);
    const std::string keyword = "bench pages:20 hits:10";

    std::vector<double> runs;
    std::vector<double> floors;
    std::vector<double> requests;
    std::vector<double> hidden;
    std::vector<double> cookieReads;
    double longestStall = 0;
    std::vector<std::string> paths;
    runInWindow(keyword, true); // warms the connection and the caches once
    for (int round = 0; round < rounds; ++round) {
        winsite::clearReceived(base);
        const RunFigures figures = runInWindow(keyword, true);
        if (figures.rows != 200)
            std::fprintf(stderr, "unexpected row count %d\n", figures.rows);
        runs.push_back(figures.ms);
        longestStall = std::max(longestStall, figures.longestStallMs);
        if (paths.empty())
            for (const auto& request : winsite::received(base)) {
                const std::string& line = request.requestLine;
                paths.push_back(line.substr(4, line.rfind(' ') - 4));
            }
        floors.push_back(floorRun(base, paths));
        requests.push_back(requestRun(base, paths));
        cookieReads.push_back(cookieReadRun(base, paths));
        hidden.push_back(runInWindow(keyword, false).ms);
    }
    const double runMs = median(runs);
    const double floorMs = median(floors);
    const double requestMs = median(requests);
    std::printf("search run 20 x 10 (%zu requests), median of %d: window %.1f ms, reused WinHTTP session %.1f ms, "
                "ratio %.2f; the program's request routine alone %.1f ms (ratio %.2f), its cookie store "
                "reads alone %.1f ms; the run with the window hidden %.1f ms (ratio %.2f); longest window-thread stall "
                "%.1f ms\n",
        paths.size(), rounds, runMs, floorMs, floorMs > 0 ? runMs / floorMs : 0.0, requestMs,
        floorMs > 0 ? requestMs / floorMs : 0.0, median(cookieReads), median(hidden),
        floorMs > 0 ? median(hidden) / floorMs : 0.0, longestStall);
    return 0;
}
