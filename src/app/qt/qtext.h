// Text at the window boundary: the program's code page 936 text to Qt's UTF-16 and back.
// Only the window converts; everything behind it keeps AnsiText. Thread-safe.
#pragma once

#include <QString>

#include "web/ansitext.h"
#include "web/encoding.h"

namespace app {

inline QString toQString(std::string_view ansi)
{
    return QString::fromStdU16String(web::ansiToUtf16(ansi));
}

inline web::AnsiText fromQString(const QString& text)
{
    return web::utf16ToAnsi(text.toStdU16String());
}

} // namespace app
