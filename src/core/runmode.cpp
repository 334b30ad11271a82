/*
 * Holds the run mode and the configuration folder in one static record. fixRunMode fills it from
 * the run directory, and userFilePath builds the paths of user files from it.
 */
#include "core/runmode.h"

#include "core/rundirectory.h"

namespace core {

namespace {

struct Fixed {
    RunMode mode = RunMode::WritableCopy;
    std::string configFolder;
};

Fixed& fixed()
{
    static Fixed value;
    return value;
}

} // namespace

void fixRunMode()
{
    fixed().mode = decideRunMode(runDirectory());
    // A copy of its own stores no configuration folder, because userFilePath never reads it in
    // that mode.
    fixed().configFolder = fixed().mode == RunMode::Installed ? userConfigFolder() : std::string();
}

void setRunModeForTests(RunMode mode, std::string configFolder)
{
    fixed().mode = mode;
    fixed().configFolder = std::move(configFolder);
}

RunMode runMode()
{
    return fixed().mode;
}

std::string userFilePath(std::string_view name)
{
    if (fixed().mode == RunMode::WritableCopy)
        return fileBesideProgram(name);
    // An installed copy without a home folder gives the empty path, which the file helpers treat
    // as failure.
    if (fixed().configFolder.empty())
        return {};
    std::string path = fixed().configFolder;
    path += '/';
    path += name;
    return path;
}

} // namespace core
