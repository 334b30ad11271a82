// The header text of a request: the block a caller gives (its default names the address a
// page linked to) turned into curl's lines, and a response's header lines, as curl hands
// them over line by line, scanned for the redirect address and the cookies set.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzinput.h"
#include "web/webrequest.h"
#include "web/webrequest_curl.h"

namespace {

// Nothing built from a block may carry a line break or a NUL onto the wire.
void checkRequestLines(const web::AnsiText& block)
{
    for (const std::string& line : web::headerLines(block)) {
        FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
        FUZZ_CHECK(line.find(':') != std::string::npos || line.ends_with(';'));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const std::string_view address = input.piece();
    const std::string_view block = input.piece();
    const std::string_view response = input.rest();

    checkRequestLines(web::defaultHeaderBlock(address));
    checkRequestLines(web::AnsiText(block));

    // curl calls back once per received line, each with its line break.
    std::vector<std::string> lines;
    for (size_t from = 0; from < response.size();) {
        const size_t end = response.find('\n', from);
        const size_t next = end == std::string_view::npos ? response.size() : end + 1;
        std::string line(response.substr(from, next - from));
        FUZZ_CHECK(web::receiveHeader(line.data(), 1, line.size(), &lines) == line.size());
        from = next;
    }
    web::WebRequestArgs args;
    for (const std::string& line : lines) {
        FUZZ_CHECK(!line.empty() && !line.starts_with("HTTP/"));
        if (!args.responseHeaders.empty())
            args.responseHeaders += "\r\n";
        args.responseHeaders += line;
    }
    web::scanResponseHeaders(args);
    FUZZ_CHECK(args.location.size() <= args.responseHeaders.size());
    // Each line gives at most its own text and a separator to the cookies.
    FUZZ_CHECK(args.returnedCookies.size() <= args.responseHeaders.size() + 2 * (lines.size() + 1));
    return 0;
}
