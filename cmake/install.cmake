# What `cmake --install` puts where, and the Debian package made from it.
# The app id "vantomel" names the desktop entry, the icon and the window's
# WM_CLASS / Wayland app id alike, so desktops match the window to its icon.
# AppStream wants a reverse-DNS component id; its metainfo points at the entry.
include(GNUInstallDirs)

install(TARGETS vantomel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A private library, found from the executable's place (bin/../lib/vantomel).
install(TARGETS vantomel_vulkan_standin LIBRARY DESTINATION lib/vantomel)
install(FILES data/vantomel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/vantomel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/io.github.vantomel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/vantomel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantomel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control panel that starts and stops the Snapcast client")
set(CPACK_PACKAGE_DESCRIPTION "vantomel sets the name, server address, latency and player of
snapclient and starts or stops it with one click, on Wayland or X11.")
set(CPACK_PACKAGE_CONTACT "The vantomel developers <vantomel@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries the binary links, found by dpkg-shlibdeps; then what it needs
# without linking: the GL driver SDL loads, the default font, and the client.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1, libgl1-mesa-dri, fonts-dejavu-core, snapclient")
# Without a libdecor plugin, SDL's windows have no title bar on compositors
# that leave decorations to the client (GNOME's, weston). Noto's fonts draw
# the scripts and emoji that DejaVu lacks, as Debian's desktops install them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-cairo, fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji")
set(CPACK_STRIP_FILES ON)
include(CPack)
