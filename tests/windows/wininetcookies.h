// The system cookie store as the tests see it: forgetting a site's cookies between tests.
// WinINet keeps cookies set without an expiry for the life of the process, so every test
// starts from an empty store for the sites it uses.
#pragma once

#include <string>

namespace winsite {

// Expires every cookie the store holds for `siteAddress` ("http://host").
void clearCookies(const std::string& siteAddress);

} // namespace winsite
