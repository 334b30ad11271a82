/*
 * Runs window operations for workers by posting a task to the window thread and waiting on a
 * shared Pending record. Its stage goes from Pending to Running and then Done. It goes to Dropped
 * instead when the task is destroyed unrun, when the task finds the token stopped, or when the
 * caller sees the stop before the task begins. Every change of stage happens under the record's
 * mutex, so exactly one side decides the fate of a pending operation.
 */
#include "core/windowcall.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/worker.h"

namespace core {

namespace {

enum class Stage { Pending, Running, Done, Dropped };

struct Pending {
    std::mutex mutex;
    std::condition_variable_any changed;
    Stage stage = Stage::Pending;
};

// Held by the posted task: if the task is destroyed unrun (its queue went away), the caller
// must not wait for ever.
struct DropGuard {
    explicit DropGuard(std::shared_ptr<Pending> p) : pending(std::move(p)) { }
    DropGuard(const DropGuard&) = delete;
    DropGuard& operator=(const DropGuard&) = delete;
    std::shared_ptr<Pending> pending;
    ~DropGuard()
    {
        std::lock_guard lock(pending->mutex);
        if (pending->stage == Stage::Pending) {
            pending->stage = Stage::Dropped;
            pending->changed.notify_all();
        }
    }
};

} // namespace

WindowCall::WindowCall(Post post) : post_(std::move(post)), windowThread_(std::this_thread::get_id())
{
}

bool WindowCall::run(const std::function<void()>& operation) const
{
    if (onWindowThread()) {
        operation();
        return true;
    }
    std::stop_token token = currentStopToken();
    if (token.stop_requested())
        return false;
    auto pending = std::make_shared<Pending>();
    auto guard = std::make_shared<DropGuard>(pending);
    const std::function<void()>* op = &operation;
    post_([guard, token, op] {
        Pending& p = *guard->pending;
        {
            std::lock_guard lock(p.mutex);
            if (p.stage != Stage::Pending)
                return;
            if (token.stop_requested()) {
                p.stage = Stage::Dropped;
                p.changed.notify_all();
                return;
            }
            p.stage = Stage::Running;
        }
        // The caller waits for a begun operation, so `op` is still alive here.
        (*op)();
        std::lock_guard lock(p.mutex);
        p.stage = Stage::Done;
        p.changed.notify_all();
    });
    // Once the caller lets go of its share, the posted task is the guard's only owner, so
    // destroying that task unrun marks the operation Dropped and wakes the caller.
    guard.reset();
    std::unique_lock lock(pending->mutex);
    for (;;) {
        if (pending->stage == Stage::Done)
            return true;
        if (pending->stage == Stage::Dropped)
            return false;
        if (pending->stage == Stage::Pending && token.stop_requested()) {
            // If the task runs later, it sees Dropped and returns without running the operation.
            pending->stage = Stage::Dropped;
            return false;
        }
        // A Running operation is waited for without the token because op points into the caller's
        // frame; the stop-aware wait wakes on a stop so the Pending check can drop it.
        if (pending->stage == Stage::Running)
            pending->changed.wait(lock); // a begun operation always ends
        else
            pending->changed.wait(lock, token, [&] { return pending->stage != Stage::Pending; });
    }
}

} // namespace core
