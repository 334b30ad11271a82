// The one program-wide state record, created at start-up and released at exit.
//
// Thread rules:
// - thunderLinks and downloadAddress are touched ONLY on the window thread. A worker changes
//   them inside WindowOps::runGroup, together with the rows or texts they belong to, so
//   row k and thunderLinks[k] never disagree when the window thread looks.
// - searchRunning is atomic: the search worker writes it, the window thread reads it.
// - pageCountText and lastInsertedRow belong to the running search worker (at most one).
// - lastKeyword, keywordEdited and the two Worker handles belong to the window thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/worker.h"
#include "web/ansitext.h"

namespace core {

struct AppState {
    // Entry i belongs to row i of the result list.
    std::vector<web::AnsiText> thunderLinks;
    // The keyword of the last search started.
    web::AnsiText lastKeyword;
    // 1 when the keyword box's text differs from lastKeyword.
    int32_t keywordEdited = 0;
    // 1 while a search run is under way.
    std::atomic<int32_t> searchRunning{0};
    Worker searchThread;
    web::AnsiText pageCountText;
    int32_t lastInsertedRow = 0;
    Worker updateThread;
    // The address read by the latest completed update check.
    web::AnsiText downloadAddress;
};

} // namespace core
