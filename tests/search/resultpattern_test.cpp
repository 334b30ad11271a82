/*
 * Checks findResults against plainFindAll, a find-all loop over a boost::regex compiled from
 * ResultPattern::source() with Perl syntax and icase in the classic locale. Each hit yields a
 * SearchResult of five groups: detail URL, name, created time, file size and download heat.
 * Hand-written cases, a fixture, every byte value at every position of two hits, and ten thousand
 * generated pages must all give the same results. Pages that make the regex backtrack for minutes
 * must still give the hits in front of the hostile part. A separate test shows that the global
 * locale in force at construction does not change what a ResultPattern matches.
 */
#include "search/resultpattern.h"

#include "search/resultpage.h"
#include "web/encoding.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <locale>
#include <ostream>
#include <random>
#include <sstream>

namespace search {

// Declared in namespace search so that gtest finds this equality and PrintTo by argument-dependent
// lookup when comparing and printing vectors of results.
bool operator==(const SearchResult& a, const SearchResult& b)
{
    return a.detailUrl == b.detailUrl && a.name == b.name && a.createdTime == b.createdTime &&
        a.fileSize == b.fileSize && a.downloadHeat == b.downloadHeat;
}

void PrintTo(const SearchResult& r, std::ostream* out)
{
    *out << "{" << r.detailUrl << " | " << r.name << " | " << r.createdTime << " | " << r.fileSize << " | "
         << r.downloadHeat << "}";
}

namespace {

using web::AnsiText;
using web::cp936;

// The plain find-all loop the pattern is defined by: each search starts where the last
// match ended. Only for small pages; on big hostile ones it backtracks for minutes.
std::vector<SearchResult> plainFindAll(std::string_view page)
{
    // Built once. Imbuing the classic locale before assign limits icase folding to A-Z, whatever
    // the global locale is at that moment.
    static const boost::regex regex = [] {
        boost::regex r;
        r.imbue(std::locale::classic());
        r.assign(ResultPattern::source(), boost::regex::perl | boost::regex::icase);
        return r;
    }();
    std::vector<SearchResult> results;
    const char* at = page.data();
    const char* const end = page.data() + page.size();
    boost::cmatch m;
    // boost::regex throws std::runtime_error when a search grows too complex; the loop then
    // returns the hits it found before that point.
    try {
        while (boost::regex_search(at, end, m, regex)) {
            // Groups 1 to 5 go, in order, to detailUrl, name, createdTime, fileSize and
            // downloadHeat.
            results.push_back(SearchResult{m.str(1), m.str(2), m.str(3), m.str(4), m.str(5)});
            // Starting again at the end of the match means matches never overlap. A match that
            // runs on into a later block therefore uses up that block, as the borrowing cases
            // show.
            at = m[0].second;
        }
    } catch (const std::runtime_error&) {
    }
    return results;
}

const ResultPattern& pattern()
{
    // One compiled pattern, built on first use and shared by every test.
    static const ResultPattern compiled;
    return compiled;
}

AnsiText hit(const char* url, const char* name, const char* time, const char* size, const char* heat)
{
    // A well-formed hit in cp936, with the size in a bold tag that has a class and a newline at
    // the end; the five arguments fill the five groups in order.
    return cp936(std::string("<h3><a href=\"") + url + "\" title=\"x\" target=\"_blank\">" + name +
        "</a></h3><p>创建时间：<b>" + time + "</b> 文件大小：<b class=\"s\">" + size + "</b> 下载热度：<b>" + heat +
        "</b></p>\n");
}

SearchResult result(const char* url, const char* name, const char* time, const char* size, const char* heat)
{
    return SearchResult{cp936(url), cp936(name), cp936(time), cp936(size), cp936(heat)};
}

TEST(FindResults, Cases)
{
    struct Case {
        const char* name;
        AnsiText page;
        std::vector<SearchResult> expected;
    };
    // How the pattern reads: when the heat label is followed by a space, the match runs on into
    // the next block and takes its heat "6" while keeping A's other fields. A block with no labels
    // borrows all three fields the same way. Without target in the first anchor, the name comes
    // from the next anchor that has one, while the URL stays "/a". An ASCII colon after the
    // created label, or a space inside "<h3> <a", means no hit. Groups keep their case and any
    // CR/LF.
    const Case cases[] = {
        {"empty page", "", {}},
        {"no hit block", cp936("<html><a href=\"/d/1.html\" target=\"_blank\">x</a>创建时间：<b>1</b></html>"), {}},
        {"the example hit",
            cp936("<h3><a href=\"/d/1.html\" title=\"x\" target=\"_blank\"><em>Cat</em> film</a></h3>"
                  "<span>创建时间：<b>2019-01-01</b></span><span>文件大小：<b class=\"s\">1.2 GB</b></span>"
                  "<span>下载热度：<b>35</b></span>"),
            {result("/d/1.html", "<em>Cat</em> film", "2019-01-01", "1.2 GB", "35")}},
        {"size in a plain bold tag", hit("/d/2.html", "n", "t", "1.2 GB", "9"),
            {result("/d/2.html", "n", "t", "1.2 GB", "9")}},
        {"two hits in page order", hit("/a", "A", "1", "2", "3") + "<hr>" + hit("/b", "B", "4", "5", "6"),
            {result("/a", "A", "1", "2", "3"), result("/b", "B", "4", "5", "6")}},
        {"hit over several lines",
            cp936("<h3><a href=\"/d/3.html\"\r\n title=\"x\"\r\n target=\"_blank\">two\r\nlines</a>\r\n"
                  "创建时间：\r\n<b>t</b>\r\n文件大小：\r\n<b>\r\ns</b>\r\n下载热度：<b>h\r\n</b>"),
            {result("/d/3.html", "two\r\nlines", "t", "\r\ns", "h\r\n")}},
        {"upper-case tags keep their case in the groups",
            cp936("<H3><A HREF=\"/D/4.HTML\" TARGET=\"_BLANK\">NAME</A>创建时间：<B>T</B>文件大小：<B>S</B>"
                  "下载热度：<B>H</B>"),
            {result("/D/4.HTML", "NAME", "T", "S", "H")}},
        {"heat label with a space borrows from the next block",
            cp936("<h3><a href=\"/a\" target=\"_blank\">A</a>创建时间：<b>1</b>文件大小：<b>2</b>下载热度： <b>3</b>") +
                hit("/b", "B", "4", "5", "6"),
            {result("/a", "A", "1", "2", "6")}},
        {"block without labels borrows every later field",
            cp936("<h3><a href=\"/a\" target=\"_blank\">A</a><p>nothing</p>") + hit("/b", "B", "4", "5", "6"),
            {result("/a", "A", "4", "5", "6")}},
        {"label with an ascii colon is not the label",
            cp936("<h3><a href=\"/a\" target=\"_blank\">A</a>创建时间:<b>1</b>文件大小：<b>2</b>下载热度：<b>3</b>"),
            {}},
        {"opening tag written differently is not a hit",
            cp936("<h3> <a href=\"/a\" target=\"_blank\">A</a>") +
                cp936("创建时间：<b>1</b>文件大小：<b>2</b>下载热度：<b>3</b>"),
            {}},
        {"no target in the tag takes the next one",
            cp936("<h3><a href=\"/a\">A</a><a href=\"/x\" target=\"_blank\">X</a>创建时间：<b>1</b>"
                  "文件大小：<b>2</b>下载热度：<b>3</b>"),
            {result("/a", "X", "1", "2", "3")}},
        {"empty groups",
            cp936("<h3><a href=\"\"target=>"
                  "</a>创建时间：<b></b>文件大小：></b>下载热度：<b></b>"),
            {result("", "", "", "", "")}},
        {"last block incomplete", hit("/a", "A", "1", "2", "3") + hit("/b", "B", "4", "5", "6").substr(0, 60),
            {result("/a", "A", "1", "2", "3")}},
        {"nul byte is an ordinary byte",
            AnsiText("<h3><a href=\"/a\0b\" target=>N</a>", 33) +
                cp936("创建时间：<b>1</b>文件大小：<b>2</b>下载热度：<b>3</b>"),
            {SearchResult{AnsiText("/a\0b", 4), "N", "1", "2", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is checked against both the table and the plain loop, so the table also fixes
        // what the regex itself returns.
        EXPECT_EQ(findResults(pattern(), c.page), c.expected);
        EXPECT_EQ(plainFindAll(c.page), c.expected);
    }
}

// Same reading as in the result-page tests: the bytes unchanged, then converted from UTF-8 by
// utf8BodyToAnsi.
AnsiText readFixture(const char* name)
{
    std::ifstream in(std::string(MAGROVE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return web::utf8BodyToAnsi(bytes.str());
}

TEST(FindResults, ResultsPageFixture)
{
    const AnsiText page = readFixture("results_page.html");
    ASSERT_FALSE(page.empty());
    const std::vector<SearchResult> expected = {
        result("/d/8819AB2CD3EF45.html", "<em>猫</em> <em>电影</em> 1080p", "2019-01-01 12:00", "1.2 GB", "35"),
        result("/d/77A0.html", "Line\nfilm", "2018-12-31 23:59", "700 MB", "1 024"),
        result("/d/UPPER.html", "UPPER <EM>case</EM>", "2017-06-06", "4.7 GB", "7"),
        result("/d/AB%20CD.html", "猫和老鼠 全集", "2016-02-29 08:00", "12.5 GB", "0"),
    };
    EXPECT_EQ(findResults(pattern(), page), expected);
    // The groups keep the <em> highlights. cleanName removes both pairs and leaves the space
    // between them.
    EXPECT_EQ(cleanName(expected[0].name), cp936("猫 电影 1080p"));
}

// Every byte value in every position of a hit: the literal pass must treat each byte as
// the regex does (only A-Z fold onto a-z; bytes of 0x80 and above never fold). The second
// hit shows a literal pass that accepts too much: the run would stop short of it.
TEST(FindResults, AgreesWithTheRegexOnEveryByte)
{
    const AnsiText base =
        cp936("<h3><a href=\"u\" target=_b>N</a>创建时间：<b>t</b>文件大小：<b>s</b>下载热度：<b>h</b>"
              "<h3><a href=\"v\" target=>M</a>创建时间：<b>u</b>文件大小：>z</b>下载热度：<b>i</b>");
    // Positions times 256 byte values, with each page run through both searches; ASSERT stops at
    // the first disagreement, so the message names a single byte and position.
    for (std::size_t at = 0; at < base.size(); ++at) {
        for (int value = 0; value < 256; ++value) {
            AnsiText page = base;
            page[at] = static_cast<char>(value);
            ASSERT_EQ(findResults(pattern(), page), plainFindAll(page)) << "byte " << value << " at " << at;
        }
    }
}

// A process locale whose ctype folds more than ASCII must not change what the pattern
// matches (Qt sets the process locale at start-up).
class WideFoldingCtype : public std::ctype<char> {
protected:
    // Maps 0xB5 to 0xB4, a fold beyond ASCII. Under icase, a regex that follows this locale treats
    // a B5 byte as the label's B4. The range overload calls this one, so both paths fold the same
    // way.
    char do_tolower(char c) const override { return c == '\xB5' ? '\xB4' : std::ctype<char>::do_tolower(c); }
    const char* do_tolower(char* begin, const char* end) const override
    {
        for (char* c = begin; c != end; ++c)
            *c = do_tolower(*c);
        return end;
    }
};

TEST(ResultPattern, IgnoresTheProcessLocale)
{
    // The created-time label with its first byte changed from B4 to B5.
    AnsiText page = hit("/a", "A", "1", "2", "3");
    const std::size_t label = page.find(cp936("创"));
    ASSERT_NE(label, AnsiText::npos);
    page[label] = '\xB5';

    // The folding locale is global only while compiledNow and followsGlobal are built; the
    // previous locale is then restored so later tests are unaffected. The std::locale takes
    // ownership of the facet created with new.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new WideFoldingCtype));
    const ResultPattern compiledNow;
    boost::regex followsGlobal;
    followsGlobal.assign(ResultPattern::source(), boost::regex::perl | boost::regex::icase);
    std::locale::global(previous);

    // If followsGlobal matches, the folding facet did reach a regex built under the global locale.
    // An empty result from compiledNow then shows that ResultPattern does not pick up that locale.
    EXPECT_TRUE(boost::regex_search(page, followsGlobal)) << "the custom locale has no effect; test is void";
    EXPECT_TRUE(findResults(compiledNow, page).empty());
}

// Small generated pages, well-formed, mutated and truncated, compared with the plain loop.
class PageGenerator {
public:
    // A fixed seed makes every run produce the same pages, so a failing page number can be
    // reproduced.
    explicit PageGenerator(std::uint32_t seed) : random_(seed) { }

    std::vector<AnsiText> wellFormed()
    {
        std::vector<AnsiText> tokens;
        // Zero to three hits, each built from separate tokens so that mutated() can delete, repeat
        // or replace whole pieces. The fields come from word(), which includes quotes, angle
        // brackets and lone high bytes that can break a block.
        const int hits = pick(0, 3);
        for (int i = 0; i < hits; ++i) {
            filler(tokens);
            tokens.push_back(kOpen[pick(0, 1)]);
            tokens.push_back(word());
            tokens.push_back("\"");
            tokens.push_back(" title=\"x\" ");
            tokens.push_back(pick(0, 1) ? "target=" : "TARGET=");
            tokens.push_back("\"_blank\"");
            tokens.push_back(">");
            tokens.push_back(word());
            tokens.push_back(pick(0, 1) ? "</a>" : "</A>");
            filler(tokens);
            tokens.push_back(kCreated);
            tokens.push_back("<b>");
            tokens.push_back(word());
            tokens.push_back("</b>");
            filler(tokens);
            tokens.push_back(kSize);
            tokens.push_back(pick(0, 1) ? "<b>" : "<b class=\"s\">");
            tokens.push_back(word());
            tokens.push_back("</b>");
            filler(tokens);
            // kHeat already ends in <b>, so the heat value follows it directly; the created and
            // size fields get their bold tags from separate tokens.
            tokens.push_back(kHeat);
            tokens.push_back(word());
            tokens.push_back(pick(0, 1) ? "</b>" : "</B>");
        }
        filler(tokens);
        return tokens;
    }

    // Tokens deleted, repeated, swapped for other pattern pieces or re-cased.
    std::vector<AnsiText> mutated()
    {
        std::vector<AnsiText> tokens = wellFormed();
        const int edits = pick(1, 4);
        // Each edit deletes a token, repeats it in place, replaces it with a near-miss piece, or
        // flips the case of some of its characters. The loop condition keeps tokens non-empty,
        // which pick needs for its upper bound of size minus one.
        for (int i = 0; i < edits && !tokens.empty(); ++i) {
            const std::size_t at = static_cast<std::size_t>(pick(0, static_cast<int>(tokens.size()) - 1));
            switch (pick(0, 3)) {
            case 0:
                tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case 1:
                tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), tokens[at]);
                break;
            case 2:
                tokens[at] = piece();
                break;
            default:
                // Characters flip case at random, so the pattern's icase handling is exercised on
                // tags and labels.
                for (char& c : tokens[at])
                    if (pick(0, 1))
                        c = static_cast<char>(
                            std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
            }
        }
        return tokens;
    }

    AnsiText truncated()
    {
        const AnsiText page = join(pick(0, 1) ? wellFormed() : mutated());
        // The cut length runs from zero to the full size, so both empty pages and whole pages
        // occur.
        return page.substr(0, static_cast<std::size_t>(pick(0, static_cast<int>(page.size()))));
    }

    static AnsiText join(const std::vector<AnsiText>& tokens)
    {
        AnsiText page;
        for (const AnsiText& t : tokens)
            page += t;
        return page;
    }

    // Both ends are included, as with uniform_int_distribution.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    AnsiText word()
    {
        static const AnsiText kWords[] = {"", "a", "Cat film", "1.2 GB", "\r\n", cp936("电影"), "<em>x</em>", "\xB4",
            "\xA3", "\"", ">", "<", "2019-01-01 12:00"};
        return kWords[pick(0, std::size(kWords) - 1)];
    }

    AnsiText piece()
    {
        // Most pieces are near misses of the pattern: a doubled space after <a, the created label
        // with an ASCII colon, the heat label with a space before <b> or without <b> at all, and
        // lone high bytes.
        static const AnsiText kPieces[] = {kOpen[0], kOpen[1], cp936("<h3><a  href=\""), "\"", "target=", "TARGET", ">",
            "</a>", kCreated, cp936("创建时间:"), "<b>", "<B>", "</b>", kSize, kHeat, cp936("下载热度： <b>"),
            cp936("下载热度："), "<p>", "\xBA", "\xA3"};
        return kPieces[pick(0, std::size(kPieces) - 1)];
    }

    void filler(std::vector<AnsiText>& tokens)
    {
        static const AnsiText kFiller[] = {"", "<p>", "</p>\n", "<span>", cp936("<i>猫</i>"), " ", "\r\n",
            "<a href=\"/x\" target=\"_blank\">x</a>", "<b>b</b>"};
        const int count = pick(0, 2);
        for (int i = 0; i < count; ++i)
            tokens.push_back(kFiller[pick(0, std::size(kFiller) - 1)]);
    }

    const AnsiText kOpen[2] = {"<h3><a href=\"", "<H3><A HREF=\""};
    const AnsiText kCreated = cp936("创建时间：");
    const AnsiText kSize = cp936("文件大小：");
    const AnsiText kHeat = cp936("下载热度：<b>");
    std::mt19937 random_;
};

TEST(FindResults, AgreesWithPlainRegexOnGeneratedPages)
{
    PageGenerator generator(20260101);
    int withHits = 0;
    for (int i = 0; i < 10000; ++i) {
        AnsiText page;
        // Generation rotates through well-formed, mutated and truncated pages, one kind in turn.
        switch (i % 3) {
        case 0:
            page = PageGenerator::join(generator.wellFormed());
            break;
        case 1:
            page = PageGenerator::join(generator.mutated());
            break;
        default:
            page = generator.truncated();
        }
        const std::vector<SearchResult> expected = plainFindAll(page);
        withHits += expected.empty() ? 0 : 1;
        ASSERT_EQ(findResults(pattern(), page), expected) << "page " << i << ": " << page;
    }
    // More than 3000 of the 10000 pages must contain a hit, so the agreement is not shown only on
    // pages with nothing to find.
    EXPECT_GT(withHits, 3000) << "the generator should make pages with hits";
}

// Pages that make the plain regex backtrack for minutes; here they end in one pass with
// the hits in front of the hostile part.
TEST(FindResults, HostilePagesKeepTheHitsBefore)
{
    const AnsiText before = hit("/a", "A", "1", "2", "3");
    AnsiText html;
    // Each tail is at least 256 KiB (256 << 10 bytes) and never contains a complete hit: an
    // opening whose labels never come, heat labels always followed by a space before <b>, and
    // openings with no target.
    while (html.size() < (256u << 10))
        html += "<div><a href=\"/x.html\" target=\"_blank\">link</a><b>b</b></div>\n";
    AnsiText labelsWithoutHeat;
    while (labelsWithoutHeat.size() < (256u << 10))
        labelsWithoutHeat += cp936("<h3><a href=\"/y\" target=\"_blank\">y</a>创建时间：<b>1</b>文件大小：<b>2</b>"
                                   "下载热度： <b>3</b>\n");
    AnsiText openingsOnly;
    while (openingsOnly.size() < (256u << 10))
        openingsOnly += "<h3><a href=\"/z\">z</a></h3>\n";

    struct Case {
        const char* name;
        AnsiText tail;
    };
    const Case cases[] = {
        {"one opening then html without labels", "<h3><a href=\"/o\" target=_blank>o</a>" + html},
        {"heat label never followed by bold", labelsWithoutHeat},
        {"openings without target", openingsOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findResults(pattern(), before + c.tail), std::vector<SearchResult>{result("/a", "A", "1", "2", "3")});
    }

    // The same long stretch inside one match: the regex runs over it once, without limits.
    const AnsiText across = "<h3><a href=\"/o\" target=_blank>o</a>" + html + hit("/b", "B", "4", "5", "6");
    // Here the opening "/o" finds its labels only in the final block, so one match covers the
    // whole stretch and takes B's fields under the URL "/o" and the name "o"; "/b" and "B" are
    // never reported.
    EXPECT_EQ(findResults(pattern(), before + across),
        (std::vector<SearchResult>{result("/a", "A", "1", "2", "3"), result("/o", "o", "4", "5", "6")}));
}

} // namespace
} // namespace search
