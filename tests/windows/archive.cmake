# The release archive holds exactly its entries, every file its README links
# to among them, and the stripped programs in it run:
#   cmake -DZIP=... -DDOSSIER=... -DEMULATEUR=... -P archive.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE liste RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "cannot list ${ZIP}")
endif()
get_filename_component(racine ${DOSSIER} NAME)
string(REPLACE "\n" ";" entrees "${liste}")
list(REMOVE_ITEM entrees "")
list(SORT entrees)
set(attendues ${racine}/ ${racine}/LICENSE ${racine}/README.md ${racine}/docs/
              ${racine}/docs/tolerance.md ${racine}/sonbrel.exe ${racine}/sonbrel.txt
              ${racine}/sonbrele.exe ${racine}/sonbrele.txt)
if(NOT entrees STREQUAL attendues)
  message(FATAL_ERROR "entries of ${ZIP}:\n  ${entrees}\nexpected:\n  ${attendues}")
endif()
# Every file that the README links to is in the archive, where the link points.
file(READ ${DOSSIER}/README.md guide)
string(REGEX MATCHALL "\\]\\([^)#:]+\\)" liens "${guide}")
foreach(lien IN LISTS liens)
  string(REGEX REPLACE "^\\]\\((.*)\\)$" "\\1" cible "${lien}")
  if(NOT EXISTS ${DOSSIER}/${cible})
    message(FATAL_ERROR "README.md links to ${cible}, which is not in ${ZIP}")
  endif()
endforeach()
foreach(page sonbrel sonbrele)
  string(TOUPPER ${page} titre)
  file(READ ${DOSSIER}/${page}.txt texte)
  if(NOT texte MATCHES "^${titre}\\(1\\)")
    message(FATAL_ERROR "${page}.txt is not the rendered manual page")
  endif()
  execute_process(COMMAND ${EMULATEUR} ${DOSSIER}/${page}.exe -h RESULT_VARIABLE statut
                  OUTPUT_QUIET ERROR_VARIABLE aide)
  if(NOT statut EQUAL 0 OR NOT aide MATCHES "-h ==> help")
    message(FATAL_ERROR "${page}.exe -h from the archive: status ${statut}\n${aide}")
  endif()
endforeach()
