// The window operations: the only way any handler or worker reads or changes the window.
//
// Contract:
// - Every operation may be called from ANY thread. On the window thread it runs at once.
//   Called on a worker thread, it is posted to the window thread and the worker waits until
//   it is done OR the worker's stop token (currentStopToken(), worker.h) is stopped; a
//   stopped worker gets the neutral value (empty text, -1 for indexes, 0/false otherwise) and
//   its operation never runs. On the window thread a posted operation first checks that
//   token and does nothing when it is stopped. So once a worker has been stopped on the
//   window thread, nothing it asks for afterwards reaches the window, and the window thread
//   never waits for a worker.
// - runGroup() runs a whole group of operations as ONE such step on the window thread: the
//   operations inside it run directly, nothing else runs between them, and a stop between
//   two groups drops the later group whole. Use it for changes that must stay together
//   (a new row and its thunder link, several cells) and for touching AppState fields owned
//   by the window thread (thunderLinks, downloadAddress) from a worker.
// - Texts are code page 936 (web::AnsiText). An operation on a control it does not apply to
//   does nothing and gives the neutral value. No operation shows a message of its own.
// - Implementations: the Qt main window (src/app) and RecordingWindow (tests/support).
#pragma once

#include <cstdint>
#include <functional>

#include "web/ansitext.h"

namespace core {

enum class Control {
    KeywordBox, // 编辑框1
    SearchButton, // 按钮1
    ResultList, // 超级列表框1
    UpdateLink, // 超级链接框1
    StatusLabel, // 透明标签2 (search status)
    UpdateLabel, // 透明标签3 (update status)
    EmptyLabel, // 透明标签1
};

enum class Menu {
    Operation, // 操作菜单 (row menu of the result list)
    Api, // API菜单 (edit menu of the keyword box)
};

enum class MenuItem {
    Download, // 下载 (操作菜单)
    Undo, // 撤销(&U)
    Cut, // 剪切(&T)
    Copy, // 复制(&C)
    Paste, // 粘贴(&P)
    Delete, // 删除(&L)
    SelectAll, // 全选(&A)
};

// Edit messages for sendToKeywordBox, with the platform's message numbers.
enum class EditMessage : int32_t {
    Undo = 199, // WM_UNDO
    Cut = 768, // WM_CUT
    Copy = 769, // WM_COPY
    Paste = 770, // WM_PASTE
    Clear = 771, // WM_CLEAR: removes the selection without touching the clipboard
    SetSelection = 177, // EM_SETSEL: first = start, second = end; 0, -1 selects all
};

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Message-box styles, as the platform's numbers (combine with |).
inline constexpr int32_t kMbOk = 0x0;
inline constexpr int32_t kMbOkCancel = 0x1;
inline constexpr int32_t kMbIconInformation = 0x40;
inline constexpr int32_t kMbTaskModal = 0x2000;

// Message-box results: the button that closed the box. Closing a box that has a Cancel
// button with its close button or Esc gives kIdCancel.
inline constexpr int32_t kIdOk = 0;
inline constexpr int32_t kIdCancel = 1;
inline constexpr int32_t kIdAbort = 2;
inline constexpr int32_t kIdRetry = 3;
inline constexpr int32_t kIdIgnore = 4;
inline constexpr int32_t kIdYes = 5;
inline constexpr int32_t kIdNo = 6;

// ASCII names for logs and test traces.
const char* controlName(Control control);
const char* menuName(Menu menu);
const char* menuItemName(MenuItem item);

class WindowOps {
public:
    virtual ~WindowOps() = default;

    // Text of KeywordBox or UpdateLink.
    virtual web::AnsiText controlText(Control control) = 0;
    // KeywordBox, StatusLabel, UpdateLabel or UpdateLink. On KeywordBox it raises the box's
    // text-changed event exactly once, even when the text is unchanged.
    virtual void setControlText(Control control, const web::AnsiText& text) = 0;
    // KeywordBox only.
    virtual void setTextColour(Control control, Rgb colour) = 0;
    // The selected part of KeywordBox's text; empty without a selection.
    virtual web::AnsiText selectedText(Control control) = 0;
    // SearchButton: a disabled button is greyed and ignores clicks.
    virtual void setEnabled(Control control, bool enabled) = 0;

    // The result list.
    virtual void clearRows() = 0;
    // Adds a row with `caption` in column 0, other cells empty; its index from 0, or -1.
    virtual int32_t appendRow(const web::AnsiText& caption) = 0;
    // Column 0 to 3 of an existing row; nothing happens for a row or column out of range.
    virtual void setCell(int32_t row, int32_t column, const web::AnsiText& text) = 0;
    virtual int32_t rowCount() = 0;
    // The selected row, or -1.
    virtual int32_t selectedRow() = 0;
    // The whole text of one cell; empty for a cell that does not exist.
    virtual web::AnsiText cellText(int32_t row, int32_t column) = 0;

    // Hidden menus. The enabled state is kept with the menu's definition and shown at the
    // next pop-up.
    virtual void setMenuItemEnabled(MenuItem item, bool enabled) = 0;
    // Shows the menu at the pointer + 3 pixels and returns when it closes; the chosen item's
    // handler has run by then (after the menu closed). Dismissing it runs nothing.
    virtual void popupMenu(Menu menu) = 0;

    // Delivers one edit message to KeywordBox and gives the box's answer (1 for a successful
    // undo, else 0).
    virtual int32_t sendToKeywordBox(EditMessage message, int32_t first, int32_t second) = 0;
    // A modal message box with no owner; style from the kMb constants; result a kId value.
    virtual int32_t messageBox(const web::AnsiText& text, int32_t style, const web::AnsiText& caption) = 0;

    // Clipboard in text. clipboardText gives empty text when it holds no text.
    virtual web::AnsiText clipboardText() = 0;
    // Replaces the whole clipboard content; an empty text still leaves an (empty) text.
    virtual void setClipboardText(const web::AnsiText& text) = 0;
    virtual bool clipboardHasText() = 0;

    // Window thread only: handles the queued events, then returns (early before a quit).
    // Does nothing when called on a worker.
    virtual void processPendingEvents() = 0;

    // Opens an address in the user's browser (the platform's "open").
    virtual void openAddress(const web::AnsiText& address) = 0;

    // Runs `group` as one step on the window thread (see the contract above). Called on the
    // window thread, it runs the group at once.
    virtual void runGroup(std::function<void()> group) = 0;
};

} // namespace core
