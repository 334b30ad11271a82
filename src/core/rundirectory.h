// The folder that holds the program file, and the files beside it.
//
// Fixed once at start-up on the window thread, before any worker starts; afterwards it
// never changes and any thread may read it. The text is the path's bytes as the system
// gives them, without a trailing separator (the root folder gives the empty text, so files
// beside a program in "/" are "/name").
#pragma once

#include <string>
#include <string_view>

namespace core {

const std::string& runDirectory();

// Start-up: fixes the run directory from /proc/self/exe (cut at the last '/') and makes it
// the current directory, and fixes the run mode for it (runmode.h). Gives false when the
// program's path cannot be read; the current directory is kept as the run directory then.
bool fixRunDirectory();

// Tests: fixes the run directory to `folder` without changing the current directory.
void setRunDirectoryForTests(std::string folder);

// runDirectory() + "/" + name.
std::string fileBesideProgram(std::string_view name);

} // namespace core
