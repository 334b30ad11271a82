// Starting and stopping the search worker. Both run on the window thread.
#pragma once

#include "core/appstate.h"
#include "core/windowops.h"

namespace search {

// The keyword box's placeholder, shown while it is empty and refused as a keyword.
const web::AnsiText& placeholderText();

// The search button's click and Enter in the keyword box.
void startSearch(core::AppState& state, core::WindowOps& window);
// Ends the worker in state.searchThread at once; a no-op without one.
void stopSearch(core::AppState& state);

} // namespace search
