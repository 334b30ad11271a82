// The keyword box's handlers and the six commands of its edit menu "API菜单".
// Window thread only; they reach the box only through the window operations.
#pragma once

#include "core/appstate.h"
#include "core/windowops.h"

namespace app {

// The box's colours at start (with search::placeholderText()) and once typing begins.
inline constexpr core::Rgb kPlaceholderColour{128, 128, 128};
inline constexpr core::Rgb kTypingColour{0, 0, 0};

void keywordGotFocus(core::WindowOps& window);
void keywordLostFocus(core::WindowOps& window);
// Enter (13), with any shift state and auto-repeat, starts a search.
void keywordKeyDown(core::AppState& state, core::WindowOps& window, int key, int shift);
// Shows the edit menu; gives false so the box never sees the release.
bool keywordRightButtonUp(core::AppState& state, core::WindowOps& window);
void keywordTextChanged(core::AppState& state, core::WindowOps& window);
void updateEditMenu(core::AppState& state, core::WindowOps& window);

void editUndo(core::WindowOps& window);
void editCut(core::WindowOps& window);
void editCopy(core::WindowOps& window);
void editPaste(core::WindowOps& window);
// Removes the selection and leaves the clipboard's text as it was.
void editDelete(core::WindowOps& window);
void editSelectAll(core::WindowOps& window);

} // namespace app
