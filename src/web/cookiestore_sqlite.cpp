#include "web/cookiestore.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace web {
namespace {

namespace fs = std::filesystem;

// Both workers and every running copy share the file: waits for another writer are
// short because every transaction is.
constexpr int kBusyTimeoutMs = 5000;

std::mutex pathMutex;
std::optional<fs::path> chosenPath;
std::atomic<unsigned> pathGeneration{0};

// The user's home from the password database; empty when it has none.
fs::path passwordHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384u);
    passwd entry{};
    passwd* found = nullptr;
    while (
        ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return {};
    return found->pw_dir;
}

// Empty when there is no home to keep it in: then there is no store, rather than one in a
// folder shared with other users.
fs::path defaultPath()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (dataHome != nullptr && dataHome[0] == '/')
        base = dataHome;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        base = fs::path(home) / ".local" / "share";
    else if (const fs::path home = passwordHome(); !home.empty())
        base = home / ".local" / "share";
    else
        return {};
    return base / "magrove" / "cookies.sqlite";
}

// Takes group and other permissions off a file or folder of this user's. Never follows a
// symbolic link.
void makePrivate(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd == -1)
        return;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::fchmod(fd, info.st_mode & 07700);
    ::close(fd);
}

// The store's folder, made for this user only (missing parents too). A symbolic link or
// anything but a folder there is refused: whoever planted it would get the cookies.
bool preparePrivateFolder(const fs::path& folder)
{
    struct stat info { };
    if (::lstat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return false;
        const fs::path parent = folder.parent_path();
        if (parent != folder && ::lstat(parent.c_str(), &info) != 0 && !preparePrivateFolder(parent))
            return false;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::lstat(folder.c_str(), &info) != 0)
            return false;
    }
    if (!S_ISDIR(info.st_mode))
        return false;
    makePrivate(folder);
    return true;
}

// Creates the database file for this user only before SQLite does (its own files, the
// -wal and -shm, take the database's permissions), and tightens those of an older store.
void preparePrivateFiles(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd != -1) {
        ::close(fd);
        return;
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        makePrivate(file.string() + suffix);
}

bool isDamaged(int code)
{
    code &= 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// One statement without results; gives the SQLite result code.
int exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The calling thread's connection to the store, opened on first use and reopened after
// the store moved or turned out to be damaged.
class Connection {
public:
    ~Connection() { close(); }

    sqlite3* get()
    {
        const unsigned generation = pathGeneration.load();
        if (db_ != nullptr && generation == generation_)
            return db_;
        close();
        generation_ = generation;
        path_ = cookieStorePath();
        open(true);
        return db_;
    }

    // A statement prepared once per connection; the caller resets it after use.
    sqlite3_stmt* statement(const char* sql)
    {
        if (db_ == nullptr)
            return nullptr;
        sqlite3_stmt*& cached = statements_[sql];
        if (cached == nullptr)
            sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached, nullptr);
        return cached;
    }

    // After a statement reported a damaged file: set it aside and start afresh.
    void recover()
    {
        close();
        setAside(path_);
        open(false);
    }

private:
    void close()
    {
        for (auto& [sql, statement] : statements_)
            sqlite3_finalize(statement);
        statements_.clear();
        sqlite3_close_v2(db_); // safe on nullptr
        db_ = nullptr;
    }

    void open(bool mayRecover)
    {
        // ":memory:" is a store of this connection's own, with no file (the fuzz targets').
        const bool inMemory = path_ == ":memory:";
        if (path_.empty() || (!inMemory && !preparePrivateFolder(path_.parent_path())))
            return;
        if (!inMemory)
            preparePrivateFiles(path_);
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
        if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            close();
            openImmutable();
            return;
        }
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        if (sqlite3_db_readonly(db_, "main") == 1) {
            // A store we may not write: reads only. A WAL file needs its shared-memory file,
            // which a read-only folder may not let us make; then read it as it stands.
            if (exec(db_, "SELECT count(*) FROM sqlite_master") != SQLITE_OK) {
                close();
                openImmutable();
            }
            return;
        }
        int rc = exec(db_, "PRAGMA journal_mode=WAL");
        if (rc == SQLITE_OK)
            rc = exec(db_, "PRAGMA synchronous=NORMAL");
        if (rc == SQLITE_OK)
            rc = exec(db_,
                "CREATE TABLE IF NOT EXISTS cookies(site TEXT NOT NULL, name TEXT NOT NULL,"
                " value TEXT NOT NULL, PRIMARY KEY(site, name))");
        if (rc != SQLITE_OK && isDamaged(sqlite3_extended_errcode(db_)) && mayRecover) {
            close();
            setAside(path_);
            open(false);
        }
    }

    void openImmutable()
    {
        const std::string uri = "file:" + path_.string() + "?immutable=1";
        const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
        if (sqlite3_open_v2(uri.c_str(), &db_, flags, nullptr) != SQLITE_OK)
            close();
    }

    // Moves a damaged store aside (kept for inspection) under a lock file, so two copies of
    // the program that both saw the damage move it once and never move a fresh store.
    static void setAside(const fs::path& path)
    {
        const std::string lockPath = path.string() + ".lock";
        const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock != -1)
            ::flock(lock, LOCK_EX);
        if (stillDamaged(path)) {
            const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
            std::error_code ignored;
            fs::rename(path, path.string() + ".damaged-" + std::to_string(stamp), ignored);
            fs::remove(path.string() + "-wal", ignored);
            fs::remove(path.string() + "-shm", ignored);
        }
        if (lock != -1)
            ::close(lock); // releases the lock
    }

    static bool stillDamaged(const fs::path& path)
    {
        sqlite3* db = nullptr;
        bool damaged = false;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK) {
                const int rc = sqlite3_step(statement);
                damaged = rc == SQLITE_ROW
                    ? std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) != "ok"
                    : isDamaged(sqlite3_extended_errcode(db));
            } else {
                damaged = isDamaged(sqlite3_extended_errcode(db));
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close_v2(db);
        return damaged;
    }

    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> statements_; // keyed by the literal's address
    unsigned generation_ = ~0u;
    fs::path path_;
};

thread_local Connection connection;

// The thread's cached statement for `sql`, reset for its next use on scope exit.
struct Statement {
    Statement(sqlite3*, const char* sql) : handle(connection.statement(sql)) { }
    ~Statement()
    {
        if (handle != nullptr) {
            sqlite3_reset(handle);
            sqlite3_clear_bindings(handle);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void bind(int index, std::string_view text)
    {
        sqlite3_bind_text(handle, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    }
    sqlite3_stmt* handle = nullptr;
};

std::optional<AnsiText> readOnce(sqlite3* db, std::string_view site, int& rc)
{
    Statement select(db, "SELECT name, value FROM cookies WHERE site = ?1 ORDER BY rowid");
    rc = sqlite3_errcode(db);
    if (select.handle == nullptr)
        return std::nullopt;
    select.bind(1, site);
    AnsiText text;
    while ((rc = sqlite3_step(select.handle)) == SQLITE_ROW) {
        if (!text.empty())
            text += "; ";
        text.append(reinterpret_cast<const char*>(sqlite3_column_text(select.handle, 0)),
            std::size_t(sqlite3_column_bytes(select.handle, 0)));
        text += '=';
        text.append(reinterpret_cast<const char*>(sqlite3_column_text(select.handle, 1)),
            std::size_t(sqlite3_column_bytes(select.handle, 1)));
    }
    if (rc != SQLITE_DONE)
        return std::nullopt;
    if (text.empty())
        return std::nullopt;
    return text;
}

// Whether the cookie already holds this value, so an unchanged write costs one read.
bool holds(sqlite3* db, std::string_view site, std::string_view name, std::string_view value)
{
    Statement select(db, "SELECT value = ?3 FROM cookies WHERE site = ?1 AND name = ?2");
    if (select.handle == nullptr)
        return false;
    select.bind(1, site);
    select.bind(2, name);
    select.bind(3, value);
    return sqlite3_step(select.handle) == SQLITE_ROW && sqlite3_column_int(select.handle, 0) == 1;
}

int writeOnce(sqlite3* db, std::string_view site, std::string_view name, std::string_view value)
{
    if (holds(db, site, name, value))
        return SQLITE_OK;
    int rc = exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return sqlite3_extended_errcode(db);
    {
        // The upsert keeps the row (and so the cookie's place in the order) of a known name.
        Statement upsert(db,
            "INSERT INTO cookies(site, name, value) VALUES (?1, ?2, ?3)"
            " ON CONFLICT(site, name) DO UPDATE SET value = excluded.value");
        if (upsert.handle != nullptr) {
            upsert.bind(1, site);
            upsert.bind(2, name);
            upsert.bind(3, value);
            rc = sqlite3_step(upsert.handle);
        }
        if (upsert.handle == nullptr || rc != SQLITE_DONE) {
            rc = sqlite3_extended_errcode(db);
            exec(db, "ROLLBACK");
            return rc == SQLITE_OK ? SQLITE_ERROR : rc;
        }
    }
    rc = exec(db, "COMMIT");
    if (rc != SQLITE_OK) {
        rc = sqlite3_extended_errcode(db);
        exec(db, "ROLLBACK");
    }
    return rc;
}

} // namespace

fs::path cookieStorePath()
{
    std::lock_guard lock(pathMutex);
    return chosenPath ? *chosenPath : defaultPath();
}

void setCookieStorePath(fs::path path)
{
    std::lock_guard lock(pathMutex);
    chosenPath = path.empty() ? std::nullopt : std::optional<fs::path>(std::move(path));
    pathGeneration.fetch_add(1);
}

std::optional<AnsiText> storedCookies(std::string_view siteAddress)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = connection.get();
        if (db == nullptr)
            return std::nullopt;
        int rc = SQLITE_OK;
        auto text = readOnce(db, siteAddress, rc);
        if (!isDamaged(rc))
            return text;
        connection.recover();
    }
    return std::nullopt;
}

bool storeCookie(std::string_view siteAddress, std::string_view name, std::string_view value)
{
    // Pairs of a built cookie text carry the space after their separator; the cookie's
    // name does not.
    const AnsiText cookieName = trimSpaces(name);
    if (cookieName.empty())
        return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = connection.get();
        if (db == nullptr || sqlite3_db_readonly(db, "main") != 0)
            return false;
        const int rc = writeOnce(db, siteAddress, cookieName, value);
        if (!isDamaged(rc))
            return rc == SQLITE_OK;
        connection.recover();
    }
    return false;
}

} // namespace web
