// The download-engine library that the program carries: the exact bytes of the xldl
// library built with it, written beside the program as "xldl.dll" when that file is missing.
//
// Read-only data; safe on any thread.
#pragma once

#include <string_view>

namespace download {

std::string_view thunderLibraryBytes();

} // namespace download
