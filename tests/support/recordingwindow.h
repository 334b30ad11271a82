// A WindowOps without Qt for the tests of the subsystems: it keeps the window's state in
// plain fields, records every operation in order, and answers message boxes and menus as
// the test programmed.
//
// Contract:
// - The thread that constructs it is its window thread. Operations called there run at
//   once; operations called on a worker are queued and the worker waits, exactly as with
//   the real window (windowops.h): they run when the window thread calls
//   processPendingEvents() or pumpUntil(), and a stopped worker's operations are dropped.
// - Read the public fields on the window thread only, while no worker can be inside an
//   operation (between pumps, or after Worker::joinAll()).
// - popupMenu records the menu and the enabled items, then takes the next programmed choice
//   (menuChoices, front first; none left or std::nullopt = dismissed) and, when that item is
//   enabled, runs onMenuItem with it.
// - messageBox records the box and gives the next programmed answer (messageAnswers, front
//   first), kIdOk when none is left.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/windowcall.h"
#include "core/windowops.h"

namespace testing_support {

struct RecordedMessageBox {
    web::AnsiText text;
    int32_t style = 0;
    web::AnsiText caption;
};

struct RecordedPopup {
    core::Menu menu;
    std::vector<core::MenuItem> enabledItems; // in the menu's order
};

class RecordingWindow : public core::WindowOps {
public:
    RecordingWindow();
    ~RecordingWindow() override;

    // --- state (window thread) ---
    std::map<core::Control, web::AnsiText> texts;
    std::map<core::Control, core::Rgb> colours;
    std::map<core::Control, bool> enabled;
    std::vector<std::array<web::AnsiText, 4>> rows;
    int32_t selected = -1;
    // Selection in the keyword box, in bytes.
    size_t selectionStart = 0;
    size_t selectionLength = 0;
    std::optional<web::AnsiText> clipboard; // nullopt: no text on the clipboard
    std::map<core::MenuItem, bool> menuItemEnabled;
    // Raised after every change of the keyword box's text (setControlText always raises it).
    std::function<void()> onKeywordTextChanged;
    // Rows beyond this make appendRow give -1.
    int32_t maxRows = 1 << 20;
    // Called when appendRow or runGroup begins on a worker ("appendRow", "runGroup"), on
    // that worker, before anything is queued: a test throws from it to break a worker off.
    std::function<void(const std::string& operation)> beforeCall;

    // --- records ---
    // One line per operation in call order, e.g. "setControlText StatusLabel <text>",
    // "appendRow <caption> -> 3", "group {", "group }".
    std::vector<std::string> log;
    std::vector<RecordedMessageBox> messageBoxes;
    std::vector<RecordedPopup> popups;
    std::vector<web::AnsiText> openedAddresses;

    // --- programmed answers ---
    std::deque<int32_t> messageAnswers;
    std::deque<std::optional<core::MenuItem>> menuChoices;
    std::function<void(core::MenuItem)> onMenuItem;

    // Runs queued worker operations until `done` is true (checked between operations) or the
    // time runs out; gives the last value of `done`.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Log lines starting with `prefix`.
    std::vector<std::string> logLines(const std::string& prefix) const;

    // --- WindowOps ---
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
    void post(std::function<void()> task);
    bool runOne();
    void keywordChanged(const web::AnsiText& text);

    std::mutex queueMutex_;
    std::deque<std::function<void()>> queue_;
    core::WindowCall call_;
    web::AnsiText undoText_;
    bool canUndo_ = false;
};

} // namespace testing_support
