/*
 * Gives the keyword box its grey placeholder and black typing colour, starts a search on Enter,
 * and tracks whether the text differs from the last keyword searched. It also turns the six
 * edit-menu commands into edit messages sent through the window operations. On a right-button
 * release, updateEditMenu sets each item's enabled state first, and only then is the menu popped
 * up, so the menu always reflects the current selection and clipboard.
 */
#include "app/keywordbox.h"

#include "search/searchcontrol.h"

namespace app {

using search::placeholderText;

void keywordGotFocus(core::WindowOps& window)
{
    // Only text equal to the placeholder is cleared, so anything the user typed survives a return
    // of focus.
    if (window.controlText(core::Control::KeywordBox) == placeholderText()) {
        window.setControlText(core::Control::KeywordBox, web::AnsiText());
        window.setTextColour(core::Control::KeywordBox, kTypingColour);
    }
}

void keywordLostFocus(core::WindowOps& window)
{
    // Text of only spaces is not empty, so it stays and the placeholder does not come back.
    if (window.controlText(core::Control::KeywordBox).empty()) {
        window.setTextColour(core::Control::KeywordBox, kPlaceholderColour);
        window.setControlText(core::Control::KeywordBox, placeholderText());
    }
}

void keywordKeyDown(core::AppState& state, core::WindowOps& window, int key, int)
{
    if (key == 13)
        search::startSearch(state, window);
}

bool keywordRightButtonUp(core::AppState& state, core::WindowOps& window)
{
    updateEditMenu(state, window);
    window.popupMenu(core::Menu::Api);
    return false;
}

void keywordTextChanged(core::AppState& state, core::WindowOps& window)
{
    // The flag is 1 while the text differs from state.lastKeyword and 0 once they match again. For
    // example, typing back the last keyword exactly resets it to 0.
    state.keywordEdited = window.controlText(core::Control::KeywordBox) != state.lastKeyword ? 1 : 0;
}

void updateEditMenu(core::AppState& state, core::WindowOps& window)
{
    const bool selection = !window.selectedText(core::Control::KeywordBox).empty();
    window.setMenuItemEnabled(core::MenuItem::Cut, selection);
    window.setMenuItemEnabled(core::MenuItem::Copy, selection);
    window.setMenuItemEnabled(core::MenuItem::Delete, selection);
    // Undo is only ever enabled here, never disabled: with nothing to undo it does nothing.
    if (state.keywordEdited == 1)
        window.setMenuItemEnabled(core::MenuItem::Undo, true);
    window.setMenuItemEnabled(core::MenuItem::Paste, window.clipboardHasText());
}

void editUndo(core::WindowOps& window)
{
    window.sendToKeywordBox(core::EditMessage::Undo, 0, 0);
}

void editCut(core::WindowOps& window)
{
    window.sendToKeywordBox(core::EditMessage::Cut, 0, 0);
}

void editCopy(core::WindowOps& window)
{
    window.sendToKeywordBox(core::EditMessage::Copy, 0, 0);
}

void editPaste(core::WindowOps& window)
{
    window.sendToKeywordBox(core::EditMessage::Paste, 0, 0);
}

void editDelete(core::WindowOps& window)
{
    // The text is read before the cut overwrites the clipboard and is written back after it, so
    // only the selection is removed.
    const web::AnsiText kept = window.clipboardText();
    window.sendToKeywordBox(core::EditMessage::Cut, 0, 0);
    window.setClipboardText(kept);
}

void editSelectAll(core::WindowOps& window)
{
    // A start of 0 and an end of -1 select from the first character to the end of the text.
    window.sendToKeywordBox(core::EditMessage::SetSelection, 0, -1);
}

} // namespace app
