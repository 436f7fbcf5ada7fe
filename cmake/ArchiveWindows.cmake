# The release for Windows: sonbrel-<version>-windows-x86_64.zip in the build
# folder, with the two programs (stripped), the README with the page it links
# to, the licence and the manual pages rendered as text; the text files have
# CR LF line ends, so that any Windows editor shows their lines. Made by every
# Windows build:
#   cmake --build --preset windows --target archive_windows
set(SONBREL_ARCHIVE sonbrel-${PROJECT_VERSION}-windows-x86_64)
set(dossier ${PROJECT_BINARY_DIR}/${SONBREL_ARCHIVE})
set(zip ${PROJECT_BINARY_DIR}/${SONBREL_ARCHIVE}.zip)
find_program(SONBREL_GROFF groff REQUIRED)
set(crlf ${PROJECT_SOURCE_DIR}/cmake/TexteWindows.cmake)
set(etapes)
foreach(programme sonbrel sonbrele)
  list(APPEND etapes
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${programme}> ${dossier}/
    COMMAND ${CMAKE_STRIP} ${dossier}/${programme}.exe
    COMMAND ${CMAKE_COMMAND} -DGROFF=${SONBREL_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/docs/${programme}.1
            -DTEXTE=${dossier}/${programme}.txt -P ${PROJECT_SOURCE_DIR}/cmake/RendrePage.cmake
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${dossier}/${programme}.txt
            -DCIBLE=${dossier}/${programme}.txt -P ${crlf})
endforeach()
# docs/tolerance.md and docs/page-web.png are where the README's links point.
foreach(texte README.md LICENSE docs/tolerance.md)
  list(APPEND etapes COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/${texte}
                             -DCIBLE=${dossier}/${texte} -P ${crlf})
endforeach()
list(APPEND etapes COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/page-web.png
                           ${dossier}/docs/)
add_custom_command(
  OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${dossier} ${zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dossier}
  ${etapes}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${SONBREL_ARCHIVE}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  DEPENDS sonbrel sonbrele ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/docs/tolerance.md ${PROJECT_SOURCE_DIR}/docs/page-web.png
          ${PROJECT_SOURCE_DIR}/docs/sonbrel.1 ${PROJECT_SOURCE_DIR}/docs/sonbrele.1
          ${PROJECT_SOURCE_DIR}/cmake/RendrePage.cmake ${crlf}
  COMMENT "Making ${SONBREL_ARCHIVE}.zip"
  VERBATIM)
add_custom_target(archive_windows ALL DEPENDS ${zip})
