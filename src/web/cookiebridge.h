// The bridge between the program's cookie texts and the shared cookie store.
//
// A cookie text is name=value pairs separated by ";" (the store gives "; "). The three
// operations keep no state of their own; the store (cookiestore.h) is the only shared thing,
// so they are safe on any thread, and a read-merge-write of one thread is not atomic
// against another's. Failures of the store are ignored: reads give empty text.
#pragma once

#include "web/ansitext.h"

#include <cstddef>
#include <cstdint>

namespace web {

// The cookie text the store holds for a host or address (scheme "https://" when the text
// starts with it, else "http://"), or with a non-empty `name` the value of the first cookie
// whose text contains that name. Empty when there is none or the text exceeds 1023 bytes.
AnsiText readSystemCookies(std::string_view hostOrAddress, std::string_view name);

// The longest cookie text the merge gives, far above the 1023 bytes a store read holds.
inline constexpr std::size_t kMaxCookieText = 64 * 1024;
// The most pairs one merge takes from its update; browsers keep 180 cookies per site.
inline constexpr std::size_t kMaxMergedPairs = 256;

// Merges `update` into `base`: a pair of the update replaces the pair of the same name,
// a new name is added, a pair ending in "=" or "=deleted" removes its cookie. Both
// arguments are trimmed and end in ";" afterwards; base holds the result too.
//
// A site chooses the update, so the merge is bounded: no text it builds exceeds
// kMaxCookieText, and its time is linear in the length of its arguments. A pair of the
// update whose merge would pass the bound is left out (base keeps what it had, later pairs
// are still merged); only the first kMaxMergedPairs pairs of the update and the first
// kMaxCookieText bytes of base, cut after a whole pair, take part; the rebuilt result ends
// after the last whole pair that fits.
AnsiText mergeCookies(AnsiText& base, AnsiText& update);

// Writes every name=value pair of `cookieText` into the store for the host. Gives the
// store's answer to the last pair (1 written, 0 refused), 0 when no pair was written.
int32_t writeSystemCookies(std::string_view hostOrAddress, std::string_view cookieText);

} // namespace web
