#include "app/win32/program.h"

#include <objbase.h>

#include "app/keywordbox.h"
#include "app/startup.h"
#include "app/win32/mainwindow.h"
#include "core/rundirectory.h"
#include "core/worker.h"
#include "download/handoff.h"
#include "search/searchcontrol.h"
#include "update/updatecheck.h"

namespace app::win32 {

void wireEvents(MainWindow& window, core::AppState& state)
{
    WindowEvents& e = window.events;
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

int startProgram()
{
    core::fixRunDirectory();
    // The shell's "open" may hand the address to a COM handler.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    auto state = std::make_unique<core::AppState>();
    {
        MainWindow window;
        wireEvents(window, *state);
        window.show();
        if (mainWindowReady(*state, window))
            window.runMessageLoop();
        // No worker may touch the window once it is gone.
        core::Worker::joinAll();
    }
    releaseAppState(state);
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

} // namespace app::win32
