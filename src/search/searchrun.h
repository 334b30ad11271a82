// The search run: the body of the search worker, from the keyword in the keyword box to a
// filled result list.
//
// Threads: runSearch runs on the search worker (started by startSearch) and reaches the
// window only through WindowOps. Every change it makes to AppState (searchRunning,
// pageCountText, thunderLinks, lastInsertedRow) happens inside WindowOps::runGroup on the
// window thread, together with the rows and texts it belongs to, so:
// - row k and thunderLinks[k] always agree when the window thread looks;
// - once the worker has been stopped on the window thread it changes nothing more, not
//   even a flag; its request in flight ends at once through `stop`.
// Requests are made strictly one after another; the result pattern is compiled once per run.
#pragma once

#include <stop_token>
#include <string>

#include "core/appstate.h"
#include "core/windowops.h"

namespace search {

void runSearch(core::AppState& state, core::WindowOps& window, std::stop_token stop);

// Ends a run that runSearch could not finish (it threw) as a run whose requests failed ends:
// not running, the button enabled, the total of the rows shown. Search worker only.
void endBrokenSearch(core::AppState& state, core::WindowOps& window);

// The search site's base address ("https://host[:port]", no trailing slash): the build
// setting, unless a test set another. Safe on any thread.
std::string searchSite();
void setSearchSiteForTests(std::string baseAddress);

// The address of a results page: searchSite() + "/s/" + encoded keyword + "_time_" + page
// + ".html".
std::string resultsPageAddress(const std::string& encodedKeyword, int64_t page);

} // namespace search
