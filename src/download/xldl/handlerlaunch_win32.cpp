#include "handlerlaunch.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <thread>

namespace xldl {
namespace {

// The address's bytes are code page 936, whatever the system's own ANSI code page is.
std::wstring fromCodePage936(const std::string& bytes)
{
    if (bytes.empty())
        return {};
    const int size = int(bytes.size());
    const int units = MultiByteToWideChar(936, 0, bytes.data(), size, nullptr, 0);
    if (units <= 0)
        return {};
    std::wstring wide(std::size_t(units), L'\0');
    MultiByteToWideChar(936, 0, bytes.data(), size, wide.data(), units);
    return wide;
}

} // namespace

TaskStatus openWithDesktopHandler(const std::string& address)
{
    std::wstring wide = fromCodePage936(address);
    if (wide.empty())
        return TaskStatus::SpawnFailed;
    // ShellExecuteW may wait on the handler's start-up (or a DDE conversation), and the
    // caller is the window thread: the call runs on a thread of its own that nobody waits for.
    try {
        std::thread([wide = std::move(wide)] {
            // The shell's handlers may be COM objects; an apartment of our own for them.
            const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
            ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            if (SUCCEEDED(com))
                CoUninitialize();
        }).detach();
    } catch (...) {
        return TaskStatus::SpawnFailed;
    }
    return TaskStatus::Started;
}

} // namespace xldl
