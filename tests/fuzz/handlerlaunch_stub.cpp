// The desktop handler for the thunder-link target: records the address instead of starting
// xdg-open, so fuzzing never spawns a process.
#include "handlerlaunch.h"

namespace xldl {

std::string lastHandedAddress;

TaskStatus openWithDesktopHandler(const std::string& address)
{
    lastHandedAddress = address;
    return TaskStatus::Started;
}

} // namespace xldl
