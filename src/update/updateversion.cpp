/*
 * Finds the number a version text starts with and compares the published version against this
 * program's. toNumber folds full-width characters, skips leading white space, marks the longest
 * numeric prefix by hand, then converts it with from_chars; isNewerVersion subtracts the two
 * values.
 */
#include "update/updatecheck.h"

#include <charconv>

#include "web/ansitext.h"

namespace update {
namespace {

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

double toNumber(std::string_view input)
{
    const web::AnsiText folded = web::foldFullWidth(input);
    std::string_view rest = folded;
    while (!rest.empty() && (rest.front() == ' ' || (rest.front() >= '\t' && rest.front() <= '\r')))
        rest.remove_prefix(1);

    // The longest prefix of the form [sign] digits [. digits] [e [sign] digits], read
    // without the process's locale (its decimal point may not be ".").
    std::size_t end = 0;
    const bool negative = end < rest.size() && rest[end] == '-';
    // The sign is skipped before conversion, because from_chars rejects a leading "+", and is
    // applied afterwards.
    if (end < rest.size() && (rest[end] == '+' || rest[end] == '-'))
        ++end;
    const std::size_t mantissaStart = end;
    std::size_t digits = 0;
    while (end < rest.size() && isAsciiDigit(rest[end]))
        ++end, ++digits;
    if (end < rest.size() && rest[end] == '.') {
        std::size_t fraction = end + 1;
        while (fraction < rest.size() && isAsciiDigit(rest[fraction]))
            ++fraction, ++digits;
        end = fraction;
    }
    // A lone sign or dot, as in "-.x", has no digits and reads 0.
    if (digits == 0)
        return 0;
    if (end < rest.size() && (rest[end] == 'e' || rest[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < rest.size() && (rest[exponent] == '+' || rest[exponent] == '-'))
            ++exponent;
        // "e" counts only when digits follow, so "1.5e" reads 1.5.
        if (exponent < rest.size() && isAsciiDigit(rest[exponent])) {
            while (exponent < rest.size() && isAsciiDigit(rest[exponent]))
                ++exponent;
            end = exponent;
        }
    }

    double value = 0;
    const char* first = rest.data() + mantissaStart;
    const auto [last, error] = std::from_chars(first, rest.data() + end, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range)
        return 0; // from_chars leaves the value alone; an absurd version is no version
    return negative ? -value : value;
}

bool isNewerVersion(std::string_view published)
{
    // Versions compare as decimals, so "1.10" reads 1.1 and is not newer than "1.9".
    return toNumber(published) - toNumber(kProgramVersion) > 1e-7;
}

} // namespace update
