# The release archive holds exactly its entries, every file its README links
# to among them, its text files end their lines in CR LF, and the stripped
# programs in it run:
#   cmake -DZIP=... -DDOSSIER=... -DSOURCES=... -DEMULATEUR=... -P archive.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE liste RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "cannot list ${ZIP}")
endif()
get_filename_component(racine ${DOSSIER} NAME)
string(REPLACE "\n" ";" entrees "${liste}")
list(REMOVE_ITEM entrees "")
list(SORT entrees)
set(attendues ${racine}/ ${racine}/LICENSE ${racine}/README.md ${racine}/docs/
              ${racine}/docs/page-web.png ${racine}/docs/tolerance.md ${racine}/sonbrel.exe ${racine}/sonbrel.txt
              ${racine}/sonbrele.exe ${racine}/sonbrele.txt)
if(NOT entrees STREQUAL attendues)
  message(FATAL_ERROR "entries of ${ZIP}:\n  ${entrees}\nexpected:\n  ${attendues}")
endif()
# Every file that the README links to is in the archive, where the link points.
# Square brackets would keep the list of links from splitting at its
# semicolons: they are taken out first.
file(READ ${DOSSIER}/README.md guide)
string(REPLACE "[" "<" guide "${guide}")
string(REPLACE "]" ">" guide "${guide}")
string(REGEX MATCHALL ">\\([^)#:]+\\)" liens "${guide}")
foreach(lien IN LISTS liens)
  string(REGEX REPLACE "^>\\((.*)\\)$" "\\1" cible "${lien}")
  if(NOT EXISTS ${DOSSIER}/${cible})
    message(FATAL_ERROR "README.md links to ${cible}, which is not in ${ZIP}")
  endif()
endforeach()
# What the zip itself holds, unpacked beside it.
set(extrait ${ZIP}.extrait)
file(REMOVE_RECURSE ${extrait})
file(MAKE_DIRECTORY ${extrait})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${extrait}
                RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()
# Every line ends in CR LF, the last one too: no LF alone, no CR alone. Read
# in hexadecimal, as file(READ) drops the CR of a CR LF; a space after each
# byte keeps the searches on byte boundaries.
function(verifier_crlf fichier)
  file(READ ${fichier} hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " octets "${hex}")
  string(REGEX MATCH "0d 0a $" fin "${octets}")
  string(REPLACE "0d 0a " "" reste "${octets}")
  string(REGEX MATCH "(^| )0[ad] " seul "${reste}")
  if(NOT fin OR seul)
    message(FATAL_ERROR "${fichier} from ${ZIP} does not end every line in CR LF")
  endif()
endfunction()
# README, licence and the page it links to: their sources, line for line.
foreach(texte README.md LICENSE docs/tolerance.md)
  verifier_crlf(${extrait}/${racine}/${texte})
  file(READ ${extrait}/${racine}/${texte} dans_zip)
  file(READ ${SOURCES}/${texte} source)
  if(NOT dans_zip STREQUAL source)
    message(FATAL_ERROR "${texte} in ${ZIP} is not ${SOURCES}/${texte}")
  endif()
endforeach()
foreach(page sonbrel sonbrele)
  string(TOUPPER ${page} titre)
  file(READ ${extrait}/${racine}/${page}.txt texte)
  if(NOT texte MATCHES "^${titre}\\(1\\)")
    message(FATAL_ERROR "${page}.txt is not the rendered manual page")
  endif()
  verifier_crlf(${extrait}/${racine}/${page}.txt)
  execute_process(COMMAND ${EMULATEUR} ${extrait}/${racine}/${page}.exe -h RESULT_VARIABLE statut
                  OUTPUT_QUIET ERROR_VARIABLE aide)
  if(NOT statut EQUAL 0 OR NOT aide MATCHES "-h ==> help")
    message(FATAL_ERROR "${page}.exe -h from the archive: status ${statut}\n${aide}")
  endif()
endforeach()
file(REMOVE_RECURSE ${extrait})
