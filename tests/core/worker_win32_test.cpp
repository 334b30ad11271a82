#include "core/worker.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

// Set in the copy of this program that runs the workers under Wine's heap checking.
constexpr wchar_t kCheckedVariable[] = L"MAGROVE_WORKER_HEAP_CHECKED";

std::wstring thisProgram()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// A worker thread's end must leave the heap as it found it. Wine fills freed blocks when
// its heap checks are on (WINEDEBUG=warn+heap), so anything that touches memory the
// thread's own clean-up already freed (the thread's stop token) crashes the copy at once,
// where unchecked it corrupts the heap for a later, unrelated allocation to trip on.
TEST(WorkerThreads, EndWithoutTouchingFreedMemory)
{
    if (GetEnvironmentVariableW(kCheckedVariable, nullptr, 0) != 0) {
        SetErrorMode(SEM_NOGPFAULTERRORBOX); // a crash ends the copy, no debugger
        for (int round = 0; round < 20; ++round) {
            core::Worker worker;
            bool sawToken = false;
            ASSERT_TRUE(worker.start([&](std::stop_token) { sawToken = core::currentStopToken().stop_possible(); }));
            core::Worker::joinAll();
            EXPECT_TRUE(sawToken);
        }
        return;
    }
    std::wstring debug(256, L'\0');
    debug.resize(GetEnvironmentVariableW(L"WINEDEBUG", debug.data(), static_cast<DWORD>(debug.size())));
    SetEnvironmentVariableW(kCheckedVariable, L"1");
    SetEnvironmentVariableW(L"WINEDEBUG", L"warn+heap");
    std::wstring command = L"\"" + thisProgram() + L"\" --gtest_filter=WorkerThreads.EndWithoutTouchingFreedMemory";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(kCheckedVariable, nullptr);
    SetEnvironmentVariableW(L"WINEDEBUG", debug.empty() ? nullptr : debug.c_str());
    ASSERT_TRUE(started);
    WaitForSingleObject(process.hProcess, 60000);
    DWORD exitCode = STILL_ACTIVE;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(exitCode, 0u);
}

} // namespace
