#include "download/handoff.h"

#include "core/rundirectory.h"
#include "download/thunderlibrary.h"

namespace download {

void handToThunder(core::AppState& state, core::WindowOps& window, const std::filesystem::path& runDirectory)
{
    // Checked before anything is written: an activation that cannot hand anything over (no
    // selection, or a list the search run has just cleared) leaves no trace.
    const int32_t row = window.selectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= state.thunderLinks.size())
        return;
    const web::AnsiText link = state.thunderLinks[static_cast<std::size_t>(row)];
    const web::AnsiText name = window.cellText(row, 0);

    ensureThunderLibrary(runDirectory);
    const std::filesystem::path library = thunderLibraryPath(runDirectory);
    if (!createThunderTask(library, link, name)) {
        static const web::AnsiText kCaption = web::cp936("提示");
        window.messageBox(
            web::cp936("无法加载下载组件：\r\n" + library.string() + "\r\n该文件缺失或不可用，请删除它后重试。"),
            core::kMbIconInformation, kCaption);
    }
}

void handToThunder(core::AppState& state, core::WindowOps& window)
{
    handToThunder(state, window, runDirectoryPath(core::runDirectory()));
}

void showRowMenu(core::AppState&, core::WindowOps& window)
{
    if (window.selectedRow() != -1)
        window.popupMenu(core::Menu::Operation);
}

} // namespace download
