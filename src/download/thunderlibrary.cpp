#include "download/thunderlibrary.h"

#include "download/thunderlibraryresource.h"
#include "web/encoding.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace download {
namespace {

using CreateTask = int32_t (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*);

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Moves `from` to `to` unless something is already at `to`.
bool moveWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that flag: a hard link also refuses an existing name.
    return ::link(from.c_str(), to.c_str()) == 0;
}

// UTF-16LE bytes with a terminating zero unit, as code units up to that zero.
std::u16string unitsOf(const web::Bytes& wide)
{
    static_assert(std::endian::native == std::endian::little);
    std::u16string units(wide.size() / 2, u'\0');
    std::memcpy(units.data(), wide.data(), units.size() * 2);
    units.resize(std::u16string_view(units.c_str()).size());
    return units;
}

// A library file that others could have planted or changed is never loaded: a symlink,
// anything but a regular file, a file owned by someone other than this user or root, a file
// writable by group or others, or one in a folder others may write to without the sticky
// bit (they could swap the file). The file is checked through the descriptor it is opened
// with, so what was checked is what gets loaded.
bool isTrustedFolder(int folder)
{
    struct stat info { };
    if (::fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return (info.st_mode & S_IWOTH) == 0 || (info.st_mode & S_ISVTX) != 0;
}

bool isTrustedFile(int file)
{
    struct stat info { };
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens the library file for loading when it passes the checks above; -1 otherwise.
int openTrustedLibrary(const std::filesystem::path& library)
{
    const std::string folderPath = library.parent_path().string();
    const int folder = ::open(folderPath.empty() ? "/" : folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder == -1)
        return -1;
    int file = -1;
    if (isTrustedFolder(folder)) {
        const std::string name = library.filename().string();
        file = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file != -1 && !isTrustedFile(file)) {
            ::close(file);
            file = -1;
        }
    }
    ::close(folder);
    return file;
}

// dlopen of the checked descriptor itself, so the file cannot be swapped between the
// check and the load. The loader takes a name it has loaded before for the same library, and
// descriptor numbers come round again, so every load spells its name differently ("./").
// Called with loadedMutex held.
void* loadTrustedLibrary(const std::filesystem::path& library)
{
    static std::string spelling;
    const int file = openTrustedLibrary(library);
    if (file == -1)
        return nullptr;
    const std::string descriptorPath = "/proc/self/fd/" + spelling + std::to_string(file);
    spelling += "./";
    // RTLD_NOW: a library with missing symbols fails here, not in the middle of a call.
    void* handle = dlopen(descriptorPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(file);
    return handle;
}

// Libraries loaded so far, by path; entries are never removed, as the libraries stay loaded.
std::mutex loadedMutex;
std::map<std::string, CreateTask> loaded;

CreateTask taskFunction(const std::filesystem::path& library)
{
    const std::string path = library.string();
    std::lock_guard lock(loadedMutex);
    if (auto found = loaded.find(path); found != loaded.end())
        return found->second;
    void* handle = loadTrustedLibrary(library);
    if (handle == nullptr)
        return nullptr;
    auto function = reinterpret_cast<CreateTask>(dlsym(handle, "XL_CreateTaskByThunder"));
    if (function == nullptr) {
        dlclose(handle);
        return nullptr;
    }
    loaded.emplace(path, function);
    return function;
}

} // namespace

std::filesystem::path thunderLibraryPath(const std::filesystem::path& runDirectory)
{
    // Spelled out rather than joined: the root folder is the empty text, and "" / name would
    // be a relative path.
    return std::filesystem::path(runDirectory.native() + "/xldl.dll");
}

void ensureThunderLibrary(const std::filesystem::path& runDirectory)
{
    const std::string target = thunderLibraryPath(runDirectory).string();
    struct stat existing { };
    if (::lstat(target.c_str(), &existing) == 0 || errno != ENOENT)
        return;

    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return;
    bool ok = writeAll(fd, thunderLibraryBytes());
    // For this user only: nobody else has any business with it.
    ok = ::fchmod(fd, 0700) == 0 && ok;
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        moveWithoutReplacing(temporary, target);
    ::unlink(temporary.c_str());
}

std::optional<int32_t> createThunderTask(const std::filesystem::path& library, const web::AnsiText& link,
    const web::AnsiText& name, const web::AnsiText& referer, const web::Bytes& charset, const web::AnsiText& cookie)
{
    const CreateTask create = taskFunction(library);
    if (create == nullptr)
        return std::nullopt;
    const std::u16string wideLink = unitsOf(web::ansiToWide(link));
    const std::u16string wideName = unitsOf(web::ansiToWide(name));
    const std::u16string wideReferer = unitsOf(web::ansiToWide(referer));
    const std::u16string wideCharset = unitsOf(charset);
    const std::u16string wideCookie = unitsOf(web::ansiToWide(cookie));
    return create(wideLink.c_str(), wideName.c_str(), wideReferer.c_str(), wideCharset.c_str(), wideCookie.c_str());
}

} // namespace download
