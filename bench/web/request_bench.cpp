// The web request against the local HTTPS site, each figure beside its floor:
//   WebRequest200     200 sequential GETs through webRequest with the cookie store
//   EasyHandle200     floor: one reused curl easy handle fetching the same 200 addresses
//   AbortLatency      a call waiting on a server that never answers: stop -> returned
//   WakeLatency       floor: waking a thread blocked on a condition variable and joining it
#include "web/cookiebridge.h"
#include "web/cookiedomain.h"
#include "web/cookiestore.h"
#include "web/webrequest.h"

#include <testsite.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <condition_variable>
#include <filesystem>
#include <thread>

namespace {

// Each iteration of WebRequest200 and EasyHandle200 issues exactly this many GETs.
constexpr int kRequests = 200;

// Built once, on the first call to setup(). The site member exists before the constructor body
// runs, so its CA file and URLs are ready here.
struct Setup {
    Setup()
    {
        char dir[] = "/tmp/magrove-bench-XXXXXX";
        storeDir = ::mkdtemp(dir);
        // Set before any request is made, so the store lies inside this run's temporary directory.
        web::setCookieStorePath(storeDir / "cookies.sqlite");
        web::setExtraCaFile(site.caFile());
        // Seeds two cookies under the site's cookie domain before the first request.
        web::writeSystemCookies(web::cookieDomain(site.url()), "sid=bench; lang=cn");
        // The addresses differ only in the query, from n=0 to n=199.
        for (int i = 0; i < kRequests; ++i)
            urls.push_back(site.url("/page?n=" + std::to_string(i)));
    }
    // Runs at static destruction after main returns, and removes the store directory.
    ~Setup() { std::filesystem::remove_all(storeDir); }
    testsite::TestSite site;
    std::filesystem::path storeDir;
    std::vector<std::string> urls;
};

// A function-local static, so WakeLatency run on its own never starts the site.
Setup& setup()
{
    static Setup instance;
    return instance;
}

void WebRequest200(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        for (const std::string& url : s.urls) {
            web::WebRequestArgs args;
            args.url = url;
            benchmark::DoNotOptimize(web::webRequest(args));
        }
    }
}
BENCHMARK(WebRequest200)->Unit(benchmark::kMillisecond);

// Appends as many spaces as bytes arrived, so the body's size matches the response. Returning size
// * count tells curl that every byte was taken. Any other value would end the transfer.
size_t discard(char*, size_t size, size_t count, void* body)
{
    static_cast<std::string*>(body)->append(size * count, ' ');
    return size * count;
}

void EasyHandle200(benchmark::State& state)
{
    Setup& s = setup();
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_CAINFO, s.site.caFile().c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        for (const std::string& url : s.urls) {
            // Cleared for each address, so the body holds only the current response.
            body.clear();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_perform(easy);
            benchmark::DoNotOptimize(body);
        }
    }
    curl_easy_cleanup(easy);
}
BENCHMARK(EasyHandle200)->Unit(benchmark::kMillisecond);

// A caller thread blocks on /hang. Once the site has logged that request, the main thread waits 5
// ms, then times from request_stop until the caller has returned and been joined.
void AbortLatency(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        // Clearing the log first makes the wait below see only this iteration's request.
        s.site.clearRequests();
        std::stop_source stop;
        std::thread caller([&] {
            web::WebRequestArgs args;
            args.url = s.site.url("/hang");
            web::webRequest(args, stop.get_token());
        });
        while (s.site.requests().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // settled in its wait
        const auto start = std::chrono::steady_clock::now();
        stop.request_stop();
        caller.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(AbortLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

void WakeLatency(benchmark::State& state)
{
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable changed;
        bool stopped = false;
        std::thread waiter([&] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopped; });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto start = std::chrono::steady_clock::now();
        {
            // The flag is written under the mutex, so the waiter cannot test it between this write
            // and its wait and then sleep through the notify.
            std::lock_guard lock(mutex);
            stopped = true;
        }
        changed.notify_one();
        waiter.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(WakeLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

} // namespace
