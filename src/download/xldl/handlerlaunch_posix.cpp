#include "handlerlaunch.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace xldl {
namespace {

// Frees the spawn attributes and file actions on every way out.
struct SpawnSettings {
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};
    bool ready = false;

    SpawnSettings()
    {
        if (posix_spawnattr_init(&attributes) != 0)
            return;
        if (posix_spawn_file_actions_init(&actions) != 0) {
            posix_spawnattr_destroy(&attributes);
            return;
        }
        ready = true;
    }
    ~SpawnSettings()
    {
        if (!ready)
            return;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
};

} // namespace

TaskStatus openWithDesktopHandler(const std::string& address)
{
    SpawnSettings settings;
    if (!settings.ready)
        return TaskStatus::SpawnFailed;

    // The handler should start clean: no blocked signals, SIGPIPE back to its default (the
    // program ignores it for its sockets), and none of the program's descriptors beyond the
    // standard three (a long-running torrent client would otherwise hold them open).
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&settings.attributes, &none);
    posix_spawnattr_setsigdefault(&settings.attributes, &defaults);
    posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addclosefrom_np(&settings.actions, 3);

    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xdg-open", &settings.actions, &settings.attributes, argv, environ) != 0) {
        return TaskStatus::SpawnFailed;
    }

    // Reap the child when it ends so it never lingers as a zombie; nobody waits for this.
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        }).detach();
    } catch (...) {
        // No thread to spare: the handler still runs; only its exit status is left unreaped.
    }
    return TaskStatus::Started;
}

} // namespace xldl
