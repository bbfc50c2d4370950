# The window's texts, the desktop entry and the AppStream summary in the
# languages of po/LINGUAS: catalogs built with msgfmt --check into
# locale/LL/LC_MESSAGES/vantomel.mo in the build tree (where the program
# finds them beside itself) and installed to share/locale. `make pot`
# extracts po/vantomel.pot from the sources with xgettext.
find_program(MSGFMT msgfmt REQUIRED)
find_program(XGETTEXT xgettext REQUIRED)
file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS VANTOMEL_LANGUAGES REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/LINGUAS)

set(catalogs "")
foreach(lang IN LISTS VANTOMEL_LANGUAGES)
  set(mo ${PROJECT_BINARY_DIR}/locale/${lang}/LC_MESSAGES/vantomel.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/locale/${lang}/LC_MESSAGES
    COMMAND ${MSGFMT} --check -o ${mo} ${PROJECT_SOURCE_DIR}/po/${lang}.po
    DEPENDS ${PROJECT_SOURCE_DIR}/po/${lang}.po
    VERBATIM)
  list(APPEND catalogs ${mo})
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_DATADIR}/locale/${lang}/LC_MESSAGES)
endforeach()

# The desktop entry and the AppStream file with their translations merged in.
set(VANTOMEL_DESKTOP_FILE ${PROJECT_BINARY_DIR}/data/vantomel.desktop)
set(VANTOMEL_METAINFO_FILE ${PROJECT_BINARY_DIR}/data/io.github.vantomel.metainfo.xml)
set(po_files "")
foreach(lang IN LISTS VANTOMEL_LANGUAGES)
  list(APPEND po_files ${PROJECT_SOURCE_DIR}/po/${lang}.po)
endforeach()
add_custom_command(OUTPUT ${VANTOMEL_DESKTOP_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/data
  COMMAND ${MSGFMT} --desktop --template=${PROJECT_SOURCE_DIR}/data/vantomel.desktop
          -d ${PROJECT_SOURCE_DIR}/po -o ${VANTOMEL_DESKTOP_FILE}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/vantomel.desktop ${po_files} ${PROJECT_SOURCE_DIR}/po/LINGUAS
  VERBATIM)
add_custom_command(OUTPUT ${VANTOMEL_METAINFO_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/data
  COMMAND ${MSGFMT} --xml --template=${PROJECT_SOURCE_DIR}/data/io.github.vantomel.metainfo.xml
          -d ${PROJECT_SOURCE_DIR}/po -o ${VANTOMEL_METAINFO_FILE}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/io.github.vantomel.metainfo.xml ${po_files}
          ${PROJECT_SOURCE_DIR}/po/LINGUAS
  VERBATIM)
add_custom_target(vantomel_translations ALL
  DEPENDS ${catalogs} ${VANTOMEL_DESKTOP_FILE} ${VANTOMEL_METAINFO_FILE})

# po/vantomel.pot, from every text the window shows and the data files'.
add_custom_target(pot COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/update-pot VERBATIM)
