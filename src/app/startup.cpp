#include "app/startup.h"

#include "app/keywordbox.h"
#include "core/runmode.h"
#include "download/handoff.h"
#include "search/searchcontrol.h"
#include "update/updatecheck.h"

namespace app {

namespace {

constexpr const char* kMarkerName = "cls.cls";
// The comparison with "Yes" needs no more: a fourth byte is either the NUL that ends the
// text or a byte that makes it differ.
constexpr std::size_t kMarkerBytesNeeded = 4;

} // namespace

bool markerAccepted(const web::Bytes& content)
{
    return web::untilNul(content) == "Yes";
}

bool showFirstRunNotice(core::WindowOps& window)
{
    if (markerAccepted(core::readUserFile(kMarkerName, kMarkerBytesNeeded)))
        return true;
    static const web::AnsiText caption = web::cp936("首次运行公告");
    static const web::AnsiText text = web::cp936("声明\r\n本软件只供搜索服务,请勿用于商业,否则一切责任与作者无关。\r\n"
                                                 "点击确定进入软件,取消则退出程序!");
    if (window.messageBox(text, core::kMbOkCancel | core::kMbIconInformation | core::kMbTaskModal, caption) !=
        core::kIdOk)
        return false;
    // A failed write (no write access, a link or a FIFO planted there) just brings the
    // notice back next time.
    core::writeUserFile(kMarkerName, "Yes");
    return true;
}

bool mainWindowReady(core::AppState& state, core::WindowOps& window)
{
    state.searchRunning = 0;
    update::updateLinkReleased(state, window, -1, -1, -1);
    return showFirstRunNotice(window);
}

void mainWindowClosing(core::AppState& state)
{
    search::stopSearch(state);
}

void releaseAppState(std::unique_ptr<core::AppState>& state)
{
    state.reset();
}

void menuItemChosen(core::AppState& state, core::WindowOps& window, core::MenuItem item)
{
    switch (item) {
    case core::MenuItem::Undo:
        editUndo(window);
        break;
    case core::MenuItem::Cut:
        editCut(window);
        break;
    case core::MenuItem::Copy:
        editCopy(window);
        break;
    case core::MenuItem::Paste:
        editPaste(window);
        break;
    case core::MenuItem::Delete:
        editDelete(window);
        break;
    case core::MenuItem::SelectAll:
        editSelectAll(window);
        break;
    case core::MenuItem::Download:
        download::handToThunder(state, window);
        break;
    }
}

} // namespace app
