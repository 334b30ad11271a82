#include "resultpattern.h"

#include <boost/regex.hpp>

#include <array>
#include <cstring>
#include <exception>
#include <locale>
#include <optional>

namespace search {
namespace {

// Boost folds case through the classic ctype's tolower, which moves only A-Z; the literal
// pass below must fold exactly the same bytes.
constexpr char foldLetter(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool isLetter(char c) noexcept
{
    return foldLetter(c) >= 'a' && foldLetter(c) <= 'z';
}

// One literal of the pattern, found byte-wise without regard to ASCII case, as the regex
// compares it: a match may begin on any byte, a two-byte character's second byte included.
class Literal {
public:
    explicit Literal(web::AnsiText text) : text_(std::move(text))
    {
        for (char& c : text_)
            c = foldLetter(c);
        // Scan for a byte that case does not change, preferring one rare in HTML, and
        // check the whole literal only where it stands.
        int best = -1;
        for (std::size_t i = 0; i < text_.size(); ++i) {
            if (isLetter(text_[i]))
                continue;
            const int rank = rarity(text_[i]);
            if (rank > best) {
                best = rank;
                anchor_ = i;
            }
        }
        hasAnchor_ = best >= 0;
    }

    std::size_t size() const noexcept { return text_.size(); }

    // The first position at or after `from` where the literal stands, or npos.
    std::size_t find(std::string_view text, std::size_t from) const noexcept
    {
        if (from > text.size() || text.size() - from < text_.size())
            return std::string_view::npos;
        const std::size_t last = text.size() - text_.size();
        if (!hasAnchor_) {
            for (std::size_t pos = from; pos <= last; ++pos)
                if (matchesAt(text, pos))
                    return pos;
            return std::string_view::npos;
        }
        const char* const data = text.data();
        const char* scan = data + from + anchor_;
        const char* const scanEnd = data + last + anchor_ + 1;
        while (scan < scanEnd) {
            const void* hit = std::memchr(scan, text_[anchor_], static_cast<std::size_t>(scanEnd - scan));
            if (hit == nullptr)
                return std::string_view::npos;
            const std::size_t pos = static_cast<std::size_t>(static_cast<const char*>(hit) - data) - anchor_;
            if (matchesAt(text, pos))
                return pos;
            scan = static_cast<const char*>(hit) + 1;
        }
        return std::string_view::npos;
    }

private:
    static int rarity(char c) noexcept
    {
        if (c >= '0' && c <= '9')
            return 4;
        if (static_cast<unsigned char>(c) >= 0x80)
            return 3;
        if (c == '<' || c == '>' || c == ' ' || c == '"' || c == '/')
            return 1;
        return 2;
    }

    bool matchesAt(std::string_view text, std::size_t pos) const noexcept
    {
        for (std::size_t i = 0; i < text_.size(); ++i)
            if (foldLetter(text[pos + i]) != text_[i])
                return false;
        return true;
    }

    web::AnsiText text_;
    std::size_t anchor_ = 0;
    bool hasAnchor_ = false;
};

struct Span {
    std::size_t begin;
    std::size_t end;
};

} // namespace

struct ResultPattern::Compiled {
    boost::regex regex;
    std::vector<Literal> literals;
};

const web::AnsiText& ResultPattern::source()
{
    static const web::AnsiText kSource =
        web::cp936("<h3><a href=\"(.*?)\".*?target=.*?>(.*?)</a>.*?创建时间：.*?<b>(.*?)</"
                   "b>.*?文件大小：.*?>(.*?)</b>.*?下载热度：<b>(.*?)</b>");
    return kSource;
}

ResultPattern::ResultPattern() noexcept
{
    try {
        auto compiled = std::make_unique<Compiled>();
        // Qt sets the process locale at start-up; the pattern must not depend on it.
        compiled->regex.imbue(std::locale::classic());
        compiled->regex.assign(source(), boost::regex::perl | boost::regex::icase | boost::regex::mod_s);
        // After the opening literal every piece is a lazy "(.*?)" or ".*?" gap followed by a
        // literal, and the literals hold no other metacharacter: cutting the source at the
        // gaps gives the literals in order.
        for (web::AnsiText& text : web::splitText(web::replaceAll(source(), "(.*?)", ".*?"), ".*?"))
            compiled->literals.emplace_back(std::move(text));
        compiled_ = std::move(compiled);
    } catch (const std::exception&) {
        compiled_.reset();
    }
}

ResultPattern::~ResultPattern() = default;
ResultPattern::ResultPattern(ResultPattern&&) noexcept = default;
ResultPattern& ResultPattern::operator=(ResultPattern&&) noexcept = default;

namespace {

// Where the next match lies, found without backtracking. Every literal after the first
// is preceded by a lazy gap, so the rest of the pattern can match from a position exactly
// when its literals occur there in order, and that only gets harder as the position moves
// right. Hence the regex's leftmost match starts at the first opening literal, takes the
// earliest occurrence of each literal in turn, and exists only if that chain completes;
// if it fails, no later start can succeed either. One pass finds it or rules it out.
std::optional<Span> nextMatch(const std::vector<Literal>& literals, std::string_view text, std::size_t from)
{
    const std::size_t begin = literals.front().find(text, from);
    if (begin == std::string_view::npos)
        return std::nullopt;
    std::size_t at = begin + literals.front().size();
    for (std::size_t i = 1; i < literals.size(); ++i) {
        const std::size_t pos = literals[i].find(text, at);
        if (pos == std::string_view::npos)
            return std::nullopt;
        at = pos + literals[i].size();
    }
    return Span{begin, at};
}

} // namespace

std::vector<SearchResult> findResults(const ResultPattern& pattern, std::string_view pageText)
{
    std::vector<SearchResult> results;
    if (!pattern.isValid())
        return results;
    const ResultPattern::Compiled& compiled = *pattern.compiled_;
    try {
        std::size_t from = 0;
        while (const std::optional<Span> span = nextMatch(compiled.literals, pageText, from)) {
            // The regex runs only over the stretch the literal pass found, anchored at its
            // start: it backtracks nowhere and gives the groups of that same match.
            const char* const first = pageText.data() + span->begin;
            const char* const last = pageText.data() + span->end;
            boost::cmatch match;
            if (!boost::regex_search(
                    first, last, match, compiled.regex, boost::match_default | boost::match_continuous))
                break;
            results.push_back(SearchResult{match.str(1), match.str(2), match.str(3), match.str(4), match.str(5)});
            from = static_cast<std::size_t>(match[0].second - pageText.data());
        }
    } catch (const std::exception&) {
        // The engine's complexity or memory limits: keep what was found.
    }
    return results;
}

} // namespace search
