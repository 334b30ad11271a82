// Starting a cpp-httplib server that has been bound already, so that stopping it is never lost.
//
// httplib's Server::stop() does nothing until the listening loop has begun; a stop that comes
// right after the thread was started would leave the loop running and its join hanging. So
// this returns only once the loop runs (or has ended, when listening failed).
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace testsite {

inline std::thread listenInBackground(httplib::Server& server)
{
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([&server, ended] {
        server.listen_after_bind();
        *ended = true;
    });
    while (!server.is_running() && !*ended)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return thread;
}

} // namespace testsite
