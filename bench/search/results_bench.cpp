// findResults on a realistic 50-hit page and on 1 MB and 8 MB hostile pages of three
// families, each beside its floor: one memmem pass over the same bytes for a needle that
// does not occur (the heat label followed by a byte no page holds).
#include "search/resultpattern.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>

namespace {

using web::AnsiText;

enum Family { kRealistic, kOneOpening, kHeatWithoutBold, kOpeningsWithoutTarget, kOneHitAcross };

// Appends whole units until the size is reached, so the page can pass size by up to one unit. For
// example, an empty head, a 100-byte unit and 1 MiB give 10486 units, or 1,048,600 bytes.
AnsiText repeatTo(const AnsiText& head, const AnsiText& unit, std::size_t size)
{
    AnsiText page = head;
    while (page.size() < size)
        page += unit;
    return page;
}

AnsiText makePage(Family family, std::size_t megabytes)
{
    // 1 gives 1,048,576 bytes and 8 gives 8,388,608. The realistic page ignores this value.
    const std::size_t size = megabytes << 20;
    switch (family) {
    // Fifty items that share one layout, each with the three labelled bold values, followed by a
    // pager.
    case kRealistic: {
        AnsiText page = web::cp936("<html><head><title>猫 电影 - 磁力搜索</title></head><body><div class=\"list\">\n");
        for (int i = 0; i < 50; ++i)
            page += web::cp936("<div class=\"search-item\">\n<h3><a href=\"/d/8819AB2CD3EF45") + std::to_string(i) +
                web::cp936(
                    ".html\" title=\"猫 电影 1080p\" target=\"_blank\"><em>猫</em> <em>电影</em> 1080p</a></h3>\n"
                    "<div class=\"item-list\"><p>猫.电影.1080p.mkv <span>1.2 GB</span></p><p>sample.txt "
                    "<span>1 KB</span></p></div>\n<div class=\"item-bar\"><span>创建时间：<b>2019-01-01 "
                    "12:00</b></span><span>文件大小：<b class=\"cpill yellow-pill\">1.2 GB</b></span>"
                    "<span>下载热度：<b>35</b></span><span>最近下载：<b>2019-05-01</b></span></div>\n</div>\n");
        page += "</div><div class=\"pager\"><a href=\"/s/%E7%8C%AB_time_1.html\">&raquo;</a>"
                "<a href=\"/s/%E7%8C%AB_time_12.html\">Last</a></div></body></html>";
        return page;
    }
    // A single opening at the front, then rows that hold no h3 at all.
    case kOneOpening:
        return repeatTo("<h3><a href=\"/o\" target=\"_blank\">o</a>",
            web::cp936("<div class=\"row\"><a href=\"/x/123.html\" target=\"_blank\">猫 电影 创作 大小 下载</a> <b>1.2 "
                       "GB</b></div>\n"),
            size);
    // Each unit opens an h3 and carries the labels. The heat label is followed by a space before
    // <b>, unlike on the realistic page.
    case kHeatWithoutBold:
        return repeatTo({},
            web::cp936("<h3><a href=\"/d/1.html\" target=\"_blank\">猫</a><span>创建时间：<b>2019-01-01</b></span>"
                       "<span>文件大小：<b>1.2 GB</b></span><span>下载热度： <b>35</b></span>\n"),
            size);
    // Recurses for the one-opening page and adds the three labelled values at the end, so the text
    // slightly exceeds the requested size.
    case kOneHitAcross:
        // Not hostile, but the regex's longest possible run: one match over the whole page.
        return makePage(kOneOpening, megabytes) + web::cp936("创建时间：<b>1</b>文件大小：<b>2</b>下载热度：<b>3</b>");
    // Each unit opens an h3 and an anchor but has no target attribute, unlike the other families.
    case kOpeningsWithoutTarget:
        return repeatTo({}, web::cp936("<h3><a href=\"/d/1.html\" title=\"猫\">猫 电影</a></h3>\n"), size);
    }
    // Reached only for a value outside the enumerators, and gives empty text.
    return {};
}

// A static cache keyed by family and size, so that FindResults and MemmemFloor with the same
// argument scan the very same bytes. The page is built before the timed loop, and std::map nodes
// keep the returned reference valid.
const AnsiText& page(Family family, std::size_t megabytes)
{
    static std::map<std::pair<Family, std::size_t>, AnsiText> pages;
    // Inserts empty text only for a new key. added says whether it still needs building.
    auto [it, added] = pages.try_emplace({family, megabytes});
    if (added)
        it->second = makePage(family, megabytes);
    return it->second;
}

// hits reports the count from the last iteration. The bytes processed are iterations times page
// size, so the throughput lines up with the floor's.
void FindResults(benchmark::State& state, Family family)
{
    const AnsiText& text = page(family, static_cast<std::size_t>(state.range(0)));
    const search::ResultPattern pattern;
    std::size_t hits = 0;
    for (auto _ : state) {
        const std::vector<search::SearchResult> results = search::findResults(pattern, text);
        hits = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void MemmemFloor(benchmark::State& state, Family family)
{
    const AnsiText& text = page(family, static_cast<std::size_t>(state.range(0)));
    // Because of the trailing byte, memmem never stops at a heat label and scans the whole text.
    const AnsiText needle = web::cp936("下载热度：<b>") + '\x01';
    for (auto _ : state)
        benchmark::DoNotOptimize(memmem(text.data(), text.size(), needle.data(), needle.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The realistic page is about 40 KB whatever the argument; 0 keeps the names apart.
BENCHMARK_CAPTURE(FindResults, Realistic50Hits, kRealistic)->Arg(0);
BENCHMARK_CAPTURE(MemmemFloor, Realistic50Hits, kRealistic)->Arg(0);
// Arg 1 and 8 select the 1 MiB and 8 MiB pages. Each gets its own result line.
BENCHMARK_CAPTURE(FindResults, OneOpeningThenHtml, kOneOpening)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MemmemFloor, OneOpeningThenHtml, kOneOpening)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FindResults, HeatWithoutBold, kHeatWithoutBold)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MemmemFloor, HeatWithoutBold, kHeatWithoutBold)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FindResults, OpeningsWithoutTarget, kOpeningsWithoutTarget)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MemmemFloor, OpeningsWithoutTarget, kOpeningsWithoutTarget)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond);

// At 8 this is the 8 MiB one-opening page plus the short tail.
BENCHMARK_CAPTURE(FindResults, OneHitAcrossThePage, kOneHitAcross)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MemmemFloor, OneHitAcrossThePage, kOneHitAcross)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace
