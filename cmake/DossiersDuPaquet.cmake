# Run by CPack on its staging tree, before the package is made. The copyright
# and changelog files go beside the user guide, and every folder
# of the package is 0755 whatever the umask of whoever builds it, as
# dpkg-buildpackage would ensure, so that users can read /usr/share/doc/sonbrel.
file(GLOB_RECURSE dossiers LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(dossier IN LISTS dossiers)
  if(IS_DIRECTORY "${dossier}")
    file(CHMOD "${dossier}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                        WORLD_EXECUTE)
  endif()
endforeach()

file(GLOB_RECURSE guides "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/README.md")
list(FILTER guides INCLUDE REGEX "/doc/sonbrel/README\\.md$")
if(guides)
  list(GET guides 0 guide)
  get_filename_component(doc "${guide}" DIRECTORY)
  foreach(fichier IN ITEMS "${CPACK_SONBREL_COPYRIGHT}" "${CPACK_SONBREL_CHANGELOG}")
    if(fichier)
      file(COPY "${fichier}" DESTINATION "${doc}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
                                                               WORLD_READ)
    endif()
  endforeach()
endif()
