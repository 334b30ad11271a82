// The local sites of the Windows tests. They run natively on Linux beside the test
// (tools/wine-site starts them and runs the test under Wine); the test finds them through
// the environment and asks them what they received over their control addresses.
//
// Test thread only; no state of its own. The runner makes the HTTPS site's certificate
// trusted inside the test's process (see tools/wine-site).
#pragma once

#include <string>
#include <vector>

namespace winsite {

// One request as the site received it (see tools/wine-site/sitemain.cpp).
struct ReceivedRequest {
    std::string requestLine;
    int connection = 0;
    std::vector<std::string> headerLines;
    std::string body;
};

// "https://localhost:PORT" and "http://localhost:PORT", or empty outside the runner.
std::string httpsBase();
std::string httpBase();
// "https://localhost:PORT" of a site whose certificate is trusted nowhere.
std::string untrustedBase();
// The runner's scratch folder: its Linux path and the same folder as Windows sees it.
std::string scratchLinuxPath();
std::string scratchWindowsPath();

// A plain GET with its own WinHTTP session (no cookies, no program code); the body, or
// empty on failure.
std::string fetch(const std::string& url);

// What the site at `base` received since the last clear, control requests left out.
std::vector<ReceivedRequest> received(const std::string& base);
void clearReceived(const std::string& base);
int connectionCount(const std::string& base);

} // namespace winsite
