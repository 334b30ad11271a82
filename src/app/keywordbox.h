// The keyword box's handlers and the six commands of its edit menu "API菜单".
// Window thread only; they reach the box only through the window operations.
#pragma once

#include "app/core/appstate.h"
#include "app/core/windowops.h"

namespace app {

// The box's colours at start (with search::placeholderText()) and once typing begins.
inline constexpr Rgb kPlaceholderColour{128, 128, 128};
inline constexpr Rgb kTypingColour{0, 0, 0};

void keywordGotFocus(WindowOps& window);
void keywordLostFocus(WindowOps& window);
// Enter (13), with any shift state and auto-repeat, starts a search.
void keywordKeyDown(AppState& state, WindowOps& window, int key, int shift);
// Shows the edit menu; gives false so the box never sees the release.
bool keywordRightButtonUp(AppState& state, WindowOps& window);
void keywordTextChanged(AppState& state, WindowOps& window);
void updateEditMenu(AppState& state, WindowOps& window);

void editUndo(WindowOps& window);
void editCut(WindowOps& window);
void editCopy(WindowOps& window);
void editPaste(WindowOps& window);
// Removes the selection and leaves the clipboard's text as it was.
void editDelete(WindowOps& window);
void editSelectAll(WindowOps& window);

} // namespace app
