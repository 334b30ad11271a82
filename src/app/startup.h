// Start-up, the first-run notice, the menus and shutdown, for every platform's window.
// Window thread only.
#pragma once

#include <memory>

#include "core/appstate.h"
#include "core/windowops.h"
#include "web/ansitext.h"

namespace app {

// True when the marker file's content means the notice was accepted: its text up to the
// first NUL is exactly "Yes".
bool markerAccepted(const web::Bytes& content);

// Shows the notice unless the marker file is accepted; OK writes the marker (a failed write
// is ignored). The marker lies beside the program, or in the user's configuration folder
// when the program is installed (core/runmode.h). Gives false when the program must end now.
bool showFirstRunNotice(core::WindowOps& window);

// The main window exists: clears the search flag, starts the first update check and shows
// the first-run notice. Gives false when the program must end now.
bool mainWindowReady(core::AppState& state, core::WindowOps& window);

// The main window is about to go: stops the search worker.
void mainWindowClosing(core::AppState& state);

// The exit hook: releases the state.
void releaseAppState(std::unique_ptr<core::AppState>& state);

// Runs the handler of an item of either pop-up menu.
void menuItemChosen(core::AppState& state, core::WindowOps& window, core::MenuItem item);

} // namespace app
