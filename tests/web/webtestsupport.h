// Helpers shared by the web tests: a temporary folder that holds the cookie store.
#pragma once

#include "web/cookiestore.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace webtest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string name = (std::filesystem::temp_directory_path() / "magrove-web-XXXXXX").string();
        path_ = ::mkdtemp(name.data());
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points the cookie store at a file of its own for the life of a test.
class CookieStoreInTempDir {
public:
    CookieStoreInTempDir() { web::setCookieStorePath(file()); }
    std::filesystem::path file() const { return dir_.path() / "store" / "cookies.sqlite"; }
    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    TempDir dir_;
};

} // namespace webtest
