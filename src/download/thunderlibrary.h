// The download-engine library beside the program ("xldl.dll" in the run directory): writing
// it from the program's own copy when it is missing, loading it, and its task call.
//
// Window thread (the hand-off's thread); the table of loaded libraries is locked, so other
// threads may call too. A library once loaded stays loaded until the process ends, and its
// function address is kept for every later call.
#pragma once

#include "web/ansitext.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace download {

// The run directory's text (core::runDirectory()) as a path: its bytes on Linux, code page
// 936 text read as such on Windows (never through the system's ANSI code page).
std::filesystem::path runDirectoryPath(const std::string& runDirectory);

// `runDirectory` + "/xldl.dll" (the run directory has no trailing separator).
std::filesystem::path thunderLibraryPath(const std::filesystem::path& runDirectory);

// Writes the program's copy of the library to thunderLibraryPath(runDirectory) when nothing
// is at that path (a dangling link counts as something). The bytes go to a temporary file
// beside it that is then moved in without replacing anything, so a crash never leaves half
// a library and a file that appeared meanwhile is kept. A failed write is not reported:
// loading the library then fails, and the user is told.
void ensureThunderLibrary(const std::filesystem::path& runDirectory);

// An empty UTF-16 string: one zero unit.
inline const web::Bytes kEmptyWide(2, '\0');

// Converts link, name, referring page and cookie from code page 936 to UTF-16 (the
// character set is already UTF-16 and passed as it is) and calls XL_CreateTaskByThunder of
// the library at `library` (an absolute path), loading it on first use. Gives the call's
// status, or nullopt when the library cannot be loaded or lacks the function (loading is
// tried again on the next call).
std::optional<int32_t> createThunderTask(const std::filesystem::path& library, const web::AnsiText& link,
    const web::AnsiText& name, const web::AnsiText& referer = {}, const web::Bytes& charset = kEmptyWide,
    const web::AnsiText& cookie = {});

// The library's task function and its loading, one source per platform.
using CreateTask = int32_t (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*);
// Loads the library at the absolute path `library` and gives its XL_CreateTaskByThunder, or
// nullptr when it cannot be loaded or lacks the function. A loaded library stays loaded.
CreateTask loadTaskFunction(const std::filesystem::path& library);

} // namespace download
