// Start-up, the first-run notice and shutdown. Window thread only.
#pragma once

#include <memory>

#include "app/core/appstate.h"
#include "app/core/windowops.h"
#include "web/ansitext.h"

namespace app {

class MainWindow;

// True when the marker file's content means the notice was accepted: its text up to the
// first NUL is exactly "Yes".
bool markerAccepted(const web::Bytes& content);

// Shows the notice unless the marker file beside the program is accepted; OK writes the
// marker (a failed write is ignored). Gives false when the program must end now.
bool showFirstRunNotice(WindowOps& window);

// The main window exists: clears the search flag, starts the first update check and shows
// the first-run notice. Gives false when the program must end now.
bool mainWindowReady(AppState& state, WindowOps& window);

// The main window is about to go: stops the search worker.
void mainWindowClosing(AppState& state);

// The exit hook: releases the state.
void releaseAppState(std::unique_ptr<AppState>& state);

// Connects the window's events to their handlers.
void wireEvents(MainWindow& window, AppState& state);

// The process entry: runs the program and gives its exit code (always 0).
int startProgram(int argc, char** argv);

} // namespace app
