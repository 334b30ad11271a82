/*
 * Converts code page 936 arguments to UTF-16 and calls the library's task function, keeping each
 * path's function address once it has loaded. taskFunction looks the path up in a mutex-guarded
 * table and, on a miss, calls the platform loader while still holding the lock; a failed load is
 * not stored, so the next call tries again.
 */
#include "download/thunderlibrary.h"

#include "web/encoding.h"

#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace download {
namespace {

// UTF-16LE bytes with a terminating zero unit, as code units up to that zero.
std::u16string unitsOf(const web::Bytes& wide)
{
    static_assert(std::endian::native == std::endian::little);
    // An odd trailing byte is dropped: 5 bytes give 2 units.
    std::u16string units(wide.size() / 2, u'\0');
    std::memcpy(units.data(), wide.data(), units.size() * 2);
    // Cuts at the first zero unit: "a\0b\0\0\0" gives 3 units, then 1 ("a").
    units.resize(std::u16string_view(units.c_str()).size());
    return units;
}

// Libraries loaded so far, by path; entries are never removed, as the libraries stay loaded.
std::mutex loadedMutex;
std::map<std::filesystem::path::string_type, CreateTask> loaded;

CreateTask taskFunction(const std::filesystem::path& library)
{
    const auto path = library.native();
    // Held across loadTaskFunction: the POSIX loader relies on callers holding this lock.
    std::lock_guard lock(loadedMutex);
    if (auto found = loaded.find(path); found != loaded.end())
        return found->second;
    const CreateTask function = loadTaskFunction(library);
    if (function == nullptr)
        return nullptr;
    loaded.emplace(path, function);
    return function;
}

} // namespace

std::optional<int32_t> createThunderTask(const std::filesystem::path& library, const web::AnsiText& link,
    const web::AnsiText& name, const web::AnsiText& referer, const web::Bytes& charset, const web::AnsiText& cookie)
{
    const CreateTask create = taskFunction(library);
    if (create == nullptr)
        return std::nullopt;
    const std::u16string wideLink = unitsOf(web::ansiToWide(link));
    const std::u16string wideName = unitsOf(web::ansiToWide(name));
    const std::u16string wideReferer = unitsOf(web::ansiToWide(referer));
    const std::u16string wideCharset = unitsOf(charset);
    const std::u16string wideCookie = unitsOf(web::ansiToWide(cookie));
    // The five strings are locals, so their buffers stay valid for the whole call.
    return create(wideLink.c_str(), wideName.c_str(), wideReferer.c_str(), wideCharset.c_str(), wideCookie.c_str());
}

} // namespace download
