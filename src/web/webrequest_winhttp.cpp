// WinHTTP in asynchronous mode. The calling thread only waits for the exchange to finish or
// for its stop token; WinHTTP's own threads drive the transfer through the status callback.
// A stopped call gives up the request handle and returns at once, whatever WinHTTP is doing:
// closing a handle does not interrupt a blocked synchronous call everywhere (Wine keeps
// waiting for the socket), and the exchange's state is shared with the callback, so
// nothing the callback touches goes away before WinHTTP says the handle is closed.
#include "web/webrequest.h"

#include "web/cookiebridge.h"
#include "web/cookiedomain.h"
#include "web/markers.h"

#include <windows.h>
#include <winhttp.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace web {
namespace {

constexpr wchar_t kUserAgent[] = L"Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";
constexpr DWORD kReadChunk = 64 * 1024;
constexpr DWORD kMaxRedirects = 10;

std::mutex caMutex;
std::string caFile;

// One session for the process: WinHTTP handles are thread-safe and its connection pool is
// its own, so both workers may reuse open connections. It lives until the process ends.
HINTERNET session()
{
    static const HINTERNET handle = [] {
        // The system's proxy settings; the automatic kind needs Windows 8.1 or later.
        HINTERNET opened = WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
            WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
        if (opened == nullptr)
            opened = WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
        return opened;
    }();
    return handle;
}

bool startsWithIgnoreCase(std::wstring_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const wchar_t c = text[i] >= L'A' && text[i] <= L'Z' ? wchar_t(text[i] - L'A' + L'a') : text[i];
        if (c != wchar_t(prefix[i]))
            return false;
    }
    return true;
}

// Bytes as UTF-16 code units of the same value. Header text and URLs reach WinHTTP this
// way, so their ASCII is exact; what WinHTTP makes of other bytes is its own conversion.
std::wstring widen(std::string_view bytes)
{
    std::wstring wide;
    wide.reserve(bytes.size());
    for (char c : bytes)
        wide.push_back(wchar_t(static_cast<unsigned char>(c)));
    return wide;
}

AnsiText narrow(std::wstring_view wide)
{
    AnsiText bytes;
    bytes.reserve(wide.size());
    for (wchar_t c : wide)
        bytes.push_back(c <= 0xFF ? char(c) : '?');
    return bytes;
}

// The address as WinHTTP takes it: bytes that cannot stand in a URL (controls, spaces,
// anything from 0x80 up) percent-encoded, so a line break can never reach the request line.
std::wstring requestAddress(std::string_view url)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 15];
        } else {
            encoded += c;
        }
    }
    return widen(encoded);
}

// A request header line of the block as WinHTTP takes it, or nothing for a line to skip.
std::optional<std::wstring> headerLine(std::string_view line)
{
    line = untilNul(line);
    const int colon = findText(line, ":");
    // A bare line break inside a value would start a header nobody asked for.
    if (colon == -1 || line.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    const std::string_view name = line.substr(0, std::size_t(colon - 1));
    std::string_view value = line.substr(std::size_t(colon));
    if (!value.empty() && value.back() == ':')
        value.remove_suffix(1);
    if (name.empty())
        return std::nullopt; // WinHTTP refuses a header without a name
    return widen(name) + L":" + widen(value);
}

std::vector<std::wstring> headerLines(const AnsiText& block)
{
    std::vector<std::wstring> lines;
    const auto add = [&](std::string_view piece) {
        if (auto line = headerLine(piece))
            lines.push_back(std::move(*line));
    };
    if (findText(block, "\r\n") != -1) {
        for (const AnsiText& piece : splitText(block, "\r\n"))
            add(piece);
    } else {
        add(block);
    }
    return lines;
}

void scanResponseHeaders(WebRequestArgs& args)
{
    args.returnedCookies.clear();
    for (const AnsiText& piece : splitText(args.responseHeaders, "\r\n")) {
        if (const int at = findText(piece, "Location:"); at != -1)
            args.location = trimSpaces(leftText(piece, at - 1) + piece.substr(std::size_t(at - 1 + 9)));
        if (findText(piece, "Set-Cookie") != -1)
            args.returnedCookies += trimSpaces(textBetween(piece, "Set-Cookie:", ";")) + "; ";
    }
}

// The header lines of WinHTTP's raw block: no status line, no empty lines.
AnsiText headerLinesOf(std::wstring_view raw)
{
    AnsiText lines;
    bool first = true;
    while (!raw.empty()) {
        const std::size_t end = raw.find(L"\r\n");
        const std::wstring_view line = raw.substr(0, end);
        raw = end == std::wstring_view::npos ? std::wstring_view() : raw.substr(end + 2);
        if (first) {
            first = false;
            if (line.starts_with(L"HTTP/"))
                continue;
        }
        if (line.empty())
            continue;
        if (!lines.empty())
            lines += "\r\n";
        lines += narrow(line);
    }
    return lines;
}

// One request's state, shared by the calling thread and WinHTTP's callback. The mutex is
// held while the callback works and while it starts WinHTTP's next step; it is recursive
// because WinHTTP may complete a step inside the call that started it.
struct Exchange {
    enum class State { Running, Done, Failed };

    std::recursive_mutex mutex;
    std::condition_variable_any changed;
    State state = State::Running;
    bool released = false; // the caller gave the handle up: no further call may use it
    bool secure = false; // the current hop is HTTPS
    bool tooLarge = false;
    bool headRequest = false;
    std::optional<uint64_t> promisedLength; // the final response's Content-Length, if any
    Bytes sendBody; // must outlive the send
    Bytes body;
    AnsiText headers;
    std::vector<char> chunk = std::vector<char>(kReadChunk);
    // Reading: a completion that arrives inside WinHttpReadData asks the loop that called it
    // for the next read instead of nesting one more level.
    bool issuingRead = false;
    bool wantsRead = false;

    void end(State to)
    {
        if (state != State::Running)
            return;
        state = to;
        changed.notify_all();
    }

    void readResponseHeaders(HINTERNET request)
    {
        DWORD size = 0;
        WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
            WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
            return;
        std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
        if (WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                &size, WINHTTP_NO_HEADER_INDEX)) {
            raw.resize(size / sizeof(wchar_t));
            headers = headerLinesOf(raw);
        }
    }

    // The length the final response announces for its body; none for a response that
    // carries no body whatever it says (HEAD, 1xx, 204, 304).
    void readPromisedLength(HINTERNET request)
    {
        DWORD status = 0;
        DWORD size = sizeof status;
        WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        if (headRequest || status < 200 || status == 204 || status == 304)
            return;
        wchar_t text[32] = {};
        size = sizeof text - sizeof(wchar_t);
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                WINHTTP_NO_HEADER_INDEX))
            return;
        uint64_t length = 0;
        const wchar_t* digit = text;
        for (; *digit >= L'0' && *digit <= L'9' && length < (uint64_t(1) << 60); ++digit)
            length = length * 10 + uint64_t(*digit - L'0');
        if (digit != text && *digit == L'\0')
            promisedLength = length;
    }

    void readMore(HINTERNET request)
    {
        do {
            wantsRead = false;
            issuingRead = true;
            const bool started = WinHttpReadData(request, chunk.data(), kReadChunk, nullptr);
            issuingRead = false;
            if (!started) {
                end(State::Failed);
                return;
            }
        } while (wantsRead && state == State::Running && !released);
    }

    void received(HINTERNET request, DWORD bytes)
    {
        if (bytes == 0) {
            // A connection that closes early ends the body without an error from WinHTTP:
            // a body shorter than announced is a failed transfer, not a complete one.
            const bool whole = !promisedLength || *promisedLength == body.size();
            end(whole ? State::Done : State::Failed);
            return;
        }
        if (body.size() + bytes > kMaxBodyBytes) {
            tooLarge = true;
            end(State::Failed);
            return;
        }
        body.append(chunk.data(), bytes);
        if (issuingRead)
            wantsRead = true;
        else
            readMore(request);
    }
};

void CALLBACK onStatus(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength)
{
    auto* holder = reinterpret_cast<std::shared_ptr<Exchange>*>(context);
    if (holder == nullptr)
        return;
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        delete holder; // WinHTTP's reference: nothing more will arrive for this handle
        return;
    }
    const std::shared_ptr<Exchange> exchange = *holder;
    std::lock_guard lock(exchange->mutex);
    if (exchange->released || exchange->state != Exchange::State::Running)
        return;
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        if (!WinHttpReceiveResponse(request, nullptr))
            exchange->end(Exchange::State::Failed);
        break;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        exchange->readResponseHeaders(request);
        exchange->readPromisedLength(request);
        exchange->readMore(request);
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        exchange->received(request, infoLength);
        break;
    case WINHTTP_CALLBACK_STATUS_REDIRECT: {
        // The platform's policy already refuses HTTPS to HTTP; this holds where it does not.
        const std::wstring_view target(static_cast<const wchar_t*>(info));
        const bool toHttps = startsWithIgnoreCase(target, "https://");
        if (exchange->secure && !toHttps)
            exchange->end(Exchange::State::Failed);
        exchange->secure = toHttps;
        break;
    }
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        exchange->end(Exchange::State::Failed);
        break;
    default:
        break;
    }
}

// Owns the request handle on the caller's side; the handle is closed exactly once, after
// the callback has been told to keep its hands off it.
class RequestHandle {
public:
    RequestHandle(HINTERNET handle, std::shared_ptr<Exchange> exchange)
        : handle_(handle), exchange_(std::move(exchange))
    {
    }
    ~RequestHandle() { release(); }
    RequestHandle(const RequestHandle&) = delete;
    RequestHandle& operator=(const RequestHandle&) = delete;

    HINTERNET get() const { return handle_; }

    // Hands the callback WinHTTP's own reference to the exchange, released when WinHTTP
    // reports the handle closing. False when the callback could not be set up.
    bool attachCallback()
    {
        auto* holder = new std::shared_ptr<Exchange>(exchange_);
        const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(holder);
        const auto flags =
            WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_REDIRECT | WINHTTP_CALLBACK_FLAG_HANDLES;
        if (WinHttpSetStatusCallback(handle_, onStatus, flags, 0) == WINHTTP_INVALID_STATUS_CALLBACK ||
            !WinHttpSetOption(
                handle_, WINHTTP_OPTION_CONTEXT_VALUE, const_cast<DWORD_PTR*>(&context), sizeof context)) {
            delete holder; // no callback will ever see it
            return false;
        }
        return true;
    }

    void release()
    {
        if (handle_ == nullptr)
            return;
        {
            std::lock_guard lock(exchange_->mutex);
            exchange_->released = true;
        }
        // Outside the lock: closing may call back at once on this thread or another.
        WinHttpCloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HINTERNET handle_;
    std::shared_ptr<Exchange> exchange_;
};

struct ConnectHandle {
    HINTERNET handle = nullptr;
    ~ConnectHandle()
    {
        if (handle != nullptr)
            WinHttpCloseHandle(handle);
    }
};

void setOption(HINTERNET request, DWORD option, DWORD value)
{
    WinHttpSetOption(request, option, &value, sizeof value);
}

// The exchange's end, or nothing when `stop` came first.
std::optional<Exchange::State> waitForEnd(Exchange& exchange, std::stop_token stop)
{
    std::unique_lock lock(exchange.mutex);
    exchange.changed.wait(lock, stop, [&] { return exchange.state != Exchange::State::Running; });
    if (exchange.state == Exchange::State::Running)
        return std::nullopt;
    return exchange.state;
}

struct Outcome {
    bool stopped = false;
    bool ok = false;
    Bytes body;
    AnsiText headers;
};

// Sends the prepared request and waits for its end or for `stop`.
Outcome transfer(const WebRequestArgs& args, const std::wstring& cookieLine, std::stop_token stop)
{
    Outcome outcome;
    const std::string url(untilNul(args.url));
    // Only the web's two schemes, written exactly so: anything else fails before a
    // connection is tried (WinHTTP would take "HTTP://" or guess at other spellings).
    const bool secure = url.starts_with("https://");
    if (!secure && !url.starts_with("http://"))
        return outcome;

    const std::wstring address = requestAddress(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = DWORD(-1);
    parts.dwUrlPathLength = DWORD(-1);
    parts.dwExtraInfoLength = DWORD(-1);
    if (!WinHttpCrackUrl(address.c_str(), DWORD(address.size()), 0, &parts) || parts.dwHostNameLength == 0)
        return outcome;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.empty())
        target = L"/";

    ConnectHandle connection;
    connection.handle = WinHttpConnect(session(), host.c_str(), parts.nPort, 0);
    if (connection.handle == nullptr)
        return outcome;
    const std::wstring method = widen(untilNul(args.method));
    auto exchange = std::make_shared<Exchange>();
    exchange->secure = secure;
    exchange->headRequest = args.method == "HEAD";
    RequestHandle request(
        WinHttpOpenRequest(connection.handle, method.c_str(), target.c_str(), nullptr, WINHTTP_NO_REFERER,
            WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_ESCAPE_DISABLE | (secure ? WINHTTP_FLAG_SECURE : 0)),
        exchange);
    if (request.get() == nullptr || !request.attachCallback())
        return outcome;

    // TLS verification stays on: no security flags are ever relaxed.
    setOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE,
        WINHTTP_DISABLE_COOKIES | (args.noRedirect ? WINHTTP_DISABLE_REDIRECTS : 0));
    setOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP);
    setOption(request.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, kMaxRedirects);
    if (args.timeoutSeconds != -1) {
        const int ms =
            args.timeoutSeconds <= 0 ? 15000 : int(std::min<int64_t>(int64_t(args.timeoutSeconds) * 1000, INT32_MAX));
        WinHttpSetTimeouts(request.get(), ms, ms, ms, ms);
        // WinHTTP waits for the response's headers under a time-out of its own (90 s by
        // default); the receive time-out is meant to bound that wait too.
        setOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, DWORD(ms));
    }
    if (!cookieLine.empty())
        WinHttpAddRequestHeaders(request.get(), cookieLine.c_str(), DWORD(cookieLine.size()), WINHTTP_ADDREQ_FLAG_ADD);
    for (const std::wstring& line : headerLines(args.headerBlock))
        WinHttpAddRequestHeaders(
            request.get(), line.c_str(), DWORD(line.size()), WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);

    exchange->sendBody = args.postBytes.empty() ? args.postText : args.postBytes;
    const DWORD length = DWORD(exchange->sendBody.size());
    void* const data = length == 0 ? WINHTTP_NO_REQUEST_DATA : exchange->sendBody.data();
    {
        std::lock_guard lock(exchange->mutex);
        if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, length, length, 0))
            exchange->end(Exchange::State::Failed);
    }

    const std::optional<Exchange::State> end = waitForEnd(*exchange, stop);
    request.release();
    if (!end) {
        outcome.stopped = true;
        return outcome;
    }
    std::lock_guard lock(exchange->mutex);
    if (*end == Exchange::State::Done && !exchange->tooLarge) {
        outcome.ok = true;
        outcome.body = std::move(exchange->body);
        outcome.headers = std::move(exchange->headers);
    }
    return outcome;
}

} // namespace

AnsiText defaultHeaderBlock(std::string_view url)
{
    return "Referer: " + std::string(url) +
        "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/5.0 (compatible; "
        "MSIE 9.0; Windows NT 6.1; Trident/5.0)\r\nContent-Type: "
        "application/x-www-form-urlencoded";
}

// Windows trusts the system's certificate store only; an extra CA file is a Linux setting.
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
    if (stop.stop_requested() || session() == nullptr)
        return {};

    args.method = toUpperAscii(args.method);
    if (args.method.empty())
        args.method = "GET";
    if (args.headerBlock.empty())
        args.headerBlock = defaultHeaderBlock(args.url);

    const AnsiText domain = cookieDomain(args.url);
    AnsiText stored = readSystemCookies(domain, "");
    args.cookies = mergeCookies(stored, args.cookies);
    std::wstring cookieLine;
    if (!args.cookies.empty()) {
        if (const auto line = headerLine("Cookie: " + std::string(untilNul(args.cookies))))
            cookieLine = *line;
    }

    Outcome outcome = transfer(args, cookieLine, stop);
    if (outcome.stopped)
        return {}; // abandoned: the caller has gone on, nothing more is written

    args.responseHeaders.clear();
    args.location.clear();
    if (outcome.ok)
        args.responseHeaders = std::move(outcome.headers);
    scanResponseHeaders(args);
    args.cookies = mergeCookies(args.cookies, args.returnedCookies);
    if (!stop.stop_requested())
        writeSystemCookies(domain, args.cookies);
    return std::move(outcome.body);
}

} // namespace web
