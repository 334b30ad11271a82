// The Windows program: its window wired to the shell's handlers, and the process entry.
// Window thread only.
#pragma once

#include "core/appstate.h"

namespace app::win32 {

class MainWindow;

// Connects the window's events to their handlers.
void wireEvents(MainWindow& window, core::AppState& state);

// The process entry: runs the program and gives its exit code (always 0).
int startProgram();

} // namespace app::win32
