// A local web site on loopback for tests and the demo: cpp-httplib handlers behind a small
// front that speaks TLS (a certificate made at start, for 127.0.0.1 and localhost) or plain
// HTTP, and records every request exactly as it arrived. A TLS site also answers plain HTTP
// on its port, so a redirect from https to http can be followed to it.
//
//   testsite::TestSite site;                          // HTTPS; TestSite({.tls = false}) for HTTP
//   site.routes().Get("/x", [](const httplib::Request&, httplib::Response& res) {...});
//   web::setExtraCaFile(site.caFile());               // trust its certificate
//   fetch(site.url("/x"));
//   site.requests()[0].headerLines                    // as received, in order
//
// Stock scenarios (already routed):
//   /page?size=N        N bytes of "x" (default the text "hello")
//   /cookies?c=LINE     one "Set-Cookie: LINE" header per c parameter, verbatim
//   /headers?h=LINE     one raw response header line per h parameter ("Name: value")
//   /redirect?to=URL    302 (or ?code=301/303/307) to URL
//   /to-plain?path=P    302 to the site's own plain-HTTP address of path P
//   /delay?ms=N         answers "late" after N ms (or when the site stops)
//   /hang               never answers until the site stops
//   /drop               promises 100000 bytes, sends 1000, then closes the connection
//   /endless            streams chunks without end until the client goes or the site stops
//
// Threads: handlers run on the server's pool; requests() and the other members are safe
// from any thread. Add routes before the first request. The destructor stops everything,
// first releasing handlers that wait (hang, delay), so it returns promptly.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsite {

// One request as the site received it.
struct ReceivedRequest {
    std::string requestLine; // e.g. "GET /page HTTP/1.1"
    std::vector<std::string> headerLines; // raw lines in order, without their line breaks
    std::string body;
    int connection = 0; // which client connection carried it, from 1
};

struct Options {
    bool tls = true;
};

class TestSite {
public:
    explicit TestSite(Options options = {});
    ~TestSite();
    TestSite(const TestSite&) = delete;
    TestSite& operator=(const TestSite&) = delete;

    // The handler table; add routes before sending requests.
    httplib::Server& routes();

    int port() const;
    // "https://127.0.0.1:PORT" (or http://), followed by `path`.
    std::string url(const std::string& path = "") const;
    // PEM file of the site's self-signed certificate: pass it as an extra CA. Empty for HTTP.
    const std::string& caFile() const;

    std::vector<ReceivedRequest> requests() const;
    void clearRequests();
    // Connections accepted so far.
    int connectionCount() const;

    // For handlers that wait: true once the site is stopping; sleeps at most `duration`.
    bool waitUntilStopping(std::chrono::milliseconds duration) const;
    bool stopping() const;

    // Ends every connection and handler; called by the destructor.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Percent-encodes every byte but letters, digits and -._~ (for query values).
std::string queryEncode(const std::string& text);

} // namespace testsite
