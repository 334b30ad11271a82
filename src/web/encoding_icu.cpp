#include "encoding.h"

#include <unicode/ucnv.h>

#include <array>
#include <memory>

namespace web {
namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const char* name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &status));
    return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

// ICU's "windows-936" is code page 936 as Windows has it (0x80 is the euro sign).
// Characters it cannot hold become "?", the Windows default character.
struct Converters {
    Converter gbk = openConverter("windows-936");
    Converter utf8 = openConverter("UTF-8");

    Converters()
    {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setSubstChars(gbk.get(), "?", 1, &status);
    }
};

Converters& converters()
{
    thread_local Converters perThread;
    return perThread;
}

// Converts between two byte encodings, pivoting through UTF-16 in a stack buffer.
std::string convert(UConverter* to, UConverter* from, std::string_view input, std::size_t sizeHint)
{
    std::string out;
    if (input.empty() || !to || !from)
        return out;
    ucnv_reset(to);
    ucnv_reset(from);
    out.resize(sizeHint + 16);
    std::array<UChar, 4096> pivot;
    UChar* pivotSource = pivot.data();
    UChar* pivotTarget = pivot.data();
    const char* source = input.data();
    const char* const sourceLimit = input.data() + input.size();
    std::size_t written = 0;
    for (;;) {
        char* target = out.data() + written;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, sourceLimit, pivot.data(), &pivotSource,
            &pivotTarget, pivot.data() + pivot.size(), written == 0 && source == input.data(), true, &status);
        written = static_cast<std::size_t>(target - out.data());
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        out.resize(out.size() * 2);
    }
    out.resize(written);
    return out;
}

std::u16string toUtf16(UConverter* from, std::string_view input)
{
    std::u16string out;
    if (input.empty() || !from)
        return out;
    ucnv_reset(from);
    out.resize(input.size() + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucnv_toUChars(
        from, out.data(), static_cast<int32_t>(out.size()), input.data(), static_cast<int32_t>(input.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<std::size_t>(length) + 1);
        status = U_ZERO_ERROR;
        ucnv_reset(from);
        length = ucnv_toUChars(from, out.data(), static_cast<int32_t>(out.size()), input.data(),
            static_cast<int32_t>(input.size()), &status);
    }
    out.resize(U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING ? static_cast<std::size_t>(length) : 0);
    return out;
}

} // namespace

std::u16string ansiToUtf16(std::string_view ansi)
{
    return toUtf16(converters().gbk.get(), untilNul(ansi));
}

AnsiText utf16ToAnsi(std::u16string_view text)
{
    AnsiText out;
    UConverter* gbk = converters().gbk.get();
    if (text.empty() || !gbk)
        return out;
    ucnv_reset(gbk);
    out.resize(text.size() * 2 + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(
        gbk, out.data(), static_cast<int32_t>(out.size()), text.data(), static_cast<int32_t>(text.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return AnsiText(untilNul(out));
}

AnsiText ansiToUtf8(std::string_view ansi)
{
    const std::string_view text = untilNul(ansi);
    // A GBK character of two bytes is at most three bytes of UTF-8.
    return convert(converters().utf8.get(), converters().gbk.get(), text, text.size() * 3 / 2);
}

AnsiText utf8BodyToAnsi(std::string_view body)
{
    // A zero byte is the only UTF-8 that decodes to U+0000, so cutting the bytes there is
    // the same as cutting the decoded text at its first zero unit.
    const std::string_view text = untilNul(body);
    return convert(converters().gbk.get(), converters().utf8.get(), text, text.size());
}

} // namespace web
