// The shared text rules and the marker helpers on whatever a page, an address or a cookie
// holds: every position, piece and part they give back must lie inside the text, and the
// search must find exactly what a plain scan finds.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzinput.h"
#include "web/ansitext.h"
#include "web/markers.h"

namespace {

char folded(char c, bool ignoreCase)
{
    return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalAt(std::string_view text, size_t at, std::string_view needle, bool ignoreCase)
{
    if (at + needle.size() > text.size())
        return false;
    for (size_t i = 0; i < needle.size(); ++i) {
        if (folded(text[at + i], ignoreCase) != folded(needle[i], ignoreCase))
            return false;
    }
    return true;
}

// The first match at or after `start` that begins on a character, by walking the text one
// character at a time. Only for texts without 0x80 and 0xFF, whose reading as lead or
// single bytes is a rule of its own.
int plainFind(std::string_view text, std::string_view needle, int start, bool ignoreCase)
{
    const size_t from = static_cast<size_t>(std::max(start, 1) - 1);
    if (from >= text.size())
        return -1;
    size_t at = 0;
    for (; at < from; at += static_cast<unsigned char>(text[at]) >= 0x81 ? 2 : 1) { }
    for (; at < text.size(); at += static_cast<unsigned char>(text[at]) >= 0x81 ? 2 : 1) {
        if (equalAt(text, at, needle, ignoreCase))
            return static_cast<int>(at + 1);
    }
    return -1;
}

std::string joined(const std::vector<web::AnsiText>& pieces, std::string_view separator)
{
    std::string text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            text += separator;
        text += pieces[i];
    }
    return text;
}

bool isPartOf(std::string_view part, std::string_view whole)
{
    return part.empty() || whole.find(part) != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const int start = static_cast<int8_t>(input.byte());
    const bool ignoreCase = (input.byte() & 1) != 0;
    const int count = static_cast<int8_t>(input.byte());
    const std::string_view text = input.piece();
    const std::string_view needle = input.piece();
    const std::string_view other = input.rest();

    const int at = web::findText(text, needle, start, ignoreCase);
    if (at != -1) {
        FUZZ_CHECK(at >= std::max(start, 1) && static_cast<size_t>(at - 1) < text.size());
        FUZZ_CHECK(equalAt(text, static_cast<size_t>(at - 1), needle, ignoreCase));
    }
    const bool eitherLeadReading =
        text.find('\x80') != std::string_view::npos || text.find('\xFF') != std::string_view::npos;
    if (!eitherLeadReading && !needle.empty()) {
        FUZZ_CHECK(at == plainFind(text, needle, start, ignoreCase));
    }

    const std::vector<web::AnsiText> pieces = web::splitText(text, needle);
    const std::string back = joined(pieces, needle);
    FUZZ_CHECK(back == text || back + std::string(needle) == text);

    const web::AnsiText replaced = web::replaceAll(text, needle, other);
    if (!needle.empty()) {
        FUZZ_CHECK(replaced.size() <= text.size() + text.size() / needle.size() * other.size());
        FUZZ_CHECK(web::replaceAll(text, needle, needle) == text);
    }

    FUZZ_CHECK(isPartOf(web::trimSpaces(text), text));
    const web::AnsiText left = web::leftText(text, count);
    const web::AnsiText right = web::rightText(text, count);
    const web::AnsiText middle = web::midText(text, start, count);
    FUZZ_CHECK(left.size() <= static_cast<size_t>(std::max(count, 0)) && text.starts_with(left));
    FUZZ_CHECK(right.size() <= static_cast<size_t>(std::max(count, 0)) && text.ends_with(right));
    FUZZ_CHECK(middle.size() <= static_cast<size_t>(std::max(count, 0)) && isPartOf(middle, text));
    FUZZ_CHECK(web::foldFullWidth(text).size() <= text.size());
    FUZZ_CHECK(web::toLowerAscii(text).size() == text.size());
    FUZZ_CHECK(web::equalsIgnoreCase(web::toUpperAscii(text), web::toLowerAscii(text)));

    FUZZ_CHECK(isPartOf(web::textBetween(text, needle, other), text));
    FUZZ_CHECK(web::urlHost(text, false).size() <= text.size());
    FUZZ_CHECK(web::urlHost(text, true).size() <= text.size());
    return 0;
}
