// magrove-demo-site: the bundled demo site on fixed loopback ports, for the run command.
//
//   magrove-demo-site [--search-port 8443] [--update-port 8080] [--ca-file demo-ca.pem]
//                     [--version 1.1]
//
// Serves the search site over HTTPS with a certificate made at start (for 127.0.0.1 and
// localhost) and writes that certificate to the CA file, for the program built with
// MAGROVE_CA_BUNDLE pointing at it; serves the update page over HTTP. Runs until SIGINT
// or SIGTERM.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "certificate.h"
#include "democontent.h"
#include "listening.h"

namespace {

std::mutex stopMutex;
std::condition_variable stopChanged;
bool stopping = false;

bool waitUntilStopping(std::chrono::milliseconds duration)
{
    std::unique_lock lock(stopMutex);
    return stopChanged.wait_for(lock, duration, [] { return stopping; });
}

int usage()
{
    std::fprintf(
        stderr, "usage: magrove-demo-site [--search-port N] [--update-port N] [--ca-file PATH] [--version TEXT]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int searchPort = 8443;
    int updatePort = 8080;
    std::string caFile = "demo-ca.pem";
    demosite::DemoContent::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (flag == "--search-port")
            searchPort = std::atoi(value.c_str());
        else if (flag == "--update-port")
            updatePort = std::atoi(value.c_str());
        else if (flag == "--ca-file")
            caFile = value;
        else if (flag == "--version")
            options.updateVersion = value;
        else
            return usage();
    }

    // Signals are taken by sigwait below, never by a handler on a server thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    if (!testsite::makeLoopbackCertificate(key, cert)) {
        std::fprintf(stderr, "magrove-demo-site: cannot make a certificate\n");
        return 1;
    }
    FILE* file = std::fopen(caFile.c_str(), "w");
    if (file == nullptr || PEM_write_X509(file, cert) != 1 || std::fclose(file) != 0) {
        std::fprintf(stderr, "magrove-demo-site: cannot write %s: %s\n", caFile.c_str(), std::strerror(errno));
        return 1;
    }

    options.waitUntilStopping = waitUntilStopping;
    demosite::DemoContent content(options);
    httplib::SSLServer searchServer(cert, key);
    httplib::Server updateServer;
    for (httplib::Server* server : {static_cast<httplib::Server*>(&searchServer), &updateServer}) {
        server->set_tcp_nodelay(true);
        server->set_keep_alive_max_count(1000000);
    }
    content.addSearchRoutes(searchServer);
    content.addUpdateRoutes(updateServer);
    if (!searchServer.bind_to_port("127.0.0.1", searchPort) || !updateServer.bind_to_port("127.0.0.1", updatePort)) {
        std::fprintf(stderr, "magrove-demo-site: port %d or %d is in use\n", searchPort, updatePort);
        return 1;
    }
    std::thread searchThread = testsite::listenInBackground(searchServer);
    std::thread updateThread = testsite::listenInBackground(updateServer);
    std::fprintf(stderr, "magrove-demo-site: search https://127.0.0.1:%d, update http://127.0.0.1:%d, CA %s\n",
        searchPort, updatePort, caFile.c_str());

    int received = 0;
    sigwait(&signals, &received);
    {
        std::lock_guard lock(stopMutex);
        stopping = true;
    }
    stopChanged.notify_all();
    searchServer.stop();
    updateServer.stop();
    searchThread.join();
    updateThread.join();
    X509_free(cert);
    EVP_PKEY_free(key);
    return 0;
}
