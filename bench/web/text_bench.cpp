// utf8BodyToAnsi and textBetween over a 1 MB Chinese page, each beside its floor: a bare
// ICU conversion of the same bytes, and a plain memmem over the same bytes.
#include "web/encoding.h"
#include "web/markers.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <string>

namespace {

// Repeats one UTF-8 item line until the page reaches 1 MiB, then appends the pager. The pager
// holds the page's only <span>, so both scans cross nearly the whole page before the left marker.
std::string chinesePage()
{
    std::string page = "<html><body>";
    while (page.size() < (1u << 20))
        page += "<div class=\"item\"><a href=\"/d/123.html\">中文资源名称 电影 1080p</a> 大小：1.2 GB</div>\n";
    page += "<div class=\"pager\"><span>共 12 页</span></div></body></html>";
    return page;
}

const std::string& utf8Page()
{
    static const std::string page = chinesePage();
    return page;
}

// Converted once and kept. TextBetween then times only the search.
const std::string& ansiPage()
{
    static const std::string page = web::utf8BodyToAnsi(utf8Page());
    return page;
}

void Utf8BodyToAnsi(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(web::utf8BodyToAnsi(utf8Page()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8Page().size()));
}
BENCHMARK(Utf8BodyToAnsi);

void Utf8BodyToAnsiFloor(benchmark::State& state)
{
    const std::string& page = utf8Page();
    // The windows-936 output for these characters is never longer than the UTF-8 input (2 bytes
    // for 3 per CJK character, 1 for 1 per ASCII byte), so this buffer holds the whole result.
    std::string out(page.size() + 16, '\0');
    for (auto _ : state) {
        // Reset on each pass because ICU calls do nothing when status already holds an error.
        UErrorCode status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_convert("windows-936", "UTF-8", out.data(), static_cast<int32_t>(out.size()),
            page.data(), static_cast<int32_t>(page.size()), &status));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(Utf8BodyToAnsiFloor);

// Converted to windows-936 so they match the bytes of ansiPage.
const std::string kLeft = web::cp936("<span>共 ");
const std::string kRight = web::cp936(" 页</span>");

void TextBetween(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(web::textBetween(ansiPage(), kLeft, kRight));
    // Counted against the converted page, which is smaller than the UTF-8 one.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ansiPage().size()));
}
BENCHMARK(TextBetween);

void TextBetweenFloor(benchmark::State& state)
{
    const std::string& page = ansiPage();
    for (auto _ : state) {
        // The right marker is searched for only after the end of the left one, over the rest of
        // the page.
        const void* left = memmem(page.data(), page.size(), kLeft.data(), kLeft.size());
        benchmark::DoNotOptimize(left);
        const char* rest = static_cast<const char*>(left) + kLeft.size();
        benchmark::DoNotOptimize(memmem(rest, page.data() + page.size() - rest, kRight.data(), kRight.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(TextBetweenFloor);

} // namespace
