// The per-user cookie store: a SQLite database shared by every thread and every running
// copy of the program, keyed by scheme + host + name, giving a site's cookies in the order
// they were first set.
//
// Location: $XDG_DATA_HOME/magrove/cookies.sqlite (default ~/.local/share/magrove/, the home
// from the password database when HOME is not set; no store without a home); tests move it
// with setCookieStorePath before any access. The folder and the files are for this user only
// (0700, 0600); a symbolic link at the folder or the file is never followed. Each thread keeps its own connection
// (WAL, busy time-out, short BEGIN IMMEDIATE transactions). A file that is not a database
// or is corrupt is moved aside and replaced; a read-only store answers reads and ignores
// writes; a missing folder is created. Nothing here throws or reports to the user.
#pragma once

#include "web/ansitext.h"

#include <filesystem>
#include <optional>

namespace web {

// Where the store lives (the default above unless set).
std::filesystem::path cookieStorePath();
// Moves the store (an empty path: back to the default; ":memory:" a store of each thread's
// own with no file); connections opened on the old file are reopened on next use.
void setCookieStorePath(std::filesystem::path path);

// "n=v; n=v" for the site address (scheme + host), or nothing when it has no cookies or
// the store cannot be read.
std::optional<AnsiText> storedCookies(std::string_view siteAddress);

// Sets one cookie for the site; true when it is stored (also when it was unchanged).
bool storeCookie(std::string_view siteAddress, std::string_view name, std::string_view value);

} // namespace web
