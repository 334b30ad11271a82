/*
 * Fills each WindowEvents slot with a lambda that forwards to a handler in the shell, the keyword
 * box, search, download or update code, so the platform window can raise events without knowing
 * where they go.
 */
#include "app/events.h"

#include "app/keywordbox.h"
#include "app/startup.h"
#include "download/handoff.h"
#include "search/searchcontrol.h"
#include "update/updatecheck.h"

namespace app {

void connectEvents(WindowEvents& e, core::AppState& state, core::WindowOps& window)
{
    // The lambdas capture state and window by reference and hold no copies, so both must stay
    // alive for as long as the window can still raise an event.
    e.closing = [&state] { mainWindowClosing(state); };
    e.searchClicked = [&] { search::startSearch(state, window); };
    e.keywordGotFocus = [&window] { keywordGotFocus(window); };
    e.keywordLostFocus = [&window] { keywordLostFocus(window); };
    e.keywordKeyDown = [&](int key, int shift) { keywordKeyDown(state, window, key, shift); };
    e.keywordRightButtonUp = [&] { keywordRightButtonUp(state, window); };
    e.keywordTextChanged = [&] { keywordTextChanged(state, window); };
    e.rowActivated = [&] { download::handToThunder(state, window); };
    e.listRightClick = [&] { download::showRowMenu(state, window); };
    e.updateLinkReleased = [&](int x, int y, int keys) { update::updateLinkReleased(state, window, x, y, keys); };
    e.menuItemChosen = [&](core::MenuItem item) { menuItemChosen(state, window, item); };
}

} // namespace app
