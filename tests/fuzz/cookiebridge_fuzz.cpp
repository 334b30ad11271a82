// The cookie bridge on what a site sets: its Set-Cookie pairs merged into the stored text,
// the result written to the store and read back, for hosts and addresses a page can name.
// The store is an in-memory database of this process.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzzinput.h"
#include "web/cookiebridge.h"
#include "web/cookiestore.h"

namespace {

// Far above any cookie text the store hands out (under 1 KiB per read); a merge that gets
// near it has grown from its own output.
constexpr size_t kMergeBound = 1u << 20;

bool useMemoryStore()
{
    web::setCookieStorePath(":memory:");
    // The fuzzer must exercise the store, not a store that silently refuses everything.
    return web::storeCookie("http://fuzz.example", "probe", "1") &&
        web::storedCookies("http://fuzz.example") == web::AnsiText("probe=1");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool storeReady = useMemoryStore();
    FUZZ_CHECK(storeReady);

    fuzz::Input input(data, size);
    const bool write = (input.byte() & 1) != 0;
    const std::string_view host = input.piece();
    const std::string_view name = input.piece();
    web::AnsiText base(input.piece());
    web::AnsiText update(input.rest());

    const web::AnsiText merged = web::mergeCookies(base, update);
    FUZZ_CHECK(merged == base);
    FUZZ_CHECK(merged.size() <= kMergeBound);
    // The result is the next request's input: merging it again stays bounded too.
    web::AnsiText again = merged;
    web::AnsiText same = merged;
    FUZZ_CHECK(web::mergeCookies(again, same).size() <= kMergeBound);

    if (write) {
        const int32_t answer = web::writeSystemCookies(host, merged);
        FUZZ_CHECK(answer == 0 || answer == 1);
    }
    FUZZ_CHECK(web::readSystemCookies(host, "").size() <= 1023);
    FUZZ_CHECK(web::readSystemCookies(host, name).size() <= 1023);
    return 0;
}
