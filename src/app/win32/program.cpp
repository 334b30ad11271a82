#include "app/win32/program.h"

#include <objbase.h>

#include "app/events.h"
#include "app/startup.h"
#include "app/win32/mainwindow.h"
#include "core/rundirectory.h"
#include "core/worker.h"

namespace app::win32 {

void wireEvents(MainWindow& window, core::AppState& state)
{
    connectEvents(window.events, state, window);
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
