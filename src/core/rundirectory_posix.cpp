#include "core/rundirectory.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace core {

bool fixRunDirectory()
{
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).native();
    const size_t cut = program.rfind('/');
    if (error || cut == std::string::npos) {
        storedRunDirectory() = std::filesystem::current_path(error).native();
        return false;
    }
    storedRunDirectory() = program.substr(0, cut);
    // The root folder is the empty text; chdir needs it spelled out.
    const std::string target = storedRunDirectory().empty() ? std::string("/") : storedRunDirectory();
    return ::chdir(target.c_str()) == 0;
}

} // namespace core
