// Helpers for the tests that drive the real Win32 window under Wine on a virtual X server:
// pumping the window's messages, real input through SendInput, and pre-answering the modal
// message boxes and pop-up menus from a second thread that finds them by window class.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/mainwindow.h"
#include "app/win32/program.h"
#include "app/win32/wintext.h"
#include "core/appstate.h"
#include "core/worker.h"

namespace wintest {

using app::win32::fromUtf8;

// Handles the window thread's messages through the window's own dispatch until `done`
// holds or `ms` pass; no pause between rounds (workers wait for each operation).
inline bool pumpUntil(app::win32::MainWindow* window, const std::function<bool()>& done, int ms = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (window && window->hwnd())
                window->dispatch(message);
            else {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

inline void pumpFor(app::win32::MainWindow* window, int ms)
{
    pumpUntil(
        window, [] { return false; }, ms);
}

inline std::wstring windowText(HWND hwnd)
{
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

inline std::wstring className(HWND hwnd)
{
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// UTF-16 for gtest's messages.
inline std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// Real input: goes through the system's queue like a user's, to the foreground window.
inline void sendKey(WORD key, bool up, DWORD flags = 0)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = flags | (up ? KEYEVENTF_KEYUP : 0);
    SendInput(1, &input, sizeof input);
}

// Presses `key` with the modifiers held (VK_CONTROL, VK_SHIFT, VK_MENU), `repeats` extra
// key-downs for a held key; `flags` such as KEYEVENTF_EXTENDEDKEY (the keypad's Enter).
inline void pressKey(WORD key, std::vector<WORD> modifiers = {}, int repeats = 0, DWORD flags = 0)
{
    for (WORD m : modifiers)
        sendKey(m, false);
    for (int i = 0; i <= repeats; ++i)
        sendKey(key, false, flags);
    sendKey(key, true, flags);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        sendKey(*m, true);
}

inline void typeText(const std::wstring& text)
{
    for (wchar_t unit : text) {
        INPUT input[2] = {};
        input[0].type = input[1].type = INPUT_KEYBOARD;
        input[0].ki.wScan = input[1].ki.wScan = unit;
        input[0].ki.dwFlags = KEYEVENTF_UNICODE;
        input[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        SendInput(2, input, sizeof(INPUT));
    }
}

inline POINT toScreen(HWND hwnd, POINT at)
{
    ClientToScreen(hwnd, &at);
    return at;
}

inline void moveMouse(HWND hwnd, POINT at)
{
    const POINT screen = toScreen(hwnd, at);
    SetCursorPos(screen.x, screen.y);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = screen.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = screen.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

enum class Button { Left, Right };

inline void mouseButton(Button button, bool up)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    if (button == Button::Left)
        input.mi.dwFlags = up ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN;
    else
        input.mi.dwFlags = up ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_RIGHTDOWN;
    SendInput(1, &input, sizeof input);
}

// Runs `act` on a second thread as soon as a visible window of `windowClass` ("#32770" for
// a message box, "#32768" for a pop-up menu) exists on `thread`; the window thread is then
// inside the box's or menu's own loop. Gives up after a few seconds.
class WhenOpens {
public:
    WhenOpens(const wchar_t* windowClass, std::function<void(HWND)> act, DWORD thread = GetCurrentThreadId())
        : worker_([=, this] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
              while (!stop_ && std::chrono::steady_clock::now() < deadline) {
                  if (HWND found = find(windowClass, thread)) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let it settle
                      act(found);
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~WhenOpens()
    {
        stop_ = true;
        worker_.join();
    }
    WhenOpens(const WhenOpens&) = delete;
    WhenOpens& operator=(const WhenOpens&) = delete;

    static HWND find(const wchar_t* windowClass, DWORD thread)
    {
        struct Search {
            const wchar_t* windowClass;
            HWND found = nullptr;
        } search{windowClass};
        EnumThreadWindows(
            thread,
            [](HWND hwnd, LPARAM param) {
                auto* s = reinterpret_cast<Search*>(param);
                if (IsWindowVisible(hwnd) && className(hwnd) == s->windowClass) {
                    s->found = hwnd;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

private:
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

// What a message box shows.
struct BoxSeen {
    std::wstring caption;
    std::wstring text;
    bool informationIcon = false;
};

inline BoxSeen readBox(HWND box)
{
    BoxSeen seen;
    seen.caption = windowText(box);
    seen.text = windowText(GetDlgItem(box, 0xFFFF)); // the box's text control
    // The icon is a static control with id 0x440 (1088) and SS_ICON.
    HWND icon = GetDlgItem(box, 0x440);
    seen.informationIcon = icon && SendMessageW(icon, STM_GETICON, 0, 0) != 0;
    return seen;
}

// Presses one of a box's buttons (IDOK, IDCANCEL, ...).
inline void pressBoxButton(HWND box, int id)
{
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

// Esc as the box sees it from the keyboard.
inline void escapeBox(HWND box)
{
    HWND target = GetDlgItem(box, IDOK) ? GetDlgItem(box, IDOK) : box;
    PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW(target, WM_KEYUP, VK_ESCAPE, 0xC0000001);
}

// While alive, answers every message box of the thread with OK and records its text.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(DWORD thread = GetCurrentThreadId())
        : worker_([this, thread] {
              while (!stop_) {
                  if (HWND box = WhenOpens::find(L"#32770", thread)) {
                      const std::wstring text = windowText(GetDlgItem(box, 0xFFFF));
                      {
                          std::lock_guard lock(mutex_);
                          texts_.push_back(text);
                      }
                      SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                      while (!stop_ && IsWindow(box))
                          std::this_thread::sleep_for(std::chrono::milliseconds(2));
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~MessageBoxAnswerer()
    {
        stop_ = true;
        worker_.join();
    }
    std::vector<std::wstring> texts()
    {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    std::mutex mutex_;
    std::vector<std::wstring> texts_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

// One item of a pop-up menu as shown.
struct MenuItemSeen {
    std::wstring text; // "-" for a separator
    bool enabled;
    friend bool operator==(const MenuItemSeen&, const MenuItemSeen&) = default;
};

inline std::vector<MenuItemSeen> readMenu(HWND menuWindow)
{
    std::vector<MenuItemSeen> items;
    auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) {
            items.push_back({L"-", true});
            continue;
        }
        wchar_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        items.push_back({text, !(state & (MF_GRAYED | MF_DISABLED))});
    }
    return items;
}

// Chooses a menu item by its underlined letter, or dismisses the menu with Esc.
inline void menuKey(HWND menuWindow, wchar_t letter)
{
    PostMessageW(menuWindow, WM_CHAR, letter, 1);
}
inline void dismissMenu(HWND menuWindow)
{
    PostMessageW(menuWindow, WM_KEYDOWN, VK_ESCAPE, 1);
}

// The real window with the shell's wiring, shown, in front and active.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<app::win32::MainWindow>();
        ASSERT_NE(window->hwnd(), nullptr);
        window->quitWhenDestroyed = false;
        app::win32::wireEvents(*window, state);
        window->openUrl = [this](const std::wstring& address) { opened.push_back(address); };
        window->show();
        SetForegroundWindow(window->hwnd());
        ASSERT_TRUE(pumpUntil([&] { return GetForegroundWindow() == window->hwnd(); }, 5000));
        pumpFor(20);
    }
    void TearDown() override
    {
        core::Worker::joinAll();
        window.reset();
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        wintest::pumpFor(nullptr, 10);
    }

    bool pumpUntil(const std::function<bool()>& done, int ms = 10000)
    {
        return wintest::pumpUntil(window.get(), done, ms);
    }
    void pumpFor(int ms) { wintest::pumpFor(window.get(), ms); }
    HWND hwnd() const { return window->hwnd(); }

    // A click of real input at `at` in `control`'s client area.
    void click(HWND control, POINT at, Button button = Button::Left)
    {
        moveMouse(control, at);
        mouseButton(button, false);
        mouseButton(button, true);
        pumpFor(30);
    }
    void doubleClick(HWND control, POINT at)
    {
        moveMouse(control, at);
        for (int i = 0; i < 2; ++i) {
            mouseButton(Button::Left, false);
            mouseButton(Button::Left, true);
        }
        pumpFor(30);
    }

    core::AppState state;
    std::unique_ptr<app::win32::MainWindow> window;
    std::vector<std::wstring> opened;
};

} // namespace wintest
