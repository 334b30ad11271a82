// Shared by the fuzz targets: cutting one input into the arguments of a call, and the check
// that turns a broken promise of a routine into a crash the fuzzer (or the replay) reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

// Reads an input front to back: single bytes as small numbers, then texts separated by the
// byte 0x1F (it occurs in no page, marker or cookie the program expects, so the seeds stay
// readable and the fuzzer can still put it anywhere).
class Input {
public:
    Input(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) { }

    // The next byte, or 0 when the input is used up.
    uint8_t byte()
    {
        if (rest_.empty())
            return 0;
        const auto b = static_cast<uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }

    // The text up to the next separator (consumed), or the whole rest.
    std::string_view piece()
    {
        const size_t end = rest_.find('\x1F');
        const std::string_view text = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return text;
    }

    std::string_view rest()
    {
        const std::string_view text = rest_;
        rest_ = {};
        return text;
    }

private:
    std::string_view rest_;
};

[[noreturn]] inline void broken(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what);
    std::abort();
}

} // namespace fuzz

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::fuzz::broken(#condition, __FILE__, __LINE__);                                                            \
    } while (false)
