#include "app/startup.h"

#include <QApplication>
#include <cstdio>
#include <fstream>

#include "app/core/rundirectory.h"
#include "app/core/worker.h"
#include "app/keywordbox.h"
#include "app/mainwindow.h"
#include "download/handoff.h"
#include "search/searchcontrol.h"
#include "update/updatecheck.h"

namespace app {

namespace {

constexpr const char* kMarkerName = "cls.cls";

// A missing or unreadable file (a folder of that name, no permission) gives no bytes.
web::Bytes readWholeFile(const std::string& path)
{
    web::Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? web::Bytes() : bytes;
}

} // namespace

bool markerAccepted(const web::Bytes& content)
{
    return web::untilNul(content) == "Yes";
}

bool showFirstRunNotice(WindowOps& window)
{
    const std::string marker = fileBesideProgram(kMarkerName);
    if (markerAccepted(readWholeFile(marker)))
        return true;
    static const web::AnsiText caption = web::cp936("首次运行公告");
    static const web::AnsiText text = web::cp936("声明\r\n本软件只供搜索服务,请勿用于商业,否则一切责任与作者无关。\r\n"
                                                 "点击确定进入软件,取消则退出程序!");
    if (window.messageBox(text, kMbOkCancel | kMbIconInformation | kMbTaskModal, caption) != kIdOk)
        return false;
    // A folder without write access just brings the notice back next time.
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out.write("Yes", 3);
    return true;
}

bool mainWindowReady(AppState& state, WindowOps& window)
{
    state.searchRunning = 0;
    update::updateLinkReleased(state, window, -1, -1, -1);
    return showFirstRunNotice(window);
}

void mainWindowClosing(AppState& state)
{
    search::stopSearch(state);
}

void releaseAppState(std::unique_ptr<AppState>& state)
{
    state.reset();
}

void wireEvents(MainWindow& window, AppState& state)
{
    WindowEvents& e = window.events;
    e.closing = [&state] { mainWindowClosing(state); };
    e.searchClicked = [&] { search::startSearch(state, window); };
    e.keywordGotFocus = [&window] { keywordGotFocus(window); };
    e.keywordLostFocus = [&window] { keywordLostFocus(window); };
    e.keywordKeyDown = [&](int key, int shift) { keywordKeyDown(state, window, key, shift); };
    e.keywordRightButtonUp = [&] { keywordRightButtonUp(state, window); };
    e.keywordTextChanged = [&] { keywordTextChanged(state, window); };
    e.rowActivated = [&] { download::handToThunder(state, window); };
    e.listRightClick = [&] { download::showRowMenu(state, window); };
    e.updateLinkReleased = [&](int x, int y, int keys) { update::updateLinkReleased(state, window, x, y, keys); };
    e.menuItemChosen = [&](MenuItem item) {
        switch (item) {
        case MenuItem::Undo:
            editUndo(window);
            break;
        case MenuItem::Cut:
            editCut(window);
            break;
        case MenuItem::Copy:
            editCopy(window);
            break;
        case MenuItem::Paste:
            editPaste(window);
            break;
        case MenuItem::Delete:
            editDelete(window);
            break;
        case MenuItem::SelectAll:
            editSelectAll(window);
            break;
        case MenuItem::Download:
            download::handToThunder(state, window);
            break;
        }
    };
}

int startProgram(int argc, char** argv)
{
    fixRunDirectory();
    QApplication application(argc, argv);
    auto state = std::make_unique<AppState>();
    {
        MainWindow window;
        wireEvents(window, *state);
        window.show();
        window.centreOnScreen();
        if (mainWindowReady(*state, window))
            QApplication::exec();
        // No worker may touch the window once it is gone.
        Worker::joinAll();
    }
    releaseAppState(state);
    return 0;
}

} // namespace app
