// The update check: reads the maker's update page on a worker of its own and reports in the
// status area whether a newer version than this one is published.
//
// Threads: updateLinkReleased runs on the window thread. checkForUpdate is the body of the
// update worker; it reaches the window only through WindowOps and writes
// AppState::downloadAddress only inside WindowOps::runGroup, so once its worker is stopped it
// changes nothing more. At most one update worker exists: a new check stops the old one first
// and does not wait for it.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "buildconfig.h"
#include "core/appstate.h"
#include "core/windowops.h"

namespace update {

// The version this program reports and compares: the project's version.
inline constexpr const char* kProgramVersion = buildconfig::kVersion;

// Handler of a left-button release on the update link. x, y and keys are the release's
// position and key state; they play no part (start-up passes -1).
void updateLinkReleased(core::AppState& state, core::WindowOps& window, int x, int y, int keys);

// The worker body: one read of the update page and its report.
void checkForUpdate(core::AppState& state, core::WindowOps& window, std::stop_token stop);

// The number a version text starts with, after folding full-width characters and skipping
// leading white space; 0 when it starts with none.
double toNumber(std::string_view text);

// True when the published version's value exceeds this program's by more than 1e-7.
bool isNewerVersion(std::string_view published);

// The update page's address: the update site of the build, unless a test set another.
std::string updatePageAddress();
void setUpdateSiteForTests(std::string baseAddress);

} // namespace update
