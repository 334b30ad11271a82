// The folder that holds the program file, and the files beside it.
//
// Fixed once at start-up on the window thread, before any worker starts; afterwards it
// never changes and any thread may read it. The text has no trailing separator. On Linux it
// is the path's bytes as the system gives them (the root folder gives the empty text, so
// files beside a program in "/" are "/name"); on Windows it is code page 936 text, and a
// program in a drive's root gives the drive alone ("C:", files beside it "C:\name").
#pragma once

#include <string>
#include <string_view>

namespace core {

// What separates the run directory from the name of a file beside the program.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

const std::string& runDirectory();

// Start-up: fixes the run directory from the program file's path (/proc/self/exe on Linux,
// GetModuleFileNameW on Windows), cut at its last separator, and makes it the current
// directory. Gives false when the program's path cannot be read (the current directory is
// kept as the run directory then) or the folder cannot be entered.
bool fixRunDirectory();

// Tests: fixes the run directory to `folder` without changing the current directory.
void setRunDirectoryForTests(std::string folder);

// runDirectory() + the separator + name.
std::string fileBesideProgram(std::string_view name);

// The stored value, for the platform's fixRunDirectory only.
std::string& storedRunDirectory();

} // namespace core
