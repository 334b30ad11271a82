// Decoding of "thunder" links: "thunder://" followed by the base64 form of "AA" + address +
// "ZZ". The address is bytes (often code page 936, not UTF-8) and is given back unchanged.
//
// Pure functions without state; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xldl {

// The status values XL_CreateTaskByThunder answers with; each failure has its own value so
// that a caller (or a test) can tell them apart.
enum class TaskStatus : int32_t {
    Started = 0, // the desktop's handler was started for the address
    NotThunderLink = 1, // no link, or it does not start with "thunder://"
    BadBase64 = 2, // the part after the prefix is not base64
    NoFrame = 3, // the decoded bytes are not "AA" + address + "ZZ"
    SchemeRefused = 4, // the address is not a magnet, http, https, ftp or ed2k address
    SpawnFailed = 5, // the desktop's handler could not be started
};

struct DecodedLink {
    TaskStatus status = TaskStatus::NotThunderLink;
    std::string address; // set only when status is Started
};

// Decodes the link and checks the address's scheme. A link's text is ASCII; any other
// code unit makes it no thunder link. Missing "=" padding is accepted when the length
// leaves no doubt (a remainder of 2 or 3 characters).
DecodedLink decodeThunderLink(std::u16string_view link);

// True for the schemes the desktop's handler may be given: magnet, http, https, ftp and
// ed2k (ASCII case-insensitive), followed by ":".
bool acceptedAddress(std::string_view address);

} // namespace xldl
