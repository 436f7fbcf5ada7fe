# cmake -DSORTIE=programmes.js -DMORCEAUX="a.js;b.js;..." -P Assembler.cmake
# Writes the scripts given, in order, as the body of the function
# ProgrammesSonbrel, which the page turns into its worker.
set(texte "// Made by the build from the two programs and web/travail.js.\nfunction ProgrammesSonbrel() {\n")
foreach(morceau ${MORCEAUX})
  file(READ ${morceau} contenu)
  string(APPEND texte "${contenu}\n")
endforeach()
string(APPEND texte "}\n")
file(WRITE ${SORTIE} "${texte}")
