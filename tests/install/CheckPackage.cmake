# Makes the Debian packages of the build into a folder of their own (`cpack -G DEB`) and reads
# them back with dpkg-deb: tavrel (everything a machine at the sign needs: the console, the
# virtual sign, the feed server, the settings tool and the service) and tavrel-script (the
# scenario runner, which alone needs Qt's test library). Their names and control fields, their
# files, the service unit as packaged, the manual pages as Debian wants them, and what a purge
# removes. Then lintian, where it is installed, must find no error in either; where it is not,
# the test is skipped after the rest passed.
#   cmake -DBUILD_DIR=... -DOUT=... -DVERSION=... -DCPACK=... -P CheckPackage.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CPACK} -G DEB -B ${OUT} --config ${BUILD_DIR}/CPackConfig.cmake
                WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed (${rc}):\n${out}${err}")
endif()

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
file(GLOB debs RELATIVE ${OUT} ${OUT}/*.deb)
list(SORT debs)
if(NOT debs STREQUAL "tavrel-script_${VERSION}_${arch}.deb;tavrel_${VERSION}_${arch}.deb")
  message(FATAL_ERROR "cpack made ${debs}, not tavrel_${VERSION}_${arch}.deb and tavrel-script_${VERSION}_${arch}.deb")
endif()
set(deb ${OUT}/tavrel_${VERSION}_${arch}.deb)
set(script_deb ${OUT}/tavrel-script_${VERSION}_${arch}.deb)

set(failures "")
# A function, not a macro: the text may hold backslashes (roff), which a macro would parse again.
function(fail text)
  set(failures "${failures}  ${text}\n" PARENT_SCOPE)
endfunction()
macro(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}): ${err}")
  endif()
endmacro()

# Control fields. The dependencies are the programs' own shared libraries (dpkg-shlibdeps), so
# Qt's core library is among them with a version.
foreach(field Package Version Architecture Maintainer Depends)
  run(dpkg-deb --field ${deb} ${field})
  string(STRIP "${out}" ${field})
endforeach()
if(NOT Package STREQUAL "tavrel" OR NOT Version STREQUAL "${VERSION}" OR NOT Architecture STREQUAL arch)
  fail("control names ${Package} ${Version} ${Architecture}, not tavrel ${VERSION} ${arch}")
endif()
if(Maintainer STREQUAL "")
  fail("no Maintainer")
endif()
if(NOT Depends MATCHES "(^|, )libqt6core6 \\(>= [0-9]" OR NOT Depends MATCHES "(^|, )libc6 \\(>= ")
  fail("Depends is not read from the programs' libraries: \"${Depends}\"")
endif()
# Qt's test library is the scenario runner's alone: a machine at the sign does not get it.
if(Depends MATCHES "libqt6test")
  fail("tavrel depends on Qt's test library: \"${Depends}\"")
endif()
foreach(field Package Version Depends)
  run(dpkg-deb --field ${script_deb} ${field})
  string(STRIP "${out}" script_${field})
endforeach()
if(NOT script_Package STREQUAL "tavrel-script" OR NOT script_Version STREQUAL "${VERSION}"
   OR NOT script_Depends MATCHES "(^|, )libqt6test6 \\(>= [0-9]")
  fail("tavrel-script's control: ${script_Package} ${script_Version}, Depends \"${script_Depends}\"")
endif()
run(dpkg-deb --info ${deb})
if(NOT out MATCHES "postinst *#!/bin/sh")
  fail("no postinst to make the system user:\n${out}")
endif()

# The files, by their place under /usr.
run(dpkg-deb --contents ${deb})
set(listing "${out}")
set(wanted)
foreach(program tavrel tavrel-sign tavrel-feed tavrel-settings)
  list(APPEND wanted "-rwxr-xr-x usr/bin/${program}" "-rw-r--r-- usr/share/man/man1/${program}.1.gz")
endforeach()
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND wanted "-rw-r--r-- usr/share/icons/hicolor/${size}x${size}/apps/tavrel.png")
endforeach()
list(APPEND wanted "-rw-r--r-- usr/share/applications/tavrel.desktop"
                   "-rw-r--r-- usr/lib/systemd/system/tavrel-headless.service"
                   "-rw-r--r-- usr/lib/sysusers.d/tavrel.conf"
                   "-rw-r--r-- usr/share/doc/tavrel/copyright"
                   "-rw-r--r-- usr/share/doc/tavrel/changelog.gz")
foreach(entry ${wanted})
  string(REGEX MATCH "^([^ ]+) (.*)$" _ "${entry}")
  set(mode "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  string(REPLACE "." "\\." path_re "${path}")
  if(NOT listing MATCHES "(^|\n)${mode} root/root +[0-9]+ [^\n]* \\./${path_re}\n")
    fail("no ${mode} root/root ./${path}")
  endif()
endforeach()
if(listing MATCHES "tavrel-script")
  fail("tavrel holds the scenario runner, which is tavrel-script's")
endif()
run(dpkg-deb --contents ${script_deb})
foreach(entry "-rwxr-xr-x usr/bin/tavrel-script" "-rw-r--r-- usr/share/man/man1/tavrel-script.1.gz"
              "-rw-r--r-- usr/share/doc/tavrel-script/copyright" "-rw-r--r-- usr/share/doc/tavrel-script/changelog.gz")
  string(REGEX MATCH "^([^ ]+) (.*)$" _ "${entry}")
  string(REPLACE "." "\\." path_re "${CMAKE_MATCH_2}")
  if(NOT out MATCHES "(^|\n)${CMAKE_MATCH_1} root/root +[0-9]+ [^\n]* \\./${path_re}\n")
    fail("tavrel-script has no ${entry}")
  endif()
endforeach()
string(REGEX MATCHALL "\\./usr/[^\n]*[^/]\n" script_files "${out}")
list(LENGTH script_files script_count)
if(NOT script_count EQUAL 4)
  fail("tavrel-script holds more than the runner, its page, copyright and changelog:\n${out}")
endif()
# Nothing uncompressed in the manual's folders, nothing under /usr/local.
string(REGEX MATCHALL "\\./usr/share/man/man[1-9]/[^\n]*\\.[1-9]\n|\\./usr/local/[^\n]*" stray "${listing}")
if(stray)
  string(REPLACE "\n" "" stray "${stray}")
  list(JOIN stray ", " stray)
  fail("an uncompressed manual page or a file under /usr/local: ${stray}")
endif()

# What is inside. The unit runs the packaged console in /usr/bin, whatever prefix the build
# folder was configured with.
set(root ${OUT}/root)
run(dpkg-deb --extract ${deb} ${root})
set(unit ${root}/usr/lib/systemd/system/tavrel-headless.service)
if(EXISTS ${unit})
  file(READ ${unit} text)
  if(NOT text MATCHES "\nExecStart=/usr/bin/tavrel --headless --data-dir /var/lib/tavrel\n")
    string(REGEX MATCH "ExecStart=[^\n]*" exec "${text}")
    fail("the packaged unit does not start /usr/bin/tavrel --headless: ${exec}")
  endif()
endif()
# gzip -9n: no file name and no time stamp in the header (flags byte 0, mtime 0), so the same
# page always gives the same bytes.
foreach(gz usr/share/man/man1/tavrel.1.gz usr/share/man/man1/tavrel-settings.1.gz usr/share/doc/tavrel/changelog.gz)
  if(EXISTS ${root}/${gz})
    file(READ ${root}/${gz} head LIMIT 8 HEX)
    if(NOT head MATCHES "^1f8b080000000000")
      fail("${gz} is not gzip -n (header ${head})")
    endif()
  endif()
endforeach()
# tavrel(1) is the console's --help, which describes the unattended console.
if(EXISTS ${root}/usr/share/man/man1/tavrel.1.gz)
  run(gzip -dc ${root}/usr/share/man/man1/tavrel.1.gz)
  string(REGEX MATCH "Usage: [^\n]*" usage "${out}")
  if(NOT out MATCHES "\\.SH NAME\ntavrel \\\\- " OR NOT out MATCHES "\\\\-\\\\-headless")
    fail("tavrel.1.gz does not describe --headless (${usage})")
  endif()
endif()
if(EXISTS ${root}/usr/share/doc/tavrel/changelog.gz)
  run(gzip -dc ${root}/usr/share/doc/tavrel/changelog.gz)
  if(NOT out MATCHES "^tavrel \\(${VERSION}\\) ")
    fail("changelog.gz does not start with version ${VERSION}:\n${out}")
  endif()
endif()

# A purge removes the service's state folder (settings, lock, logs) as Debian packages remove
# theirs; a removal leaves it, and neither removes the system user. The maintainer script is run
# on a folder of the test's own in place of /var/lib/tavrel.
set(control ${OUT}/control)
run(dpkg-deb --control ${deb} ${control})
if(NOT EXISTS ${control}/postrm)
  fail("no postrm")
else()
  file(READ ${control}/postrm postrm)
  if(postrm MATCHES "deluser|userdel")
    fail("postrm removes the system user")
  endif()
  set(state ${OUT}/state/var-lib-tavrel)
  string(REPLACE "/var/lib/tavrel" "${state}" postrm_here "${postrm}")
  file(WRITE ${OUT}/postrm-here "${postrm_here}")
  foreach(step remove purge)
    file(MAKE_DIRECTORY ${state})
    file(WRITE ${state}/Tavrel.VIP "settings")
    execute_process(COMMAND sh ${OUT}/postrm-here ${step} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      fail("postrm ${step} failed (${rc}): ${err}")
    elseif(step STREQUAL "remove" AND NOT EXISTS ${state}/Tavrel.VIP)
      fail("postrm remove took the settings in /var/lib/tavrel")
    elseif(step STREQUAL "purge" AND EXISTS ${state})
      fail("postrm purge left /var/lib/tavrel")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "${deb}:\n${failures}")
endif()

find_program(lintian lintian)
if(NOT lintian)
  message(STATUS "SKIP: lintian not found (package lintian): ${deb} passed every other check")
  return()
endif()
# Errors and warnings fail. Root is warned against running lintian, which is harmless on a
# package file.
foreach(package ${deb} ${script_deb})
  execute_process(COMMAND ${lintian} --fail-on error,warning ${package} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian ${package} gave status ${rc}:\n${out}${err}")
  endif()
  message(STATUS "lintian ${package}: no error or warning\n${out}")
endforeach()
