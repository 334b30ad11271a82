# magrove_library(<target> DEPS <libs...>)
# A subsystem library made of every .cpp/.h in the calling folder (not its subfolders), so
# adding a source file needs no edit here. A platform-bound source is named for what it uses
# (webrequest_curl.cpp, webrequest_winhttp.cpp); only the building platform's are taken.
# A folder without sources yet gives an INTERFACE library, so the targets that depend on it
# still configure.
if(WIN32)
  set(MAGROVE_OTHER_PLATFORM_SOURCES "_(curl|sqlite|icu|posix|psl)\\.cpp$")
else()
  set(MAGROVE_OTHER_PLATFORM_SOURCES "_(winhttp|wininet|win32)\\.cpp$")
endif()

function(magrove_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "${MAGROVE_OTHER_PLATFORM_SOURCES}")
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC magrove_config ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE magrove_config ${ARG_DEPS})
  endif()
endfunction()
