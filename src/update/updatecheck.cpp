#include "update/updatecheck.h"

namespace update {

void updateLinkReleased(app::AppState&, app::WindowOps&, int, int, int)
{
    // No update check exists yet: the link does nothing.
}

} // namespace update
