// magrove-wine-site: runs a command (a Windows test under Wine) beside the local sites.
//
//   magrove-wine-site wine web_win_tests.exe --gtest_filter=...
//
// Starts an HTTPS and a plain HTTP test site on loopback, tells the command where they are
// through the environment, runs it, stops the sites and exits with the command's status. A
// Windows program cannot start the Linux sites itself, and Wine 8 does not match IP
// addresses in certificates, so the addresses name "localhost":
//   MAGROVE_TEST_HTTPS      https://localhost:PORT
//   MAGROVE_TEST_HTTP       http://localhost:PORT
//   MAGROVE_TEST_UNTRUSTED  https://localhost:PORT of a site whose certificate nobody trusts
//   MAGROVE_TEST_DIR        a scratch folder (Linux path) removed afterwards, holding
//                           record-browser.sh, which appends its arguments to
//                           browser-calls there, one line each (point Wine's browser at it)
// Besides the stock scenarios (testsite.h) each site answers control requests, which it
// leaves out of what it reports:
//   /_received    the requests received since the last /_clear (format below)
//   /_clear       forgets the requests received so far
//   /_connections the number of connections accepted so far
//
// Trust: Wine 8 builds its Root store afresh from the host's CA bundle whenever it is opened,
// so a certificate added through the CryptoAPI never reaches WinHTTP's chain engine. The
// command therefore runs in a user and mount namespace of its own in which the bundle's
// path shows the host's bundle plus the site's certificate; the host's files are never
// touched and no other process sees the difference.
// A reported request is its fields, each written as <decimal length>:<bytes>: the request
// line, the connection number, the count of header lines, each header line, the body.
// With MAGROVE_WINE_SITE_DEMO set, the HTTPS site also serves the demo content's results and
// detail pages and the HTTP site its update page, publishing the version the variable names
// (the window's whole-program tests search and check for updates against them).
#include <democontent.h>
#include <testsite.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    site.routes().Post(
        "/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("posted", "text/plain"); });
    site.routes().Put(
        "/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("put", "text/plain"); });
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

constexpr char kHostBundle[] = "/etc/ssl/certs/ca-certificates.crt";

bool writeProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// In the child: a namespace of its own where the bundle's path shows `bundle`; the user
// stays who it is (so Wine finds its running server).
bool seeBundle(const std::string& bundle, uid_t uid, gid_t gid)
{
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    if (!writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
        return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    return ::mount(bundle.c_str(), kHostBundle, nullptr, MS_BIND, nullptr) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s command [arguments...]\n", argv[0]);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);

    // Made before the sites and so gone after them: their handlers use it until they stop.
    std::unique_ptr<demosite::DemoContent> demo;
    testsite::TestSite https;
    testsite::TestSite http({.tls = false});
    testsite::TestSite untrusted;
    addControlRoutes(https);
    addControlRoutes(http);
    if (const char* version = std::getenv("MAGROVE_WINE_SITE_DEMO"); version && *version) {
        demosite::DemoContent::Options options;
        options.waitUntilStopping = [&https](std::chrono::milliseconds d) { return https.waitUntilStopping(d); };
        options.slowDelay = std::chrono::hours(1);
        options.updateVersion = version;
        demo = std::make_unique<demosite::DemoContent>(options);
        demo->addSearchRoutes(https.routes());
        demo->addUpdateRoutes(http.routes());
    }

    char dirTemplate[] = "/tmp/magrove-wine-XXXXXX";
    if (::mkdtemp(dirTemplate) == nullptr)
        return 1;
    const std::string scratch = dirTemplate;
    const std::string browser = scratch + "/record-browser.sh";
    {
        std::ofstream out(browser, std::ios::trunc);
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << scratch << "/browser-calls'; done\n";
    }
    ::chmod(browser.c_str(), 0700);
    setenv("MAGROVE_TEST_DIR", scratch.c_str(), 1);
    const std::string untrustedUrl = "https://localhost:" + std::to_string(untrusted.port());
    setenv("MAGROVE_TEST_UNTRUSTED", untrustedUrl.c_str(), 1);
    // The host's bundle and the site's certificate, beside the certificate the site wrote.
    const std::string bundle = https.caFile() + ".bundle";
    {
        std::ofstream out(bundle, std::ios::binary | std::ios::trunc);
        out << readFile(kHostBundle) << "\n" << readFile(https.caFile());
    }

    const std::string httpsUrl = "https://localhost:" + std::to_string(https.port());
    const std::string httpUrl = "http://localhost:" + std::to_string(http.port());
    setenv("MAGROVE_TEST_HTTPS", httpsUrl.c_str(), 1);
    setenv("MAGROVE_TEST_HTTP", httpUrl.c_str(), 1);

    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        if (!seeBundle(bundle, uid, gid))
            std::fprintf(stderr, "magrove-wine-site: no namespace of its own (%s); the site is not trusted\n",
                std::strerror(errno));
        ::execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        ::_exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
