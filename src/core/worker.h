// A worker thread that can be stopped at once and is joined off the window thread.
//
// Contract:
// - A Worker is owned by one thread (the window thread, through AppState) and is not shared.
//   It is move-only; its methods are not thread-safe against each other.
// - start() runs the body on a new std::jthread. Inside the body, currentStopToken() gives
//   the worker's own token, so the window operations it calls can be dropped once it stops.
// - stop() requests stop and hands the thread to a reaper that joins it later: it never
//   blocks the caller and never waits for an operation in progress. The body must honour its
//   token in every blocking call (network, sleeps) so the thread really ends.
// - Destroying a Worker stops it the same way.
// - Nothing the body throws leaves the thread: the throw ends the body, and `onFailure`
//   (when given) then runs on the same thread, unless the worker has been stopped, so the
//   caller can end its run as a failed one would. What onFailure throws is dropped.
// - joinAll() stops and joins every thread ever started here; the program calls it once at
//   exit, before the window is destroyed, and tests call it in their tear-down.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

namespace core {

// The stop token of the worker running on this thread; a token that is never stopped on
// any other thread (the window thread, a test's main thread).
std::stop_token currentStopToken();

class Worker {
public:
    Worker() = default;
    ~Worker();
    Worker(Worker&& other) noexcept;
    Worker& operator=(Worker&& other) noexcept;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Stops a thread this Worker still holds, then starts `body` on a new one. Gives false
    // (and holds no thread) when the system cannot create a thread.
    bool start(std::function<void(std::stop_token)> body, std::function<void()> onFailure = {});
    // Requests stop and lets go of the thread; a no-op without one.
    void stop();
    // True while a thread is held whose body has not returned.
    bool isActive() const;
    // The held thread's id; a default id without one.
    std::thread::id id() const;

    // Requests stop of every worker thread and joins them all, including those already
    // handed to the reaper. Returns when no worker thread is left.
    static void joinAll();

    struct Thread;

private:
    std::shared_ptr<Thread> thread_;
};

} // namespace core
