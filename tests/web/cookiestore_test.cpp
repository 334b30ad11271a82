/*
 * Exercises the SQLite cookie store reached through storeCookie, storedCookies and
 * setCookieStorePath. The tests cover pair order and in-place updates, writers racing in two
 * threads or two processes, a writer killed mid-write, a file that is no database, owner-only
 * permissions, symbolic links at the folder or file, the default path without HOME, and a store
 * that cannot be written. Child processes run the helper named by COOKIE_STORE_HELPER with the
 * store file, a command and its operands; startHelper forks and execs it, and waitExitCode
 * collects its status. integrity opens the file with SQLite itself, so a damaged store is judged
 * independently of the code under test.
 */
#include "web/cookiestore.h"

#include "support/unprivileged.h"
#include "webtestsupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the helper program (optionally as the unprivileged user, from `nobodyDir`) and gives
// its pid.
pid_t startHelper(std::vector<std::string> args, const fs::path& nobodyDir = {}, int* outFd = nullptr)
{
    // With nobodyDir set, copyForNobody copies the helper there, and that copy is run instead.
    const bool unprivileged = !nobodyDir.empty();
    const std::string program =
        unprivileged ? testing_support::copyForNobody(COOKIE_STORE_HELPER, nobodyDir).string() : COOKIE_STORE_HELPER;
    // The pipe is made only when the caller asks for the child's output. A failed pipe returns -1
    // before forking.
    int pipeFds[2] = {-1, -1};
    if (outFd != nullptr && ::pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (outFd != nullptr) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::close(pipeFds[0]);
        }
        // The group is dropped before the user, because setgid would fail once the user is no
        // longer the superuser. Exit code 9 marks a failed drop and 8 a failed execv, distinct
        // from the helper's own 0.
        if (unprivileged && (::setgid(testing_support::kNobody) != 0 || ::setuid(testing_support::kNobody) != 0))
            ::_exit(9);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(8);
    }
    // The parent keeps only the read end, which the caller must close. Closing the write end here
    // lets a read see end-of-file once the child exits.
    if (outFd != nullptr) {
        ::close(pipeFds[1]);
        *outFd = pipeFds[0];
    }
    return pid;
}

int waitExitCode(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Opens the file with SQLite directly and asks it to check itself.
std::string integrity(const fs::path& file)
{
    sqlite3* db = nullptr;
    std::string answer = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // integrity_check answers a single row "ok" for a sound file. Otherwise the function
        // returns its first row or SQLite's error message.
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
        if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW)
            answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        else
            answer = sqlite3_errmsg(db);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
}

int countPairs(const std::optional<std::string>& text)
{
    // This counts '=' signs, so a value holding '=' counts twice. No stored text counts as zero.
    return text ? int(std::count(text->begin(), text->end(), '=')) : 0;
}

class CookieStore : public ::testing::Test {
protected:
    webtest::CookieStoreInTempDir store;
};

TEST_F(CookieStore, KeepsFirstSetOrderAndUpdatesInPlace)
{
    // Nothing is stored yet, so the read gives no text at all rather than an empty one.
    EXPECT_EQ(web::storedCookies("http://cd.ef"), std::nullopt);
    EXPECT_TRUE(web::storeCookie("http://cd.ef", "b", "1"));
    EXPECT_TRUE(web::storeCookie("http://cd.ef", "a", "2"));
    EXPECT_TRUE(web::storeCookie("http://cd.ef", "b", "3"));
    EXPECT_TRUE(web::storeCookie("http://cd.ef", "b", "3")); // unchanged
    EXPECT_TRUE(web::storeCookie("https://cd.ef", "s", "4"));
    EXPECT_TRUE(web::storeCookie("http://cd.ef", " c", "5")); // the separator's space is not the name's
    // b keeps its first place even though it was set again after a. http and https are kept apart,
    // and the space before c is not part of the name.
    EXPECT_EQ(web::storedCookies("http://cd.ef"), "b=3; a=2; c=5");
    EXPECT_EQ(web::storedCookies("https://cd.ef"), "s=4");
    EXPECT_TRUE(fs::exists(store.file())); // its folder was made
}

TEST_F(CookieStore, TwoThreadsWritingAtOnceLoseNothing)
{
    constexpr int kEach = 150;
    const auto writer = [](const std::string& prefix) {
        for (int i = 0; i < kEach; ++i)
            EXPECT_TRUE(web::storeCookie("http://two.threads", prefix + std::to_string(i), "v"));
    };
    {
        // Both threads join when the block ends, before the count. With 150 distinct names each,
        // that is 300 pairs.
        std::jthread first(writer, "a");
        std::jthread second(writer, "b");
    }
    EXPECT_EQ(countPairs(web::storedCookies("http://two.threads")), 2 * kEach);
}

TEST_F(CookieStore, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kEach = 150;
    web::storeCookie("http://two.proc", "first", "v"); // the file exists before both start
    const pid_t first = startHelper({store.file().string(), "write", "p", std::to_string(kEach)});
    const pid_t second = startHelper({store.file().string(), "write", "q", std::to_string(kEach)});
    EXPECT_EQ(waitExitCode(first), 0);
    EXPECT_EQ(waitExitCode(second), 0);
    EXPECT_EQ(countPairs(web::storedCookies("http://two.proc")), 2 * kEach + 1);
}

TEST_F(CookieStore, AWriterKilledMidWriteLeavesAnIntactStore)
{
    web::storeCookie("http://before.kill", "kept", "1");
    int out = -1;
    const pid_t writer = startHelper({store.file().string(), "loop", "k"}, {}, &out);
    char signal[8] = {};
    ASSERT_GT(::read(out, signal, sizeof signal), 0); // it is writing
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ::close(out);

    // After the kill, the file must pass SQLite's own check, keep the earlier pair, hold the pairs
    // the killed writer finished, and still accept writes.
    EXPECT_EQ(integrity(store.file()), "ok");
    EXPECT_EQ(web::storedCookies("http://before.kill"), "kept=1");
    EXPECT_GT(countPairs(web::storedCookies("http://killed.mid")), 20);
    EXPECT_TRUE(web::storeCookie("http://after.kill", "new", "1"));
    EXPECT_EQ(web::storedCookies("http://after.kill"), "new=1");
}

TEST_F(CookieStore, AFileThatIsNoDatabaseIsSetAsideAndReplaced)
{
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"text", "this is not a database, just some text that is long enough to matter\n"},
        {"damaged header", std::string("SQLite format 3") + std::string(1, '\0') + std::string(4000, '\xff')},
    };
    // Each case writes its content to a fresh store's file before any call. The first read finds
    // no cookies, the write leaves a working database, and exactly one copy named with the
    // damaged- suffix must remain beside it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        webtest::CookieStoreInTempDir fresh;
        fs::create_directories(fresh.file().parent_path());
        std::ofstream(fresh.file(), std::ios::binary) << c.content;

        EXPECT_EQ(web::storedCookies("http://cd.ef"), std::nullopt);
        EXPECT_TRUE(web::storeCookie("http://cd.ef", "a", "1"));
        EXPECT_EQ(web::storedCookies("http://cd.ef"), "a=1");
        EXPECT_EQ(integrity(fresh.file()), "ok");
        int setAside = 0;
        for (const auto& entry : fs::directory_iterator(fresh.file().parent_path()))
            setAside += entry.path().filename().string().starts_with("cookies.sqlite.damaged-");
        EXPECT_EQ(setAside, 1);
    }
}

fs::perms permissionsOf(const fs::path& path)
{
    // symlink_status reports on the path itself, not on what a link points to.
    return fs::symlink_status(path).permissions();
}

TEST_F(CookieStore, FolderAndFilesAreForThisUserOnly)
{
    const struct {
        const char* name;
        bool older; // a store an earlier version left open to others
    } cases[] = {{"new store", false}, {"older store", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        webtest::CookieStoreInTempDir fresh;
        const fs::path folder = fresh.file().parent_path();
        // In the older case, a helper creates the store, then the folder and files are opened to
        // others and the store is reopened. The next write must set the folder to 0700 and the
        // file and its -wal and -shm companions to 0600.
        if (c.older) {
            ASSERT_EQ(waitExitCode(startHelper({fresh.file().string(), "write", "p", "2"})), 0);
            ::chmod(folder.c_str(), 0755);
            for (const char* suffix : {"", "-wal", "-shm"})
                ::chmod((fresh.file().string() + suffix).c_str(), 0644);
            web::setCookieStorePath(fresh.file()); // reopened
        }
        EXPECT_TRUE(web::storeCookie("http://cd.ef", "a", "1"));
        EXPECT_EQ(permissionsOf(folder), fs::perms::owner_all);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            SCOPED_TRACE(suffix);
            EXPECT_EQ(permissionsOf(fresh.file().string() + suffix), fs::perms::owner_read | fs::perms::owner_write);
        }
    }
}

TEST_F(CookieStore, APlantedLinkIsNeverFollowed)
{
    const struct {
        const char* name;
        bool linkTheFolder;
    } cases[] = {{"link at the folder", true}, {"link at the file", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        webtest::CookieStoreInTempDir planted;
        const fs::path target = planted.dir() / "theirs";
        fs::create_directories(target);
        const fs::path folder = planted.file().parent_path();
        // With the folder or the file replaced by a link into target, storing must fail and
        // nothing is read back. target must stay empty, and the link itself must stay in place.
        if (c.linkTheFolder) {
            fs::create_directory_symlink(target, folder);
        } else {
            fs::create_directories(folder);
            fs::create_symlink(target / "cookies.sqlite", planted.file());
        }
        EXPECT_FALSE(web::storeCookie("http://cd.ef", "a", "1"));
        EXPECT_EQ(web::storedCookies("http://cd.ef"), std::nullopt);
        EXPECT_TRUE(fs::is_empty(target)) << "nothing written through the link";
        EXPECT_TRUE(fs::is_symlink(c.linkTheFolder ? folder : planted.file()));
    }
}

TEST_F(CookieStore, WithoutHomeOrDataHomeTheStoreStaysInTheUsersHome)
{
    const auto keep = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto home = keep("HOME");
    const auto dataHome = keep("XDG_DATA_HOME");
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    // With both variables unset, an empty path makes the store fall back to its default, which is
    // read before anything is restored.
    web::setCookieStorePath({});
    const fs::path path = web::cookieStorePath();
    // The environment and the fixture's path are restored before any assertion runs, so a failure
    // cannot leave this process altered.
    if (home)
        ::setenv("HOME", home->c_str(), 1);
    if (dataHome)
        ::setenv("XDG_DATA_HOME", dataHome->c_str(), 1);
    web::setCookieStorePath(store.file());

    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    // With HOME unset, the expected default lies under .local/share in the home directory from the
    // password database.
    EXPECT_EQ(path, fs::path(entry->pw_dir) / ".local" / "share" / "magrove" / "cookies.sqlite");
}

TEST_F(CookieStore, AReadOnlyStoreAnswersReadsAndIgnoresWrites)
{
    // Written by another process so no connection of ours keeps it open.
    ASSERT_EQ(waitExitCode(startHelper({store.file().string(), "write", "p", "2"})), 0);
    ::chmod(store.dir().c_str(), 0755);
    ::chmod(store.file().parent_path().c_str(), 0555);
    ::chmod(store.file().c_str(), 0444);
    // The superuser may write anything; check as the unprivileged user then.
    const fs::path nobodyDir = ::geteuid() == 0 ? store.dir() / "bin" : fs::path();
    // The bin folder lies inside the store's directory, which was opened to 0755 above so the
    // unprivileged user can reach it and the store folder.
    if (!nobodyDir.empty())
        fs::create_directory(nobodyDir);
    // The read-only command is given the address and the text it should read back: p0 and p1, from
    // the earlier write of two pairs with prefix p.
    EXPECT_EQ(
        waitExitCode(startHelper({store.file().string(), "read-only", "http://two.proc", "p0=v; p1=v"}, nobodyDir)), 0);
    ::chmod(store.file().parent_path().c_str(), 0755);
}

} // namespace
