// The domain under which a request's cookies are kept in the cookie store.
//
// Pure and thread-safe. An IP literal is its own key; any other host is reduced to the
// domain a site can register (as far as the platform can tell), so the pages of one site
// share their cookies.
#pragma once

#include "web/ansitext.h"

#include <string_view>

namespace web {

// The cookie key of the host of `url` (lower-case ASCII).
AnsiText cookieDomain(std::string_view url);

} // namespace web
