// The local sites of the Windows tests. They run natively on Linux beside the test
// (tools/wine-site starts them and runs the test under Wine); the test finds them through
// the environment and asks them what they received over their control addresses.
//
// Test thread only; no state but the system's certificate store.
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

// A plain GET with its own WinHTTP session (no cookies, no program code); the body, or
// empty on failure.
std::string fetch(const std::string& url);

// What the site at `base` received since the last clear, control requests left out.
std::vector<ReceivedRequest> received(const std::string& base);
void clearReceived(const std::string& base);
int connectionCount(const std::string& base);

// Puts the HTTPS site's certificate into the current user's Root store of this Wine prefix
// for the life of the object, so WinHTTP trusts it as it would a real site's.
class TrustedSiteCertificate {
public:
    TrustedSiteCertificate();
    ~TrustedSiteCertificate();
    TrustedSiteCertificate(const TrustedSiteCertificate&) = delete;
    TrustedSiteCertificate& operator=(const TrustedSiteCertificate&) = delete;
    bool trusted() const { return context_ != nullptr; }

private:
    const void* context_ = nullptr;
};

} // namespace winsite
