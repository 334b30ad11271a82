/*
 * Builds the Win32 child controls and handles their messages. The edit box, push button and list
 * view use system classes; the label and hyperlink label use two window classes painted here.
 * createChild makes each window. The label and link keep heap state in GWLP_USERDATA: it is handed
 * over as the creation parameter and deleted on WM_NCDESTROY. The edit box is subclassed, with its
 * EditBox as reference data. Input goes to the wrappers' callback members, whose key state packs
 * Ctrl as 1, Shift as 2 and Alt as 4. registerControlClasses must run before any Label or
 * HyperlinkLabel is created.
 */
#include "app/win32/controls.h"

#include <commctrl.h>
#include <windowsx.h>

#include <vector>

#include "app/win32/wintext.h"

namespace app::win32 {

namespace {

constexpr wchar_t kLabelClass[] = L"MagroveLabel";
constexpr wchar_t kLinkClass[] = L"MagroveHyperlink";

// Every control gets WS_CHILD | WS_VISIBLE. The control id travels in the HMENU slot, the instance
// is taken from the parent, and `param` becomes lpCreateParams for wrapperOf. On failure this
// gives null and no font is set.
HWND createChild(const wchar_t* windowClass, const std::wstring& text, DWORD style, DWORD exStyle, Geometry at,
    HWND parent, int controlId, void* param, HFONT font)
{
    HWND hwnd = CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, at.left, at.top,
        at.width, at.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), param);
    if (hwnd && font)
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return hwnd;
}

// Window-class procedures keep their wrapper in GWLP_USERDATA, set from the creation
// parameter on the first message that carries it.
template <class T> T* wrapperOf(HWND hwnd, UINT message, LPARAM second)
{
    // Only WM_NCCREATE carries the creation parameter; any message before it finds a zero slot, so
    // callers get null and must handle that.
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(second);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Paints one line of the window's text with the given colour and DrawText alignment; with
// `fill`, the window's background colour goes under it first.
void paintText(HWND hwnd, COLORREF colour, UINT alignment, bool fill)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    RECT area;
    GetClientRect(hwnd, &area);
    const std::wstring text = ControlBase{hwnd}.text();
    if (fill)
        FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    if (!text.empty()) {
        auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
        // With no font set, the device context's default font draws the text.
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, colour);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, alignment | DT_SINGLELINE | DT_NOPREFIX);
        // The previous font is put back before EndPaint, so the context is not left holding the
        // control's font.
        if (old)
            SelectObject(dc, old);
    }
    EndPaint(hwnd, &paint);
}

// Serves both font messages from the handle stored in the control's state; the font is only
// referenced, never deleted here. A nonzero low word of lParam on WM_SETFONT asks for a redraw.
// Any other message is answered as WM_GETFONT.
LRESULT fontMessage(HWND hwnd, UINT message, WPARAM first, LPARAM second, HFONT& font)
{
    if (message == WM_SETFONT) {
        font = reinterpret_cast<HFONT>(first);
        if (LOWORD(second))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    return reinterpret_cast<LRESULT>(font); // WM_GETFONT
}

// State of the two painted classes, reached through GWLP_USERDATA and freed with the window.
struct LabelData {
    COLORREF colour;
    UINT alignment;
    // When false, the label lies over another control and paints nothing while its text is empty.
    bool overWindowBackground;
    HFONT font;
};

LRESULT CALLBACK labelProc(HWND hwnd, UINT message, WPARAM first, LPARAM second)
{
    auto* data = wrapperOf<LabelData>(hwnd, message, second);
    switch (message) {
    case WM_NCHITTEST:
        // Mouse hits pass through to whatever lies beneath the label.
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        // Erasing is skipped because WM_PAINT fills the background itself when it needs to.
        return 1;
    case WM_SETFONT:
    case WM_GETFONT:
        // data is null before WM_NCCREATE and after WM_NCDESTROY; default handling applies then.
        if (data)
            return fontMessage(hwnd, message, first, second, data->font);
        break;
    case WM_SETTEXT: {
        // Default handling stores the text; the invalidation afterwards repaints it without an
        // erase.
        const LRESULT result = DefWindowProcW(hwnd, message, first, second);
        InvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }
    case WM_PAINT:
        if (data) {
            // Over another control an empty label must not cover it.
            const bool fill = data->overWindowBackground || GetWindowTextLengthW(hwnd) > 0;
            paintText(hwnd, data->colour, data->alignment, fill);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        // The last message the window gets: the state made in Label::create is freed, and the slot
        // is zeroed so later reads see null.
        delete data;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, first, second);
}

// link points back to the wrapper that receives clicks, so that HyperlinkLabel must keep its
// address while the window exists. pressed records a left press that began on the link.
struct LinkData {
    HyperlinkLabel* link;
    HFONT font = nullptr;
    bool hover = false;
    bool pressed = false;
};

bool inside(HWND hwnd, LPARAM at)
{
    RECT area;
    GetClientRect(hwnd, &area);
    // GET_X/Y_LPARAM keep the sign, so points left of or above the control (seen while it has
    // capture) come out negative and fall outside.
    const POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    return PtInRect(&area, point) != FALSE;
}

LRESULT CALLBACK linkProc(HWND hwnd, UINT message, WPARAM first, LPARAM second)
{
    auto* data = wrapperOf<LinkData>(hwnd, message, second);
    if (!data)
        return DefWindowProcW(hwnd, message, first, second);
    // Repaints only when the hover state actually changes, so repeated moves inside do not keep
    // invalidating.
    const auto setHover = [&](bool hover) {
        if (data->hover == hover)
            return;
        data->hover = hover;
        InvalidateRect(hwnd, nullptr, FALSE);
    };
    switch (message) {
    case WM_SETFONT:
    case WM_GETFONT:
        return fontMessage(hwnd, message, first, second, data->font);
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT: {
        const LRESULT result = DefWindowProcW(hwnd, message, first, second);
        InvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }
    case WM_PAINT:
        paintText(hwnd, data->hover ? HyperlinkLabel::kHoverColour : HyperlinkLabel::kNormalColour,
            DT_CENTER | DT_VCENTER, true);
        return 0;
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    case WM_MOUSEMOVE:
        // Entering captures the mouse so that leaving is seen; leaving lets it go (held while
        // the button is down, so the release still comes here).
        if (inside(hwnd, second)) {
            if (GetCapture() != hwnd)
                SetCapture(hwnd);
            setHover(true);
        } else {
            setHover(false);
            if (!data->pressed && GetCapture() == hwnd)
                ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDOWN:
        data->pressed = true;
        if (GetCapture() != hwnd)
            SetCapture(hwnd);
        return 0;
    case WM_LBUTTONUP: {
        // A click needs a press that began on the link and a release inside it. Pressing, dragging
        // out and releasing outside gives no click and lets capture go.
        const bool click = data->pressed && inside(hwnd, second);
        data->pressed = false;
        if (!inside(hwnd, second) && GetCapture() == hwnd)
            ReleaseCapture();
        if (click && data->link->onLeftButtonUp) {
            int keys = 0;
            // Ctrl counts 1, Shift 2 and Alt 4, as in shiftState, so Ctrl+Alt gives 5. Alt is read
            // from the key state because the mouse wParam has no Alt flag.
            keys += (first & MK_CONTROL) ? 1 : 0;
            keys += (first & MK_SHIFT) ? 2 : 0;
            keys += GetKeyState(VK_MENU) < 0 ? 4 : 0;
            data->link->onLeftButtonUp(GET_X_LPARAM(second), GET_Y_LPARAM(second), keys);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // lParam names the window gaining capture. Losing it to another window ends the press and
        // the hover, since no more mouse messages will come here to clear them.
        if (reinterpret_cast<HWND>(second) != hwnd) {
            data->pressed = false;
            setHover(false);
        }
        return 0;
    case WM_NCDESTROY:
        delete data;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcW(hwnd, message, first, second);
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, first, second);
}

// Subclass procedure for each EditBox, reached through its address in the reference data, so the
// EditBox must not move while the box exists. Callbacks that are unset are skipped.
LRESULT CALLBACK editProc(HWND hwnd, UINT message, WPARAM first, LPARAM second, UINT_PTR, DWORD_PTR ref)
{
    auto* box = reinterpret_cast<EditBox*>(ref);
    switch (message) {
    case WM_SETFOCUS:
        if (box->onGotFocus)
            box->onGotFocus();
        break;
    case WM_KILLFOCUS:
        if (box->onLostFocus)
            box->onLostFocus();
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (box->onKeyDown)
            box->onKeyDown(static_cast<int>(first), shiftState() | ((second & (1 << 29)) ? 4 : 0));
        break;
    case WM_RBUTTONUP:
        if (box->onRightButtonUp)
            box->onRightButtonUp();
        // Consuming the release stops default handling from following it with the box's context
        // menu.
        return 0;
    case WM_CONTEXTMENU:
        // The box's own menu never appears; the shell shows its edit menu instead.
        return 0;
    case WM_GETDLGCODE: {
        // Enter must reach the box (and its key-down handler) instead of the dialog
        // navigation in the message loop.
        LRESULT code = DefSubclassProc(hwnd, message, first, second);
        const auto* msg = reinterpret_cast<const MSG*>(second);
        if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && msg->wParam == VK_RETURN)
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_CHAR:
        // The box has one line: Enter and Ctrl+Enter would only beep.
        if (first == L'\r' || first == L'\n')
            return 0;
        break;
    case WM_NCDESTROY:
        // Removes the subclass with the same procedure and id 0 that EditBox::create installed.
        RemoveWindowSubclass(hwnd, editProc, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, message, first, second);
}

} // namespace

std::wstring fromUtf8(std::string_view utf8)
{
    // Returns early because a zero-length input would make the size query fail. A failing query
    // gives 0, and so an empty string.
    if (utf8.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

int shiftState()
{
    // A negative GetKeyState means the key is down; for example, Ctrl+Shift gives 3.
    return (GetKeyState(VK_CONTROL) < 0 ? 1 : 0) + (GetKeyState(VK_SHIFT) < 0 ? 2 : 0) +
        (GetKeyState(VK_MENU) < 0 ? 4 : 0);
}

void registerControlClasses(HINSTANCE instance)
{
    static bool done = false;
    // The static flag registers both painted classes once per process; later calls return at once.
    if (done)
        return;
    done = true;
    WNDCLASSEXW label{};
    label.cbSize = sizeof label;
    label.lpfnWndProc = labelProc;
    label.hInstance = instance;
    label.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    label.lpszClassName = kLabelClass;
    RegisterClassExW(&label);
    // The link copies the label's class and changes only the procedure, cursor and name.
    WNDCLASSEXW link = label;
    link.lpfnWndProc = linkProc;
    link.hCursor = LoadCursorW(nullptr, IDC_HAND);
    link.lpszClassName = kLinkClass;
    RegisterClassExW(&link);
}

std::wstring ControlBase::text() const
{
    // The extra character leaves room for the NUL that GetWindowTextW writes. The string is then
    // cut to the characters copied, or emptied when none were copied.
    std::wstring out(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(got > 0 ? got : 0));
    return out;
}

void ControlBase::setText(const std::wstring& text) const
{
    SetWindowTextW(hwnd, text.c_str());
}

Geometry ControlBase::geometry() const
{
    RECT rect;
    GetWindowRect(hwnd, &rect);
    // The screen rectangle is mapped into the parent's client coordinates, the same units
    // createChild takes.
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void EditBox::create(HWND parent, int controlId, Geometry at, DWORD style, DWORD exStyle, HFONT font)
{
    id = controlId;
    hwnd = createChild(L"EDIT", L"", style, exStyle, at, parent, controlId, nullptr, font);
    // The system edit class gets no creation parameter; the wrapper is linked through the subclass
    // instead.
    SetWindowSubclass(hwnd, editProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT EditBox::send(UINT message, WPARAM first, LPARAM second) const
{
    return SendMessageW(hwnd, message, first, second);
}

std::wstring EditBox::selectedText() const
{
    DWORD from = 0;
    DWORD to = 0;
    send(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    const std::wstring all = text();
    // An empty selection (from == to) or a start beyond the text gives an empty string. With
    // "abcdef" and a selection from 1 to 4, the result is "bcd".
    if (from >= to || from >= all.size())
        return {};
    return all.substr(from, to - from);
}

void PushButton::create(HWND parent, int controlId, Geometry at, const std::wstring& caption, HFONT font)
{
    id = controlId;
    hwnd = createChild(L"BUTTON", caption, WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER, 0, at, parent,
        controlId, nullptr, font);
}

void PushButton::setEnabled(bool enabled) const
{
    EnableWindow(hwnd, enabled ? TRUE : FALSE);
}

bool PushButton::enabled() const
{
    return IsWindowEnabled(hwnd) != FALSE;
}

void ListView::create(HWND parent, int controlId, Geometry at, HFONT font)
{
    id = controlId;
    // No WS_CLIPSIBLINGS: the empty label that lies over the list's top must let it show.
    hwnd = createChild(WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE,
        at, parent, controlId, nullptr, font);
    ListView_SetExtendedListViewStyle(hwnd, LVS_EX_FULLROWSELECT);
    ListView_SetTextColor(hwnd, RGB(0, 0, 0));
    ListView_SetTextBkColor(hwnd, RGB(255, 255, 255));
    ListView_SetBkColor(hwnd, RGB(255, 255, 255));
}

void ListView::addColumn(const std::wstring& title, int width, int alignment) const
{
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = alignment;
    column.cx = width;
    column.pszText = const_cast<wchar_t*>(title.c_str());
    // The subitem index is the header's current count, so each new column goes after the last one.
    column.iSubItem = columnCount();
    ListView_InsertColumn(hwnd, column.iSubItem, &column);
}

int ListView::columnCount() const
{
    HWND header = ListView_GetHeader(hwnd);
    // With no header the count is 0, so setCell and cellText reject every column.
    return header ? Header_GetItemCount(header) : 0;
}

void ListView::clear() const
{
    ListView_DeleteAllItems(hwnd);
}

int ListView::append(const std::wstring& caption) const
{
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // Inserting at count() puts the row at the end; the call gives the new row's index, or -1 on
    // failure.
    item.iItem = count();
    item.pszText = const_cast<wchar_t*>(caption.c_str());
    return static_cast<int>(SendMessageW(hwnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

bool ListView::setCell(int row, int column, const std::wstring& text) const
{
    // Out-of-range rows or columns give false without touching the list.
    if (row < 0 || row >= count() || column < 0 || column >= columnCount())
        return false;
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    return SendMessageW(hwnd, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) != 0;
}

int ListView::count() const
{
    return ListView_GetItemCount(hwnd);
}

int ListView::selected() const
{
    return ListView_GetNextItem(hwnd, -1, LVNI_SELECTED);
}

std::wstring ListView::cellText(int row, int column) const
{
    if (row < 0 || row >= count() || column < 0 || column >= columnCount())
        return {};
    // The list copies at most the buffer's size; grow until the whole text fits.
    std::vector<wchar_t> buffer(256);
    for (;;) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        const auto got = static_cast<size_t>(
            SendMessageW(hwnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        // The returned count excludes the NUL, and a count that fills the buffer may mean the text
        // was cut, so the buffer grows fourfold. For a 300-character cell, 256 copies 255; then
        // 1024 gives 300, and 301 < 1024 returns it.
        if (got + 1 < buffer.size())
            return std::wstring(buffer.data(), got);
        buffer.resize(buffer.size() * 4);
    }
}

void Label::create(HWND parent, int controlId, Geometry at, const std::wstring& text, COLORREF colour, UINT alignment,
    bool overWindowBackground, HFONT font)
{
    id = controlId;
    // The LabelData is handed over as the creation parameter; from then on the window owns it and
    // frees it on WM_NCDESTROY.
    hwnd = createChild(kLabelClass, text, 0, 0, at, parent, controlId,
        new LabelData{colour, alignment, overWindowBackground, nullptr}, font);
}

COLORREF Label::colour() const
{
    // Reads the state straight from the window slot; a destroyed label gives 0.
    const auto* data = reinterpret_cast<const LabelData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return data ? data->colour : 0;
}

UINT Label::alignment() const
{
    const auto* data = reinterpret_cast<const LabelData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return data ? data->alignment : 0;
}

void HyperlinkLabel::create(HWND parent, int controlId, Geometry at, const std::wstring& text, HFONT font)
{
    id = controlId;
    // LinkData keeps this wrapper's address, so clicks reach this object's onLeftButtonUp.
    hwnd = createChild(kLinkClass, text, 0, 0, at, parent, controlId, new LinkData{this}, font);
}

COLORREF HyperlinkLabel::colour() const
{
    // Follows the hover flag, the same choice WM_PAINT makes.
    return hovered() ? kHoverColour : kNormalColour;
}

bool HyperlinkLabel::hovered() const
{
    const auto* data = reinterpret_cast<const LinkData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return data && data->hover;
}

} // namespace app::win32
