/*
 * Records every window operation as a text line in log and keeps control texts, list rows, menu
 * states, clipboard, message boxes and popups in public fields for tests to read and preset.
 * Operations go through call_, which is built with post as its way to queue work. The test thread
 * drains that queue with runOne, pumpUntil or processPendingEvents and so plays the window thread.
 * beforeCall lets a test throw from worker-thread appendRow and runGroup calls. The keyword box
 * keeps a selection and a one-step undo text that the edit messages and keywordChanged update
 * together.
 */
#include "support/recordingwindow.h"

#include <algorithm>
#include <thread>

namespace testing_support {

using core::Control;
using core::MenuItem;
using web::AnsiText;

namespace {

// Every item the Api popup can show, in the order they appear in a recorded popup's enabledItems.
const MenuItem kApiItems[] = {
    MenuItem::Undo, MenuItem::Cut, MenuItem::Copy, MenuItem::Paste, MenuItem::Delete, MenuItem::SelectAll};
// The only item any other menu shows.
const MenuItem kOperationItems[] = {MenuItem::Download};

} // namespace

// The texts match the program's startup state. The keyword box holds the placeholder that a search
// start refuses, shown in grey, and the search button and all menu items start enabled.
RecordingWindow::RecordingWindow() : call_([this](std::function<void()> task) { post(std::move(task)); })
{
    texts[Control::KeywordBox] = web::cp936("在这里输入你想输入的内容然后进行搜索");
    texts[Control::StatusLabel] = web::cp936("我已经准备好了,输入内容我就开始为您查找");
    texts[Control::UpdateLabel] = web::cp936("正在检查更新....");
    texts[Control::UpdateLink] = web::cp936("检查更新");
    colours[Control::KeywordBox] = {128, 128, 128};
    enabled[Control::SearchButton] = true;
    for (MenuItem item : kApiItems)
        menuItemEnabled[item] = true;
    menuItemEnabled[MenuItem::Download] = true;
}

RecordingWindow::~RecordingWindow()
{
    // Queued tasks are dropped: their workers stop waiting.
    std::lock_guard lock(queueMutex_);
    queue_.clear();
}

// Any thread may post; the mutex guards the queue against concurrent runOne.
void RecordingWindow::post(std::function<void()> task)
{
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(task));
}

// The task runs after the lock is released, so it may post further tasks or drain the queue itself
// without deadlocking on queueMutex_.
bool RecordingWindow::runOne()
{
    std::function<void()> task;
    {
        std::lock_guard lock(queueMutex_);
        if (queue_.empty())
            return false;
        task = std::move(queue_.front());
        queue_.pop_front();
    }
    task();
    return true;
}

// done is checked before the deadline, so a condition that is already true returns true without
// running anything. When the queue is empty the loop sleeps 200 microseconds instead of spinning.
bool RecordingWindow::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (!runOne())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Plain prefix match: an empty prefix returns the whole log.
std::vector<std::string> RecordingWindow::logLines(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const auto& line : log)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

// The selection collapses and its start is clamped to the new length. For example, replacing
// "abcdef" with a selection start of 4 by "ab" leaves start 2, length 0.
void RecordingWindow::keywordChanged(const AnsiText& text)
{
    texts[Control::KeywordBox] = text;
    selectionStart = std::min(selectionStart, text.size());
    selectionLength = 0;
    if (onKeywordTextChanged)
        onKeywordTextChanged();
}

// Only the keyword box and update link answer with their text; the status and update labels are
// stored but read back as empty.
AnsiText RecordingWindow::controlText(Control control)
{
    return call_.call(
        [&] {
            log.push_back(std::string("controlText ") + core::controlName(control));
            if (control != Control::KeywordBox && control != Control::UpdateLink)
                return AnsiText();
            return texts[control];
        },
        AnsiText());
}

// The log line carries the raw code-page text, which the fixture's statusTexts converts back to
// UTF-8. Writing the keyword box saves the old text for undo.
void RecordingWindow::setControlText(Control control, const AnsiText& text)
{
    call_.run([&] {
        log.push_back(std::string("setControlText ") + core::controlName(control) + " " + text);
        if (control == Control::KeywordBox) {
            undoText_ = texts[control];
            canUndo_ = true;
            keywordChanged(text);
        } else if (control == Control::StatusLabel || control == Control::UpdateLabel ||
            control == Control::UpdateLink) {
            texts[control] = text;
        }
    });
}

// Every colour change is logged, but only the keyword box's colour is kept.
void RecordingWindow::setTextColour(Control control, core::Rgb colour)
{
    call_.run([&] {
        log.push_back(std::string("setTextColour ") + core::controlName(control) + " " + std::to_string(colour.red) +
            "," + std::to_string(colour.green) + "," + std::to_string(colour.blue));
        if (control == Control::KeywordBox)
            colours[control] = colour;
    });
}

// The start is clamped to the text, and substr itself cuts the length to what remains.
AnsiText RecordingWindow::selectedText(Control control)
{
    return call_.call(
        [&] {
            log.push_back(std::string("selectedText ") + core::controlName(control));
            if (control != Control::KeywordBox)
                return AnsiText();
            return texts[control].substr(std::min(selectionStart, texts[control].size()), selectionLength);
        },
        AnsiText());
}

void RecordingWindow::setEnabled(Control control, bool on)
{
    call_.run([&] {
        log.push_back(std::string("setEnabled ") + core::controlName(control) + " " + (on ? "1" : "0"));
        enabled[control] = on;
    });
}

void RecordingWindow::clearRows()
{
    call_.run([&] {
        log.push_back("clearRows");
        rows.clear();
        selected = -1;
    });
}

// The hook runs before the call is handed to the window thread. When the list already holds
// maxRows rows, nothing is added, the call returns -1, and the call is still logged.
int32_t RecordingWindow::appendRow(const AnsiText& caption)
{
    if (beforeCall && !call_.onWindowThread())
        beforeCall("appendRow");
    return call_.call(
        [&] {
            int32_t index = -1;
            if (static_cast<int32_t>(rows.size()) < maxRows) {
                rows.push_back({caption, {}, {}, {}});
                index = static_cast<int32_t>(rows.size()) - 1;
            }
            log.push_back("appendRow " + caption + " -> " + std::to_string(index));
            return index;
        },
        int32_t{-1});
}

// Out-of-range rows or columns (only 0 to 3 exist) are logged but change nothing.
void RecordingWindow::setCell(int32_t row, int32_t column, const AnsiText& text)
{
    call_.run([&] {
        log.push_back("setCell " + std::to_string(row) + " " + std::to_string(column) + " " + text);
        if (row >= 0 && row < static_cast<int32_t>(rows.size()) && column >= 0 && column < 4)
            rows[row][column] = text;
    });
}

int32_t RecordingWindow::rowCount()
{
    return call_.call(
        [&] {
            log.push_back("rowCount");
            return static_cast<int32_t>(rows.size());
        },
        int32_t{0});
}

int32_t RecordingWindow::selectedRow()
{
    return call_.call(
        [&] {
            log.push_back("selectedRow");
            // A selection left pointing past the rows, such as after the list shrank, reads as
            // none.
            return selected >= 0 && selected < static_cast<int32_t>(rows.size()) ? selected : -1;
        },
        int32_t{-1});
}

AnsiText RecordingWindow::cellText(int32_t row, int32_t column)
{
    return call_.call(
        [&] {
            log.push_back("cellText " + std::to_string(row) + " " + std::to_string(column));
            if (row < 0 || row >= static_cast<int32_t>(rows.size()) || column < 0 || column >= 4)
                return AnsiText();
            return rows[row][column];
        },
        AnsiText());
}

void RecordingWindow::setMenuItemEnabled(MenuItem item, bool on)
{
    call_.run([&] {
        log.push_back(std::string("setMenuItemEnabled ") + core::menuItemName(item) + " " + (on ? "1" : "0"));
        menuItemEnabled[item] = on;
    });
}

// Each popup takes the next queued choice even when that item is disabled; only an enabled choice
// is logged and passed to onMenuItem.
void RecordingWindow::popupMenu(core::Menu menu)
{
    call_.run([&] {
        log.push_back(std::string("popupMenu ") + core::menuName(menu));
        RecordedPopup popup{menu, {}};
        if (menu == core::Menu::Api) {
            for (MenuItem item : kApiItems)
                if (menuItemEnabled[item])
                    popup.enabledItems.push_back(item);
        } else {
            for (MenuItem item : kOperationItems)
                if (menuItemEnabled[item])
                    popup.enabledItems.push_back(item);
        }
        popups.push_back(popup);
        std::optional<MenuItem> choice;
        if (!menuChoices.empty()) {
            choice = menuChoices.front();
            menuChoices.pop_front();
        }
        if (choice &&
            std::find(popup.enabledItems.begin(), popup.enabledItems.end(), *choice) != popup.enabledItems.end()) {
            log.push_back(std::string("menuItemChosen ") + core::menuItemName(*choice));
            if (onMenuItem)
                onMenuItem(*choice);
        }
    });
}

int32_t RecordingWindow::sendToKeywordBox(core::EditMessage message, int32_t first, int32_t second)
{
    return call_.call(
        [&] {
            log.push_back("sendToKeywordBox " + std::to_string(static_cast<int32_t>(message)) + " " +
                std::to_string(first) + " " + std::to_string(second));
            AnsiText& text = texts[Control::KeywordBox];
            // A selection beyond the text is clamped. With text "abc", start 5 and length 2 become
            // start 3 and length 0.
            const size_t start = std::min(selectionStart, text.size());
            const size_t length = std::min(selectionLength, text.size() - start);
            auto removeSelection = [&] {
                if (length == 0)
                    return;
                undoText_ = text;
                canUndo_ = true;
                AnsiText next = text.substr(0, start) + text.substr(start + length);
                selectionStart = start;
                keywordChanged(next);
            };
            switch (message) {
            // Undo swaps the saved and current texts and keeps canUndo_ set, so a second Undo
            // restores what the first one replaced.
            case core::EditMessage::Undo: {
                if (!canUndo_)
                    return int32_t{0};
                AnsiText previous = undoText_;
                undoText_ = text;
                keywordChanged(previous);
                return int32_t{1};
            }
            // Copying with an empty selection leaves the clipboard as it was.
            case core::EditMessage::Copy:
                if (length > 0)
                    clipboard = text.substr(start, length);
                return int32_t{0};
            case core::EditMessage::Cut:
                if (length > 0)
                    clipboard = text.substr(start, length);
                removeSelection();
                return int32_t{0};
            case core::EditMessage::Clear:
                removeSelection();
                return int32_t{0};
            // The paste replaces the selection and puts the caret after the pasted text. With
            // "abcd", start 1, length 2 and clipboard "XY", the result is "aXYd" with the caret at
            // 3.
            case core::EditMessage::Paste: {
                if (!clipboard || clipboard->empty())
                    return int32_t{0};
                undoText_ = text;
                canUndo_ = true;
                AnsiText next = text.substr(0, start) + *clipboard + text.substr(start + length);
                const size_t caret = start + clipboard->size();
                keywordChanged(next);
                selectionStart = caret;
                return int32_t{0};
            }
            // A negative bound means the end of the text, and reversed bounds are swapped. With
            // five characters, (3, -1) selects 3 to 5 and (4, 1) selects 1 to 4.
            case core::EditMessage::SetSelection: {
                const size_t size = text.size();
                size_t from = first < 0 ? size : std::min<size_t>(first, size);
                size_t to = second < 0 ? size : std::min<size_t>(second, size);
                if (from > to)
                    std::swap(from, to);
                selectionStart = from;
                selectionLength = to - from;
                return int32_t{0};
            }
            }
            return int32_t{0};
        },
        int32_t{0});
}

int32_t RecordingWindow::messageBox(const AnsiText& text, int32_t style, const AnsiText& caption)
{
    return call_.call(
        [&] {
            log.push_back("messageBox " + std::to_string(style) + " " + caption + " " + text);
            messageBoxes.push_back({text, style, caption});
            // Queued answers are used one per box in order; once they run out every box answers
            // kIdOk.
            if (messageAnswers.empty())
                return core::kIdOk;
            int32_t answer = messageAnswers.front();
            messageAnswers.pop_front();
            return answer;
        },
        int32_t{0});
}

AnsiText RecordingWindow::clipboardText()
{
    return call_.call(
        [&] {
            log.push_back("clipboardText");
            return clipboard.value_or(AnsiText());
        },
        AnsiText());
}

void RecordingWindow::setClipboardText(const AnsiText& text)
{
    call_.run([&] {
        log.push_back("setClipboardText " + text);
        clipboard = text;
    });
}

bool RecordingWindow::clipboardHasText()
{
    return call_.call(
        [&] {
            log.push_back("clipboardHasText");
            // Any value set counts as text, including an empty one.
            return clipboard.has_value();
        },
        false);
}

// From any other thread this does nothing and logs nothing. On the window thread it runs every
// queued task inline, including ones posted while it drains.
void RecordingWindow::processPendingEvents()
{
    if (!call_.onWindowThread())
        return;
    log.push_back("processPendingEvents");
    while (runOne()) { }
}

void RecordingWindow::openAddress(const AnsiText& address)
{
    call_.run([&] {
        log.push_back("openAddress " + address);
        openedAddresses.push_back(address);
    });
}

// The markers bracket all window calls made inside group, which lets tests check that the
// operations for one hit form one step.
void RecordingWindow::runGroup(std::function<void()> group)
{
    if (beforeCall && !call_.onWindowThread())
        beforeCall("runGroup");
    call_.run([&] {
        log.push_back("group {");
        group();
        log.push_back("group }");
    });
}

} // namespace testing_support
