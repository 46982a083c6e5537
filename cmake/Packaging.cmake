# Installing and packaging: `cmake --install` puts the program (and the device
# simulator, for trying it without the hardware) in bin, with a desktop entry
# and an icon; `cpack` in the build directory makes a Debian package.
include(GNUInstallDirs)

install(TARGETS pelk-vorna pelk-vorna-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/pelk-vorna.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/pelk-vorna.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelk-vorna)
set(CPACK_PACKAGE_VENDOR "PELK VORNA developers")
set(CPACK_PACKAGE_CONTACT "PELK VORNA developers <pelk-vorna@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Shows the reading of a measuring device on serial port COM15 \
as a voltage and a level bar, switches the device's LED, and uses the reading as the volume \
of a media player. Comes with pelk-vorna-sim, which plays the device on a pseudo-terminal.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY pelk-vorna)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The Qt runtime and the other libraries the binaries link are found by
# dpkg-shlibdeps; the GStreamer plugins that the media backend loads at run
# time are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-libav, gstreamer1.0-pulseaudio")

include(CPack)
