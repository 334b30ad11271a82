// The library file and its loading on Linux: written with POSIX calls, loaded with dlopen.
#include "download/thunderlibrary.h"

#include "core/posixfile.h"
#include "download/thunderlibraryresource.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace download {
namespace {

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
// Called with the table of loaded libraries locked (loadTaskFunction's callers hold it).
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

} // namespace

std::filesystem::path runDirectoryPath(const std::string& runDirectory)
{
    return std::filesystem::path(runDirectory);
}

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
    bool ok = core::writeAll(fd, thunderLibraryBytes());
    // For this user only: nobody else has any business with it.
    ok = ::fchmod(fd, 0700) == 0 && ok;
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        moveWithoutReplacing(temporary, target);
    ::unlink(temporary.c_str());
}

CreateTask loadTaskFunction(const std::filesystem::path& library)
{
    void* handle = loadTrustedLibrary(library);
    if (handle == nullptr)
        return nullptr;
    auto function = reinterpret_cast<CreateTask>(dlsym(handle, "XL_CreateTaskByThunder"));
    if (function == nullptr) {
        dlclose(handle);
        return nullptr;
    }
    return function;
}

} // namespace download
