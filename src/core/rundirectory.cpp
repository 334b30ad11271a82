/*
 * Keeps the run directory in one function-local static, so every reader, the tests and the
 * platform's fixRunDirectory share one string.
 */
#include "core/rundirectory.h"

namespace core {

std::string& storedRunDirectory()
{
    static std::string folder;
    return folder;
}

const std::string& runDirectory()
{
    return storedRunDirectory();
}

void setRunDirectoryForTests(std::string folder)
{
    storedRunDirectory() = std::move(folder);
}

std::string fileBesideProgram(std::string_view name)
{
    // With run directory "/opt/app" and name "a.txt" this gives "/opt/app/a.txt"; an empty run
    // directory gives "/a.txt".
    std::string path = runDirectory();
    path += kPathSeparator;
    path += name;
    return path;
}

} // namespace core
