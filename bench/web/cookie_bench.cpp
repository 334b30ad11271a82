// mergeCookies on what a hostile site can send, each beside its floor:
//   MergeMultiplyingPairs  21 Set-Cookie pairs whose values hold earlier pairs (unbounded,
//                          they grow to terabytes)
//   MergeAlternatingPairs  a full base of "=1" pairs and 64 KiB of "=2" and "=1" in turn:
//                          every pair taken rewrites every pair of the base
//   MergeNewNames          a full base and 64 KiB of names not in it: every pair taken
//                          searches the whole base
//   ScanFloor              floor: one memchr pass over the full base for every pair taken
#include "web/cookiebridge.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

using web::AnsiText;

AnsiText multiplyingPairs()
{
    // One short pair per name, the last name first; then for each name a pair holding the
    // next name's pair twelve times.
    constexpr int kNames = 11;
    const auto name = [](int i) { return AnsiText(1, char('a' + i)); };
    AnsiText text;
    for (int i = kNames - 1; i >= 0; --i)
        text += name(i) + "=v; ";
    for (int i = 0; i + 1 < kNames; ++i) {
        text += name(i) + "=";
        for (int k = 0; k < 12; ++k)
            text += " " + name(i + 1) + "=v";
        text += "; ";
    }
    return text;
}

// Pairs of `pair` up to the merge's bound.
AnsiText fullOf(const AnsiText& pair)
{
    AnsiText text;
    while (text.size() + pair.size() + 1 <= web::kMaxCookieText)
        text += pair + ";";
    return text;
}

const AnsiText& fullBase()
{
    static const AnsiText base = fullOf("sid=0123456789abcdef");
    return base;
}

void merge(benchmark::State& state, const AnsiText& base, const AnsiText& update)
{
    for (auto _ : state) {
        AnsiText b = base;
        AnsiText u = update;
        benchmark::DoNotOptimize(web::mergeCookies(b, u));
    }
}

void MergeMultiplyingPairs(benchmark::State& state)
{
    merge(state, "", multiplyingPairs());
}
BENCHMARK(MergeMultiplyingPairs)->Unit(benchmark::kMillisecond);

void MergeAlternatingPairs(benchmark::State& state)
{
    AnsiText update;
    while (update.size() < web::kMaxCookieText)
        update += "=2;=1;";
    merge(state, fullOf("=1"), update);
}
BENCHMARK(MergeAlternatingPairs)->Unit(benchmark::kMillisecond);

void MergeNewNames(benchmark::State& state)
{
    AnsiText update;
    for (int i = 0; update.size() + 16 <= web::kMaxCookieText; ++i)
        update += "z" + std::to_string(i) + "=;";
    merge(state, fullBase(), update);
}
BENCHMARK(MergeNewNames)->Unit(benchmark::kMillisecond);

void ScanFloor(benchmark::State& state)
{
    const AnsiText& base = fullBase();
    for (auto _ : state) {
        for (std::size_t i = 0; i < web::kMaxMergedPairs; ++i)
            benchmark::DoNotOptimize(std::memchr(base.data(), '!', base.size()));
    }
}
BENCHMARK(ScanFloor)->Unit(benchmark::kMillisecond);

} // namespace
