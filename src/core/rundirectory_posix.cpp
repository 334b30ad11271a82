#include "core/rundirectory.h"

#include "core/runmode.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace core {

namespace {

std::string& stored()
{
    static std::string folder;
    return folder;
}

} // namespace

const std::string& runDirectory()
{
    return stored();
}

bool fixRunDirectory()
{
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).native();
    const size_t cut = program.rfind('/');
    if (error || cut == std::string::npos) {
        stored() = std::filesystem::current_path(error).native();
        fixRunMode();
        return false;
    }
    stored() = program.substr(0, cut);
    fixRunMode();
    // The root folder is the empty text; chdir needs it spelled out.
    const std::string target = stored().empty() ? std::string("/") : stored();
    return ::chdir(target.c_str()) == 0;
}

void setRunDirectoryForTests(std::string folder)
{
    stored() = std::move(folder);
}

std::string fileBesideProgram(std::string_view name)
{
    std::string path = runDirectory();
    path += '/';
    path += name;
    return path;
}

} // namespace core
