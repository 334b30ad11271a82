#include "core/worker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace core {

struct Worker::Thread {
    std::jthread thread;
    std::atomic<bool> finished{false};
};

namespace {

// A plain pointer to the token held by the worker's own frame. A thread_local with a
// destructor must not be used here: MinGW-w64 runs such destructors after its emulated TLS
// block has been freed, so ~stop_token would release whatever the heap wrote there.
thread_local const std::stop_token* tlsToken = nullptr;

// Every started thread stays registered until someone has joined it. Joining happens on
// the reaper thread (for stopped workers) or in joinAll(), never on a stopping caller.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<Worker::Thread>> live; // started, not yet handed over
    std::deque<std::shared_ptr<Worker::Thread>> toReap; // stopped, waiting to be joined
    int reaping = 0; // joins in progress on the reaper
    bool reaperStarted = false;
};

// Never destroyed: threads may still be running while static destructors run.
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

void reaperLoop()
{
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    for (;;) {
        r.changed.wait(lock, [&] { return !r.toReap.empty(); });
        auto t = std::move(r.toReap.front());
        r.toReap.pop_front();
        ++r.reaping;
        lock.unlock();
        if (t->thread.joinable())
            t->thread.join();
        t.reset();
        lock.lock();
        --r.reaping;
        r.changed.notify_all();
    }
}

// Called with the registry locked.
void ensureReaper(Registry& r)
{
    if (r.reaperStarted)
        return;
    try {
        // Detached: it only ever waits or joins, and the process may end while it waits.
        std::thread(reaperLoop).detach();
        r.reaperStarted = true;
    } catch (const std::system_error&) {
        // No reaper: stopped threads stay queued until joinAll().
    }
}

} // namespace

std::stop_token currentStopToken()
{
    return tlsToken ? *tlsToken : std::stop_token();
}

Worker::~Worker()
{
    stop();
}

Worker::Worker(Worker&& other) noexcept : thread_(std::move(other.thread_))
{
}

Worker& Worker::operator=(Worker&& other) noexcept
{
    if (this != &other) {
        stop();
        thread_ = std::move(other.thread_);
    }
    return *this;
}

bool Worker::start(std::function<void(std::stop_token)> body, std::function<void()> onFailure)
{
    stop();
    auto t = std::make_shared<Thread>();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    try {
        // The registry lock is held until the thread object is in place, so joinAll() cannot
        // miss a thread that is just starting.
        t->thread = std::jthread(
            [body = std::move(body), onFailure = std::move(onFailure), raw = t.get()](std::stop_token token) {
                tlsToken = &token;
                // An exception out of a thread ends the whole program; one out of a body (a site
                // that makes a routine run out of memory) ends only its run.
                try {
                    body(token);
                } catch (...) {
                    if (onFailure && !token.stop_requested()) {
                        try {
                            onFailure();
                        } catch (...) {
                        }
                    }
                }
                tlsToken = nullptr;
                raw->finished.store(true, std::memory_order_release);
            });
    } catch (const std::system_error&) {
        return false;
    }
    r.live.push_back(t);
    thread_ = std::move(t);
    return true;
}

void Worker::stop()
{
    if (!thread_)
        return;
    auto t = std::move(thread_);
    t->thread.request_stop();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // joinAll() may already have taken it.
    if (std::find(r.live.begin(), r.live.end(), t) == r.live.end())
        return;
    std::erase(r.live, t);
    r.toReap.push_back(std::move(t));
    ensureReaper(r);
    r.changed.notify_all();
}

bool Worker::isActive() const
{
    return thread_ && !thread_->finished.load(std::memory_order_acquire);
}

std::thread::id Worker::id() const
{
    return thread_ ? thread_->thread.get_id() : std::thread::id{};
}

void Worker::joinAll()
{
    Registry& r = registry();
    std::vector<std::shared_ptr<Thread>> mine;
    {
        std::unique_lock lock(r.mutex);
        for (auto& t : r.live)
            t->thread.request_stop();
        for (auto& t : r.toReap)
            t->thread.request_stop();
        mine = std::move(r.live);
        r.live.clear();
        mine.insert(mine.end(), r.toReap.begin(), r.toReap.end());
        r.toReap.clear();
    }
    for (auto& t : mine)
        if (t->thread.joinable())
            t->thread.join();
    // A join the reaper has begun must end before we can say no thread is left.
    std::unique_lock lock(r.mutex);
    r.changed.wait(lock, [&] { return r.reaping == 0; });
}

} // namespace core
