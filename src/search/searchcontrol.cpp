#include "search/searchcontrol.h"

namespace search {

void startSearch(app::AppState&, app::WindowOps&)
{
    // No search run exists yet: starting one does nothing.
}

void stopSearch(app::AppState& state)
{
    state.searchThread.stop();
}

} // namespace search
