#include "search/searchcontrol.h"

#include "search/searchrun.h"

namespace search {
namespace {

using core::Control;

struct Texts {
    web::AnsiText refused = web::cp936("请输入搜索内容在进行搜索");
    web::AnsiText refusedCaption = web::cp936("提示");
    web::AnsiText stopping = web::cp936("正在终止上次搜索线程");
    web::AnsiText creating = web::cp936("正在创建搜索");
};

const Texts& texts()
{
    static const Texts converted;
    return converted;
}

void refuse(core::WindowOps& window)
{
    window.messageBox(
        texts().refused, core::kMbOk | core::kMbIconInformation | core::kMbTaskModal, texts().refusedCaption);
}

} // namespace

const web::AnsiText& placeholderText()
{
    static const web::AnsiText text = web::cp936("在这里输入你想输入的内容然后进行搜索");
    return text;
}

void startSearch(core::AppState& state, core::WindowOps& window)
{
    if (window.controlText(Control::KeywordBox).empty()) {
        refuse(window);
        return;
    }
    if (window.controlText(Control::KeywordBox) == placeholderText()) {
        refuse(window);
        return;
    }
    window.setEnabled(Control::SearchButton, false);

    // A worker that has been started but has not yet set the flag is a run as well.
    if (state.searchRunning == 1 || state.searchThread.isActive()) {
        window.setControlText(Control::StatusLabel, texts().stopping);
        stopSearch(state);
        // A start that arrives here (a queued Enter) runs whole; the start below then
        // replaces its worker, so there is still only one.
        window.processPendingEvents();
    }
    window.setControlText(Control::StatusLabel, texts().creating);
    state.lastKeyword = window.controlText(Control::KeywordBox);
    // Worker::start stops any worker it still holds first. A thread that cannot be created
    // leaves the button disabled and the label as it is, until a later start succeeds.
    state.searchThread.start([&state, &window](std::stop_token stop) { runSearch(state, window, std::move(stop)); },
        [&state, &window] { endBrokenSearch(state, window); });
}

void stopSearch(core::AppState& state)
{
    state.searchThread.stop();
}

} // namespace search
