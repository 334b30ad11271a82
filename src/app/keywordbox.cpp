#include "app/keywordbox.h"

#include "search/searchcontrol.h"

namespace app {

using search::placeholderText;

void keywordGotFocus(WindowOps& window)
{
    if (window.controlText(Control::KeywordBox) == placeholderText()) {
        window.setControlText(Control::KeywordBox, web::AnsiText());
        window.setTextColour(Control::KeywordBox, kTypingColour);
    }
}

void keywordLostFocus(WindowOps& window)
{
    if (window.controlText(Control::KeywordBox).empty()) {
        window.setTextColour(Control::KeywordBox, kPlaceholderColour);
        window.setControlText(Control::KeywordBox, placeholderText());
    }
}

void keywordKeyDown(AppState& state, WindowOps& window, int key, int)
{
    if (key == 13)
        search::startSearch(state, window);
}

bool keywordRightButtonUp(AppState& state, WindowOps& window)
{
    updateEditMenu(state, window);
    window.popupMenu(Menu::Api);
    return false;
}

void keywordTextChanged(AppState& state, WindowOps& window)
{
    state.keywordEdited = window.controlText(Control::KeywordBox) != state.lastKeyword ? 1 : 0;
}

void updateEditMenu(AppState& state, WindowOps& window)
{
    const bool selection = !window.selectedText(Control::KeywordBox).empty();
    window.setMenuItemEnabled(MenuItem::Cut, selection);
    window.setMenuItemEnabled(MenuItem::Copy, selection);
    window.setMenuItemEnabled(MenuItem::Delete, selection);
    // Undo is only ever enabled here, never disabled: with nothing to undo it does nothing.
    if (state.keywordEdited == 1)
        window.setMenuItemEnabled(MenuItem::Undo, true);
    window.setMenuItemEnabled(MenuItem::Paste, window.clipboardHasText());
}

void editUndo(WindowOps& window)
{
    window.sendToKeywordBox(EditMessage::Undo, 0, 0);
}

void editCut(WindowOps& window)
{
    window.sendToKeywordBox(EditMessage::Cut, 0, 0);
}

void editCopy(WindowOps& window)
{
    window.sendToKeywordBox(EditMessage::Copy, 0, 0);
}

void editPaste(WindowOps& window)
{
    window.sendToKeywordBox(EditMessage::Paste, 0, 0);
}

void editDelete(WindowOps& window)
{
    const web::AnsiText kept = window.clipboardText();
    window.sendToKeywordBox(EditMessage::Cut, 0, 0);
    window.setClipboardText(kept);
}

void editSelectAll(WindowOps& window)
{
    window.sendToKeywordBox(EditMessage::SetSelection, 0, -1);
}

} // namespace app
