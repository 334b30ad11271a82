/*
 * Puts a raw TCP front on a loopback port before a cpp-httplib server that listens on a second,
 * ephemeral loopback port. The accept thread starts one relay thread per client connection. Each
 * relay optionally ends TLS, opens its own connection to the httplib backend and copies bytes both
 * ways. On the way in, a RequestRecorder cuts the client bytes into ReceivedRequest records kept
 * under the shared mutex. stop() sets the stopping flag and shuts down every tracked socket before
 * it joins any thread, so blocked accept, poll and recv calls return and each join finishes.
 */
#include "testsite.h"

#include "certificate.h"
#include "listening.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testsite {
namespace {

// Turns off Nagle's algorithm, so the small pieces the relay forwards leave at once instead of
// waiting to be merged.
void setNoDelay(int fd)
{
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// ASCII-only and locale-independent; used to match header names without regard to case.
std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Cuts the client's byte stream into requests as they arrive.
class RequestRecorder {
public:
    // The connection number is stamped into every request this recorder produces.
    explicit RequestRecorder(int connection) : connection_(connection) { }

    // Keeps partial input in buffer_ across calls and loops, so one chunk holding several
    // pipelined requests emits each of them. Example: "GET /a HTTP/1.1\r\nHost: x\r\n\r\n" yields
    // requestLine "GET /a HTTP/1.1", headerLines {"Host: x"} and an empty body, and calls sink
    // once.
    template <typename Sink> void feed(const char* data, std::size_t size, Sink&& sink)
    {
        buffer_.append(data, size);
        for (;;) {
            if (!head_) {
                const std::size_t end = buffer_.find("\r\n\r\n");
                if (end == std::string::npos)
                    return;
                head_.emplace();
                head_->connection = connection_;
                std::size_t start = 0;
                bool first = true;
                // Each line ends at the next CRLF, clamped to the blank line so the last header
                // line stops there.
                while (start < end) {
                    std::size_t stop = buffer_.find("\r\n", start);
                    if (stop == std::string::npos || stop > end)
                        stop = end;
                    std::string line = buffer_.substr(start, stop - start);
                    if (first)
                        head_->requestLine = std::move(line);
                    else
                        head_->headerLines.push_back(std::move(line));
                    first = false;
                    start = stop + 2;
                }
                // Drops the head together with the four bytes of the blank line, leaving only body
                // or later bytes.
                buffer_.erase(0, end + 4);
                bodyLeft_ = 0;
                // The body length comes only from Content-Length: strtoull skips the spaces after
                // the colon, and a later duplicate overrides an earlier one. Without the header
                // the body is empty and the next bytes start the next head.
                for (const std::string& line : head_->headerLines) {
                    const std::size_t colon = line.find(':');
                    if (colon != std::string::npos && lower(line.substr(0, colon)) == "content-length")
                        bodyLeft_ = std::strtoull(line.c_str() + colon + 1, nullptr, 10);
                }
            }
            // Takes no more than the body still owed. If part is missing, head_ stays set so the
            // next feed continues this request.
            const std::size_t take = std::min<std::size_t>(bodyLeft_, buffer_.size());
            head_->body.append(buffer_, 0, take);
            buffer_.erase(0, take);
            bodyLeft_ -= take;
            if (bodyLeft_ > 0)
                return;
            // The request is moved out and head_ cleared, so the loop goes on to look for the next
            // head.
            sink(std::move(*head_));
            head_.reset();
        }
    }

private:
    int connection_;
    // Bytes received but not yet consumed as head or body.
    std::string buffer_;
    // Set only while a request's head has been parsed but its body is not yet complete.
    std::optional<ReceivedRequest> head_;
    std::size_t bodyLeft_ = 0;
};

} // namespace

// Two ports: backendPort belongs to httplib, port is the front that clients use. The mutex guards
// stopping, stopped, connections, openFds, requests and connectionCount.
struct TestSite::Impl {
    Options options;
    httplib::Server server;
    std::thread serverThread;
    int backendPort = 0;

    SSL_CTX* tls = nullptr;
    std::string certDir;
    std::string caFile;

    int listenFd = -1;
    int port = 0;
    std::thread acceptThread;

    mutable std::mutex mutex;
    mutable std::condition_variable stoppingChanged;
    bool stopping = false;
    bool stopped = false;
    std::vector<std::thread> connections;
    // Sockets stop() shuts down to wake relay threads blocked in poll or recv.
    std::set<int> openFds;
    std::vector<ReceivedRequest> requests;
    int connectionCount = 0;

    void track(int fd)
    {
        std::lock_guard lock(mutex);
        openFds.insert(fd);
    }
    // The descriptor leaves the set before it is closed, so stop() cannot shut down a number that
    // has already been reused by another open.
    void untrackAndClose(int fd)
    {
        {
            std::lock_guard lock(mutex);
            openFds.erase(fd);
        }
        ::close(fd);
    }

    // stop() shuts down listenFd, which makes accept4 fail and ends this loop. The stopping check
    // and the thread start share stop()'s lock, so each client is either tracked before stop()
    // walks openFds or closed here. EINTR and ECONNABORTED are retried.
    void acceptLoop()
    {
        for (;;) {
            const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard lock(mutex);
            if (client == -1 || stopping) {
                if (client != -1)
                    ::close(client);
                if (stopping || (errno != EINTR && errno != ECONNABORTED))
                    return;
                continue;
            }
            openFds.insert(client);
            // Connection numbers start at 1 and match ReceivedRequest::connection.
            const int id = ++connectionCount;
            connections.emplace_back([this, client, id] { relay(client, id); });
        }
    }

    // Opens a fresh plain TCP connection to the httplib backend for each client connection;
    // returns -1 on failure.
    int connectBackend()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(backendPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd == -1 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (fd != -1)
                ::close(fd);
            return -1;
        }
        setNoDelay(fd);
        return fd;
    }

    // Carries one client connection to the handlers and back, recording what it sends.
    void relay(int client, int id)
    {
        setNoDelay(client);
        SSL* ssl = nullptr;
        int backend = -1;
        const auto finish = [&] {
            if (ssl != nullptr)
                SSL_free(ssl);
            if (backend != -1)
                untrackAndClose(backend);
            untrackAndClose(client);
        };
        // A TLS site answers plain HTTP on the same port too (a TLS connection opens with a
        // handshake record, 0x16), so a test can see a request that was downgraded.
        unsigned char first = 0;
        // MSG_PEEK leaves the byte in the socket, so SSL_accept or the plain reads still see it. A
        // peer that closes before sending anything is simply finished.
        if (tls != nullptr && ::recv(client, &first, 1, MSG_PEEK) != 1)
            return finish();
        if (tls != nullptr && first == 0x16) {
            ssl = SSL_new(tls);
            SSL_set_fd(ssl, client);
            // The OpenSSL error queue is per thread; clearing it keeps a failed handshake's errors
            // from lingering.
            if (SSL_accept(ssl) != 1) {
                ERR_clear_error();
                return finish();
            }
        }
        backend = connectBackend();
        if (backend == -1)
            return finish();
        // Tracked so that stop() can shut down the backend side as well.
        track(backend);

        RequestRecorder recorder(id);
        const auto record = [this](ReceivedRequest&& request) {
            std::lock_guard lock(mutex);
            requests.push_back(std::move(request));
        };
        // Loops over partial sends; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        const auto sendAll = [](int fd, const char* data, std::size_t size) {
            while (size > 0) {
                const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
                if (sent <= 0)
                    return false;
                data += sent;
                size -= std::size_t(sent);
            }
            return true;
        };
        char buffer[16384];
        for (;;) {
            // OpenSSL may already hold decrypted bytes that poll cannot see, so in that case poll
            // is skipped and the client side is read straight away.
            const bool buffered = ssl != nullptr && SSL_pending(ssl) > 0;
            pollfd fds[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
            // Waits without a timeout; the shutdown calls in stop() wake it through POLLHUP or
            // POLLIN.
            if (!buffered && ::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            if (buffered || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const int got = ssl != nullptr ? SSL_read(ssl, buffer, sizeof buffer)
                                               : int(::recv(client, buffer, sizeof buffer, 0));
                if (got <= 0)
                    break;
                // Recorded before forwarding, so a request appears in requests() before the
                // backend can answer it.
                recorder.feed(buffer, std::size_t(got), record);
                if (!sendAll(backend, buffer, std::size_t(got)))
                    break;
            }
            // Backend replies are passed back unrecorded. An SSL_write counts only if it wrote the
            // whole piece.
            if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t got = ::recv(backend, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                const bool sent = ssl != nullptr ? SSL_write(ssl, buffer, int(got)) == int(got)
                                                 : sendAll(client, buffer, std::size_t(got));
                if (!sent)
                    break;
            }
        }
        ERR_clear_error();
        finish();
    }

    // Handlers capture the site to read its front port and its stopping state.
    void addStockScenarios(TestSite& site)
    {
        server.Get("/page", [](const httplib::Request& req, httplib::Response& res) {
            if (req.has_param("size"))
                res.set_content(std::string(std::stoul(req.get_param_value("size")), 'x'), "text/plain");
            else
                res.set_content("hello", "text/plain");
        });
        server.Get("/cookies", [](const httplib::Request& req, httplib::Response& res) {
            for (std::size_t i = 0; i < req.get_param_value_count("c"); ++i)
                res.headers.emplace("Set-Cookie", req.get_param_value("c", i));
            res.set_content("cookies", "text/plain");
        });
        server.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
            for (std::size_t i = 0; i < req.get_param_value_count("h"); ++i) {
                const std::string line = req.get_param_value("h", i);
                const std::size_t colon = line.find(':');
                if (colon == std::string::npos)
                    continue;
                // Skips the spaces after the colon: "X-A:  b" gives the name "X-A" and the value
                // "b".
                std::size_t value = colon + 1;
                while (value < line.size() && line[value] == ' ')
                    ++value;
                res.headers.emplace(line.substr(0, colon), line.substr(value));
            }
            res.set_content("headers", "text/plain");
        });
        server.Get("/redirect", [](const httplib::Request& req, httplib::Response& res) {
            // Without a code parameter the redirect uses 302.
            const int code = req.has_param("code") ? std::stoi(req.get_param_value("code")) : 302;
            res.set_redirect(req.get_param_value("to"), code);
        });
        server.Get("/to-plain", [&site](const httplib::Request& req, httplib::Response& res) {
            // The front port answers plain HTTP even on a TLS site; path is appended verbatim.
            res.set_redirect("http://127.0.0.1:" + std::to_string(site.port()) + req.get_param_value("path"));
        });
        server.Get("/delay", [&site](const httplib::Request& req, httplib::Response& res) {
            // Returns early once the site is stopping, so stop() is not held up for the full
            // delay.
            site.waitUntilStopping(std::chrono::milliseconds(std::stol(req.get_param_value("ms"))));
            res.set_content("late", "text/plain");
        });
        server.Get("/hang", [&site](const httplib::Request&, httplib::Response& res) {
            site.waitUntilStopping(std::chrono::hours(24));
            res.status = 503;
        });
        server.Get("/drop", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                100000, "text/plain", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset > 0)
                        return false; // closes the connection mid-body
                    const std::string part(1000, 'd');
                    sink.write(part.data(), part.size());
                    return true;
                });
        });
        server.Get("/endless", [&site](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [&site](std::size_t, httplib::DataSink& sink) {
                // One shared 16384-byte chunk; each call writes it again until the site stops or
                // the write fails.
                static const std::string chunk(16384, 'e');
                return !site.stopping() && sink.write(chunk.data(), chunk.size());
            });
        });
    }
};

// Routes are added before the backend binds and starts listening; bind_to_any_port picks a free
// port.
TestSite::TestSite(Options options) : impl_(std::make_unique<Impl>())
{
    Impl& d = *impl_;
    d.options = options;
    d.server.set_tcp_nodelay(true);
    d.server.set_keep_alive_max_count(1000000);
    d.addStockScenarios(*this);
    d.backendPort = d.server.bind_to_any_port("127.0.0.1");
    d.serverThread = listenInBackground(d.server);

    if (options.tls) {
        EVP_PKEY* key = nullptr;
        X509* cert = nullptr;
        char dirTemplate[] = "/tmp/magrove-site-XXXXXX";
        // If the certificate or the folder cannot be made, tls stays null and caFile stays empty.
        if (makeLoopbackCertificate(key, cert) && ::mkdtemp(dirTemplate) != nullptr) {
            d.certDir = dirTemplate;
            d.caFile = d.certDir + "/ca.pem";
            if (FILE* file = std::fopen(d.caFile.c_str(), "w")) {
                PEM_write_X509(file, cert);
                std::fclose(file);
            }
            // SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take references of their own, so
            // the local ones are freed below.
            d.tls = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(d.tls, cert);
            SSL_CTX_use_PrivateKey(d.tls, key);
        }
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    // The address keeps port 0, so the kernel chooses a free port, which getsockname then reads
    // back.
    d.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(d.listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(d.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(d.listenFd, 128);
    ::getsockname(d.listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    d.port = ntohs(address.sin_port);
    // Started last, once listenFd and port are ready.
    d.acceptThread = std::thread([&d] { d.acceptLoop(); });
}

TestSite::~TestSite()
{
    stop();
}

// stopped makes repeated calls, including the destructor's, do nothing. The order matters: the
// sockets are shut down and waiting handlers are notified first. Then the accept thread is joined,
// so no relay is added afterward, and then the relays. Only after that are the httplib server and
// its thread stopped.
void TestSite::stop()
{
    Impl& d = *impl_;
    {
        std::lock_guard lock(d.mutex);
        if (d.stopped)
            return;
        d.stopped = true;
        d.stopping = true;
        ::shutdown(d.listenFd, SHUT_RDWR);
        for (int fd : d.openFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    d.stoppingChanged.notify_all();
    d.acceptThread.join();
    ::close(d.listenFd);
    for (std::thread& connection : d.connections)
        connection.join();
    d.server.stop();
    d.serverThread.join();
    if (d.tls != nullptr)
        SSL_CTX_free(d.tls);
    if (!d.certDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(d.certDir, ignored);
    }
}

httplib::Server& TestSite::routes()
{
    return impl_->server;
}
int TestSite::port() const
{
    return impl_->port;
}

std::string TestSite::url(const std::string& path) const
{
    return std::string(impl_->options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port) + path;
}

const std::string& TestSite::caFile() const
{
    return impl_->caFile;
}

// Returns a copy taken under the lock, so callers never share the live vector.
std::vector<ReceivedRequest> TestSite::requests() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

void TestSite::clearRequests()
{
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

int TestSite::connectionCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->connectionCount;
}

// The predicate form returns true as soon as stopping is set and false when the duration runs out.
bool TestSite::waitUntilStopping(std::chrono::milliseconds duration) const
{
    std::unique_lock lock(impl_->mutex);
    return impl_->stoppingChanged.wait_for(lock, duration, [this] { return impl_->stopping; });
}

bool TestSite::stopping() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->stopping;
}

// Example: "a b" becomes "a%20b", because the space byte 0x20 gives hex[2] and hex[0]. Taking each
// byte as unsigned char keeps high bytes valid for isalnum and the shifts.
std::string queryEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace testsite
