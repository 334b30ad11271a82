/*
 * On Windows the mode stays WritableCopy, so user files are always resolved beside the program and
 * read and written with standard streams.
 */
#include "core/runmode.h"

#include <filesystem>
#include <fstream>

namespace core {

// Windows copies always run as copies of their own: every file stays beside the program.

RunMode decideRunMode(const std::string&)
{
    return RunMode::WritableCopy;
}

std::string userConfigFolder()
{
    return {};
}

std::string readUserFile(std::string_view name, std::size_t maxBytes)
{
    const std::string path = userFilePath(name);
    std::error_code error;
    // This check turns away folders and missing paths before any read is tried, and passing the
    // error code keeps it from throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return {};
    std::ifstream in(path, std::ios::binary);
    std::string bytes(maxBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(maxBytes));
    // A short file sets failbit but not badbit, so gcount keeps the bytes that were read; only a
    // stream error gives no bytes.
    bytes.resize(in.bad() ? 0 : static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool writeUserFile(std::string_view name, std::string_view bytes)
{
    const std::string path = userFilePath(name);
    if (path.empty())
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

} // namespace core
