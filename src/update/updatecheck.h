// The update check, started by a left-button release on the update link (and once at
// start-up). Runs on the window thread; the check itself runs on its own worker.
#pragma once

#include "app/core/appstate.h"
#include "app/core/windowops.h"

namespace update {

// x, y and keys are the release's position and key state; -1 when called at start-up.
void updateLinkReleased(app::AppState& state, app::WindowOps& window, int x, int y, int keys);

} // namespace update
