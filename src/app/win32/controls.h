// Thin wrappers around the window's Win32 controls: each holds its control's HWND and turns
// the messages it needs into calls, so the window's code reads as calls, not SendMessage.
// Window thread only; a wrapper does not own its HWND (the parent window destroys it).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace app::win32 {

// Where a control sits in its parent's client area.
struct Geometry {
    int left;
    int top;
    int width;
    int height;
};

struct ControlBase {
    HWND hwnd = nullptr;
    int id = 0;

    std::wstring text() const;
    void setText(const std::wstring& text) const;
    Geometry geometry() const;
};

// Shift state of a key or mouse event: Ctrl 1 + Shift 2 + Alt 4.
int shiftState();

// The single-line edit box. Its events go to the functions below before the box sees them.
struct EditBox : ControlBase {
    void create(HWND parent, int controlId, Geometry at, DWORD style, DWORD exStyle, HFONT font);
    LRESULT send(UINT message, WPARAM first, LPARAM second) const;
    std::wstring selectedText() const;

    std::function<void()> onGotFocus;
    std::function<void()> onLostFocus;
    // Virtual-key code (Enter is 13) and shift state; every key-down, auto-repeat included.
    std::function<void(int key, int shift)> onKeyDown;
    // The right button was released over the box; the box never sees the release.
    std::function<void()> onRightButtonUp;
};

struct PushButton : ControlBase {
    void create(HWND parent, int controlId, Geometry at, const std::wstring& caption, HFONT font);
    void setEnabled(bool enabled) const;
    bool enabled() const;
};

// A list view in report style: one row selected at a time, whole rows, never sorted.
struct ListView : ControlBase {
    void create(HWND parent, int controlId, Geometry at, HFONT font);
    // Column alignment: LVCFMT_LEFT or LVCFMT_CENTER.
    void addColumn(const std::wstring& title, int width, int alignment) const;
    void clear() const;
    // Index of the new row, or -1.
    int append(const std::wstring& caption) const;
    bool setCell(int row, int column, const std::wstring& text) const;
    int count() const;
    int selected() const;
    std::wstring cellText(int row, int column) const;
    int columnCount() const;
};

// A label that draws only its text: one line, cut at its edges, no border, no events
// (mouse messages fall through to what lies beneath). A label on the window's own background
// repaints that background under itself first, so no trace of a longer old text remains; one
// that lies over another control and has no text draws nothing at all.
struct Label : ControlBase {
    void create(HWND parent, int controlId, Geometry at, const std::wstring& text, COLORREF colour, UINT alignment,
        bool overWindowBackground, HFONT font);
    COLORREF colour() const;
    UINT alignment() const; // DrawText flags
};

// The update link: blue text, light blue under the pointer with a pointing hand. It holds no
// address; a left-button release over it after a press on it goes to onLeftButtonUp.
struct HyperlinkLabel : ControlBase {
    static constexpr COLORREF kNormalColour = RGB(0, 0, 255);
    static constexpr COLORREF kHoverColour = RGB(51, 153, 255);

    void create(HWND parent, int controlId, Geometry at, const std::wstring& text, HFONT font);
    COLORREF colour() const;
    bool hovered() const;

    // Position in the link and shift state.
    std::function<void(int x, int y, int keys)> onLeftButtonUp;
};

// Registers the window classes of Label and HyperlinkLabel (once per process).
void registerControlClasses(HINSTANCE instance);

} // namespace app::win32
