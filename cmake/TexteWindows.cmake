# A text file with the line ends that Windows editors expect (CR LF), for the
# Windows zip; a line that already ends in CR LF keeps one CR:
# cmake -DSOURCE=README.md -DCIBLE=dossier/README.md -P TexteWindows.cmake
# SOURCE and CIBLE may be the same file.
file(READ ${SOURCE} texte)
string(REPLACE "\r\n" "\n" texte "${texte}")
string(REPLACE "\n" "\r\n" texte "${texte}")
file(WRITE ${CIBLE} "${texte}")
