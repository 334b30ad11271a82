#include "web/webrequest_curl.h"
#include "web/webrequest.h"

#include "web/cookiebridge.h"
#include "web/cookiedomain.h"
#include "web/markers.h"
#include "web/requeststeps.h"

#include "buildconfig.h"

#include <curl/curl.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <optional>
#include <vector>

namespace web {
namespace {

std::mutex caMutex;
std::string caFile = buildconfig::kCaBundle;

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // A peer that closes its end must not kill the program on the next write.
        std::signal(SIGPIPE, SIG_IGN);
    });
}

// The calling thread's transfer handles. The multi handle owns the connection cache, so a
// worker's next request to the same host can reuse the open connection; it is never
// shared with another thread.
struct ThreadHandles {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    ThreadHandles()
    {
        initialiseOnce();
        multi = curl_multi_init();
        easy = curl_easy_init();
    }
    ~ThreadHandles()
    {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
    }
    ThreadHandles(const ThreadHandles&) = delete;
    ThreadHandles& operator=(const ThreadHandles&) = delete;
};

struct Transfer {
    Bytes body;
    bool tooLarge = false;
};

size_t receiveBody(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer.body.size() + bytes > kMaxBodyBytes) {
        transfer.tooLarge = true;
        return 0; // ends the transfer with an error
    }
    transfer.body.append(data, bytes);
    return bytes;
}

} // namespace

// Header lines of the last response only: a redirect chain shows every response's headers
// here, and a new status line starts a new response.
size_t receiveHeader(char* data, size_t size, size_t count, void* user)
{
    auto& lines = *static_cast<std::vector<std::string>*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        lines.clear(); // like the platform's, the text holds the header lines, not the status
        return size * count;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (!line.empty())
        lines.emplace_back(line);
    return size * count;
}

// A request header line of the block as curl takes it, or nothing for a line to skip.
std::optional<std::string> headerLine(std::string_view line)
{
    const std::optional<HeaderField> field = headerField(line);
    if (!field)
        return std::nullopt;
    // curl reads "Name:" as "remove this header"; "Name;" sends it with no value.
    if (field->value.empty())
        return std::string(field->name) + ";";
    return std::string(field->name) + ":" + std::string(field->value);
}

std::vector<std::string> headerLines(const AnsiText& block)
{
    std::vector<std::string> lines;
    for (const AnsiText& piece : headerBlockPieces(block))
        if (auto line = headerLine(piece))
            lines.push_back(std::move(*line));
    return lines;
}

namespace {
// Only these two schemes, written exactly so: curl would guess one for "www.x.com/d/1.html"
// or "host:port/path" and fetch it over plain HTTP.
bool isWebAddress(std::string_view url)
{
    return url.starts_with("http://") || url.starts_with("https://");
}

// A transfer that began over HTTPS and did not end over HTTPS was downgraded on the way.
bool endedDowngraded(CURL* easy, std::string_view url)
{
    if (!url.starts_with("https://"))
        return false;
    const char* scheme = nullptr;
    return curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme) != CURLE_OK || scheme == nullptr ||
        !equalsIgnoreCase(scheme, "https");
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string& line)
    {
        if (curl_slist* grown = curl_slist_append(list, line.c_str()))
            list = grown;
    }
};

// Runs the prepared easy handle on the thread's multi handle until it ends or `stop` is
// requested. Gives curl's result, or nothing when stopped.
std::optional<CURLcode> perform(ThreadHandles& handles, std::stop_token stop)
{
    std::atomic<bool> stopped{false};
    std::stop_callback onStop(stop, [&] {
        stopped.store(true);
        curl_multi_wakeup(handles.multi);
    });
    if (curl_multi_add_handle(handles.multi, handles.easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    std::optional<CURLcode> result;
    int running = 1;
    while (!stopped.load()) {
        if (curl_multi_perform(handles.multi, &running) != CURLM_OK)
            break;
        if (running == 0)
            break;
        if (curl_multi_poll(handles.multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(handles.multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handles.easy)
            result = message->data.result;
    }
    curl_multi_remove_handle(handles.multi, handles.easy);
    if (stopped.load())
        return std::nullopt;
    return result ? result : std::optional<CURLcode>(CURLE_RECV_ERROR);
}

void setMethodAndBody(CURL* easy, const std::string& method, const Bytes& body)
{
    if (method == "GET" && body.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (method == "HEAD" && body.empty()) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    if (method != "POST")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST" || !body.empty()) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    }
}

} // namespace

void setExtraCaFile(std::string path)
{
    std::lock_guard lock(caMutex);
    caFile = std::move(path);
}

std::string extraCaFile()
{
    std::lock_guard lock(caMutex);
    return caFile;
}

Bytes webRequest(WebRequestArgs& args, std::stop_token stop)
{
    if (stop.stop_requested())
        return {};
    thread_local ThreadHandles handles;
    if (handles.multi == nullptr || handles.easy == nullptr)
        return {};
    CURL* easy = handles.easy;
    curl_easy_reset(easy);

    AnsiText domain;
    const AnsiText cookieLine = prepareRequest(args, domain);

    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    const std::string url(untilNul(args.url));
    // A redirect never takes an HTTPS request to plain HTTP.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, url.starts_with("https://") ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    if (args.timeoutSeconds != -1) {
        const long seconds = args.timeoutSeconds <= 0 ? 15L : long(args.timeoutSeconds);
        // Resolve, connect and handshake are bounded together; a receive that stalls for the
        // time-out ends the transfer (curl has no per-read time-out; the low-speed limit is it).
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, seconds * 1000L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, args.noRedirect ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = extraCaFile();
    if (!ca.empty()) {
        // CAINFO replaces the bundle; the system's certificates stay trusted through CAPATH.
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, info->capath != nullptr ? info->capath : "/etc/ssl/certs");
    }

    HeaderList headers;
    // Headers curl would add on its own are switched off, so only the block's are sent.
    headers.add("Accept:");
    headers.add("Expect:");
    headers.add("Content-Type:");
    // Checked as every other line: a value a site set may hold a bare line break.
    if (auto line = headerLine(cookieLine))
        headers.add(*line);
    for (const std::string& line : headerLines(args.headerBlock))
        headers.add(line);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);

    const Bytes& body = args.postBytes.empty() ? args.postText : args.postBytes;
    setMethodAndBody(easy, args.method, body);

    Transfer transfer;
    std::vector<std::string> headerLinesIn;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &headerLinesIn);

    // Any other address fails as a rejected one does, without going near the network.
    const std::optional<CURLcode> result =
        isWebAddress(url) ? perform(handles, stop) : std::optional<CURLcode>(CURLE_UNSUPPORTED_PROTOCOL);
    if (!result)
        return {}; // abandoned: the caller has gone on, nothing more is written
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);

    Bytes responseBody;
    args.responseHeaders.clear();
    args.location.clear();
    if (*result == CURLE_OK && !transfer.tooLarge && !endedDowngraded(easy, url)) {
        responseBody = std::move(transfer.body);
        for (const std::string& line : headerLinesIn) {
            if (!args.responseHeaders.empty())
                args.responseHeaders += "\r\n";
            args.responseHeaders += line;
        }
    }
    finishRequest(args, domain, stop);
    return responseBody;
}

} // namespace web
