// Start-up to the first paint of the Win32 main window (with the shell's wiring and
// mainWindowReady, which starts the first update check) beside a bare Win32 window of the
// same size and style. Each figure comes from a fresh process, both kinds alternating in the
// same run: the time from starting the process until the window has been shown and every
// paint it asked for has been handled (its message queue is idle for the first time). Prints
// the medians and their ratio; asserts nothing.
//   bench_startup_win32.exe [rounds]          (under Wine on an X server, or on Windows)
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/win32/mainwindow.h"
#include "app/win32/program.h"
#include "core/rundirectory.h"
#include "core/worker.h"

namespace {

constexpr wchar_t kShownEvent[] = L"Local\\MagroveBenchShown";

// Handles messages until the queue is empty: by then every pending paint has been done.
void drainQueue()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void reportShown()
{
    if (HANDLE shown = OpenEventW(EVENT_MODIFY_STATE, FALSE, kShownEvent)) {
        SetEvent(shown);
        CloseHandle(shown);
    }
}

int runWindow(const std::wstring& runDirectory)
{
    // The folder holds an accepted marker: no notice.
    core::setRunDirectoryForTests(std::filesystem::path(runDirectory).string());
    auto state = std::make_unique<core::AppState>();
    {
        app::win32::MainWindow window;
        app::win32::wireEvents(window, *state);
        window.show();
        if (app::mainWindowReady(*state, window)) {
            drainQueue();
            reportShown();
            PostMessageW(window.hwnd(), WM_CLOSE, 0, 0);
            window.runMessageLoop();
        }
        core::Worker::joinAll();
    }
    app::releaseAppState(state);
    return 0;
}

LRESULT CALLBACK bareProc(HWND hwnd, UINT message, WPARAM first, LPARAM second)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, first, second);
}

int runBare()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = bareProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"MagroveBenchBare";
    RegisterClassExW(&windowClass);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, 792, 552};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND hwnd = CreateWindowExW(0, windowClass.lpszClassName, L"bare", style, CW_USEDEFAULT, CW_USEDEFAULT,
        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    drainQueue();
    reportShown();
    DestroyWindow(hwnd);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}

// Starts this program as a child of the given kind; milliseconds until it reported its first
// paint, or a negative number on failure.
double timeChild(const std::wstring& self, const std::wstring& kind, const std::wstring& runDirectory, HANDLE shown)
{
    std::wstring commandLine = L"\"" + self + L"\" " + kind + L" \"" + runDirectory + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ResetEvent(shown);
    LARGE_INTEGER frequency;
    LARGE_INTEGER begin;
    LARGE_INTEGER end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    if (!CreateProcessW(
            self.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    const bool reported = WaitForSingleObject(shown, 30000) == WAIT_OBJECT_0;
    QueryPerformanceCounter(&end);
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return reported ? 1000.0 * double(end.QuadPart - begin.QuadPart) / double(frequency.QuadPart) : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring kind = argc > 1 ? argv[1] : L"";
    if (kind == L"--child-window" && argc > 2)
        return runWindow(argv[2]);
    if (kind == L"--child-bare")
        return runBare();

    const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 10;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::filesystem::path runDirectory =
        std::filesystem::temp_directory_path() / ("magrove-bench-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(runDirectory);
    std::ofstream(runDirectory / "cls.cls", std::ios::binary) << "Yes";
    HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, kShownEvent);

    std::vector<double> window;
    std::vector<double> bare;
    timeChild(self, L"--child-bare", runDirectory.wstring(), shown); // warms the caches once
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(timeChild(self, L"--child-bare", runDirectory.wstring(), shown));
        window.push_back(timeChild(self, L"--child-window", runDirectory.wstring(), shown));
    }
    CloseHandle(shown);
    std::error_code ignored;
    std::filesystem::remove_all(runDirectory, ignored);
    const double windowMs = median(window);
    const double bareMs = median(bare);
    std::printf("start-up to first paint, median of %d: main window %.1f ms, bare window %.1f ms, ratio %.2f\n", rounds,
        windowMs, bareMs, bareMs > 0 ? windowMs / bareMs : 0.0);
    return 0;
}
