# Installing Magrove on Linux and packaging it as a .deb (CPack).
#
# Layout under the prefix: the program and its download-engine library side by side in
# ${MAGROVE_INSTALL_FOLDER} (an installed program finds the library there and never writes
# it), bin/magrove as a relative link to the program, the desktop entry, the icon (SVG plus
# PNG sizes in the hicolor theme) and the AppStream metadata.

set(MAGROVE_APP_ID io.github.magrove.Magrove)
set(MAGROVE_HOMEPAGE "https://github.com/magrove/magrove" CACHE STRING
  "Project home page named by the package and the AppStream metadata")
set(MAGROVE_SCREENSHOT_URL "${MAGROVE_HOMEPAGE}/raw/main/docs/screenshot.png" CACHE STRING
  "Public address of docs/screenshot.png, for the AppStream metadata")
set(MAGROVE_PACKAGE_MAINTAINER "Magrove maintainers <maintainers@magrove.invalid>" CACHE STRING
  "Maintainer field of the .deb")
# The day this version was released; change it together with project(VERSION).
set(MAGROVE_RELEASE_DATE 2026-12-12)

install(TARGETS magrove RUNTIME DESTINATION ${MAGROVE_INSTALL_FOLDER})
install(TARGETS magrove_xldl LIBRARY DESTINATION ${MAGROVE_INSTALL_FOLDER})

# bin/magrove: made in the build tree and installed as the link it is.
file(RELATIVE_PATH program_from_bin /bin /${MAGROVE_INSTALL_FOLDER}/magrove)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/install/bin)
file(CREATE_LINK ${program_from_bin} ${PROJECT_BINARY_DIR}/install/bin/magrove SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/install/bin/magrove DESTINATION bin)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/${MAGROVE_APP_ID}.desktop DESTINATION share/applications)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/${MAGROVE_APP_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/install/${MAGROVE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/install/${MAGROVE_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# The icon: the SVG as drawn, and PNG sizes rendered from it at build time.
set(icon_source ${PROJECT_SOURCE_DIR}/resources/icons/magrove.svg)
install(FILES ${icon_source} DESTINATION share/icons/hicolor/scalable/apps RENAME ${MAGROVE_APP_ID}.svg)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_pngs)
foreach(size 16 22 24 32 48 64 128 256 512)
  set(png ${PROJECT_BINARY_DIR}/install/icons/${size}x${size}/${MAGROVE_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/install/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${icon_source}
    DEPENDS ${icon_source}
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(magrove_icons ALL DEPENDS ${icon_pngs})

# The .deb: magrove_<version>_amd64.deb from `cmake --build <dir> --target package`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME magrove)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Magrove)
set(CPACK_PACKAGE_CONTACT ${MAGROVE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find magnet resources and hand them to a download client")
set(CPACK_PACKAGE_DESCRIPTION "Magrove pages through a magnet search site for a keyword, lists each \
resource's name, size, popularity and indexing time, and hands the chosen resource's link to the \
desktop's download client.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MAGROVE_HOMEPAGE})
# Shared libraries: found by dpkg-shlibdeps. What the program needs besides them: the Qt
# platform plugins, xdg-open for the hand-off and the browser, the CA
# certificates for HTTPS.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, xdg-utils, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-noto-cjk")
include(CPack)
