# Cross-build for 64-bit Windows with Debian's MinGW-w64 (GCC, posix threads, so std::thread,
# std::jthread and std::stop_token work). The runtime libraries are linked statically: the
# program needs no DLL beside it but the download-engine library it writes itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MAGROVE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MAGROVE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MAGROVE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MAGROVE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MAGROVE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes winpthread's static library as well; the other two name the GCC runtimes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
