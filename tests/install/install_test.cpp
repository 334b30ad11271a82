// The install: `cmake --install` of this build into a temporary prefix, the files it lays
// out, and the installed program (with a driver that plays the user, drivenprogram.cpp) run
// as the unprivileged user and as root on the offscreen platform. Whatever the unprivileged
// user needs lies in a folder of the test's own that it may enter: the checkout and the
// build tree may not be open to it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/tempdir.h"
#include "support/unprivileged.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::kNobody;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& bytes, fs::perms perms = fs::perms(0644))
{
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, perms);
}

struct Outcome {
    int code = -1;
    std::string output; // standard output and error together
};

// Runs `argv` with exactly `env`, as the unprivileged user when `asNobody` (through setpriv,
// as an administrator would), and gives up after a minute.
Outcome run(std::vector<std::string> argv, const std::vector<std::string>& env, bool asNobody = false)
{
    if (asNobody) {
        const std::string id = std::to_string(kNobody);
        argv.insert(argv.begin(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        std::vector<char*> args;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        std::vector<std::string> envCopy = env;
        std::vector<char*> envp;
        for (std::string& entry : envCopy)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) == 0) {
            ::kill(pid, SIGKILL);
            outcome.output += "\n[killed after a minute]";
            break;
        }
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        outcome.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && outcome.output.find("[killed") == std::string::npos)
        outcome.code = WEXITSTATUS(status);
    return outcome;
}

bool contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// Every entry under `root` (itself included) with what could change: type, mode, owner,
// size, time of last change, link target and content.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    auto note = [&](const fs::path& path) {
        struct stat info { };
        ::lstat(path.c_str(), &info);
        std::ostringstream facts;
        facts << std::oct << info.st_mode << std::dec << ' ' << info.st_uid << ':' << info.st_gid << ' ' << info.st_size
              << ' ' << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec;
        if (S_ISLNK(info.st_mode))
            facts << " -> " << fs::read_symlink(path).string();
        else if (S_ISREG(info.st_mode))
            facts << " #" << std::hash<std::string>{}(readFile(path));
        entries[fs::relative(path, root.parent_path()).string()] = facts.str();
    };
    note(root);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        note(entry.path());
    return entries;
}

// A temporary folder open to the unprivileged user, with an install of this build in
// `prefix`, a home for each user, and on PATH an xdg-open that records what it is given.
class Installed : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::chmod(dir.path().c_str(), 0755);
        const Outcome install =
            run({MAGROVE_CMAKE, "--install", MAGROVE_BUILD_DIR, "--prefix", prefix.string()}, {"PATH=/usr/bin:/bin"});
        ASSERT_EQ(install.code, 0) << install.output;

        fs::create_directory(dir.path() / "bin");
        writeFile(dir.path() / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$HOME/xdg-open.log\"\n",
            fs::perms(0755));
        for (const fs::path& home : {nobodyHome, rootHome}) {
            fs::create_directory(home);
            ::chmod(home.c_str(), 0700);
        }
        ASSERT_EQ(::chown(nobodyHome.c_str(), kNobody, kNobody), 0);
        copySanitizerSuppressions();
    }

    // The driven program beside the installed one.
    fs::path placeDriven(const fs::path& folder)
    {
        const fs::path driven = folder / "magrove-driven";
        fs::copy_file(MAGROVE_DRIVEN, driven);
        ::chmod(driven.c_str(), 0755);
        return driven;
    }

    // Runs the driven program in `scenario` on the offscreen platform.
    Outcome start(const fs::path& driven, const std::string& scenario, bool asNobody)
    {
        std::vector<std::string> env{"HOME=" + (asNobody ? nobodyHome : rootHome).string(),
            "PATH=" + (dir.path() / "bin").string() + ":/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen"};
        for (const auto& [name, value] : sanitizerOptions)
            env.push_back(name + "=" + value);
        return run({driven.string(), scenario}, env, asNobody);
    }

    // The sanitizer settings of the test run, with their suppression files copied where the
    // unprivileged user can read them.
    void copySanitizerSuppressions()
    {
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            const char* set = std::getenv(name);
            if (set == nullptr)
                continue;
            std::string value = set;
            const std::size_t at = value.find("suppressions=");
            if (at != std::string::npos) {
                const std::size_t from = at + 13;
                const std::size_t end = value.find(':', from);
                const fs::path copy = dir.path() / (std::string(name) + ".supp");
                std::error_code ignored;
                fs::copy_file(value.substr(from, end - from), copy, ignored);
                ::chmod(copy.c_str(), 0644);
                value.replace(from, end == std::string::npos ? std::string::npos : end - from, copy.string());
            }
            sanitizerOptions.emplace_back(name, value);
        }
    }

    static fs::path marker(const fs::path& home) { return home / ".config" / "magrove" / "cls.cls"; }

    testing_support::TempDir dir;
    fs::path prefix = dir.path() / "usr";
    fs::path programFolder = prefix / "lib" / "magrove";
    fs::path nobodyHome = dir.path() / "nobody";
    fs::path rootHome = dir.path() / "root";
    std::vector<std::pair<std::string, std::string>> sanitizerOptions;
};

const std::string kNotice = "box 首次运行公告 | 声明 本软件只供搜索服务";

TEST_F(Installed, LaysOutProgramLibraryLinkMenuEntryIconAndMetadata)
{
    EXPECT_TRUE(fs::is_regular_file(programFolder / "magrove"));
    EXPECT_EQ(readFile(programFolder / "xldl.dll"), readFile(MAGROVE_XLDL_PATH));
    EXPECT_EQ(fs::read_symlink(prefix / "bin" / "magrove"), "../lib/magrove/magrove");
    EXPECT_EQ(fs::canonical(prefix / "bin" / "magrove"), fs::canonical(programFolder / "magrove"));

    const std::string id = MAGROVE_APP_ID;
    const fs::path desktop = prefix / "share" / "applications" / (id + ".desktop");
    const fs::path metainfo = prefix / "share" / "metainfo" / (id + ".metainfo.xml");
    // The menu entry starts what bin/ holds and shows the icon that was installed.
    const std::string entry = readFile(desktop);
    EXPECT_TRUE(contains(entry, "\nExec=magrove\n")) << entry;
    EXPECT_TRUE(contains(entry, "\nIcon=" + id + "\n")) << entry;
    const fs::path icons = prefix / "share" / "icons" / "hicolor";
    EXPECT_TRUE(fs::is_regular_file(icons / "scalable" / "apps" / (id + ".svg")));
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const std::string png =
            readFile(icons / (std::to_string(size) + "x" + std::to_string(size)) / "apps" / (id + ".png"));
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // The header's width and height (big-endian, at bytes 16 and 20).
        EXPECT_EQ(static_cast<unsigned char>(png[18]) * 256 + static_cast<unsigned char>(png[19]), size);
        EXPECT_EQ(static_cast<unsigned char>(png[22]) * 256 + static_cast<unsigned char>(png[23]), size);
    }

    const Outcome desktopCheck = run({"desktop-file-validate", desktop.string()}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(desktopCheck.code, 0) << desktopCheck.output;
    EXPECT_EQ(desktopCheck.output, "");
    const Outcome metainfoCheck =
        run({"appstreamcli", "validate", "--no-net", "--no-color", metainfo.string()}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(metainfoCheck.code, 0) << metainfoCheck.output;
}

// The whole first use of an installed copy by an ordinary user: the notice, the marker in
// the configuration folder, no notice the next time, a hand-off through the installed
// library, and an install tree exactly as it was.
TEST_F(Installed, RunsForAnUnprivilegedUserWithoutWritingItsTree)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as the unprivileged user";
    const fs::path driven = placeDriven(programFolder);
    const auto before = snapshot(prefix);

    const Outcome first = start(driven, "start", true);
    EXPECT_EQ(first.code, 0) << first.output;
    EXPECT_TRUE(contains(first.output, kNotice)) << first.output;
    EXPECT_TRUE(contains(first.output, "started\nexit 0\n")) << first.output;
    EXPECT_EQ(readFile(marker(nobodyHome)), "Yes");
    for (const fs::path& folder : {nobodyHome / ".config", nobodyHome / ".config" / "magrove"}) {
        struct stat info { };
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
        EXPECT_EQ(info.st_uid, kNobody) << folder;
    }

    const Outcome second = start(driven, "start", true);
    EXPECT_EQ(second.code, 0) << second.output;
    EXPECT_FALSE(contains(second.output, "box ")) << second.output;
    EXPECT_TRUE(contains(second.output, "started\n")) << second.output;

    const Outcome handOff = start(driven, "handoff", true);
    EXPECT_EQ(handOff.code, 0) << handOff.output;
    EXPECT_FALSE(contains(handOff.output, "box ")) << handOff.output;
    EXPECT_TRUE(contains(handOff.output, "loaded " + (programFolder / "xldl.dll").string() + "\n")) << handOff.output;
    // The library hands the link's magnet address to xdg-open, which does not wait for it.
    const fs::path opened = nobodyHome / "xdg-open.log";
    for (int wait = 0; wait < 200 && !contains(readFile(opened), "\n"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(readFile(opened).starts_with("magnet:?xt=urn:btih:")) << readFile(opened);

    EXPECT_EQ(snapshot(prefix), before);
}

// Root may write anywhere, and still nothing goes into the install tree: the marker goes to
// root's configuration folder, and a missing library is reported, not written.
TEST_F(Installed, WritesNothingIntoItsTreeEvenAsRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    fs::remove(programFolder / "xldl.dll");
    const fs::path driven = placeDriven(programFolder);
    const auto before = snapshot(prefix);

    const Outcome handOff = start(driven, "handoff", false);
    EXPECT_EQ(handOff.code, 0) << handOff.output;
    EXPECT_TRUE(contains(handOff.output, kNotice)) << handOff.output;
    EXPECT_TRUE(contains(handOff.output,
        "box 提示 | 无法加载下载组件： " + (programFolder / "xldl.dll").string() +
            " 该文件缺失或不可用，请重新安装本软件。\n"))
        << handOff.output;
    EXPECT_FALSE(contains(handOff.output, "loaded ")) << handOff.output;
    EXPECT_EQ(readFile(marker(rootHome)), "Yes");

    EXPECT_EQ(snapshot(prefix), before);
}

// An unpacked copy in a folder only root may write: installed for the unprivileged user
// (the marker in its configuration folder), a copy of its own for root (the marker beside
// the program).
TEST_F(Installed, UnpackedCopyIsInstalledForWhoCannotWriteItsFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as the unprivileged user";
    const fs::path unpacked = dir.path() / "magrove-unpacked";
    fs::create_directory(unpacked);
    ::chmod(unpacked.c_str(), 0755);
    const fs::path driven = placeDriven(unpacked);

    const Outcome asNobody = start(driven, "start", true);
    EXPECT_TRUE(contains(asNobody.output, kNotice)) << asNobody.output;
    EXPECT_EQ(readFile(marker(nobodyHome)), "Yes");
    EXPECT_FALSE(fs::exists(unpacked / "cls.cls"));

    const Outcome asRoot = start(driven, "start", false);
    EXPECT_TRUE(contains(asRoot.output, kNotice)) << asRoot.output;
    EXPECT_EQ(readFile(unpacked / "cls.cls"), "Yes");
    EXPECT_FALSE(fs::exists(marker(rootHome)));
}

} // namespace
