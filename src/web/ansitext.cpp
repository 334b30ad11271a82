#include "ansitext.h"

#include "encoding.h"

#include <algorithm>
#include <cstring>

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

constexpr bool isLead(unsigned char b)
{
    return b >= 0x80;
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

// Finds where the needle may start: memmem over its longest run without ASCII letters
// (exact under case folding), or memchr over both cases of its first byte when it is all
// letters. Keeps a search close to memmem speed on ordinary pages.
class CandidateScanner {
public:
    CandidateScanner(std::string_view text, std::string_view needle, bool ignoreCase) : text_(text)
    {
        if (!ignoreCase) {
            anchor_ = needle;
            return;
        }
        std::size_t runStart = 0;
        for (std::size_t i = 0; i <= needle.size(); ++i) {
            if (i == needle.size() || isAsciiLetter(needle[i])) {
                if (i - runStart > anchor_.size()) {
                    anchor_ = needle.substr(runStart, i - runStart);
                    anchorOffset_ = runStart;
                }
                runStart = i + 1;
            }
        }
        if (anchor_.empty()) {
            lower_ = foldAscii(needle.front());
            upper_ = static_cast<char>(lower_ - 'a' + 'A');
        }
    }

    // Next possible start at or after `from`, or npos.
    std::size_t next(std::size_t from)
    {
        if (!anchor_.empty()) {
            const std::size_t at = from + anchorOffset_;
            if (at >= text_.size())
                return npos;
            const void* hit = memmem(text_.data() + at, text_.size() - at, anchor_.data(), anchor_.size());
            return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) - anchorOffset_ : npos;
        }
        if (nextLower_ == kUnknown || (nextLower_ != npos && nextLower_ < from))
            nextLower_ = scan(lower_, from);
        if (nextUpper_ == kUnknown || (nextUpper_ != npos && nextUpper_ < from))
            nextUpper_ = scan(upper_, from);
        return std::min(nextLower_, nextUpper_);
    }

private:
    static constexpr std::size_t npos = std::string_view::npos;
    static constexpr std::size_t kUnknown = npos - 1;

    std::size_t scan(char c, std::size_t from) const
    {
        if (from >= text_.size())
            return npos;
        const void* hit = std::memchr(text_.data() + from, c, text_.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : npos;
    }

    std::string_view text_;
    std::string_view anchor_;
    std::size_t anchorOffset_ = 0;
    char lower_ = 0;
    char upper_ = 0;
    std::size_t nextLower_ = kUnknown;
    std::size_t nextUpper_ = kUnknown;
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
        // A byte below 0x80 always ends a character, so the run of lead-range bytes right
        // before `pos` starts on a boundary and pairs up from there.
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
    if (needle.empty())
        return start;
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

AnsiText replaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return AnsiText(text);
    AnsiText out;
    out.reserve(text.size());
    std::size_t done = 0;
    for (int at = findText(text, from); at > 0; at = findText(text, from, at + static_cast<int>(from.size()))) {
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
