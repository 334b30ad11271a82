// The Qt program: its window wired to the shell's handlers, and the process entry.
// Window thread only.
#pragma once

#include "core/appstate.h"

namespace app {

class MainWindow;

// Connects the window's events to their handlers.
void wireEvents(MainWindow& window, core::AppState& state);

// The process entry: runs the program and gives its exit code (always 0).
int startProgram(int argc, char** argv);

} // namespace app
