# Run by CPack on its staging tree, before the package is made: every folder
# of the package is 0755 whatever the umask of whoever builds it, as
# dpkg-buildpackage would ensure, so that users can read /usr/share/doc/sonbrel.
file(GLOB_RECURSE dossiers LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(dossier IN LISTS dossiers)
  if(IS_DIRECTORY "${dossier}")
    file(CHMOD "${dossier}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                        WORLD_EXECUTE)
  endif()
endforeach()
