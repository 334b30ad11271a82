/*
 * Sets up and runs the Qt program: the run directory is fixed, the application and state are made,
 * then the window is wired, shown and centred. The event loop runs only if start-up allows it.
 */
#include "app/qt/program.h"

#include <QApplication>

#include "app/events.h"
#include "app/qt/mainwindow.h"
#include "app/startup.h"
#include "core/rundirectory.h"
#include "core/worker.h"

namespace app {

void wireEvents(MainWindow& window, core::AppState& state)
{
    connectEvents(window.events, state, window);
}

int startProgram(int argc, char** argv)
{
    core::fixRunDirectory();
    QApplication application(argc, argv);
    auto state = std::make_unique<core::AppState>();
    {
        MainWindow window;
        wireEvents(window, *state);
        window.show();
        window.centreOnScreen();
        // False when the first-run notice is not accepted; the loop is then skipped and the
        // program still returns 0.
        if (mainWindowReady(*state, window))
            QApplication::exec();
        // No worker may touch the window once it is gone.
        core::Worker::joinAll();
    }
    // Runs after the window's block has closed, so the window is already destroyed when the state
    // goes.
    releaseAppState(state);
    return 0;
}

} // namespace app
