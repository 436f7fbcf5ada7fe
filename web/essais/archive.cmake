# The web release holds exactly the page, the README with what it links to,
# and the licence:
#   cmake -DZIP=... -DRACINE=sonbrel-<version>-web -P archive.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE liste RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "cannot list ${ZIP}")
endif()
string(REPLACE "\n" ";" entrees "${liste}")
list(REMOVE_ITEM entrees "")
list(SORT entrees)
set(attendues)
foreach(f / LICENSE README.md docs/ docs/page-web.png docs/tolerance.md index.html page.css page.js
        programmes.js)
  list(APPEND attendues ${RACINE}/${f})
endforeach()
string(REPLACE "//" "/" attendues "${attendues}")
if(NOT entrees STREQUAL attendues)
  message(FATAL_ERROR "entries of ${ZIP}:\n  ${entrees}\nexpected:\n  ${attendues}")
endif()
