/*
 * Builds the main window and its controls, turns their Win32 notifications into calls of the
 * functions in events, and carries out the WindowOps on the window thread. call_ is given post as
 * its way to hand a task to that thread: post queues the task in posted_ under postedMutex_ and
 * posts at most one kWakeMessage, which handle() answers with runPosted. runPosted drains the
 * queue oldest first, then holds repaints of the written controls until a one-shot timer calls
 * releaseRepaints. closeQueue, reached from WM_NCDESTROY and the destructor, makes later posts
 * drop their tasks. Messages must pass through dispatch so the dialog manager sees them first.
 */
#include "app/win32/mainwindow.h"

#include <commctrl.h>
#include <shellapi.h>

#include <chrono>
#include <thread>

#include "app/menus.h"
#include "app/win32/wintext.h"
#include "search/searchcontrol.h"

namespace app::win32 {

namespace {

// Registered once in the constructor and passed to CreateWindowExW; the two uses must match.
constexpr wchar_t kWindowClass[] = L"MagroveMainWindow";
// The one wake-up message: the window runs what workers queued.
constexpr UINT kWakeMessage = WM_APP + 1;
// The repaint hold's timer ID; WM_TIMER checks it, so any other timer falls through to
// DefWindowProcW.
constexpr UINT_PTR kRepaintTimer = 1;
// No thick frame and no maximize box, so the window cannot be resized and the fixed pixel layout
// of createControls holds; the same style goes to AdjustWindowRectEx and CreateWindowExW.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Client size the layout is drawn for; the frame is added on top of it in the constructor.
constexpr int kClientWidth = 792;
constexpr int kClientHeight = 552;
// The keyword box's background; WM_CTLCOLOREDIT sets it as the text background and editBackground_
// is a brush of the same colour.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Menu command IDs: clear of IDOK/IDCANCEL and of the controls' IDs.
constexpr int kFirstMenuCommand = 100;

// One list column: its UTF-8 title, its width in pixels and an LVCFMT alignment.
struct Column {
    const char* title;
    int width;
    int alignment;
};
// The order here is the column index that setCell and cellText use; the widths 460 + 100 + 80 +
// 120 = 760 fit within the list's 792 pixels.
const Column kColumns[] = {{"名称", 460, LVCFMT_LEFT}, {"文件大小", 100, LVCFMT_CENTER}, {"下载量", 80, LVCFMT_CENTER},
    {"收录时间", 120, LVCFMT_CENTER}};

// The font of every control: the system's message font in a face that has Chinese glyphs.
HFONT createControlFont()
{
    // cbSize must hold the structure's size before SystemParametersInfoW fills it.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font{};
    // If the query fails, the zeroed LOGFONTW stays and only the fields set below are given.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font = metrics.lfMessageFont;
    // A negative height asks for a 12-pixel character height rather than cell height; width 0 lets
    // the font mapper derive the width from it.
    font.lfHeight = -12;
    font.lfWidth = 0;
    font.lfCharSet = DEFAULT_CHARSET;
    // lstrcpynW copies at most LF_FACESIZE units including the terminator, so the name fits the
    // fixed array.
    lstrcpynW(font.lfFaceName, L"Microsoft YaHei", LF_FACESIZE);
    // The caller owns the font; the destructor deletes it after the window is gone.
    return CreateFontIndirectW(&font);
}

// The clipboard may be held by another program for a moment.
bool openClipboard(HWND owner)
{
    // Up to five tries, each failed one followed by a 2 ms sleep, so about 10 ms at most before
    // giving up; callers then leave the clipboard untouched.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (OpenClipboard(owner))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Only web addresses are handed to the shell: the update page is plain HTTP, and "open" on
// a file path or another scheme would run whatever it names.
bool isWebAddress(const std::wstring& address)
{
    const auto startsWith = [&](const wchar_t* prefix) {
        const size_t size = wcslen(prefix);
        return address.size() > size &&
            CompareStringOrdinal(address.c_str(), static_cast<int>(size), prefix, static_cast<int>(size), TRUE) ==
            CSTR_EQUAL;
    };
    return startsWith(L"http://") || startsWith(L"https://");
}

} // namespace

// call_ is given post as the way a task reaches the window thread.
MainWindow::MainWindow() : call_([this](std::function<void()> task) { post(std::move(task)); })
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The list view and standard control classes must be ready before createControls makes any
    // control.
    INITCOMMONCONTROLSEX common{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&common);
    registerControlClasses(instance);
    // A function-local static registers the class once per process even when several windows are
    // built; a failed registration shows only as CreateWindowExW failing.
    static const bool registered = [instance] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // COLOR_BTNFACE + 1 is the system-colour form the class accepts in place of a real brush.
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;

    font_ = createControlFont();
    editBackground_ = CreateSolidBrush(kWhite);
    // Every kApiMenu item and Download start enabled; showMenu reads this map with operator[], so
    // an item never set reads false and is greyed.
    for (const auto& entry : kApiMenu)
        itemEnabled_[entry.item] = true;
    itemEnabled_[core::MenuItem::Download] = true;
    // Tests may replace openUrl after construction; openAddress checks that it is set.
    openUrl = shellOpen;

    // The layout is the client area; the frame comes on top of it.
    RECT frame{0, 0, kClientWidth, kClientHeight};
    // Grows the rectangle by the borders and caption, so the client area of the created window is
    // exactly 792 x 552.
    AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    // this goes in lpCreateParams; windowProc stores it at WM_NCCREATE, so hwnd_ is already set
    // when this call returns.
    CreateWindowExW(0, kWindowClass, fromUtf8("Magrove ------需要安装迅雷").c_str(), kWindowStyle, CW_USEDEFAULT,
        CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    // If creation failed there are no controls and hwnd_ stays null.
    if (!hwnd_)
        return;
    createControls();
    centreOnScreen();
}

void MainWindow::shellOpen(const std::wstring& address)
{
    // The result is ignored, so a failed open is silent.
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

MainWindow::~MainWindow()
{
    // Destroying the window still moves the focus and raises its events; by then nothing of
    // the shell may run.
    events = WindowEvents();
    keyword_.onGotFocus = nullptr;
    keyword_.onLostFocus = nullptr;
    keyword_.onKeyDown = nullptr;
    keyword_.onRightButtonUp = nullptr;
    link_.onLeftButtonUp = nullptr;
    // The WM_DESTROY this destructor causes then posts no quit message, and since events was just
    // reset it raises no closing event either.
    quitWhenDestroyed = false;
    // DestroyWindow sends WM_DESTROY and then WM_NCDESTROY, which closes the queue and nulls
    // hwnd_.
    if (hwnd_)
        DestroyWindow(hwnd_);
    // Closes the queue also when hwnd_ was already null and WM_NCDESTROY never ran here; closing
    // twice only sets the flag again.
    closeQueue();
    // The font and brush are deleted only after the controls that use them are gone with the
    // window.
    if (font_)
        DeleteObject(font_);
    if (editBackground_)
        DeleteObject(editBackground_);
}

void MainWindow::createControls()
{
    // In the layout's order of creation, which is also the order of the tab stops.
    update_.create(hwnd_, kUpdateLabelId, {496, 528, 176, 24}, fromUtf8("正在检查更新...."), RGB(0, 0, 0),
        DT_CENTER | DT_VCENTER, true, font_);
    status_.create(hwnd_, kStatusLabelId, {8, 528, 336, 24}, fromUtf8("我已经准备好了,输入内容我就开始为您查找"),
        RGB(96, 96, 96), DT_CENTER | DT_VCENTER, true, font_);
    // overWindowBackground is false because the label overlaps the list, which starts at y 40, so
    // it must not paint the window's background over the list.
    empty_.create(hwnd_, kEmptyLabelId, {0, 32, 778, 36}, L"", RGB(0, 0, 0), DT_LEFT | DT_VCENTER, false, font_);
    link_.create(hwnd_, kUpdateLinkId, {704, 528, 56, 24}, fromUtf8("检查更新"), font_);
    // The list spans the client width and runs from y 40 to 528, where the status and update
    // labels start.
    list_.create(hwnd_, kResultListId, {0, 40, 792, 488}, font_);
    // Each UTF-8 title is widened before insertion; insertion order gives the column index.
    for (const Column& column : kColumns)
        list_.addColumn(fromUtf8(column.title), column.width, column.alignment);
    button_.create(hwnd_, kSearchButtonId, {696, 8, 88, 24}, fromUtf8("强力搜索"), font_);
    // Created last, so it is the last tab stop; its width of 688 leaves room for the button at x
    // 696.
    keyword_.create(hwnd_, kKeywordBoxId, {4, 8, 688, 24}, ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, font_);
    // The EN_CHANGE this setText raises is then not reported as a keyword change.
    replacing_ = true;
    keyword_.setText(toWide(search::placeholderText()));
    replacing_ = false;
    keyword_.send(EM_SETLIMITTEXT, 0, 0); // no limit

    // The handlers read events when they run, so the shell may set events after construction.
    keyword_.onGotFocus = [this] { fire(events.keywordGotFocus); };
    keyword_.onLostFocus = [this] { fire(events.keywordLostFocus); };
    keyword_.onKeyDown = [this](int key, int shift) {
        if (events.keywordKeyDown)
            events.keywordKeyDown(key, shift);
    };
    keyword_.onRightButtonUp = [this] { fire(events.keywordRightButtonUp); };
    link_.onLeftButtonUp = [this](int x, int y, int keys) {
        if (events.updateLinkReleased)
            events.updateLinkReleased(x, y, keys);
    };
}

void MainWindow::fire(const std::function<void()>& handler) const
{
    if (handler)
        handler();
}

void MainWindow::centreOnScreen()
{
    RECT area;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        return;
    RECT frame;
    GetWindowRect(hwnd_, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Centres in the work area, which leaves out the taskbar: a 1920 x 1040 area and an 808 x 591
    // frame give x = (1920 - 808) / 2 = 556 and y = (1040 - 591) / 2 = 224.
    SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - width) / 2,
        area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::show()
{
    ShowWindow(hwnd_, SW_SHOW);
    // Paints the window at once rather than when the queue is next empty.
    UpdateWindow(hwnd_);
}

void MainWindow::dispatch(MSG& message)
{
    // The dialog manager gives Tab its meaning between the tab stops; the Esc and Enter it
    // turns into IDCANCEL and IDOK are ignored by the window.
    if (hwnd_ && IsDialogMessageW(hwnd_, &message))
        return;
    // TranslateMessage makes WM_CHAR from key-downs before dispatch, so the keyword box gets typed
    // characters.
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

int MainWindow::runMessageLoop()
{
    MSG message{};
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // 0 means WM_QUIT and -1 an error; both end the loop.
        if (got == 0 || got == -1)
            break;
        dispatch(message);
    }
    // After WM_QUIT, wParam holds the code given to PostQuitMessage.
    return static_cast<int>(message.wParam);
}

LRESULT CALLBACK MainWindow::windowProc(HWND hwnd, UINT message, WPARAM first, LPARAM second)
{
    if (message == WM_NCCREATE) {
        // WM_NCCREATE is the first message that carries lpCreateParams; the pointer saved in
        // GWLP_USERDATA routes every later message to this object.
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(second)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages before WM_NCCREATE and after WM_NCDESTROY clears the slot go to the default
    // procedure.
    if (!self)
        return DefWindowProcW(hwnd, message, first, second);
    return self->handle(message, first, second);
}

LRESULT MainWindow::handle(UINT message, WPARAM first, LPARAM second)
{
    switch (message) {
    // wakePosted_ is cleared before the drain, so a task posted while runPosted runs sends a fresh
    // wake-up instead of counting on the one already taken.
    case kWakeMessage: {
        {
            std::lock_guard lock(postedMutex_);
            wakePosted_ = false;
        }
        runPosted();
        return 0;
    }
    case WM_TIMER:
        if (first == kRepaintTimer) {
            releaseRepaints();
            return 0;
        }
        break;
    case WM_COMMAND: {
        const int id = LOWORD(first);
        const int code = HIWORD(first);
        // The search button's click, and the box's change notice unless replacing_ marks it as the
        // program's own write.
        if (id == kSearchButtonId && code == BN_CLICKED)
            fire(events.searchClicked);
        else if (id == kKeywordBoxId && code == EN_CHANGE && !replacing_)
            fire(events.keywordTextChanged);
        // IDOK and IDCANCEL (Enter and Esc) do nothing.
        return 0;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(second);
        // Only the list's notices are used; LVN_ITEMACTIVATE is a row's activation, NM_RCLICK a
        // right-click on the list.
        if (header->hwndFrom == list_.hwnd) {
            if (header->code == LVN_ITEMACTIVATE)
                fire(events.rowActivated);
            else if (header->code == NM_RCLICK)
                fire(events.listRightClick);
        }
        return 0;
    }
    case WM_CTLCOLOREDIT:
        // Colours only the keyword box: the returned white brush paints its background and
        // keywordColour_, grey at first, its text.
        if (reinterpret_cast<HWND>(second) == keyword_.hwnd) {
            auto dc = reinterpret_cast<HDC>(first);
            SetTextColor(dc, keywordColour_);
            SetBkColor(dc, kWhite);
            return reinterpret_cast<LRESULT>(editBackground_);
        }
        break;
    case WM_ACTIVATE:
        // As a dialog does: the control that had the focus gets it back.
        if (LOWORD(first) == WA_INACTIVE) {
            // Only a child of this window is remembered, so the focus is never handed back to some
            // other window.
            HWND focus = GetFocus();
            if (focus && IsChild(hwnd_, focus))
                lastFocus_ = focus;
            return 0;
        }
        // IsWindow skips a control destroyed since; with no saved child, DefWindowProcW handles
        // the activation itself.
        if (lastFocus_ && IsWindow(lastFocus_)) {
            SetFocus(lastFocus_);
            return 0;
        }
        break;
    case WM_DESTROY:
        // closing fires before any quit message is posted, while the controls still exist.
        fire(events.closing);
        if (quitWhenDestroyed)
            PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        // The queue is closed before the default handling, and the user-data slot is cleared after
        // it, so windowProc no longer reaches this object.
        closeQueue();
        const LRESULT result = DefWindowProcW(hwnd_, message, first, second);
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        return result;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, first, second);
}

void MainWindow::post(std::function<void()> task)
{
    // Runs on worker threads; only the first post after a drain posts kWakeMessage, and if
    // PostMessageW fails wakePosted_ stays false so the next post tries again.
    std::unique_lock lock(postedMutex_);
    if (!queueOpen_)
        return; // the task goes with this frame, after the lock: its worker stops waiting
    posted_.push_back(std::move(task));
    if (!wakePosted_)
        wakePosted_ = PostMessageW(hwnd_, kWakeMessage, 0, 0) != FALSE;
}

void MainWindow::runPosted()
{
    bool ran = false;
    for (;;) {
        std::function<void()> task;
        {
            // Each task is taken under the lock but run outside it, so a task may post and workers
            // may add tasks while it runs.
            std::lock_guard lock(postedMutex_);
            if (posted_.empty())
                break;
            task = std::move(posted_.front());
            posted_.pop_front();
        }
        task();
        ran = true;
    }
    // A wake-up that found the queue empty starts no hold.
    if (ran)
        holdRepaints();
}

void MainWindow::holdRepaints()
{
    // A worker writes one step per turn of the message loop; painting the list and the status
    // line after every step would cost more than the search itself (under Wine most of the
    // run), so the controls workers write paint at most every kRepaintInterval while they
    // write. Their state changes at once; only the painting waits. The list stops redrawing
    // altogether meanwhile: inserting rows also redraws its scroll bar at once.
    if (!repaintsHeld_) {
        repaintsHeld_ = true;
        // The timer starts with the first hold only; later holds do not restart it, so the
        // controls repaint no later than 50 ms after the first task.
        SetTimer(hwnd_, kRepaintTimer, kRepaintInterval, nullptr);
        SendMessageW(list_.hwnd, WM_SETREDRAW, FALSE, 0);
    }
    // Drops the labels' pending paint for the text just written; releaseRepaints invalidates them
    // again.
    for (HWND held : {status_.hwnd, update_.hwnd, link_.hwnd})
        ValidateRect(held, nullptr);
}

void MainWindow::releaseRepaints()
{
    // KillTimer makes the hold one-shot; the next batch of tasks starts a new one.
    KillTimer(hwnd_, kRepaintTimer);
    repaintsHeld_ = false;
    // Turning redraw back on does not repaint by itself, hence the InvalidateRect with erase on
    // every held control.
    SendMessageW(list_.hwnd, WM_SETREDRAW, TRUE, 0);
    for (HWND held : {list_.hwnd, status_.hwnd, update_.hwnd, link_.hwnd})
        InvalidateRect(held, nullptr, TRUE);
}

void MainWindow::closeQueue()
{
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(postedMutex_);
    // From here on post drops tasks instead of queueing them.
    queueOpen_ = false;
    dropped.swap(posted_);
    // `dropped` is destroyed after the lock is released (declared first).
}

web::AnsiText MainWindow::controlText(core::Control control)
{
    return call_.call(
        [&] {
            // Only the keyword box and the update link are read; any other control gives empty
            // text.
            if (control == core::Control::KeywordBox)
                return fromWide(keyword_.text());
            if (control == core::Control::UpdateLink)
                return fromWide(link_.text());
            return web::AnsiText();
        },
        web::AnsiText());
}

void MainWindow::setControlText(core::Control control, const web::AnsiText& text)
{
    call_.run([&] {
        switch (control) {
        case core::Control::KeywordBox:
            // The box's own change notice may or may not come for an equal text; the event is
            // raised here, exactly once.
            replacing_ = true;
            keyword_.setText(toWide(text));
            replacing_ = false;
            fire(events.keywordTextChanged);
            break;
        case core::Control::StatusLabel:
            // Under a repaint hold the label's new text appears at the next release.
            status_.setText(toWide(text));
            break;
        case core::Control::UpdateLabel:
            update_.setText(toWide(text));
            break;
        case core::Control::UpdateLink:
            link_.setText(toWide(text));
            break;
        default:
            break;
        }
    });
}

void MainWindow::setTextColour(core::Control control, core::Rgb colour)
{
    call_.run([&] {
        if (control != core::Control::KeywordBox)
            return;
        // Only the colour is stored; the box picks it up in WM_CTLCOLOREDIT when the invalidated
        // area repaints.
        keywordColour_ = RGB(colour.red, colour.green, colour.blue);
        InvalidateRect(keyword_.hwnd, nullptr, TRUE);
    });
}

web::AnsiText MainWindow::selectedText(core::Control control)
{
    return call_.call(
        [&] { return control == core::Control::KeywordBox ? fromWide(keyword_.selectedText()) : web::AnsiText(); },
        web::AnsiText());
}

void MainWindow::setEnabled(core::Control control, bool enabled)
{
    call_.run([&] {
        // Only the search button can be disabled; any other control is ignored.
        if (control == core::Control::SearchButton)
            button_.setEnabled(enabled);
    });
}

void MainWindow::clearRows()
{
    call_.run([&] { list_.clear(); });
}

int32_t MainWindow::appendRow(const web::AnsiText& caption)
{
    // A failed insert gives -1 from append, which is returned as the row index.
    return call_.call([&] { return static_cast<int32_t>(list_.append(toWide(caption))); }, int32_t{-1});
}

void MainWindow::setCell(int32_t row, int32_t column, const web::AnsiText& text)
{
    call_.run([&] { list_.setCell(row, column, toWide(text)); });
}

int32_t MainWindow::rowCount()
{
    return call_.call([&] { return static_cast<int32_t>(list_.count()); }, int32_t{0});
}

int32_t MainWindow::selectedRow()
{
    return call_.call([&] { return static_cast<int32_t>(list_.selected()); }, int32_t{-1});
}

web::AnsiText MainWindow::cellText(int32_t row, int32_t column)
{
    return call_.call([&] { return fromWide(list_.cellText(row, column)); }, web::AnsiText());
}

void MainWindow::setMenuItemEnabled(core::MenuItem item, bool enabled)
{
    // Only the map changes; the new state shows the next time showMenu builds a menu.
    call_.run([&] { itemEnabled_[item] = enabled; });
}

void MainWindow::popupMenu(core::Menu menu)
{
    call_.run([&] { showMenu(menu); });
}

void MainWindow::showMenu(core::Menu which)
{
    // The menu is rebuilt from menuEntries and itemEnabled_ on every popup and destroyed before
    // the chosen handler runs.
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    for (const MenuEntry& entry : menuEntries(which)) {
        if (entry.separatorBefore)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        std::wstring text = fromUtf8(entry.caption);
        // An empty shortcut adds nothing; otherwise the tab puts the shortcut in the menu's
        // right-aligned column.
        if (*entry.shortcut)
            text += L'\t' + fromUtf8(entry.shortcut);
        // Command IDs are kFirstMenuCommand plus the item's value, e.g. item 3 gives 103, so
        // TrackPopupMenu's 0 for no choice stays below the range.
        AppendMenuW(menu, MF_STRING | (itemEnabled_[entry.item] ? MF_ENABLED : MF_GRAYED),
            kFirstMenuCommand + static_cast<int>(entry.item), text.c_str());
    }
    POINT at{};
    GetCursorPos(&at);
    // TPM_RETURNCMD returns the chosen ID instead of sending WM_COMMAND, TPM_NONOTIFY keeps menu
    // notices away, and the menu opens 3 pixels right of and below the pointer.
    const int chosen = static_cast<int>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, at.x + 3,
            at.y + 3, 0, hwnd_, nullptr));
    DestroyMenu(menu);
    // The chosen item's handler runs once the menu is gone.
    if (chosen >= kFirstMenuCommand && events.menuItemChosen)
        events.menuItemChosen(static_cast<core::MenuItem>(chosen - kFirstMenuCommand));
}

int32_t MainWindow::sendToKeywordBox(core::EditMessage message, int32_t first, int32_t second)
{
    return call_.call([&] { return editKeywordBox(message, first, second); }, int32_t{0});
}

int32_t MainWindow::editKeywordBox(core::EditMessage message, int32_t first, int32_t second)
{
    // The box carries the message out itself; a negative position keeps its sign.
    const LRESULT answer = keyword_.send(
        static_cast<UINT>(message), static_cast<WPARAM>(static_cast<INT_PTR>(first)), static_cast<LPARAM>(second));
    // Only Undo's answer is passed on, as 1 or 0; every other message gives 0.
    return message == core::EditMessage::Undo && answer ? 1 : 0;
}

int32_t MainWindow::messageBox(const web::AnsiText& text, int32_t style, const web::AnsiText& caption)
{
    return call_.call(
        [&] {
            UINT flags = static_cast<UINT>(style);
            if (!(flags & MB_SYSTEMMODAL))
                flags |= MB_TASKMODAL;
            // No owner: task-modal disables every window of this thread while it is open.
            int answer = MessageBoxW(nullptr, toWide(text).c_str(), toWide(caption).c_str(), flags);
            // A box with an OK button alone answers Esc with OK (Wine says Cancel).
            if (answer == IDCANCEL && (flags & MB_TYPEMASK) == MB_OK)
                answer = IDOK;
            // Win32 answers map to core's codes; anything else, including IDCANCEL and 0 from a
            // failed call, becomes kIdCancel.
            switch (answer) {
            case IDOK:
                return core::kIdOk;
            case IDABORT:
                return core::kIdAbort;
            case IDRETRY:
                return core::kIdRetry;
            case IDIGNORE:
                return core::kIdIgnore;
            case IDYES:
                return core::kIdYes;
            case IDNO:
                return core::kIdNo;
            default:
                return core::kIdCancel;
            }
        },
        int32_t{core::kIdCancel});
}

web::AnsiText MainWindow::clipboardText()
{
    return call_.call(
        [&] {
            std::wstring text;
            // A clipboard that stays busy gives empty text, the same as an empty clipboard.
            if (!openClipboard(hwnd_))
                return web::AnsiText();
            if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
                if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
                    // wcsnlen bounded by the block's size in wchar_t units stops at the first
                    // terminator and never reads past the block, even when the data has none.
                    text.assign(units, wcsnlen(units, GlobalSize(data) / sizeof(wchar_t)));
                    GlobalUnlock(data);
                }
            }
            CloseClipboard();
            return fromWide(text);
        },
        web::AnsiText());
}

void MainWindow::setClipboardText(const web::AnsiText& text)
{
    call_.run([&] {
        const std::wstring wide = toWide(text);
        if (!openClipboard(hwnd_))
            return;
        // Emptying drops every format the clipboard held; an empty text still stays.
        EmptyClipboard();
        // The size counts the terminator: 5 characters take (5 + 1) * 2 = 12 bytes.
        const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
        if (HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
            if (void* target = GlobalLock(data)) {
                memcpy(target, wide.c_str(), bytes);
                GlobalUnlock(data);
                // Once SetClipboardData succeeds the clipboard owns the block; only a refused
                // block, or one that would not lock, is freed here.
                if (!SetClipboardData(CF_UNICODETEXT, data))
                    GlobalFree(data);
            } else {
                GlobalFree(data);
            }
        }
        CloseClipboard();
    });
}

bool MainWindow::clipboardHasText()
{
    // Checks the format without opening the clipboard.
    return call_.call([&] { return IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE; }, false);
}

void MainWindow::processPendingEvents()
{
    // Off the window thread it does nothing, since the message queue it pumps belongs to that
    // thread.
    if (!call_.onWindowThread())
        return;
    MSG message;
    // Peeking without removing first leaves a WM_QUIT in the queue for the outer loop.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (message.message == WM_QUIT)
            return;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            return;
        // A WM_QUIT that arrives between the two peeks is posted again with its exit code.
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam)); // leave it for the loop
            return;
        }
        dispatch(message);
    }
}

void MainWindow::openAddress(const web::AnsiText& address)
{
    call_.run([&] {
        const std::wstring wide = toWide(address);
        if (openUrl && isWebAddress(wide))
            openUrl(wide);
    });
}

void MainWindow::runGroup(std::function<void()> group)
{
    // The whole group goes to call_ as a single operation.
    call_.run(group);
}

} // namespace app::win32
