# Installing and packaging: `cmake --install` puts the program (and the device
# simulator, for trying it without the hardware) in bin, with their manual
# pages, a desktop entry, AppStream data, an icon, the copyright and the
# changelog; `cpack` in the build directory makes a Debian package.
include(GNUInstallDirs)

set(PELK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
# The copyright and the changelog are the Debian source package's own, so the
# two packages never tell them differently.
set(PELK_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/debian)
set(PELK_APPSTREAM_ID org.pelk_vorna.PelkVorna)

# Manual pages and the changelog are installed compressed, as Debian does:
# gzip -9n, no name or time stamp inside, so the same file gives the same bytes.
set(compressed_docs)
foreach(doc ${PELK_PACKAGING_DIR}/pelk-vorna.1 ${PELK_PACKAGING_DIR}/pelk-vorna-sim.1
            ${PELK_DEBIAN_DIR}/changelog)
  cmake_path(GET doc FILENAME name)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/compressed/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${doc} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${doc}
    VERBATIM)
  list(APPEND compressed_docs ${copy}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})
list(FILTER compressed_docs EXCLUDE REGEX "changelog")

install(TARGETS pelk-vorna pelk-vorna-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${compressed_docs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PELK_DEBIAN_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/compressed/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PELK_PACKAGING_DIR}/pelk-vorna.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PELK_PACKAGING_DIR}/${PELK_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PELK_PACKAGING_DIR}/pelk-vorna.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelk-vorna)
set(CPACK_PACKAGE_VENDOR "The PELK VORNA developers")
set(CPACK_PACKAGE_CONTACT "The PELK VORNA developers <developers@pelk-vorna.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# One line of the control file each, 80 characters at most.
set(CPACK_PACKAGE_DESCRIPTION
    "Shows the reading of a measuring device on serial port COM15 as a voltage\n"
    "and a level bar, switches the device's LED, and uses the reading as the\n"
    "volume of a media player. Comes with pelk-vorna-sim, which plays the device\n"
    "on a pseudo-terminal.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY pelk-vorna)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The Qt runtime and the other libraries the binaries link are found by
# dpkg-shlibdeps; what Qt and its media backend load at run time is named
# here: the Wayland platform plugin (X11's comes with Qt's GUI library), the
# SVG icon engine that draws the program's icon, and the GStreamer plugins.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-wayland, libqt6svg6, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-libav, gstreamer1.0-pulseaudio")

include(CPack)
