# The files a Debian package must hold in forms of its own, made from the
# sources in the build tree: the man page and the changelog compressed as
# dh_compress would (gzip -9n: no name or time stamp, so the same bytes every
# build), and the licence as a machine-readable copyright file.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(VANTOMEL_PACKAGE_FILES_DIR ${PROJECT_BINARY_DIR}/package_files)

function(vantomel_gzip source name)
  set(output ${VANTOMEL_PACKAGE_FILES_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${VANTOMEL_PACKAGE_FILES_DIR}/${name}
    COMMAND ${GZIP_EXECUTABLE} -9nf ${VANTOMEL_PACKAGE_FILES_DIR}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(VANTOMEL_GZIP_OUTPUTS ${VANTOMEL_GZIP_OUTPUTS} ${output} PARENT_SCOPE)
endfunction()

vantomel_gzip(${PROJECT_SOURCE_DIR}/data/vantomel.1 vantomel.1)
vantomel_gzip(${PROJECT_SOURCE_DIR}/data/changelog changelog)
add_custom_target(vantomel_package_files ALL DEPENDS ${VANTOMEL_GZIP_OUTPUTS})

# LICENSE stays the one place the licence is written: its copyright line
# becomes the Copyright field, the text after it the Expat licence's body,
# indented one space with blank lines as " .", as the format wants.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(VANTOMEL_COPYRIGHT "")
set(VANTOMEL_LICENSE_TEXT "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(VANTOMEL_COPYRIGHT "${CMAKE_MATCH_1}")
  elseif(VANTOMEL_COPYRIGHT STREQUAL "")
    # the title above the copyright line
  elseif(line STREQUAL "")
    string(APPEND VANTOMEL_LICENSE_TEXT " .\n")
  else()
    string(APPEND VANTOMEL_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
if(VANTOMEL_COPYRIGHT STREQUAL "")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) …\" line for the package's copyright file")
endif()
# The body opens with the blank line after the copyright line.
string(REGEX REPLACE "^ \\.\n" "" VANTOMEL_LICENSE_TEXT "${VANTOMEL_LICENSE_TEXT}")
string(REGEX REPLACE "\n$" "" VANTOMEL_LICENSE_TEXT "${VANTOMEL_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/data/copyright.in ${VANTOMEL_PACKAGE_FILES_DIR}/copyright @ONLY)
