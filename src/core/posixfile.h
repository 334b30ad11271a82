// Small helpers for files written through POSIX descriptors. Linux sources only.
#pragma once

#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace core {

// Writes all of `bytes`, going on after a signal interrupts a write; false on any error.
inline bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace core
