// Carries window operations from worker threads to the window thread, for the
// implementations of WindowOps (the Qt window and the recording window of the tests).
//
// Contract:
// - Constructed on the window thread; that thread is the one the calls run on.
// - `post` queues a task to run later on the window thread; any thread may call it. A task
//   that is destroyed without having run (its queue went away) counts as dropped. It must
//   hand the task over through a mutex of its own (a locked queue), which orders the
//   caller's writes before the task also for the thread sanitizer.
// - run() on the window thread runs the operation at once. On any other thread it posts the
//   operation and waits until it has run, or until the calling worker's stop token
//   (currentStopToken()) is stopped while the operation has not begun: then the operation is
//   dropped for good and run() gives false. On the window thread the posted task checks the
//   token first and drops the operation when it is stopped. Once begun, an operation runs to
//   its end, and its caller waits for that, so it may capture the caller's variables by
//   reference.
#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace core {

class WindowCall {
public:
    using Post = std::function<void(std::function<void()>)>;

    explicit WindowCall(Post post);

    bool onWindowThread() const { return std::this_thread::get_id() == windowThread_; }

    // True when the operation ran.
    bool run(const std::function<void()>& operation) const;

    // The operation's result, or `neutral` when it was dropped.
    template <class R, class F> R call(F&& operation, R neutral) const
    {
        R result = neutral;
        if (!run([&] { result = operation(); }))
            return neutral;
        return result;
    }

private:
    Post post_;
    std::thread::id windowThread_;
};

} // namespace core
