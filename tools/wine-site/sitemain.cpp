// magrove-wine-site: runs a command (a Windows test under Wine) beside the local sites.
//
//   magrove-wine-site wine web_win_tests.exe --gtest_filter=...
//
// Starts an HTTPS and a plain HTTP test site on loopback, tells the command where they are
// through the environment, runs it, stops the sites and exits with the command's status. A
// Windows program cannot start the Linux sites itself, and Wine 8 does not match IP
// addresses in certificates, so the addresses name "localhost":
//   MAGROVE_TEST_HTTPS  https://localhost:PORT
//   MAGROVE_TEST_HTTP   http://localhost:PORT
// Besides the stock scenarios (testsite.h) each site answers control requests, which it
// leaves out of what it reports:
//   /_received    the requests received since the last /_clear (format below)
//   /_clear       forgets the requests received so far
//   /_connections the number of connections accepted so far
//   /_ca          (HTTP site) the HTTPS site's certificate, PEM
// A reported request is its fields, each written as <decimal length>:<bytes>: the request
// line, the connection number, the count of header lines, each header line, the body.
#include <testsite.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace {

void addField(std::string& out, const std::string& field)
{
    out += std::to_string(field.size()) + ":" + field;
}

bool isControl(const testsite::ReceivedRequest& request)
{
    const std::size_t space = request.requestLine.find(' ');
    return space != std::string::npos && request.requestLine.compare(space + 1, 2, "/_") == 0;
}

void addControlRoutes(testsite::TestSite& site)
{
    site.routes().Get("/_received", [&site](const httplib::Request&, httplib::Response& res) {
        std::string out;
        for (const testsite::ReceivedRequest& request : site.requests()) {
            if (isControl(request))
                continue;
            addField(out, request.requestLine);
            addField(out, std::to_string(request.connection));
            addField(out, std::to_string(request.headerLines.size()));
            for (const std::string& line : request.headerLines)
                addField(out, line);
            addField(out, request.body);
        }
        res.set_content(out, "application/octet-stream");
    });
    site.routes().Get("/_clear", [&site](const httplib::Request&, httplib::Response& res) {
        site.clearRequests();
        res.set_content("cleared", "text/plain");
    });
    site.routes().Get("/_connections", [&site](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::to_string(site.connectionCount()), "text/plain");
    });
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s command [arguments...]\n", argv[0]);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);

    testsite::TestSite https;
    testsite::TestSite http({.tls = false});
    addControlRoutes(https);
    addControlRoutes(http);
    const std::string ca = readFile(https.caFile());
    http.routes().Get("/_ca",
        [&ca](const httplib::Request&, httplib::Response& res) { res.set_content(ca, "application/x-pem-file"); });

    const std::string httpsUrl = "https://localhost:" + std::to_string(https.port());
    const std::string httpUrl = "http://localhost:" + std::to_string(http.port());
    setenv("MAGROVE_TEST_HTTPS", httpsUrl.c_str(), 1);
    setenv("MAGROVE_TEST_HTTP", httpUrl.c_str(), 1);

    pid_t child = -1;
    if (posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::perror(argv[1]);
        return 127;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return 1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
