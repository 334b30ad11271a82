#include "ansitext.h"

#include "encoding.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace web {
namespace {

constexpr unsigned char byteAt(std::string_view text, std::size_t i)
{
    return static_cast<unsigned char>(text[i]);
}

constexpr char foldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Lead bytes as code page 936 defines them; 0x80 (the euro sign) and 0xFF are characters of
// their own.
constexpr bool isLead(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

// Whether 0-based `pos` starts a character. A byte that is no lead byte always ends a
// character, so the run of lead bytes right before `pos` starts on a boundary and pairs up
// from there; only that run is walked.
bool isCharacterStart(std::string_view text, std::size_t pos)
{
    std::size_t runStart = pos;
    while (runStart > 0 && isLead(byteAt(text, runStart - 1)))
        --runStart;
    return (pos - runStart) % 2 == 0;
}

bool matchesAt(std::string_view text, std::size_t pos, std::string_view needle, bool ignoreCase)
{
    if (!ignoreCase)
        return std::memcmp(text.data() + pos, needle.data(), needle.size()) == 0;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        if (foldAscii(text[pos + i]) != foldAscii(needle[i]))
            return false;
    }
    return true;
}

constexpr bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// How common a byte is on a web page: the scanner anchors on the two rarest bytes.
int commonness(char c)
{
    if (static_cast<unsigned char>(c) >= 0x80)
        return 0;
    if (c == ' ' || c == '<' || c == '>' || c == '"' || c == '=' || c == '/')
        return 4;
    if (isAsciiLetter(c))
        return 3;
    if (c >= '0' && c <= '9')
        return 2;
    return 1;
}

// Finds positions where the needle may start by testing two of its bytes at once, 16
// positions per step (ASCII letters compared folded). Keeps a search near memmem speed on
// ordinary pages; the caller verifies every candidate.
class CandidateScanner {
public:
    CandidateScanner(std::string_view text, std::string_view needle, bool ignoreCase)
        : text_(text), ignoreCase_(ignoreCase)
    {
        if (needle.size() < 2) {
            first_ = {0, needle.front()};
            return;
        }
        std::size_t best = 0;
        for (std::size_t k = 1; k < needle.size(); ++k) {
            if (commonness(needle[k]) < commonness(needle[best]))
                best = k;
        }
        std::size_t second = best == 0 ? 1 : 0;
        for (std::size_t k = 0; k < needle.size(); ++k) {
            if (k != best && commonness(needle[k]) < commonness(needle[second]))
                second = k;
        }
        first_ = {std::min(best, second), needle[std::min(best, second)]};
        last_ = {std::max(best, second), needle[std::max(best, second)]};
        single_ = false;
    }

    // Next possible start at or after `from`, or npos.
    std::size_t next(std::size_t from) const
    {
        if (single_)
            return nextSingle(from);
        const std::size_t span = last_.offset + 1;
        if (text_.size() < span)
            return npos;
        const std::size_t end = text_.size() - span + 1; // candidates lie in [from, end)
        std::size_t pos = from;
#if defined(__SSE2__)
        const __m128i firstWanted = _mm_set1_epi8(first_.folded(ignoreCase_));
        const __m128i lastWanted = _mm_set1_epi8(last_.folded(ignoreCase_));
        const __m128i firstFold = _mm_set1_epi8(first_.foldBits(ignoreCase_));
        const __m128i lastFold = _mm_set1_epi8(last_.foldBits(ignoreCase_));
        for (; pos + 16 <= end; pos += 16) {
            const char* base = text_.data() + pos;
            const __m128i a =
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + first_.offset)), firstFold);
            const __m128i b =
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + last_.offset)), lastFold);
            const int mask =
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firstWanted), _mm_cmpeq_epi8(b, lastWanted)));
            if (mask != 0)
                return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
#endif
        for (; pos < end; ++pos) {
            if (first_.matches(text_[pos + first_.offset], ignoreCase_) &&
                last_.matches(text_[pos + last_.offset], ignoreCase_))
                return pos;
        }
        return npos;
    }

private:
    static constexpr std::size_t npos = std::string_view::npos;

    struct Probe {
        std::size_t offset = 0;
        char byte = 0;

        // Setting bit 0x20 turns A-Z into a-z and never makes a non-letter into a letter.
        char foldBits(bool ignoreCase) const { return ignoreCase && isAsciiLetter(byte) ? 0x20 : 0; }
        char folded(bool ignoreCase) const { return static_cast<char>(byte | foldBits(ignoreCase)); }
        bool matches(char c, bool ignoreCase) const
        {
            return static_cast<char>(c | foldBits(ignoreCase)) == folded(ignoreCase);
        }
    };

    std::size_t nextSingle(std::size_t from) const
    {
        // Only a one-byte needle gets here; the pair scan needs two bytes.
        if (from >= text_.size())
            return npos;
        if (first_.foldBits(ignoreCase_) == 0) {
            const void* hit = std::memchr(text_.data() + from, first_.byte, text_.size() - from);
            return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : npos;
        }
        for (std::size_t pos = from; pos < text_.size(); ++pos) {
            if (first_.matches(text_[pos], ignoreCase_))
                return pos;
        }
        return npos;
    }

    std::string_view text_;
    bool ignoreCase_;
    bool single_ = true;
    Probe first_;
    Probe last_;
};

// Tells whether a byte position starts a character. Positions must be asked in rising
// order; the walk is linear over the whole text however many positions are asked.
class BoundaryTracker {
public:
    explicit BoundaryTracker(std::string_view text) : text_(text) { }

    bool isBoundary(std::size_t pos)
    {
        if (pos < boundary_)
            return false;
        // As in isCharacterStart, but never walking back past a boundary already known.
        std::size_t runStart = pos;
        while (runStart > boundary_ && isLead(byteAt(text_, runStart - 1)))
            --runStart;
        const bool boundary = (pos - runStart) % 2 == 0;
        boundary_ = boundary ? pos : pos + 1;
        return boundary;
    }

private:
    std::string_view text_;
    std::size_t boundary_ = 0;
};

} // namespace

std::string_view untilNul(std::string_view text)
{
    const void* nul = std::memchr(text.data(), '\0', text.size());
    return nul ? text.substr(0, static_cast<const char*>(nul) - text.data()) : text;
}

int findText(std::string_view text, std::string_view needle, int start, bool ignoreCase)
{
    if (start < 1)
        start = 1;
    const std::size_t from = static_cast<std::size_t>(start - 1);
    if (from >= text.size())
        return -1;
    if (needle.empty()) {
        // A second byte is no place to stand: the next character starts one byte on.
        if (isCharacterStart(text, from))
            return start;
        return from + 1 < text.size() ? start + 1 : -1;
    }
    if (needle.size() > text.size() - from)
        return -1;

    CandidateScanner scanner(text, needle, ignoreCase);
    BoundaryTracker boundaries(text);
    const std::size_t last = text.size() - needle.size();
    for (std::size_t pos = scanner.next(from); pos != std::string_view::npos && pos <= last;
         pos = scanner.next(pos + 1)) {
        if (matchesAt(text, pos, needle, ignoreCase) && boundaries.isBoundary(pos))
            return static_cast<int>(pos + 1);
    }
    return -1;
}

bool endsWithText(std::string_view text, std::string_view suffix)
{
    return text.ends_with(suffix) && isCharacterStart(text, text.size() - suffix.size());
}

int nextCharacterStart(std::string_view text, int position)
{
    const std::size_t pos = static_cast<std::size_t>(std::max(position, 1) - 1);
    if (pos >= text.size())
        return static_cast<int>(pos + 2);
    if (!isCharacterStart(text, pos) || !isLead(byteAt(text, pos)) || pos + 1 >= text.size())
        return static_cast<int>(pos + 2);
    return static_cast<int>(pos + 3);
}

AnsiText toLowerAscii(std::string_view text)
{
    AnsiText out(text);
    std::transform(out.begin(), out.end(), out.begin(), foldAscii);
    return out;
}

AnsiText toUpperAscii(std::string_view text)
{
    AnsiText out(text);
    std::transform(out.begin(), out.end(), out.begin(),
        [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && matchesAt(a, 0, b, true);
}

AnsiText trimSpaces(std::string_view text)
{
    // Front: walk whole characters. Back: find where the last character starts by walking,
    // because A1 A1 at the end may be the tail of another two-byte character.
    std::size_t begin = 0;
    while (begin < text.size()) {
        if (text[begin] == ' ')
            begin += 1;
        else if (begin + 1 < text.size() && byteAt(text, begin) == 0xA1 && byteAt(text, begin + 1) == 0xA1)
            begin += 2;
        else
            break;
    }
    // Start offsets of the characters after `begin`, to trim from the back.
    std::size_t end = begin;
    std::size_t keep = begin;
    while (end < text.size()) {
        const bool two = isLead(byteAt(text, end)) && end + 1 < text.size();
        const bool space = text[end] == ' ' || (two && byteAt(text, end) == 0xA1 && byteAt(text, end + 1) == 0xA1);
        end += two ? 2 : 1;
        if (!space)
            keep = end;
    }
    return AnsiText(text.substr(begin, keep - begin));
}

std::vector<AnsiText> splitText(std::string_view text, std::string_view separator)
{
    std::vector<AnsiText> pieces;
    if (text.empty())
        return pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t from = 0;
    while (from < text.size()) {
        const int at = findText(text, separator, static_cast<int>(from + 1));
        if (at < 0) {
            pieces.emplace_back(text.substr(from));
            break;
        }
        const std::size_t pos = static_cast<std::size_t>(at - 1);
        pieces.emplace_back(text.substr(from, pos - from));
        from = pos + separator.size();
    }
    return pieces;
}

std::vector<int> findAll(std::string_view text, std::string_view needle, bool ignoreCase, std::size_t maxCount)
{
    std::vector<int> positions;
    if (needle.empty() || needle.size() > text.size())
        return positions;
    CandidateScanner scanner(text, needle, ignoreCase);
    BoundaryTracker boundaries(text);
    const std::size_t last = text.size() - needle.size();
    std::size_t pos = scanner.next(0);
    while (pos != std::string_view::npos && pos <= last && positions.size() < maxCount) {
        if (matchesAt(text, pos, needle, ignoreCase) && boundaries.isBoundary(pos)) {
            positions.push_back(static_cast<int>(pos + 1));
            pos = scanner.next(pos + needle.size());
        } else {
            pos = scanner.next(pos + 1);
        }
    }
    return positions;
}

AnsiText replaceAll(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase)
{
    AnsiText out;
    out.reserve(text.size());
    std::size_t done = 0;
    for (const int at : findAll(text, from, ignoreCase)) {
        const std::size_t pos = static_cast<std::size_t>(at - 1);
        out.append(text.substr(done, pos - done)).append(to);
        done = pos + from.size();
    }
    out.append(text.substr(done));
    return out;
}

AnsiText leftText(std::string_view text, int count)
{
    if (count <= 0)
        return {};
    return AnsiText(text.substr(0, static_cast<std::size_t>(count)));
}

AnsiText rightText(std::string_view text, int count)
{
    if (count <= 0)
        return {};
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(count));
    return AnsiText(text.substr(text.size() - n));
}

AnsiText midText(std::string_view text, int start, int count)
{
    if (count <= 0 || start < 1 || static_cast<std::size_t>(start) > text.size())
        return {};
    return AnsiText(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

AnsiText foldFullWidth(std::string_view text)
{
    AnsiText out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = byteAt(text, i);
        if (!isLead(b) || i + 1 >= text.size()) {
            out.push_back(text[i]);
            i += 1;
            continue;
        }
        const unsigned char t = byteAt(text, i + 1);
        if (b == 0xA3 && t >= 0xA1 && t <= 0xFE)
            out.push_back(static_cast<char>(t - 0x80));
        else if (b == 0xA1 && t == 0xA1)
            out.push_back(' ');
        else if (b == 0xA1 && t == 0xAB)
            out.push_back('~');
        else if (b == 0xA1 && (t == 0xEE || t == 0xEF))
            out.push_back('*');
        else
            out.append(text.substr(i, 2));
        i += 2;
    }
    return out;
}

AnsiText cp936(std::string_view utf8)
{
    return utf8BodyToAnsi(Bytes(utf8));
}

} // namespace web
