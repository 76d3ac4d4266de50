# Makes the Debian packages of the build into a folder of their own (`cpack -G DEB`) and reads
# them back with dpkg-deb: tavrel-headless (the console without a window, its service and the
# settings tool: all the machine at the sign needs, with no Qt Gui or Widgets and nothing that
# brings them), tavrel (the console with its window, the virtual sign and the feed server; it
# depends on tavrel-headless) and tavrel-script (the scenario runner, which alone needs Qt's test
# library). Their names and control fields, their files, the service unit as packaged, the
# manual pages as Debian wants them, and what a purge removes; what apt would install with
# tavrel-headless on a machine with nothing installed, where apt's package lists are there to
# say. Then lintian, where it is installed, must find no error or warning in any; where it is
# not, the test is skipped after the rest passed.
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
set(want "tavrel-headless_${VERSION}_${arch}.deb;tavrel-script_${VERSION}_${arch}.deb;tavrel_${VERSION}_${arch}.deb")
if(NOT debs STREQUAL want)
  message(FATAL_ERROR "cpack made ${debs}, not ${want}")
endif()
set(deb ${OUT}/tavrel_${VERSION}_${arch}.deb)
set(headless_deb ${OUT}/tavrel-headless_${VERSION}_${arch}.deb)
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
  run(dpkg-deb --field ${headless_deb} ${field})
  string(STRIP "${out}" headless_${field})
endforeach()
if(NOT Package STREQUAL "tavrel" OR NOT Version STREQUAL "${VERSION}" OR NOT Architecture STREQUAL arch)
  fail("control names ${Package} ${Version} ${Architecture}, not tavrel ${VERSION} ${arch}")
endif()
if(NOT headless_Package STREQUAL "tavrel-headless" OR NOT headless_Version STREQUAL "${VERSION}"
   OR NOT headless_Architecture STREQUAL arch)
  fail("control names ${headless_Package} ${headless_Version} ${headless_Architecture}, not tavrel-headless ${VERSION} ${arch}")
endif()
if(Maintainer STREQUAL "" OR headless_Maintainer STREQUAL "")
  fail("no Maintainer")
endif()
set(depends_tavrel "${Depends}")
set(depends_tavrel-headless "${headless_Depends}")
foreach(package tavrel tavrel-headless)
  set(depends "${depends_${package}}")
  if(NOT depends MATCHES "(^|, )libqt6core6 \\(>= [0-9]" OR NOT depends MATCHES "(^|, )libc6 \\(>= ")
    fail("${package}'s Depends is not read from the programs' libraries: \"${depends}\"")
  endif()
  # Qt's test library is the scenario runner's alone: a machine at the sign does not get it.
  if(depends MATCHES "libqt6test")
    fail("${package} depends on Qt's test library: \"${depends}\"")
  endif()
endforeach()
# The console with a window hands --headless over to the tavrel-headless of its own build, and
# its window needs Qt Widgets.
if(NOT Depends MATCHES "(^|, )tavrel-headless \\(= ${VERSION}\\)(,|$)" OR NOT Depends MATCHES "(^|, )libqt6widgets6")
  fail("tavrel does not depend on tavrel-headless ${VERSION} and Qt Widgets: \"${Depends}\"")
endif()
# The machine at the sign gets no graphics: nothing of Qt Gui, Widgets or OpenGL, no platform
# plugins, no GL, X11 or xcb. The settings tool's Qt Network and Qt's HTTP server are no
# graphics either.
set(graphics_re "(^|[ ,|])(libqt6(gui|widgets|opengl)[0-9a-z-]*|qt6-qpa-plugins|libgl[0-9a-z-]*|libegl[0-9a-z-]*|libopengl[0-9a-z-]*|libglx[0-9a-z-]*|libx11-[0-9a-z-]*|libxcb[0-9a-z-]*)( |,|$)")
if(headless_Depends MATCHES "${graphics_re}")
  fail("tavrel-headless depends on graphics (${CMAKE_MATCH_2}): \"${headless_Depends}\"")
endif()
if(NOT headless_Depends MATCHES "(^|, )adduser(,|$)" OR NOT headless_Depends MATCHES "(^|, )procps(,|$)")
  fail("tavrel-headless does not depend on adduser and procps: \"${headless_Depends}\"")
endif()
foreach(field Package Version Depends)
  run(dpkg-deb --field ${script_deb} ${field})
  string(STRIP "${out}" script_${field})
endforeach()
if(NOT script_Package STREQUAL "tavrel-script" OR NOT script_Version STREQUAL "${VERSION}"
   OR NOT script_Depends MATCHES "(^|, )libqt6test6 \\(>= [0-9]")
  fail("tavrel-script's control: ${script_Package} ${script_Version}, Depends \"${script_Depends}\"")
endif()
# tavrel-headless on a machine with nothing installed: what apt would install with it, read from
# apt's package lists against an empty package database. It installs alone (every dependency is
# found) and brings no graphics, while the console with a window brings Qt Widgets the same way
# (so the check can see graphics when they are there). Without package lists (no `apt-get
# update` yet) apt cannot say, and this check is left out with a message.
find_program(apt_get apt-get)
find_program(apt_cache apt-cache)
set(empty_status ${OUT}/empty-dpkg-status)
file(WRITE ${empty_status} "")
set(apt_empty -o Dir::State::status=${empty_status} -o Debug::NoLocking=1)
if(apt_get AND apt_cache)
  execute_process(COMMAND ${apt_cache} ${apt_empty} show libc6 RESULT_VARIABLE lists_rc OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT apt_get OR NOT apt_cache OR NOT lists_rc EQUAL 0)
  message(STATUS "apt has no package lists here (apt-get update): what tavrel-headless brings on a bare machine is not checked")
else()
  function(apt_would_install result)
    execute_process(COMMAND ${apt_get} install --simulate --no-install-recommends ${apt_empty} ${ARGN}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      fail("apt cannot install ${ARGN} on a bare machine (${rc}):\n${out}${err}")
    endif()
    string(REGEX MATCHALL "(^|\n)Inst [^ \n]+" lines "${out}")
    list(TRANSFORM lines REPLACE "^\n?Inst " "")
    set(${result} "${lines}" PARENT_SCOPE)
    set(failures "${failures}" PARENT_SCOPE)
  endfunction()
  apt_would_install(bare_headless ${headless_deb})
  apt_would_install(bare_console ${deb} ${headless_deb})
  list(FIND bare_headless tavrel-headless at)
  if(at EQUAL -1)
    fail("apt would not install tavrel-headless itself: ${bare_headless}")
  endif()
  foreach(package ${bare_headless})
    if(" ${package} " MATCHES "${graphics_re}")
      fail("tavrel-headless brings ${package} onto a bare machine")
    endif()
  endforeach()
  list(FIND bare_console libqt6widgets6 at)
  if(at EQUAL -1)
    fail("apt would install tavrel without Qt Widgets, so the check above cannot see graphics: ${bare_console}")
  endif()
  list(LENGTH bare_headless count)
  message(STATUS "tavrel-headless on a bare machine brings ${count} packages, none of them graphics")
endif()

run(dpkg-deb --info ${headless_deb})
if(NOT out MATCHES "postinst *#!/bin/sh")
  fail("tavrel-headless has no postinst to make the system user:\n${out}")
endif()
run(dpkg-deb --info ${deb})
if(out MATCHES "(postinst|prerm|postrm) *#!")
  fail("tavrel has maintainer scripts, which are tavrel-headless's:\n${out}")
endif()

# The files, by their place under /usr. Each package holds its own and no other's: a file in
# two packages would not install.
function(expect_files package listing)
  foreach(entry ${ARGN})
    string(REGEX MATCH "^([^ ]+) (.*)$" _ "${entry}")
    string(REPLACE "." "\\." path_re "${CMAKE_MATCH_2}")
    if(NOT listing MATCHES "(^|\n)${CMAKE_MATCH_1} root/root +[0-9]+ [^\n]* \\./${path_re}\n")
      fail("${package} has no ${entry}")
    endif()
  endforeach()
  # Every file it holds is one of those.
  string(REGEX MATCHALL "\\./usr/[^\n]*[^/]\n" files "${listing}")
  list(LENGTH files count)
  list(LENGTH ARGN wanted)
  if(NOT count EQUAL wanted)
    fail("${package} holds ${count} files, not the ${wanted} it should:\n${listing}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

run(dpkg-deb --contents ${deb})
set(listing "${out}")
set(wanted)
foreach(program tavrel tavrel-sign tavrel-feed)
  list(APPEND wanted "-rwxr-xr-x usr/bin/${program}" "-rw-r--r-- usr/share/man/man1/${program}.1.gz")
endforeach()
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND wanted "-rw-r--r-- usr/share/icons/hicolor/${size}x${size}/apps/tavrel.png")
endforeach()
list(APPEND wanted "-rw-r--r-- usr/share/applications/tavrel.desktop"
                   "-rw-r--r-- usr/share/doc/tavrel/copyright"
                   "-rw-r--r-- usr/share/doc/tavrel/changelog.gz")
expect_files(tavrel "${listing}" ${wanted})

run(dpkg-deb --contents ${headless_deb})
set(headless_listing "${out}")
expect_files(tavrel-headless "${headless_listing}"
  "-rwxr-xr-x usr/bin/tavrel-headless" "-rw-r--r-- usr/share/man/man1/tavrel-headless.1.gz"
  "-rwxr-xr-x usr/bin/tavrel-settings" "-rw-r--r-- usr/share/man/man1/tavrel-settings.1.gz"
  "-rw-r--r-- usr/lib/systemd/system/tavrel-headless.service" "-rw-r--r-- usr/lib/sysusers.d/tavrel.conf"
  "-rw-r--r-- usr/share/doc/tavrel-headless/copyright" "-rw-r--r-- usr/share/doc/tavrel-headless/changelog.gz")

run(dpkg-deb --contents ${script_deb})
expect_files(tavrel-script "${out}"
  "-rwxr-xr-x usr/bin/tavrel-script" "-rw-r--r-- usr/share/man/man1/tavrel-script.1.gz"
  "-rw-r--r-- usr/share/doc/tavrel-script/copyright" "-rw-r--r-- usr/share/doc/tavrel-script/changelog.gz")
# Nothing uncompressed in the manual's folders, nothing under /usr/local.
string(REGEX MATCHALL "\\./usr/share/man/man[1-9]/[^\n]*\\.[1-9]\n|\\./usr/local/[^\n]*" stray "${listing}${headless_listing}")
if(stray)
  string(REPLACE "\n" "" stray "${stray}")
  list(JOIN stray ", " stray)
  fail("an uncompressed manual page or a file under /usr/local: ${stray}")
endif()

# What is inside. The unit runs the packaged tavrel-headless in /usr/bin, whatever prefix the
# build folder was configured with.
set(root ${OUT}/root)
run(dpkg-deb --extract ${deb} ${root})
run(dpkg-deb --extract ${headless_deb} ${root})
set(unit ${root}/usr/lib/systemd/system/tavrel-headless.service)
if(EXISTS ${unit})
  file(READ ${unit} text)
  if(NOT text MATCHES "\nExecStart=/usr/bin/tavrel-headless --data-dir /var/lib/tavrel\n")
    string(REGEX MATCH "ExecStart=[^\n]*" exec "${text}")
    fail("the packaged unit does not start /usr/bin/tavrel-headless: ${exec}")
  endif()
endif()
# gzip -9n: no file name and no time stamp in the header (flags byte 0, mtime 0), so the same
# page always gives the same bytes.
foreach(gz usr/share/man/man1/tavrel.1.gz usr/share/man/man1/tavrel-headless.1.gz usr/share/doc/tavrel/changelog.gz
           usr/share/doc/tavrel-headless/changelog.gz)
  if(EXISTS ${root}/${gz})
    file(READ ${root}/${gz} head LIMIT 8 HEX)
    if(NOT head MATCHES "^1f8b080000000000")
      fail("${gz} is not gzip -n (header ${head})")
    endif()
  endif()
endforeach()
# tavrel(1) is the console's --help, which says what --headless does; tavrel-headless(1) is the
# unattended console's, which describes its settings and signals.
if(EXISTS ${root}/usr/share/man/man1/tavrel.1.gz)
  run(gzip -dc ${root}/usr/share/man/man1/tavrel.1.gz)
  string(REGEX MATCH "Usage: [^\n]*" usage "${out}")
  if(NOT out MATCHES "\\.SH NAME\ntavrel \\\\- " OR NOT out MATCHES "\\\\-\\\\-headless")
    fail("tavrel.1.gz does not describe --headless (${usage})")
  endif()
endif()
if(EXISTS ${root}/usr/share/man/man1/tavrel-headless.1.gz)
  run(gzip -dc ${root}/usr/share/man/man1/tavrel-headless.1.gz)
  if(NOT out MATCHES "\\.SH NAME\ntavrel\\\\-headless \\\\- " OR NOT out MATCHES "SIGHUP")
    fail("tavrel-headless.1.gz is not the unattended console's help:\n${out}")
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
run(dpkg-deb --control ${headless_deb} ${control})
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
  message(FATAL_ERROR "the packages in ${OUT}:\n${failures}")
endif()

find_program(lintian lintian)
if(NOT lintian)
  message(STATUS "SKIP: lintian not found (package lintian): ${deb} passed every other check")
  return()
endif()
# Errors and warnings fail. Root is warned against running lintian, which is harmless on a
# package file.
foreach(package ${headless_deb} ${deb} ${script_deb})
  execute_process(COMMAND ${lintian} --fail-on error,warning ${package} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian ${package} gave status ${rc}:\n${out}${err}")
  endif()
  message(STATUS "lintian ${package}: no error or warning\n${out}")
endforeach()
