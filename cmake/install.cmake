# What `cmake --install` puts where, and the Debian package made from it.
# The app id "vantomel" names the desktop entry, the icon and the window's
# WM_CLASS / Wayland app id alike, so desktops match the window to its icon.
# AppStream wants a reverse-DNS component id; its metainfo points at the entry.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/package_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/translations.cmake)

install(TARGETS vantomel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A private library, found from the executable's place (bin/../lib/vantomel).
install(TARGETS vantomel_vulkan_standin vantomel_control_module LIBRARY DESTINATION lib/vantomel)
install(FILES ${VANTOMEL_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/vantomel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${VANTOMEL_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VANTOMEL_PACKAGE_FILES_DIR}/vantomel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence in the copyright file, where Debian looks for it, beside the changelog.
install(FILES ${VANTOMEL_PACKAGE_FILES_DIR}/copyright ${VANTOMEL_PACKAGE_FILES_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantomel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control panel that starts and stops the Snapcast client")
set(CPACK_PACKAGE_DESCRIPTION "vantomel sets the name, server address, latency and player of
snapclient and starts or stops it with one click, on Wayland or X11.")
# A project address on a real mail domain that reaches no one person; the
# changelog's entries are signed with the same.
set(CPACK_PACKAGE_CONTACT "vantomel developers <vantomel@users.noreply.github.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# What the program needs without linking: the default font and the client;
# cmake/package_depends.cmake adds the libraries the binary and the private
# libraries under lib/vantomel/ link, as dpkg-shlibdeps finds them (not
# CPack's CPACK_DEBIAN_PACKAGE_SHLIBDEPS: see there why). No GL driver: the
# window is drawn in software and no GL library is loaded, on X11 or Wayland.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, snapclient")
# Without a libdecor plugin, SDL's windows have no title bar on compositors
# that leave decorations to the client (GNOME's, weston). Noto's fonts draw
# the scripts and emoji that DejaVu lacks, as Debian's desktops install them.
# avahi-daemon finds the servers announced on the network for the servers menu.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-cairo, avahi-daemon, fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji")
set(CPACK_STRIP_FILES ON)
set(CPACK_VANTOMEL_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_package.cmake
  ${CMAKE_CURRENT_LIST_DIR}/package_depends.cmake)
include(CPack)
