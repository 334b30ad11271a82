// The events each platform's main window raises, and their one wiring to the shell's and
// the subsystems' handlers. Window thread only.
#pragma once

#include <functional>

#include "core/appstate.h"
#include "core/windowops.h"

namespace app {

// What the window calls when its controls are used; an unset one does nothing.
struct WindowEvents {
    std::function<void()> closing;
    std::function<void()> searchClicked;
    std::function<void()> keywordGotFocus;
    std::function<void()> keywordLostFocus;
    std::function<void(int key, int shift)> keywordKeyDown;
    std::function<void()> keywordRightButtonUp;
    std::function<void()> keywordTextChanged;
    std::function<void()> rowActivated;
    std::function<void()> listRightClick;
    std::function<void(int x, int y, int keys)> updateLinkReleased;
    // An item of a pop-up menu was chosen; runs after the menu closed.
    std::function<void(core::MenuItem)> menuItemChosen;
};

// Connects `events` of `window` to their handlers; `state` and `window` must outlive them.
void connectEvents(WindowEvents& events, core::AppState& state, core::WindowOps& window);

} // namespace app
