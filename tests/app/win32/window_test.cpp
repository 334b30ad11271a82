// The real Win32 main window: layout, keys, list, menus, message boxes and clipboard.
#include "wintest.h"

#include <commctrl.h>

#include <array>

namespace {

using app::win32::fromUtf8;
using core::Control;
using core::MenuItem;
using wintest::Button;
using wintest::utf8;

// An empty subclass, so these tests get their own suite name on the shared fixture, which creates,
// wires and foregrounds a fresh window per test and records opened addresses instead of passing
// them to the shell.
class Win32WindowTest : public wintest::WindowTest { };

struct ControlRow {
    const char* name;
    const wchar_t* windowClass;
    // Not a true RECT: right and bottom hold the width and height, and the layout test compares
    // them that way.
    RECT geometry; // left, top, width, height
    const char* text;
    // Whether the control has WS_TABSTOP; only the list and the button do, which is why Tab cycles
    // between those two alone.
    bool tabStop;
};

// In creation order, which is the order of the window's children.
const ControlRow kLayout[] = {
    {"透明标签3", L"MagroveLabel", {496, 528, 176, 24}, "正在检查更新....", false},
    {"透明标签2", L"MagroveLabel", {8, 528, 336, 24}, "我已经准备好了,输入内容我就开始为您查找", false},
    {"透明标签1", L"MagroveLabel", {0, 32, 778, 36}, "", false},
    {"超级链接框1", L"MagroveHyperlink", {704, 528, 56, 24}, "检查更新", false},
    {"超级列表框1", L"SysListView32", {0, 40, 792, 488}, "", true},
    {"按钮1", L"Button", {696, 8, 88, 24}, "强力搜索", true},
    {"编辑框1", L"Edit", {4, 8, 688, 24}, "在这里输入你想输入的内容然后进行搜索", false},
};

TEST_F(Win32WindowTest, ControlsMatchTheLayoutTable)
{
    std::vector<HWND> created;
    // Walks the children through GW_HWNDNEXT; the table is written in this walk's order, so child
    // i pairs with row i.
    for (HWND child = GetWindow(hwnd(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        created.push_back(child);
    // Checks the count first, so a missing or extra child fails before the loop can index past the
    // end of created.
    ASSERT_EQ(created.size(), std::size(kLayout));
    for (size_t i = 0; i < std::size(kLayout); ++i) {
        const ControlRow& row = kLayout[i];
        SCOPED_TRACE(row.name);
        HWND control = created[i];
        EXPECT_EQ(wintest::className(control), row.windowClass);
        RECT rect;
        GetWindowRect(control, &rect);
        // GetWindowRect gives screen coordinates; mapping both corners into the main window's
        // client area makes them match the table, e.g. the button at client (696, 8) gives right −
        // left = 88.
        MapWindowPoints(HWND_DESKTOP, hwnd(), reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ((std::array<LONG, 4>{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}),
            (std::array<LONG, 4>{row.geometry.left, row.geometry.top, row.geometry.right, row.geometry.bottom}));
        EXPECT_EQ(utf8(wintest::windowText(control)), row.text);
        EXPECT_EQ((GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP) != 0, row.tabStop);
        EXPECT_TRUE(IsWindowVisible(control));
        EXPECT_TRUE(IsWindowEnabled(control));
    }
    // Colours and alignment of the labels and the box.
    EXPECT_EQ(window->updateLabel().colour(), RGB(0, 0, 0));
    EXPECT_EQ(window->statusLabel().colour(), RGB(96, 96, 96));
    EXPECT_EQ(window->emptyLabel().colour(), RGB(0, 0, 0));
    EXPECT_EQ(window->statusLabel().alignment(), UINT(DT_CENTER | DT_VCENTER));
    EXPECT_EQ(window->emptyLabel().alignment(), UINT(DT_LEFT | DT_VCENTER));
    EXPECT_EQ(window->updateLink().colour(), RGB(0, 0, 255));
    EXPECT_EQ(window->keywordColour(), RGB(128, 128, 128));
    const LONG boxStyle = GetWindowLongW(window->keywordBox().hwnd, GWL_STYLE);
    EXPECT_FALSE(boxStyle & (ES_MULTILINE | ES_PASSWORD | ES_READONLY | ES_UPPERCASE | ES_LOWERCASE | ES_NOHIDESEL));
    EXPECT_TRUE(GetWindowLongW(window->keywordBox().hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    // A limit of at least 0x7FFFFFFE characters means long keywords are not cut short by the box.
    EXPECT_GE(window->keywordBox().send(EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
    // The search button must not be a default push button, so Enter is not routed to it as the
    // default action.
    EXPECT_FALSE(GetWindowLongW(window->searchButton().hwnd, GWL_STYLE) & BS_DEFPUSHBUTTON);
}

TEST_F(Win32WindowTest, WindowIsFixedCentredAndTitled)
{
    EXPECT_EQ(utf8(wintest::windowText(hwnd())), "Magrove ------需要安装迅雷");
    RECT client;
    GetClientRect(hwnd(), &client);
    // A client area of 792 × 552 fits the layout: the list spans the full 792 width, and the
    // bottom labels end at 528 + 24 = 552.
    EXPECT_EQ(client.right, 792);
    EXPECT_EQ(client.bottom, 552);
    const LONG style = GetWindowLongW(hwnd(), GWL_STYLE);
    EXPECT_FALSE(style & WS_THICKFRAME) << "no resizing";
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_EQ(GetMenu(hwnd()), nullptr);
    EXPECT_EQ(GetWindow(hwnd(), GW_OWNER), nullptr) << "shown in the task bar";
    RECT frame;
    RECT area;
    GetWindowRect(hwnd(), &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // Compares the sums of the two edges instead of midpoints, so no division is needed; a sum
    // within 2 allows one pixel of rounding. For example, a frame from 100 to 900 in a work area
    // from 0 to 1000 gives |1000 − 1000| = 0.
    EXPECT_LE(std::abs((frame.left + frame.right) - (area.left + area.right)), 2);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (area.top + area.bottom)), 2);
    // COLOR_BTNFACE + 1 is the Win32 way to name a system colour as a class background brush.
    EXPECT_EQ(reinterpret_cast<HBRUSH>(GetClassLongPtrW(hwnd(), GCLP_HBRBACKGROUND)),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

TEST_F(Win32WindowTest, EscAndEnterNeverCloseOrMoveOn)
{
    // Esc goes to each focusable control in turn; the window must stay visible and the focus must
    // stay on that control.
    for (HWND control : {window->keywordBox().hwnd, window->resultList().hwnd, window->searchButton().hwnd}) {
        SCOPED_TRACE(utf8(wintest::className(control)));
        SetFocus(control);
        wintest::pressKey(VK_ESCAPE);
        pumpFor(30);
        EXPECT_TRUE(IsWindowVisible(hwnd()));
        EXPECT_EQ(GetFocus(), control);
    }
    // Enter on the list neither presses the button nor moves the focus.
    int searches = 0;
    // Replacing the wired handler with a counter makes any route by which Enter starts a search
    // show up as a count.
    window->events.searchClicked = [&] { ++searches; };
    SetFocus(window->resultList().hwnd);
    wintest::pressKey(VK_RETURN);
    pumpFor(30);
    EXPECT_EQ(searches, 0);
    EXPECT_EQ(GetFocus(), window->resultList().hwnd);
}

TEST_F(Win32WindowTest, TabMovesBetweenListAndButtonOnly)
{
    HWND list = window->resultList().hwnd;
    HWND button = window->searchButton().hwnd;
    SetFocus(list);
    // The edit box and the labels lack WS_TABSTOP, so both Tab and Shift+Tab simply alternate
    // between the two stops.
    wintest::pressKey(VK_TAB);
    pumpFor(30);
    EXPECT_EQ(GetFocus(), button);
    wintest::pressKey(VK_TAB);
    pumpFor(30);
    EXPECT_EQ(GetFocus(), list);
    wintest::pressKey(VK_TAB, {VK_SHIFT});
    pumpFor(30);
    EXPECT_EQ(GetFocus(), button);
}

TEST_F(Win32WindowTest, ListColumnsRowsAndSelection)
{
    HWND list = window->resultList().hwnd;
    const char* titles[] = {"名称", "文件大小", "下载量", "收录时间"};
    const int widths[] = {460, 100, 80, 120};
    const int formats[] = {LVCFMT_LEFT, LVCFMT_CENTER, LVCFMT_CENTER, LVCFMT_CENTER};
    ASSERT_EQ(window->resultList().columnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        wchar_t title[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = title;
        column.cchTextMax = 64;
        // One call fetches the text, width and format; cchTextMax bounds the copy into the 64-unit
        // buffer.
        ASSERT_TRUE(ListView_GetColumn(list, c, &column));
        EXPECT_EQ(utf8(title), titles[c]);
        EXPECT_EQ(column.cx, widths[c]);
        // Masking with LVCFMT_JUSTIFYMASK keeps the other format bits out of the alignment
        // comparison.
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, formats[c]);
    }
    const LONG style = GetWindowLongW(list, GWL_STYLE);
    EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_TRUE(style & LVS_SINGLESEL);
    EXPECT_TRUE(style & LVS_SHOWSELALWAYS);
    EXPECT_FALSE(style & (LVS_EDITLABELS | LVS_NOSORTHEADER | LVS_NOCOLUMNHEADER));
    const DWORD extended = ListView_GetExtendedListViewStyle(list);
    EXPECT_TRUE(extended & LVS_EX_FULLROWSELECT);
    EXPECT_FALSE(extended & (LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_TRACKSELECT | LVS_EX_HEADERDRAGDROP));

    EXPECT_EQ(window->selectedRow(), -1);
    // A row is added and then cleared to check that clearRows resets numbering, so the next append
    // returns index 0.
    window->appendRow("old");
    window->clearRows();
    EXPECT_EQ(window->appendRow("b"), 0);
    EXPECT_EQ(window->appendRow("a"), 1);
    EXPECT_EQ(window->appendRow(web::cp936("中文行")), 2);
    EXPECT_EQ(window->selectedRow(), -1);
    // 5000 characters is far longer than the fixed text buffers used elsewhere, so cellText must
    // return the text without truncating it.
    const std::string longText(5000, 'x');
    window->setCell(1, 2, longText);
    // Writes outside the list (row 7 of three, column 4 of four) must be ignored, and reading
    // those cells, or row −1, yields an empty string.
    window->setCell(7, 1, "nowhere");
    window->setCell(0, 4, "nowhere");
    EXPECT_EQ(window->cellText(1, 2), longText);
    EXPECT_EQ(window->cellText(2, 0), web::cp936("中文行"));
    EXPECT_EQ(window->cellText(7, 1), "");
    EXPECT_EQ(window->cellText(-1, 0), "");
    EXPECT_EQ(window->cellText(0, 4), "");
    EXPECT_EQ(window->rowCount(), 3);

    // A header click changes nothing: the list is never sorted.
    RECT headerItem;
    // The click lands 20 pixels inside the first header item, away from its divider, so it is a
    // plain header click.
    Header_GetItemRect(ListView_GetHeader(list), 0, &headerItem);
    click(ListView_GetHeader(list), {headerItem.left + 20, (headerItem.top + headerItem.bottom) / 2});
    EXPECT_EQ(window->cellText(0, 0), "b");
    EXPECT_EQ(window->cellText(1, 0), "a");

    // A click anywhere in a row selects the whole row, and the selection stays when the list
    // loses the focus.
    RECT row;
    ListView_GetItemRect(list, 2, &row, LVIR_BOUNDS);
    // x = 600 lies past the 460-pixel name column, so only full-row selection makes this click
    // select row 2.
    click(list, {600, (row.top + row.bottom) / 2});
    EXPECT_EQ(window->selectedRow(), 2);
    // The selection must survive the focus moving to the button.
    SetFocus(window->searchButton().hwnd);
    EXPECT_EQ(window->selectedRow(), 2);
}

TEST_F(Win32WindowTest, ListEventsReachTheirHandlers)
{
    int activated = 0;
    std::vector<int32_t> selectedAtRightClick;
    window->events.rowActivated = [&] { ++activated; };
    window->events.listRightClick = [&] { selectedAtRightClick.push_back(window->selectedRow()); };
    window->appendRow("first");
    window->appendRow("second");
    HWND list = window->resultList().hwnd;
    RECT second;
    ListView_GetItemRect(list, 1, &second, LVIR_BOUNDS);
    // A point 100 pixels in, at the vertical middle of the second row, inside the name column.
    const POINT onSecond{100, (second.top + second.bottom) / 2};
    click(list, onSecond);
    pumpFor(600); // past the double-click time, so the next two clicks are a double-click alone
    doubleClick(list, onSecond);
    // Only one activation: the earlier lone click must not combine with the pair into a second
    // one.
    EXPECT_EQ(activated, 1);
    // The right click selects the row before the handler runs.
    RECT first;
    ListView_GetItemRect(list, 0, &first, LVIR_BOUNDS);
    click(list, {100, (first.top + first.bottom) / 2}, Button::Right);
    ASSERT_EQ(selectedAtRightClick.size(), 1u);
    EXPECT_EQ(selectedAtRightClick[0], 0);
    // A right click below the rows still reaches the handler.
    click(list, {100, 400}, Button::Right);
    EXPECT_EQ(selectedAtRightClick.size(), 2u);
}

TEST_F(Win32WindowTest, LabelsAndLinkTakeNewTexts)
{
    // Writing a 200-character text and then a short one checks that the label is fully replaced,
    // not left holding the tail of the longer text.
    window->setControlText(Control::StatusLabel, std::string(200, 'w'));
    window->setControlText(Control::StatusLabel, "short");
    window->setControlText(Control::UpdateLabel, web::cp936("有新版本"));
    window->setControlText(Control::UpdateLink, web::cp936("前往下载"));
    EXPECT_EQ(utf8(wintest::windowText(window->statusLabel().hwnd)), "short");
    EXPECT_EQ(utf8(wintest::windowText(window->updateLabel().hwnd)), "有新版本");
    EXPECT_EQ(window->controlText(Control::UpdateLink), web::cp936("前往下载"));
    // Operations on controls they do not apply to do nothing.
    window->setControlText(Control::SearchButton, "x");
    EXPECT_EQ(utf8(wintest::windowText(window->searchButton().hwnd)), "强力搜索");
    // controlText has nothing to report for the status label, even though that label now shows
    // "short".
    EXPECT_EQ(window->controlText(Control::StatusLabel), "");

    // Toggling both ways shows that setEnabled reaches the real window state each time.
    window->setEnabled(Control::SearchButton, false);
    EXPECT_FALSE(IsWindowEnabled(window->searchButton().hwnd));
    window->setEnabled(Control::SearchButton, true);
    EXPECT_TRUE(IsWindowEnabled(window->searchButton().hwnd));
}

// Only web addresses reach the shell: the update page is plain HTTP and may be forged.
TEST_F(Win32WindowTest, OpenAddressHandsOnlyWebAddressesToTheShell)
{
    // Each address is paired with whether openAddress must hand it to the fixture's openUrl
    // recorder.
    struct Case {
        const char* address;
        bool opened;
    };
    // Accepted: an http or https scheme, in any letter case, followed by a host. Refused: an empty
    // string, a scheme with nothing after it, file URLs, bare paths, bare program names, and other
    // schemes such as ftp.
    const Case cases[] = {
        {"http://127.0.0.1:8080/download?a=1", true},
        {"HTTPS://example.com/x", true},
        {"", false},
        {"http://", false},
        {"file:///C:/Windows/system32/calc.exe", false},
        {"C:\\Windows\\system32\\calc.exe", false},
        {"calc", false},
        {"ftp://example.com/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // opened is the fixture's record of addresses; it is cleared for each case so each count
        // stands alone.
        opened.clear();
        window->openAddress(c.address);
        EXPECT_EQ(opened.size(), c.opened ? 1u : 0u);
        if (c.opened && !opened.empty()) {
            // The address must arrive unchanged, including its query string and its upper-case
            // scheme.
            EXPECT_EQ(utf8(opened[0]), c.address);
        }
    }
}

TEST_F(Win32WindowTest, LinkHoverColourCursorAndRelease)
{
    HWND link = window->updateLink().hwnd;
    const POINT onLink{10, 12};
    // The status label ends at x = 8 + 336 = 344 and the update label starts at 496, so x = 420 at
    // y = 540 (inside 528 to 552) hits no child.
    const POINT onWindow{420, 540}; // bare window between the two status labels
    std::vector<std::array<int, 3>> releases;
    window->events.updateLinkReleased = [&](int x, int y, int keys) { releases.push_back({x, y, keys}); };

    wintest::moveMouse(link, onLink);
    pumpFor(50);
    EXPECT_TRUE(window->updateLink().hovered());
    EXPECT_EQ(window->updateLink().colour(), RGB(51, 153, 255));
    // While the pointer is over the link, the cursor must be the system hand.
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    wintest::moveMouse(hwnd(), onWindow);
    pumpFor(50);
    EXPECT_FALSE(window->updateLink().hovered());
    EXPECT_EQ(window->updateLink().colour(), RGB(0, 0, 255));

    // Ctrl + left click: one release with the position and the key state.
    wintest::moveMouse(link, onLink);
    // false means key down: Ctrl goes down before the press and up after the release, so the
    // release happens with Ctrl held.
    wintest::sendKey(VK_CONTROL, false);
    wintest::mouseButton(Button::Left, false);
    wintest::mouseButton(Button::Left, true);
    wintest::sendKey(VK_CONTROL, true);
    pumpFor(50);
    // A right click, a press elsewhere released over the link, and a press on the link
    // released elsewhere are no clicks of the link.
    click(link, onLink, Button::Right);
    wintest::moveMouse(hwnd(), onWindow);
    wintest::mouseButton(Button::Left, false);
    pumpFor(30);
    wintest::moveMouse(link, onLink);
    pumpFor(30);
    wintest::mouseButton(Button::Left, true);
    pumpFor(30);
    wintest::mouseButton(Button::Left, false);
    pumpFor(30);
    wintest::moveMouse(hwnd(), onWindow);
    pumpFor(30);
    wintest::mouseButton(Button::Left, true);
    pumpFor(50);
    ASSERT_EQ(releases.size(), 1u);
    // The single release reports the pointer's client position on the link, (10, 12), and the
    // key-state value this test expects while Ctrl is held.
    EXPECT_EQ(releases[0], (std::array<int, 3>{10, 12, 1}));
    // The last move left the link, so it must not be hovered at the end.
    EXPECT_FALSE(window->updateLink().hovered());
}

TEST_F(Win32WindowTest, PopupMenuShowsDefinitionAndRunsChosenItemAfterClosing)
{
    std::vector<MenuItem> chosen;
    // Starts as true so the assertion also fails if the handler never runs.
    bool menuOpenDuringHandler = true;
    const DWORD thread = GetCurrentThreadId();
    window->events.menuItemChosen = [&](MenuItem item) {
        chosen.push_back(item);
        // Records whether a visible menu window of this thread still exists while the handler
        // runs.
        menuOpenDuringHandler = wintest::WhenOpens::find(L"#32768", thread) != nullptr;
    };
    // Copy is disabled before the menu opens, so it must show as greyed.
    window->setMenuItemEnabled(MenuItem::Copy, false);
    POINT pointer{300, 200};
    ClientToScreen(hwnd(), &pointer);
    // The menu opens at the cursor, so the cursor is placed at client (300, 200) to give a known
    // position to compare against.
    SetCursorPos(pointer.x, pointer.y);

    std::vector<wintest::MenuItemSeen> seen;
    RECT shownAt{};
    {
        wintest::WhenOpens menu(L"#32768", [&](HWND menuWindow) {
            seen = wintest::readMenu(menuWindow);
            GetWindowRect(menuWindow, &shownAt);
            // 'a' is the mnemonic of 全选(&A), so this key chooses SelectAll.
            wintest::menuKey(menuWindow, L'a');
        });
        window->popupMenu(core::Menu::Api);
    }
    const std::vector<wintest::MenuItemSeen> expected = {{fromUtf8("撤销(&U)\tCtrl+Z"), true}, {L"-", true},
        {fromUtf8("剪切(&T)\tCtrl+X"), true}, {fromUtf8("复制(&C)\tCtrl+C"), false},
        {fromUtf8("粘贴(&P)\tCtrl+V"), true}, {fromUtf8("删除(&L)\tDel"), true}, {L"-", true},
        {fromUtf8("全选(&A)\tCtrl+A"), true}};
    EXPECT_TRUE(seen == expected);
    // The menu must appear 3 pixels to the right of the pointer and 3 pixels below it.
    EXPECT_EQ(shownAt.left, pointer.x + 3);
    EXPECT_EQ(shownAt.top, pointer.y + 3);
    EXPECT_EQ(chosen, std::vector<MenuItem>{MenuItem::SelectAll});
    // The handler must run only after the menu has closed.
    EXPECT_FALSE(menuOpenDuringHandler);

    // A greyed item cannot be chosen; dismissing runs nothing; the state persists.
    {
        wintest::WhenOpens menu(L"#32768", [&](HWND menuWindow) {
            seen = wintest::readMenu(menuWindow);
            // 'c' is the mnemonic of the greyed Copy item and must choose nothing; if the menu is
            // still open after 50 ms, Esc dismisses it so that popupMenu returns.
            wintest::menuKey(menuWindow, L'c');
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (IsWindow(menuWindow))
                wintest::dismissMenu(menuWindow);
        });
        window->popupMenu(core::Menu::Api);
    }
    // Copy is still greyed on the second showing, so the disabled state persisted.
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_FALSE(seen[3].enabled);
    // Neither the greyed letter nor the Esc added a choice.
    EXPECT_EQ(chosen.size(), 1u);

    {
        wintest::WhenOpens menu(L"#32768", [&](HWND menuWindow) {
            seen = wintest::readMenu(menuWindow);
            // On the one-item Operation menu, Down highlights the only item and Enter chooses it.
            PostMessageW(menuWindow, WM_KEYDOWN, VK_DOWN, 1);
            PostMessageW(menuWindow, WM_KEYDOWN, VK_RETURN, 1);
        });
        window->popupMenu(core::Menu::Operation);
    }
    EXPECT_TRUE(seen == (std::vector<wintest::MenuItemSeen>{{fromUtf8("下载"), true}}));
    EXPECT_EQ(chosen.back(), MenuItem::Download);
}

TEST_F(Win32WindowTest, MessageBoxNumbersItsButtons)
{
    struct Case {
        const char* name;
        int32_t style;
        std::function<void(HWND)> answer;
        int32_t expected;
    };
    // Builds an answer that posts a click of the given button id to the box.
    const auto press = [](int id) { return [id](HWND box) { wintest::pressBoxButton(box, id); }; };
    const Case cases[] = {
        {"ok only, OK", 64, press(IDOK), core::kIdOk},
        {"ok only, Esc", 64, wintest::escapeBox, core::kIdOk},
        {"ok/cancel, OK", 65, press(IDOK), core::kIdOk},
        {"ok/cancel, Cancel", 65, press(IDCANCEL), core::kIdCancel},
        {"ok/cancel, Esc", 65, wintest::escapeBox, core::kIdCancel},
        {"abort/retry/ignore, Retry", 2, press(IDRETRY), core::kIdRetry},
        {"yes/no, Yes", 4, press(IDYES), core::kIdYes},
        {"yes/no, No", 4, press(IDNO), core::kIdNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wintest::BoxSeen seen;
        bool windowDisabled = false;
        HWND owner = hwnd();
        {
            wintest::WhenOpens box(L"#32770", [&](HWND found) {
                seen = wintest::readBox(found);
                // Read from the watcher thread while the box is in its modal loop: the owner must
                // be disabled at that moment.
                windowDisabled = !IsWindowEnabled(owner);
                c.answer(found);
            });
            // The text and caption go in as cp936 and must appear in the box as the same Chinese
            // characters.
            EXPECT_EQ(window->messageBox(web::cp936("第一行\r\n第二行"), c.style, web::cp936("提示")), c.expected);
        }
        EXPECT_EQ(utf8(seen.caption), "提示");
        EXPECT_EQ(utf8(seen.text), "第一行\r\n第二行");
        // The information icon is expected exactly when the style has bit 0x40 set.
        EXPECT_EQ(seen.informationIcon, (c.style & 0x40) != 0);
        EXPECT_TRUE(windowDisabled) << "task-modal: the thread's windows are disabled";
        // Once the box has closed, the main window must be enabled again.
        EXPECT_TRUE(IsWindowEnabled(hwnd()));
    }
}

TEST_F(Win32WindowTest, ClipboardInText)
{
    // Empties the clipboard directly, so the first checks start with no data at all.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_FALSE(window->clipboardHasText());
    EXPECT_EQ(window->clipboardText(), "");
    window->setClipboardText(web::cp936("中文 text"));
    EXPECT_TRUE(window->clipboardHasText());
    EXPECT_EQ(window->clipboardText(), web::cp936("中文 text"));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Reads the raw CF_UNICODETEXT data to show that setClipboardText stores standard UTF-16 text.
    const auto* units = static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(utf8(units), "中文 text");
    GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
    CloseClipboard();

    // Non-text content is replaced; an empty text still counts as text.
    const UINT png = RegisterClipboardFormatW(L"PNG");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL image = GlobalAlloc(GMEM_MOVEABLE, 4);
    memcpy(GlobalLock(image), "\x89PNG", 4);
    GlobalUnlock(image);
    SetClipboardData(png, image);
    CloseClipboard();
    // With only the image data present, the clipboard must report no text.
    EXPECT_FALSE(window->clipboardHasText());
    window->setClipboardText("");
    EXPECT_TRUE(window->clipboardHasText());
    EXPECT_EQ(window->clipboardText(), "");
    // setClipboardText emptied the clipboard before writing, so the image data is gone.
    EXPECT_FALSE(IsClipboardFormatAvailable(png));
}

} // namespace
