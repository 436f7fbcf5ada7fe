# Install rules and the Debian package: the two programs, their manual pages
# and the user guide, laid out as a Debian system expects them.
include(GNUInstallDirs)

# Folders made by the install are 0755 rather than 0775 under a umask of 002
# (mkdir still applies a stricter umask; the package is mended below).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

# The programs are installed stripped, as the package has them; the build tree
# keeps their debugging information for the debugger, the tests and the
# benchmarks. CMake's install rules strip each program they install when
# CMAKE_INSTALL_DO_STRIP is set, which `cmake --install --strip` does: set here
# for every install, that step runs the toolchain's own strip (MinGW's for
# Windows) on the installed copies only.
option(SONBREL_INSTALL_STRIP "Strip the programs that cmake --install installs" ON)
if(SONBREL_INSTALL_STRIP)
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endif()
install(TARGETS sonbrel sonbrele RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian ships manual pages compressed with gzip -9n: no name and no time stamp
# in the header, so that two builds give the same package. Without gzip the
# pages go in plain, which man reads as well.
find_program(SONBREL_GZIP gzip)
set(sonbrel_pages)
foreach(page sonbrel.1 sonbrele.1)
  set(source ${PROJECT_SOURCE_DIR}/docs/${page})
  # The title line names the release: keep it in step with the project.
  file(STRINGS ${source} titre REGEX "^\\.TH ")
  if(NOT titre MATCHES "\"sonbrel ${PROJECT_VERSION}\"")
    message(WARNING "docs/${page}: the .TH line does not name sonbrel ${PROJECT_VERSION}")
  endif()
  if(SONBREL_GZIP)
    set(copie ${PROJECT_BINARY_DIR}/man/${page})
    add_custom_command(
      OUTPUT ${copie}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copie}
      COMMAND ${SONBREL_GZIP} -9nf ${copie}
      DEPENDS ${source}
      COMMENT "Compressing the manual page ${page}"
      VERBATIM)
    list(APPEND sonbrel_pages ${copie}.gz)
  else()
    list(APPEND sonbrel_pages ${source})
  endif()
endforeach()
add_custom_target(pages_man ALL DEPENDS ${sonbrel_pages})
install(FILES ${sonbrel_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guide links to docs/tolerance.md and shows docs/page-web.png: installed
# where those links point.
install(FILES ${PROJECT_SOURCE_DIR}/docs/tolerance.md ${PROJECT_SOURCE_DIR}/docs/page-web.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The package: `cpack -G DEB` in the build folder.
set(SONBREL_MAINTAINER "Seed d330763b maintainers <maintainers@users.noreply.c-seed-d330763b.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonbrel)
set(CPACK_PACKAGE_CONTACT "${SONBREL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines under 80 columns, as Debian wants its long descriptions.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Two console programs that carry programs of the DAI personal computer\n"
    "between its cassette recordings and files on a PC.\n"
    "sonbrel turns DAI files into WAV recordings that play back as the tape,\n"
    "in twelve profiles for the real machine and for the MESS and MAME\n"
    "emulators. sonbrele decodes WAV recordings of DAI tapes back into DAI\n"
    "files, checks every checksum and, in verbose mode, traces every step\n"
    "with sample numbers so that a damaged recording can be mended by hand\n"
    "in an audio editor.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# Tools for another computer's files and media, like cpmtools or hfsutils.
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DossiersDuPaquet.cmake)
# What Debian asks of every package beside the user guide: the copyright in
# its machine-readable format and the package's own changelog, compressed as
# the manual pages are. The pre-build script puts them in the package only.
configure_file(${PROJECT_SOURCE_DIR}/cmake/paquet/changelog.Debian.in
               ${PROJECT_BINARY_DIR}/paquet/changelog.Debian @ONLY)
set(CPACK_SONBREL_COPYRIGHT ${PROJECT_SOURCE_DIR}/cmake/paquet/copyright)
if(SONBREL_GZIP)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/paquet/changelog.Debian.gz
    COMMAND ${SONBREL_GZIP} -9nkf ${PROJECT_BINARY_DIR}/paquet/changelog.Debian
    DEPENDS ${PROJECT_BINARY_DIR}/paquet/changelog.Debian
    COMMENT "Compressing the changelog of the package"
    VERBATIM)
  add_custom_target(changelog_paquet ALL DEPENDS ${PROJECT_BINARY_DIR}/paquet/changelog.Debian.gz)
  set(CPACK_SONBREL_CHANGELOG ${PROJECT_BINARY_DIR}/paquet/changelog.Debian.gz)
endif()
# The architecture comes from dpkg --print-architecture, CPack's default.
find_program(SONBREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SONBREL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # What a C++ program of the standard library alone needs at run time.
  if(SONBREL_RUNTIME_LIE)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
endif()
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git(/|$)" "/build/" "/build-[^/]*/")
include(CPack)
