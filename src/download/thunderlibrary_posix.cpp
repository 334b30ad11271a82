// The library file and its loading on Linux: written with POSIX calls, loaded with dlopen.
#include "download/thunderlibrary.h"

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
    bool ok = writeAll(fd, thunderLibraryBytes());
    ok = ::fchmod(fd, 0755) == 0 && ok;
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        moveWithoutReplacing(temporary, target);
    ::unlink(temporary.c_str());
}

CreateTask loadTaskFunction(const std::filesystem::path& library)
{
    // RTLD_NOW: a library with missing symbols fails here, not in the middle of a call.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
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
