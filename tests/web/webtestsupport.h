// Helpers shared by the web tests: a temporary folder that holds the cookie store.
#pragma once

#include "support/tempdir.h"
#include "web/cookiestore.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace webtest {

using testing_support::TempDir;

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
