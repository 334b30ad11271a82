// Running a program as the unprivileged user (uid 65534) from a test. That user may not be
// able to enter the checkout or the build tree (a clone in a 0700 folder), so whatever it
// runs is first copied into a folder of the test's own that it can enter.
#pragma once

#include <filesystem>
#include <sys/stat.h>

namespace testing_support {

inline constexpr unsigned kNobody = 65534;

// Copies `program` into `dir`, opens `dir` to everyone and gives the copy's path.
inline std::filesystem::path copyForNobody(const std::filesystem::path& program, const std::filesystem::path& dir)
{
    namespace fs = std::filesystem;
    const fs::path copy = dir / program.filename();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    ::chmod(copy.c_str(), 0755);
    ::chmod(dir.c_str(), 0755);
    return copy;
}

} // namespace testing_support
