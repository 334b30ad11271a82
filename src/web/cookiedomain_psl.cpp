#include "web/cookiedomain.h"

#include "web/encoding.h"

#include <libpsl.h>

#include <algorithm>

namespace web {
namespace {

// The newest of the list built into libpsl and the system's copy; kept for the process.
const psl_ctx_t* suffixList()
{
    static const psl_ctx_t* const list = []() -> const psl_ctx_t* {
        if (const psl_ctx_t* latest = psl_latest(nullptr))
            return latest;
        return psl_builtin();
    }();
    return list;
}

} // namespace

std::size_t registrableLabelCount(const AnsiText& host)
{
    const psl_ctx_t* list = suffixList();
    if (list == nullptr)
        return 2;
    // The list is in UTF-8; the key keeps the host's own bytes, as many labels as the
    // registrable domain has. The answer points into `utf8`.
    const std::string utf8 = ansiToUtf8(host);
    const char* registrable = psl_registrable_domain(list, utf8.c_str());
    if (registrable == nullptr)
        return 0; // itself a public suffix, or a single label
    const std::string_view domain(registrable);
    return std::size_t(std::count(domain.begin(), domain.end(), '.')) + 1;
}

} // namespace web
