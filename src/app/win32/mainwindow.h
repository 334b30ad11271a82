// The main window: its seven Win32 controls, the two hidden menus, and the window operations
// (WindowOps) on them.
//
// Contract:
// - Created, used and destroyed on the window thread (the thread that runs its message
//   loop). The WindowOps may be called from any thread (windowops.h): a worker's call is put
//   in this window's locked queue, one posted wake-up message brings the window thread to it,
//   and the worker waits. Workers that may call it must be stopped and joined
//   (Worker::joinAll) before the window object is destroyed; once its HWND is gone, their
//   calls are dropped.
// - Events go to the functions in `events`, set by the shell's wiring; an unset one does
//   nothing. Mouse and key events of the keyword box reach them before the box.
// - Messages must go through dispatch() (the program's loop, processPendingEvents and the
//   tests do), so that Tab moves between the tab stops and Esc and Enter do not act on the
//   window.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "app/events.h"
#include "app/win32/controls.h"
#include "core/windowcall.h"
#include "core/windowops.h"

namespace app::win32 {

// The controls' IDs, in the order they are created; each control's name in the layout.
enum ControlId : int {
    kUpdateLabelId = 1001, // 透明标签3
    kStatusLabelId, // 透明标签2
    kEmptyLabelId, // 透明标签1
    kUpdateLinkId, // 超级链接框1
    kResultListId, // 超级列表框1
    kSearchButtonId, // 按钮1
    kKeywordBoxId, // 编辑框1
};

class MainWindow : public core::WindowOps {
public:
    MainWindow();
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    WindowEvents events;
    // How openAddress reaches the browser; tests replace it to record the address.
    std::function<void(const std::wstring&)> openUrl;
    // The shell's "open" (ShellExecuteW), openUrl's default.
    static void shellOpen(const std::wstring& address);
    // Whether destroying the window ends the thread's message loop (the program's window
    // does; a test's windows do not).
    bool quitWhenDestroyed = true;

    HWND hwnd() const { return hwnd_; }
    void show();
    // Handles one message the way the window's loop does (dialog keys, then dispatch).
    void dispatch(MSG& message);
    // Runs the loop until the quit message; gives its exit code.
    int runMessageLoop();

    // The controls, for the tests.
    const EditBox& keywordBox() const { return keyword_; }
    const PushButton& searchButton() const { return button_; }
    const ListView& resultList() const { return list_; }
    const HyperlinkLabel& updateLink() const { return link_; }
    const Label& statusLabel() const { return status_; }
    const Label& updateLabel() const { return update_; }
    const Label& emptyLabel() const { return empty_; }
    COLORREF keywordColour() const { return keywordColour_; }

    web::AnsiText controlText(core::Control control) override;
    void setControlText(core::Control control, const web::AnsiText& text) override;
    void setTextColour(core::Control control, core::Rgb colour) override;
    web::AnsiText selectedText(core::Control control) override;
    void setEnabled(core::Control control, bool enabled) override;
    void clearRows() override;
    int32_t appendRow(const web::AnsiText& caption) override;
    void setCell(int32_t row, int32_t column, const web::AnsiText& text) override;
    int32_t rowCount() override;
    int32_t selectedRow() override;
    web::AnsiText cellText(int32_t row, int32_t column) override;
    void setMenuItemEnabled(core::MenuItem item, bool enabled) override;
    void popupMenu(core::Menu menu) override;
    int32_t sendToKeywordBox(core::EditMessage message, int32_t first, int32_t second) override;
    int32_t messageBox(const web::AnsiText& text, int32_t style, const web::AnsiText& caption) override;
    web::AnsiText clipboardText() override;
    void setClipboardText(const web::AnsiText& text) override;
    bool clipboardHasText() override;
    void processPendingEvents() override;
    void openAddress(const web::AnsiText& address) override;
    void runGroup(std::function<void()> group) override;

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM first, LPARAM second);
    LRESULT handle(UINT message, WPARAM first, LPARAM second);
    void createControls();
    void centreOnScreen();
    void post(std::function<void()> task);
    // Runs the operations workers posted, oldest first (window thread).
    void runPosted();
    void holdRepaints();
    void releaseRepaints();
    // Drops the queued operations and takes no more; their workers stop waiting.
    void closeQueue();
    void showMenu(core::Menu menu);
    int32_t editKeywordBox(core::EditMessage message, int32_t first, int32_t second);
    void fire(const std::function<void()>& handler) const;

    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    HBRUSH editBackground_ = nullptr;
    // The controls, each named for its role (layout names in ControlId).
    EditBox keyword_;
    PushButton button_;
    ListView list_;
    HyperlinkLabel link_;
    Label status_;
    Label update_;
    Label empty_;
    COLORREF keywordColour_ = RGB(128, 128, 128);
    // Set while setControlText writes the box, whose own change notice is then not an event.
    bool replacing_ = false;
    std::map<core::MenuItem, bool> itemEnabled_;
    // Posted operations wait here; every hand-over between threads goes through this mutex.
    // One wake-up message is in the window's queue at most while the queue is not empty.
    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
    bool wakePosted_ = false;
    bool queueOpen_ = true;
    // The controls workers write repaint at most every kRepaintInterval while they write.
    static constexpr UINT kRepaintInterval = 50; // ms
    bool repaintsHeld_ = false;
    // The child that had the focus when the window was last deactivated; it gets it back.
    HWND lastFocus_ = nullptr;
    core::WindowCall call_;
};

} // namespace app::win32
