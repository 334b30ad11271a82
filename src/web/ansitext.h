// The program's text type and the text rules every subsystem shares.
//
// AnsiText is a byte string in code page 936 (GBK): a byte of 0x81-0xFE starts a two-byte
// character, as the code page defines its lead bytes; 0x80 (the euro sign) and 0xFF stand
// alone. No search here lets a match begin on the second byte of a two-byte character, and
// checks at the end of a text look at its last characters, not its last bytes.
// Positions are counted in bytes from 1; a search that finds nothing gives -1. Case
// folding touches only the ASCII letters. All functions are pure and thread-safe.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// Code page 936 text. Text built from C-string data ends at its first NUL.
using AnsiText = std::string;
// A counted byte buffer that may hold NULs (response bodies, UTF-16 buffers).
using Bytes = std::string;

// The text up to its first NUL, as a C string would see it.
std::string_view untilNul(std::string_view text);

// 1-based position of the first `needle` at or after `start` that begins on a character
// boundary, or -1. An empty needle is found at the first character start at or after
// `start`, when that lies inside the text.
int findText(std::string_view text, std::string_view needle, int start = 1, bool ignoreCase = false);

// True when `text` ends with `suffix` and the suffix begins on a character boundary: a "="
// that is the second byte of a two-byte character does not end the text with "=".
bool endsWithText(std::string_view text, std::string_view suffix);

// 1-based position where the character after the one holding byte `position` begins; one
// past the end when that character is the last.
int nextCharacterStart(std::string_view text, int position);

AnsiText toLowerAscii(std::string_view text);
AnsiText toUpperAscii(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Removes spaces (0x20) and ideographic spaces (A1 A1) at both ends.
AnsiText trimSpaces(std::string_view text);

// Pieces between separators; empty pieces are kept except an empty rest after the final
// separator. An empty text gives no pieces; an empty separator gives the whole text.
std::vector<AnsiText> splitText(std::string_view text, std::string_view separator);

// 1-based positions of the occurrences of `needle` that begin on character boundaries, left
// to right without overlap, at most `maxCount` of them; one pass over the text. An empty
// needle has none.
std::vector<int> findAll(std::string_view text, std::string_view needle, bool ignoreCase = false,
    std::size_t maxCount = std::numeric_limits<std::size_t>::max());

// Every occurrence of `from` (on character boundaries, left to right without overlap)
// replaced by `to`.
AnsiText replaceAll(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase = false);

// A count of 0 or less gives the empty text; a count beyond the end stops at the end.
AnsiText leftText(std::string_view text, int count);
AnsiText rightText(std::string_view text, int count);
// `count` bytes from 1-based `start`.
AnsiText midText(std::string_view text, int start, int count);

// Full-width characters (A3 A1..A3 FE, A1 A1, A1 AB, A1 EE, A1 EF) to their ASCII forms,
// so full-width digits and signs read as a number.
AnsiText foldFullWidth(std::string_view text);

// A UTF-8 literal of the source in code page 936; call once and keep the result.
AnsiText cp936(std::string_view utf8);

} // namespace web
