#include "core/runmode.h"

#include "core/posixfile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "buildconfig.h"

namespace core {

namespace {

bool isAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); isAbsolute(home))
        return home;
    struct passwd entry { };
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        isAbsolute(found->pw_dir))
        return found->pw_dir;
    return {};
}

// Makes every missing folder of the absolute path `folder`, each private to the user.
// Folders that exist are taken as they are: they are the user's own.
bool makeFolders(const std::string& folder)
{
    for (std::size_t cut = folder.find('/', 1);; cut = folder.find('/', cut + 1)) {
        const std::string part = folder.substr(0, cut);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (cut == std::string::npos)
            break;
    }
    struct stat info { };
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

RunMode decideRunMode(const std::string& programFolder)
{
    const std::string installFolder = std::string("/") + buildconfig::kInstallFolder;
    if (programFolder.ends_with(installFolder))
        return RunMode::Installed;
    // The effective user's right, as the files would be opened with it.
    const std::string folder = programFolder.empty() ? std::string("/") : programFolder;
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0)
        return RunMode::Installed;
    return RunMode::WritableCopy;
}

std::string userConfigFolder()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); isAbsolute(config))
        return std::string(config) + "/magrove";
    const std::string home = homeFolder();
    if (home.empty())
        return {};
    return (home == "/" ? std::string() : home) + "/.config/magrove";
}

std::string readUserFile(std::string_view name, std::size_t maxBytes)
{
    const std::string path = userFilePath(name);
    if (path.empty())
        return {};
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string bytes;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.resize(maxBytes);
        std::size_t got = 0;
        while (got < maxBytes) {
            const ssize_t read = ::read(fd, bytes.data() + got, maxBytes - got);
            if (read < 0 && errno == EINTR)
                continue;
            if (read < 0)
                got = 0; // unreadable: no bytes
            if (read <= 0)
                break;
            got += static_cast<std::size_t>(read);
        }
        bytes.resize(got);
    }
    ::close(fd);
    return bytes;
}

bool writeUserFile(std::string_view name, std::string_view bytes)
{
    const std::string path = userFilePath(name);
    if (path.empty())
        return false;
    if (runMode() == RunMode::Installed && !makeFolders(path.substr(0, path.rfind('/'))))
        return false;
    // Not O_TRUNC: only a regular file found there may lose its content. O_NONBLOCK makes a
    // FIFO without a reader fail instead of waiting.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat info { };
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) == 0 && writeAll(fd, bytes);
    ok = ::close(fd) == 0 && ok;
    return ok;
}

} // namespace core
