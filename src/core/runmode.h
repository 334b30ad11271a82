// Whether the program runs as an installed copy or as a copy of its own (a build tree, an
// unpacked folder), and the small files it keeps for its user (the first-run marker).
//
// Installed means the program's folder is the install folder under a prefix ("lib/magrove",
// as in /usr/lib/magrove), or a folder the user cannot write. An installed copy never
// writes beside itself, not even as root (who may write anywhere, so write access alone
// cannot tell an installed copy from a build tree): the user's files go to the
// configuration folder ($XDG_CONFIG_HOME/magrove, by default ~/.config/magrove) and the
// download-engine library is the one installed beside the program. A copy of its own keeps
// everything beside the program.
//
// Fixed once at start-up on the window thread (fixRunDirectory does it), before any worker
// starts; afterwards any thread may read it. Until then the mode is WritableCopy.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

enum class RunMode { WritableCopy, Installed };

// The mode for a program in `programFolder` (no trailing separator).
RunMode decideRunMode(const std::string& programFolder);

// Start-up: decides the mode for runDirectory() and fixes the folder of the user's files.
void fixRunMode();

// Tests: fixes the mode and the configuration folder that an installed copy uses.
void setRunModeForTests(RunMode mode, std::string configFolder = {});

RunMode runMode();

// This program's folder in the user's configuration folder: $XDG_CONFIG_HOME/magrove when
// that is an absolute path, else ~/.config/magrove (the home from HOME, or from the password
// database when HOME is unset or relative). Empty when no home can be found.
std::string userConfigFolder();

// Where the user's file `name` lives: beside the program for a copy of its own, in the
// configuration folder when installed. Empty when an installed copy finds no home folder.
std::string userFilePath(std::string_view name);

// At most `maxBytes` from the start of the user's file `name`. Only a regular file is read,
// never through a symbolic link and never waiting (a FIFO or a device there gives nothing);
// a missing or unreadable file gives no bytes.
std::string readUserFile(std::string_view name, std::size_t maxBytes);

// Replaces the content of the user's file `name` with `bytes`, creating it private to the
// user (and, when installed, the missing folders above it, private too). A symbolic link or
// anything but a regular file at that path is left alone and the write fails. Gives false
// on failure.
bool writeUserFile(std::string_view name, std::string_view bytes);

} // namespace core
