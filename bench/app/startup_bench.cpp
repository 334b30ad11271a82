// Start-up to the window shown, and resident memory once idle: the real main window (with
// the shell's wiring and mainWindowReady, which starts the first update check) beside a
// bare Qt program that shows one empty 792 x 552 window (bench_bare_window). Each figure
// comes from a fresh process, both programs alternating in the same run, on the offscreen
// platform.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "app/qt/mainwindow.h"
#include "app/qt/program.h"
#include "app/startup.h"
#include "core/rundirectory.h"
#include "core/worker.h"
#include "shownreporter.h"

// Declared so that posix_spawn can pass this process's environment to each child, including the
// QT_QPA_PLATFORM value that main may set.
extern char** environ;

namespace {

using startupbench::ShownReporter;

// Runs inside a child started with "--child-app". ShownReporter prints "shown" on the first paint,
// then the resident kB 500 ms later, and then quits the loop. The window lives in an inner scope,
// so it is destroyed and the workers are joined before releaseAppState gets the state.
int runChild(int argc, char** argv, const char* runDirectory)
{
    QApplication application(argc, argv);
    core::setRunDirectoryForTests(runDirectory); // holds an accepted marker: no notice
    auto state = std::make_unique<core::AppState>();
    {
        app::MainWindow window;
        app::wireEvents(window, *state);
        ShownReporter reporter(&window);
        window.show();
        // The event loop runs only when mainWindowReady returns true. Otherwise the child can end
        // before printing both lines, and the parent keeps 0 for each line it never read.
        if (app::mainWindowReady(*state, window))
            QApplication::exec();
        // Joined while the window and the state still exist, so no worker outlives them.
        core::Worker::joinAll();
    }
    app::releaseAppState(state);
    return 0;
}

// Any figure that the child never printed stays at 0.
struct ChildFigures {
    double shownMs = 0;
    double rssKb = 0;
};

// Starts program with mode and runDirectory as argv[1] and argv[2], and its stdout goes to a pipe.
// shownMs is the wall time from just before the spawn to the first line. rssKb is the second line
// read as a number. A pipe or spawn failure returns zeros.
ChildFigures spawnChild(const std::string& program, const char* mode, const std::string& runDirectory)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout becomes the write end, and the read end is closed there.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* args[] = {
        const_cast<char*>(program.c_str()), const_cast<char*>(mode), const_cast<char*>(runDirectory.c_str()), nullptr};
    // The clock starts before posix_spawn, so the figure includes process creation, Qt start-up
    // and the first paint.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ChildFigures figures;
    if (spawned == 0) {
        FILE* reader = ::fdopen(out[0], "r");
        char line[64];
        if (std::fgets(line, sizeof line, reader))
            figures.shownMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (std::fgets(line, sizeof line, reader))
            figures.rssKb = std::atof(line);
        std::fclose(reader);
        int status = 0;
        ::waitpid(pid, &status, 0);
    } else {
        ::close(out[0]);
    }
    return figures;
}

std::string gSelf;
std::string gFloor;
std::string gRunDirectory;

// Each iteration runs the floor and then the real program. Only the real program's time to window
// shown is the manual time. The counters are means over the iterations, and the ratios are ratios
// of sums, which equal ratios of means because n is shared. For example, 10 runs averaging 80 ms
// and 240 ms give time_ratio 3.0.
void BM_StartupToWindowShown(benchmark::State& state)
{
    double floorMs = 0, appMs = 0, floorKb = 0, appKb = 0;
    for (auto _ : state) {
        const ChildFigures floor = spawnChild(gFloor, "", gRunDirectory);
        const ChildFigures real = spawnChild(gSelf, "--child-app", gRunDirectory);
        state.SetIterationTime(real.shownMs / 1000.0);
        floorMs += floor.shownMs;
        appMs += real.shownMs;
        floorKb += floor.rssKb;
        appKb += real.rssKb;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = floorMs / n;
    state.counters["app_ms"] = appMs / n;
    state.counters["time_ratio"] = appMs / floorMs;
    // For example, a mean of 30720 kB gives 30 MB.
    state.counters["floor_rss_MB"] = floorKb / n / 1024;
    state.counters["app_rss_MB"] = appKb / n / 1024;
    state.counters["rss_ratio"] = appKb / floorKb;
}
BENCHMARK(BM_StartupToWindowShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Checked first, so a child never creates a run directory or runs benchmarks.
    if (argc >= 2 && std::string(argv[1]) == "--child-app")
        return runChild(argc, argv, argc >= 3 ? argv[2] : "");

    // Set only when the variable is empty. Children inherit it through environ.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The child re-runs this same binary, and the floor is expected in the same directory.
    gSelf = std::filesystem::read_symlink("/proc/self/exe").native();
    gFloor = (std::filesystem::path(gSelf).parent_path() / "bench_bare_window").native();
    const std::filesystem::path run =
        std::filesystem::temp_directory_path() / ("magrove-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(run);
    // Written before any child starts. Each child gets this directory through argv[2].
    std::ofstream(run / "cls.cls", std::ios::binary) << "Yes";
    gRunDirectory = run.native();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(run);
    return 0;
}
