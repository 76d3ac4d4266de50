# Run by CPack on the Debian packages' staged files before they are packed (see Package.cmake):
# what Debian asks of a package beyond the install rules. Each component is staged in a folder of
# its own (CPACK_TAVREL_PACKAGES names the package made of it). Manual pages are compressed with
# gzip -9n (no name or time inside, so the same page gives the same bytes), and each package's
# /usr/share/doc/<package> gets the copyright file and the changelog, dated now (or at
# $SOURCE_DATE_EPOCH). Folders are made 0755 whatever the umask of whoever packs.
find_program(gzip gzip REQUIRED)

function(tavrel_stage root package)
  file(GLOB pages "${root}/share/man/man*/*.[1-9]")
  if(NOT pages)
    message(FATAL_ERROR "no manual pages under ${root}/share/man")
  endif()
  foreach(page ${pages})
    execute_process(COMMAND ${gzip} -9nf ${page} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "gzip ${page} failed (${rc})")
    endif()
  endforeach()

  set(doc "${root}/share/doc/${package}")
  file(MAKE_DIRECTORY ${doc})
  configure_file(${CPACK_TAVREL_DEBIAN_DIR}/copyright ${doc}/copyright COPYONLY)
  string(TIMESTAMP TAVREL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${CPACK_TAVREL_DEBIAN_DIR}/changelog.in ${doc}/changelog @ONLY)
  execute_process(COMMAND ${gzip} -9nf ${doc}/changelog RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${doc}/changelog failed (${rc})")
  endif()
  file(CHMOD ${doc}/copyright ${doc}/changelog.gz PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

foreach(entry ${CPACK_TAVREL_PACKAGES})
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 component)
  list(GET pair 1 package)
  set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  if(NOT IS_DIRECTORY ${root})
    message(FATAL_ERROR "no staged files of ${component} (for ${package}) in ${root}")
  endif()
  tavrel_stage(${root} ${package})
endforeach()

file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry ${entries})
  if(IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
    file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
