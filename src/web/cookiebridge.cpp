#include "web/cookiebridge.h"

#include "web/cookiestore.h"
#include "web/markers.h"

namespace web {
namespace {

// The store's scheme for a host or address: https only when the text starts with it.
AnsiText siteAddress(std::string_view hostOrAddress)
{
    const bool https = toLowerAscii(leftText(hostOrAddress, 8)) == "https://";
    return (https ? "https://" : "http://") + urlHost(hostOrAddress, false);
}

// Every occurrence of `from` replaced by `to`, `from` compared ASCII-case-insensitively.
AnsiText replaceAllIgnoreCase(const AnsiText& text, const AnsiText& from, const AnsiText& to)
{
    if (from.empty())
        return text;
    AnsiText result;
    int start = 1;
    for (int at; (at = findText(text, from, start, true)) != -1; start = at + int(from.size())) {
        result += midText(text, start, at - start);
        result += to;
    }
    if (start <= int(text.size()))
        result += text.substr(std::size_t(start - 1));
    return result;
}

void endWithSemicolon(AnsiText& text)
{
    if (!text.empty() && text.back() != ';')
        text += ';';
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
    const int valueStart = at + int(name.size()) + 1;
    const int end = findText(text, ";", at);
    return end == -1 ? midText(text, valueStart, int(text.size())) : midText(text, valueStart, end - valueStart);
}

AnsiText mergeCookies(AnsiText& base, AnsiText& update)
{
    base = trimSpaces(base);
    update = trimSpaces(update);
    endWithSemicolon(base);
    endWithSemicolon(update);

    for (const AnsiText& piece : splitText(update, ";")) {
        const int equals = findText(piece, "=");
        if (equals == -1)
            continue;
        const AnsiText name = leftText(piece, equals - 1);
        const int at = findText(base, name, 1, true);
        if (at == -1) {
            base += piece + ";";
            continue;
        }
        const int end = findText(base, ";", at + int(name.size()));
        const AnsiText oldPair = end == -1 ? midText(base, at, int(base.size())) : midText(base, at, end - at);
        base = replaceAllIgnoreCase(base, oldPair, piece);
    }

    AnsiText rebuilt;
    for (const AnsiText& piece : splitText(base, ";")) {
        const bool deletes = (!piece.empty() && piece.back() == '=') || rightText(piece, 8) == "=deleted";
        if (!deletes)
            rebuilt += trimSpaces(piece) + "; ";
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
        if (!value.empty() && value.back() == '=')
            value.pop_back();
        answer = storeCookie(address, name, value) ? 1 : 0;
    }
    return answer;
}

} // namespace web
