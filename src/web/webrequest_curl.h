// The steps of the curl request that read or build header text, on their own so that they
// can be exercised without a transfer (the fuzz targets do). Pure functions of their
// arguments; safe on any thread.
#pragma once

#include "web/requeststeps.h"
#include "web/webrequest.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// curl's header callback: collects the response's header lines (a vector<std::string> as
// `user`), starting afresh at each status line so only the last response's lines remain.
size_t receiveHeader(char* data, size_t size, size_t count, void* user);

// One line of a request header block as curl takes it, or nothing for a line to skip.
std::optional<std::string> headerLine(std::string_view line);

// The lines of a "\r\n"-separated request header block as curl takes them.
std::vector<std::string> headerLines(const AnsiText& block);

} // namespace web
