# A manual page as plain UTF-8 text of 80 columns, for readers without man:
# cmake -DGROFF=groff -DPAGE=docs/x.1 -DTEXTE=x.txt -P RendrePage.cmake
execute_process(
  COMMAND ${GROFF} -man -Tutf8 -P-cbou -rLL=78n ${PAGE}
  OUTPUT_FILE ${TEXTE}
  RESULT_VARIABLE resultat)
if(NOT resultat EQUAL 0)
  message(FATAL_ERROR "groff could not render ${PAGE}")
endif()
