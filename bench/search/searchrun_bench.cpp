// Whole search runs through the real window (offscreen) against the local HTTPS site:
// - 20 pages x 10 hits (221 requests), beside its floor: one reused curl handle fetching
//   the same 221 addresses in the same order; the longest stall of the window's event
//   loop during the run is reported (goal: within 1.2x of the floor, stalls under 50 ms);
// - 100 pages x 100 hits (10,000 rows): longest stall and resident memory growth;
// - stop latency: a run waiting on a page that never answers, stop requested -> its
//   thread has ended (goal: under 10 ms).
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "app/qt/mainwindow.h"
#include "core/appstate.h"
#include "core/worker.h"
#include "democontent.h"
#include "search/searchcontrol.h"
#include "search/searchrun.h"
#include "testsite.h"
#include "web/cookiestore.h"
#include "web/webrequest.h"

namespace {

struct Site {
    Site()
    {
        web::setExtraCaFile(site.caFile());
        search::setSearchSiteForTests(site.url());
        content.addSearchRoutes(site.routes());
    }
    demosite::DemoContent::Options contentOptions()
    {
        demosite::DemoContent::Options options;
        options.waitUntilStopping = [this](std::chrono::milliseconds d) { return site.waitUntilStopping(d); };
        return options;
    }
    demosite::DemoContent content{contentOptions()};
    testsite::TestSite site;
};

Site& site()
{
    static Site* s = new Site;
    return *s;
}

std::vector<std::string> runAddresses(const std::string& keyword, int pages)
{
    const std::string base = site().site.url();
    const std::string encoded = demosite::percentEncodeAll(keyword);
    std::vector<std::string> urls = {base + "/s/" + encoded + "_time_1.html"};
    for (int page = 0; page < pages; ++page) {
        urls.push_back(base + "/s/" + encoded + "_time_" + std::to_string(page) + ".html");
        for (const auto& hit : demosite::hitsOf(keyword, page))
            urls.push_back(base + hit.detailPath);
    }
    return urls;
}

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

struct RunFigures {
    double seconds = 0; // startSearch to the run's end
    double longestStallMs = 0; // longest gap between two turns of the event loop
};

// Runs one search in a real window and the event loop until it ends. The window is made,
// shown and painted before the clock starts: only the run is measured.
RunFigures runInWindow(const std::string& keyword, int expectedRows, bool shown = true)
{
    core::AppState state;
    app::MainWindow window;
    if (shown)
        window.show();
    window.setControlText(core::Control::KeywordBox, web::cp936(keyword));
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    RunFigures figures;
    QElapsedTimer sinceTick;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        figures.longestStallMs = std::max(figures.longestStallMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    ticker.start(1);
    sinceTick.start();
    QElapsedTimer clock;
    clock.start();
    search::startSearch(state, window);
    while (state.searchThread.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    figures.seconds = double(clock.nsecsElapsed()) / 1e9;
    core::Worker::joinAll();
    if (window.rowCount() != expectedRows)
        std::fprintf(stderr, "unexpected row count %d\n", window.rowCount());
    return figures;
}

// Manual time: the run alone, and the longest stall of the event loop across iterations.
void measureRuns(benchmark::State& state, const std::string& keyword, int expectedRows, bool shown)
{
    double longest = 0;
    for (auto _ : state) {
        const RunFigures figures = runInWindow(keyword, expectedRows, shown);
        state.SetIterationTime(figures.seconds);
        longest = std::max(longest, figures.longestStallMs);
    }
    state.counters["longest_loop_stall_ms"] = longest;
}

void BM_Floor_ReusedCurlHandle_221(benchmark::State& state)
{
    const auto urls = runAddresses("bench pages:20 hits:10", 20);
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_CAINFO, site().site.caFile().c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    for (auto _ : state)
        for (const auto& url : urls) {
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_perform(curl);
        }
    curl_easy_cleanup(curl);
    state.counters["requests"] = double(urls.size());
}
BENCHMARK(BM_Floor_ReusedCurlHandle_221)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SearchRun_20x10_Window(benchmark::State& state)
{
    measureRuns(state, "bench pages:20 hits:10", 200, true);
}
BENCHMARK(BM_SearchRun_20x10_Window)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The same run with the window hidden: what the run costs without painting.
void BM_SearchRun_20x10_HiddenWindow(benchmark::State& state)
{
    measureRuns(state, "bench pages:20 hits:10", 200, false);
}
BENCHMARK(BM_SearchRun_20x10_HiddenWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_SearchRun_100x100_Window(benchmark::State& state)
{
    const double before = residentMegabytes();
    measureRuns(state, "big pages:100 hits:100", 10000, true);
    state.counters["rss_growth_MB"] = residentMegabytes() - before;
}
BENCHMARK(BM_SearchRun_100x100_Window)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Floor for the stop: a thread that only waits on its token, stopped and joined.
void BM_Floor_StopIdleThread(benchmark::State& state)
{
    for (auto _ : state) {
        std::jthread thread([](std::stop_token stop) {
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            cv.wait(lock, stop, [] { return false; });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto begin = std::chrono::steady_clock::now();
        thread.request_stop();
        thread.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}
BENCHMARK(BM_Floor_StopIdleThread)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

void BM_StopLatency_RunWaitingOnHangingPage(benchmark::State& state)
{
    core::AppState appState;
    app::MainWindow window;
    window.setControlText(core::Control::KeywordBox, "hang");
    for (auto _ : state) {
        const int held = site().content.heldPages();
        std::atomic<std::chrono::steady_clock::rep> ended{0};
        appState.searchThread.start([&](std::stop_token stop) {
            search::runSearch(appState, window, stop);
            ended = std::chrono::steady_clock::now().time_since_epoch().count();
        });
        while (site().content.heldPages() == held)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto begin = std::chrono::steady_clock::now();
        search::stopSearch(appState);
        while (ended == 0)
            std::this_thread::yield();
        const auto end = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ended.load()));
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        // The abandoned page would hold a server thread for ever.
        site().content.releaseSlowPages();
    }
    core::Worker::joinAll();
}
BENCHMARK(BM_StopLatency_RunWaitingOnHangingPage)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    char tmpl[] = "/tmp/magrove-bench-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    web::setCookieStorePath(dir + "/cookies.sqlite");
    site();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}
