# The browser tests: the built page in headless Chromium, driven from node by
# puppeteer-core (web/package.json, `npm ci --prefix web`), its results
# compared with those of the programs built for this machine from the same
# sources, in build-web/hote. Screenshots go to build-web/essais.
include(ExternalProject)
find_program(SONBREL_NODE node REQUIRED)
find_program(SONBREL_CHROMIUM NAMES chromium chromium-browser REQUIRED)
set(hote ${PROJECT_BINARY_DIR}/hote)
ExternalProject_Add(programmes_hote
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${hote}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DSONBREL_TESTS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${hote} --target sonbrel sonbrele
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

foreach(essai decodeur encodeur page)
  add_test(NAME navigateur_${essai}
    COMMAND ${SONBREL_NODE} ${CMAKE_CURRENT_LIST_DIR}/essai_${essai}.js
  )
  set_tests_properties(navigateur_${essai} PROPERTIES
    TIMEOUT 300
    ENVIRONMENT "SONBREL_PAGE=${PROJECT_BINARY_DIR}/page/index.html;SONBREL=${hote}/encoder/sonbrel;SONBRELE=${hote}/decoder/sonbrele;SONBREL_CHROMIUM=${SONBREL_CHROMIUM};SONBREL_ESSAIS=${PROJECT_BINARY_DIR}/essais/${essai}")
endforeach()

add_test(NAME archive_web
  COMMAND ${CMAKE_COMMAND} -DZIP=${PROJECT_BINARY_DIR}/sonbrel-${PROJECT_VERSION}-web.zip
          -DRACINE=sonbrel-${PROJECT_VERSION}-web -P ${CMAKE_CURRENT_LIST_DIR}/archive.cmake)
