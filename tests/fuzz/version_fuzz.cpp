// The update page as anyone on the path of its plain-HTTP request could rewrite it: the
// version between its markers read as a number, and compared with the program's own.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "fuzzinput.h"
#include "update/updatecheck.h"
#include "web/encoding.h"
#include "web/markers.h"

namespace {

struct Markers {
    web::AnsiText versionLeft = web::cp936("软件版本号[");
    web::AnsiText versionRight = web::cp936("]软件版本号");
    web::AnsiText addressLeft = web::cp936("网盘下载地址[");
    web::AnsiText addressRight = web::cp936("]网盘下载地址");
};

void readVersion(std::string_view text)
{
    const double value = update::toNumber(text);
    // A number every comparison can use: never NaN or infinite.
    FUZZ_CHECK(std::isfinite(value));
    FUZZ_CHECK(update::isNewerVersion(text) == (value - update::toNumber(update::kProgramVersion) > 1e-7));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Markers markers;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    // The page as the update check reads it, and the raw bytes as a version text.
    const web::AnsiText page = web::utf8BodyToAnsi(body);
    readVersion(web::textBetween(page, markers.versionLeft, markers.versionRight));
    FUZZ_CHECK(web::textBetween(page, markers.addressLeft, markers.addressRight).size() <= page.size());
    readVersion(body);
    return 0;
}
