// Hands an address to the desktop's handler for it: xdg-open on Linux, the shell's "open"
// (ShellExecuteW) on Windows.
//
// Callable from any thread; the caller never waits. xdg-open waits for the handler (a
// torrent client may run for hours), so a detached thread of this library reaps the child;
// ShellExecuteW may wait for the handler's start-up, so it runs on a detached thread.
#pragma once

#include "thunderlink.h"

#include <string>

namespace xldl {

// Linux: starts "xdg-open <address>" (found on PATH, no shell; the address is one
// argument). Windows: converts the address from code page 936 to UTF-16 and opens it with
// ShellExecuteW. Answers Started, or SpawnFailed when it could not be started.
TaskStatus openWithDesktopHandler(const std::string& address);

} // namespace xldl
