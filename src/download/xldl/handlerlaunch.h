// Hands an address to the desktop's handler for it through xdg-open.
//
// Callable from any thread. xdg-open waits for the handler (a torrent client may run for
// hours), so the caller never waits: a detached thread of this library reaps the child.
#pragma once

#include "thunderlink.h"

#include <string>

namespace xldl {

// Starts "xdg-open <address>" (found on PATH, no shell; the address is one argument) and
// answers Started, or SpawnFailed when it could not be started.
TaskStatus openWithDesktopHandler(const std::string& address);

} // namespace xldl
