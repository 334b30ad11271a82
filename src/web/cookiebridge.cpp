#include "web/cookiebridge.h"

#include "web/cookiestore.h"
#include "web/markers.h"

#include <algorithm>
#include <optional>

namespace web {
namespace {

// The store's scheme for a host or address: https only when the text starts with it.
AnsiText siteAddress(std::string_view hostOrAddress)
{
    const bool https = toLowerAscii(leftText(hostOrAddress, 8)) == "https://";
    return (https ? "https://" : "http://") + urlHost(hostOrAddress, false);
}

// Every occurrence of `from` replaced by `to`, `from` compared ASCII-case-insensitively;
// nothing when the result would exceed kMaxCookieText.
std::optional<AnsiText> replaceAllIgnoreCase(const AnsiText& text, const AnsiText& from, const AnsiText& to)
{
    if (to.size() <= from.size())
        return replaceAll(text, from, to, true);
    // Only as many occurrences as fit are looked for: one more means it does not.
    const std::size_t room = kMaxCookieText - std::min(text.size(), kMaxCookieText);
    const std::size_t fitting = room / (to.size() - from.size());
    if (findAll(text, from, true, fitting + 1).size() > fitting)
        return std::nullopt;
    return replaceAll(text, from, to, true);
}

void endWithSemicolon(AnsiText& text)
{
    if (!text.empty() && !endsWithText(text, ";"))
        text += ';';
}

// The text up to its last whole pair within kMaxCookieText.
std::string_view withinBound(std::string_view text)
{
    if (text.size() <= kMaxCookieText)
        return text;
    std::size_t keep = 0;
    for (int at = findText(text, ";"); at != -1 && std::size_t(at) <= kMaxCookieText; at = findText(text, ";", at + 1))
        keep = std::size_t(at);
    return text.substr(0, keep);
}

} // namespace

AnsiText readSystemCookies(std::string_view hostOrAddress, std::string_view name)
{
    // The platform answered into a 1024-byte buffer: text that does not fit with its
    // terminating zero counts as no cookies.
    constexpr std::size_t kBufferSize = 1024;
    const auto stored = storedCookies(siteAddress(hostOrAddress));
    if (!stored || stored->size() + 1 > kBufferSize)
        return {};
    const AnsiText& text = *stored;
    if (name.empty())
        return text;
    const int at = findText(text, name, 1, true);
    if (at == -1)
        return {};
    // The byte after the name is taken to be the "="; the value starts after its character.
    const int valueStart = nextCharacterStart(text, at + int(name.size()));
    const int end = findText(text, ";", at);
    return end == -1 ? midText(text, valueStart, int(text.size())) : midText(text, valueStart, end - valueStart);
}

AnsiText mergeCookies(AnsiText& base, AnsiText& update)
{
    base = trimSpaces(base);
    update = trimSpaces(update);
    endWithSemicolon(base);
    endWithSemicolon(update);
    base = AnsiText(withinBound(base));

    // Pairs whose values hold earlier pairs would multiply the text at every replacement: a
    // pair that would take the text past the bound is left out and the text kept as it was.
    // Each pair costs a pass over base, so only so many are taken.
    std::size_t pairs = 0;
    for (const AnsiText& piece : splitText(update, ";")) {
        const int equals = findText(piece, "=");
        if (equals == -1)
            continue;
        if (++pairs > kMaxMergedPairs)
            break;
        const AnsiText name = leftText(piece, equals - 1);
        const int at = findText(base, name, 1, true);
        if (at == -1) {
            if (base.size() + piece.size() + 1 <= kMaxCookieText)
                base += piece + ";";
            continue;
        }
        const int end = findText(base, ";", at + int(name.size()));
        const AnsiText oldPair = end == -1 ? midText(base, at, int(base.size())) : midText(base, at, end - at);
        if (std::optional<AnsiText> replaced = replaceAllIgnoreCase(base, oldPair, piece))
            base = std::move(*replaced);
    }

    // "; " after every piece may outgrow the bound where base held many empty pieces.
    AnsiText rebuilt;
    for (const AnsiText& piece : splitText(base, ";")) {
        if (endsWithText(piece, "=") || endsWithText(piece, "=deleted"))
            continue;
        const AnsiText kept = trimSpaces(piece);
        if (rebuilt.size() + kept.size() + 1 > kMaxCookieText)
            break;
        rebuilt += kept + "; ";
    }
    base = trimSpaces(rebuilt);
    return base;
}

int32_t writeSystemCookies(std::string_view hostOrAddress, std::string_view cookieText)
{
    const AnsiText address = siteAddress(hostOrAddress);
    int32_t answer = 0;
    for (const AnsiText& piece : splitText(cookieText, ";")) {
        const int equals = findText(piece, "=");
        if (equals == -1)
            continue;
        const AnsiText name = leftText(piece, equals - 1);
        AnsiText value = piece.substr(std::size_t(equals));
        if (endsWithText(value, "="))
            value.pop_back();
        answer = storeCookie(address, name, value) ? 1 : 0;
    }
    return answer;
}

} // namespace web
