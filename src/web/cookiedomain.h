// The key under which the cookie store keeps a site's cookies.
//
// A host's key is its registrable domain from the public suffix list (so example.co.uk and
// other.co.uk keep their cookies apart, and under a one-label suffix such as .com the key is
// the host's last two labels), a host that is itself a public suffix or a single label
// (localhost) is its own key, and an IP address is keyed by itself. The host is found in the
// address as urlHost finds it. Pure function; safe on any thread.
#pragma once

#include "web/ansitext.h"

namespace web {

// The cookie key of the host of `address`: lower-case, never holding ":" or "/" (an IPv6
// literal is spelled as a name, 2001-db8--1.ipv6-literal.net, as Windows does), so it can
// stand as the host of an address itself.
AnsiText cookieDomain(std::string_view address);

} // namespace web
