// Small fixtures shared by the download tests: scoped environment
// variables, thunder links built from addresses, and waiting for a file another process
// writes.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "support/tempdir.h"
#include "thunderlinks.h"

namespace download_test {

using testing_support::TempDir;

// Sets (or with nullopt removes) a variable for the scope, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes,
    std::filesystem::perms perms = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::permissions(path, perms);
}

// Another process writes the file by renaming it into place; give it a generous while,
// since the sanitizer builds and a busy machine make process start-up slow.
inline bool waitForFile(const std::filesystem::path& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A shell script that writes its argument count and arguments, each ended by a NUL, to
// `out` (written aside and renamed, so a reader never sees half of it).
inline std::string argumentRecorderScript(const std::filesystem::path& out)
{
    return "#!/bin/sh\nprintf '%s\\000' \"$#\" \"$@\" > '" + out.string() + ".part'\nmv '" + out.string() + ".part' '" +
        out.string() + "'\n";
}

inline const std::filesystem::perms kExecutable = std::filesystem::perms::owner_all;

} // namespace download_test
