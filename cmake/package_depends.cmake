# Run by CPack on the staged files, before the .deb is made from them
# (CPACK_PRE_BUILD_SCRIPTS): adds to the package's Depends the libraries its
# ELF files link, as dpkg-shlibdeps finds them, after those listed by hand.
#
# CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS would do the same, but it also
# takes any shared object under usr/lib/*/ for a public one and writes
# postinst and postrm scripts that run ldconfig. The package's libraries are
# private ones in usr/lib/vantomel/, which the loader never searches: ldconfig
# has nothing to do for them, and lintian warns about the scripts
# (maintscript-calls-ldconfig).
# Looked for here, when the package is made: dpkg-dev comes with the package
# set of scripts/install-deps, which may be installed after configuring.
find_program(VANTOMEL_SHLIBDEPS dpkg-shlibdeps REQUIRED)

set(root "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${root}/*")
set(elf_files "")
foreach(file IN LISTS staged)
  if(NOT IS_SYMLINK "${file}")
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      list(APPEND elf_files "${file}")
    endif()
  endif()
endforeach()
if(NOT elf_files)
  return()
endif()

# dpkg-shlibdeps wants a debian/control where it runs, and finds the package
# being built (whose own libraries need no dependency) by its DEBIAN directory.
# -l lets it resolve what links a private library, should anything do so.
file(WRITE "${root}/debian/control" "")
file(MAKE_DIRECTORY "${root}/DEBIAN")
execute_process(
  COMMAND "${VANTOMEL_SHLIBDEPS}" "-l${root}/usr/lib/vantomel" -O ${elf_files}
  WORKING_DIRECTORY "${root}"
  OUTPUT_VARIABLE output ERROR_VARIABLE error RESULT_VARIABLE result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${root}/debian" "${root}/DEBIAN")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "package_depends.cmake: dpkg-shlibdeps failed: ${error}")
endif()
if(NOT output MATCHES "(^|\n)shlibs:Depends=([^\n]*)")
  message(FATAL_ERROR "package_depends.cmake: no shlibs:Depends in dpkg-shlibdeps' output: ${output}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${CMAKE_MATCH_2}")
