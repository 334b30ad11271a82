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

// Libraries loaded so far, by path; entries are never removed, as the libraries stay loaded.
std::mutex loadedMutex;
std::map<std::string, CreateTask> loaded;

CreateTask taskFunction(const std::filesystem::path& library)
{
    const std::string path = library.string();
    std::lock_guard lock(loadedMutex);
    if (auto found = loaded.find(path); found != loaded.end())
        return found->second;
    // RTLD_NOW: a library with missing symbols fails here, not in the middle of a call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
    ok = ::fchmod(fd, 0755) == 0 && ok;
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
