/*
 * Drives the update check from the update link. A click while the link shows the check text
 * restarts the check worker. Any other click opens the stored download address, but only if it is
 * a web address. The worker fetches the update page and cuts out the version and address between
 * their markers. Inside one runGroup it stores the address and sets the label and link. When
 * nothing newer is found, it shows the current-version text after two seconds unless stopped.
 */
#include "update/updatecheck.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "buildconfig.h"
#include "web/encoding.h"
#include "web/markers.h"
#include "web/webrequest.h"

namespace update {
namespace {

using core::Control;

std::mutex siteMutex;
std::string updateSite = buildconfig::kUpdateSite;

// The system's texts, converted to code page 936 once.
struct Texts {
    web::AnsiText checkLink = web::cp936("检查更新");
    web::AnsiText checking = web::cp936("正在检查更新....");
    web::AnsiText found = web::cp936("发现新版本, Ver ");
    web::AnsiText downloadLink = web::cp936("前往下载");
    web::AnsiText latest = web::cp936("您使用的版本为最新版本");
    web::AnsiText current = web::cp936("当前   Ver 1.1 Beat");
    web::AnsiText versionLeft = web::cp936("软件版本号[");
    web::AnsiText versionRight = web::cp936("]软件版本号");
    web::AnsiText addressLeft = web::cp936("网盘下载地址[");
    web::AnsiText addressRight = web::cp936("]网盘下载地址");
};

const Texts& texts()
{
    static const Texts converted;
    return converted;
}

// Waits `duration`, or less when the worker is stopped; gives false when stopped.
bool waitFor(std::chrono::milliseconds duration, std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is never true, so the wait ends only by timeout or stop; the stop flag alone
    // then decides the result.
    return !wake.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

// The address comes from a plain-HTTP page, so anyone on the path could make it name a
// local file or program: only web addresses go to the browser.
bool isWebAddress(std::string_view address)
{
    return web::equalsIgnoreCase(web::leftText(address, 7), "http://") ||
        web::equalsIgnoreCase(web::leftText(address, 8), "https://");
}

} // namespace

std::string updatePageAddress()
{
    // The lock pairs with setUpdateSiteForTests, and the base is copied out under it.
    std::lock_guard lock(siteMutex);
    return updateSite + "/col.jsp?id=110";
}

void setUpdateSiteForTests(std::string baseAddress)
{
    std::lock_guard lock(siteMutex);
    updateSite = std::move(baseAddress);
}

void updateLinkReleased(core::AppState& state, core::WindowOps& window, int, int, int)
{
    if (window.controlText(Control::UpdateLink) == texts().checkLink) {
        // The previous check is stopped before a new one starts, so only one check writes to the
        // label.
        state.updateThread.stop();
        window.setControlText(Control::UpdateLabel, texts().checking);
        state.updateThread.start(
            [&state, &window](std::stop_token stop) { checkForUpdate(state, window, std::move(stop)); });
        return;
    }
    if (isWebAddress(state.downloadAddress))
        window.openAddress(state.downloadAddress);
}

void checkForUpdate(core::AppState& state, core::WindowOps& window, std::stop_token stop)
{
    web::WebRequestArgs args;
    args.url = updatePageAddress();
    const web::Bytes body = web::webRequest(args, stop);
    // A stopped request returns before any state or window change.
    if (stop.stop_requested())
        return;

    const web::AnsiText page = web::utf8BodyToAnsi(body);
    const web::AnsiText version = web::textBetween(page, texts().versionLeft, texts().versionRight);
    const web::AnsiText address = web::textBetween(page, texts().addressLeft, texts().addressRight);
    const bool newer = isNewerVersion(version);

    // The address and the link that opens it change together.
    window.runGroup([&] {
        // The address is stored even when nothing is newer. Only a newer version swaps the link
        // text, so updateLinkReleased opens the address only after the link stops showing the
        // check text.
        state.downloadAddress = address;
        if (newer) {
            window.setControlText(Control::UpdateLabel, texts().found + version);
            window.setControlText(Control::UpdateLink, texts().downloadLink);
        } else {
            window.setControlText(Control::UpdateLabel, texts().latest);
        }
    });
    // A newer version keeps its label. Otherwise the "latest" text stays for two seconds, and a
    // stop during that wait leaves it in place.
    if (newer || !waitFor(std::chrono::milliseconds(2000), stop))
        return;
    window.setControlText(Control::UpdateLabel, texts().current);
}

} // namespace update
