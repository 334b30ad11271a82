// The entries of the two pop-up menus, the same on every platform's window.
#pragma once

#include <span>

#include "core/windowops.h"

namespace app {

struct MenuEntry {
    core::MenuItem item;
    const char* caption; // UTF-8
    const char* shortcut; // display text only, no accelerator; empty for none
    bool separatorBefore;
};

inline constexpr MenuEntry kOperationMenu[] = {{core::MenuItem::Download, "下载", "", false}};
inline constexpr MenuEntry kApiMenu[] = {
    {core::MenuItem::Undo, "撤销(&U)", "Ctrl+Z", false},
    {core::MenuItem::Cut, "剪切(&T)", "Ctrl+X", true},
    {core::MenuItem::Copy, "复制(&C)", "Ctrl+C", false},
    {core::MenuItem::Paste, "粘贴(&P)", "Ctrl+V", false},
    {core::MenuItem::Delete, "删除(&L)", "Del", false},
    {core::MenuItem::SelectAll, "全选(&A)", "Ctrl+A", true},
};

inline std::span<const MenuEntry> menuEntries(core::Menu which)
{
    if (which == core::Menu::Api)
        return kApiMenu;
    return kOperationMenu;
}

} // namespace app
