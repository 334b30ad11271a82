# cmake -DINPUT=<file> -DOUTPUT=<source.cpp> -P embedbytes.cmake
# Writes a C++ source whose download::thunderLibraryBytes() gives INPUT's bytes unchanged.
file(READ "${INPUT}" hex HEX)
# 32 bytes a line, each as 0xNN.
string(REGEX REPLACE "(................................................................)" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.
#include \"download/thunderlibraryresource.h\"

namespace download {
namespace {
const unsigned char kBytes[] = {
${body}
};
} // namespace

std::string_view thunderLibraryBytes() {
  return {reinterpret_cast<const char*>(kBytes), sizeof kBytes};
}

} // namespace download
")
# Only a changed file touches the timestamp, so an unchanged library rebuilds nothing more.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
