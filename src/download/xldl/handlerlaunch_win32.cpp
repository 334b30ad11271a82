#include "handlerlaunch.h"

#include <windows.h>

#include <shellapi.h>

namespace xldl {

TaskStatus openWithDesktopHandler(const std::string& address)
{
    // The address's bytes are code page 936 text (a thunder link's address often is); the
    // shell takes UTF-16. Never the system's ANSI code page: it differs between machines.
    const int units = MultiByteToWideChar(936, 0, address.data(), static_cast<int>(address.size()), nullptr, 0);
    if (units <= 0)
        return TaskStatus::SpawnFailed;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(936, 0, address.data(), static_cast<int>(address.size()), wide.data(), units);
    // The shell starts the registered handler and returns; it does not wait for it to end.
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32 ? TaskStatus::Started : TaskStatus::SpawnFailed;
}

} // namespace xldl
