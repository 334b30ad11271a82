// Handing the selected result to the download client, and the result list's row menu.
//
// Window thread only: the handlers read the selection and AppState::thunderLinks, which only
// the window thread touches (a search worker changes them inside WindowOps::runGroup), so
// row k and link k agree here. The library call runs on the window thread and returns at
// once (the library never waits for the download client).
#pragma once

#include "core/appstate.h"
#include "core/windowops.h"

#include <filesystem>

namespace download {

// Row activation (double-click) of the result list and the item "下载" of "操作菜单": gives
// the selected row's thunder link and its column-0 name to the library in the run
// directory, writing the library there first when it is missing. Nothing happens without a
// selected row or when the row has no entry in thunderLinks. When the library cannot be
// loaded the user gets one message box naming the file; the library's status is ignored.
void handToThunder(core::AppState& state, core::WindowOps& window);
// The same with the library's folder given (the one above uses core::runDirectory()).
void handToThunder(core::AppState& state, core::WindowOps& window, const std::filesystem::path& runDirectory);

// Right click on the result list: pops up "操作菜单" while a row is selected.
void showRowMenu(core::AppState& state, core::WindowOps& window);

} // namespace download
