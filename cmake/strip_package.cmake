# Run by CPack on the staged files, before the .deb is made from them
# (CPACK_PRE_BUILD_SCRIPTS). CPACK_STRIP_FILES has already taken the symbols
# and debug sections; what plain strip leaves, the compiler's .comment and
# the .note section, go too, as dh_strip does for Debian's own packages.
# Shared objects (the private ones under lib/vantomel/) also lose the symbols
# no one links against, and are not executable: the loader maps them, and
# Debian's policy wants them 0644.
if(NOT CPACK_VANTOMEL_STRIP)
  message(FATAL_ERROR "strip_package.cmake: CPACK_VANTOMEL_STRIP is not set")
endif()

file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  get_filename_component(name "${file}" NAME)
  set(options --remove-section=.comment --remove-section=.note)
  if(name MATCHES "\\.so(\\.[0-9]+)*$")
    list(APPEND options --strip-unneeded)
    file(CHMOD "${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  execute_process(COMMAND "${CPACK_VANTOMEL_STRIP}" ${options} "${file}"
    RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip_package.cmake: cannot strip ${file}: ${error}")
  endif()
endforeach()
