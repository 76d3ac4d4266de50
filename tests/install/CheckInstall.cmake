# Installs the build into a fresh prefix and checks what a desktop and a shell find there.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}${err}")
endif()

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

foreach(program tavrel tavrel-headless tavrel-sign tavrel-feed tavrel-settings tavrel-script)
  set(bin ${PREFIX}/bin/${program})
  if(NOT EXISTS ${bin})
    fail("no bin/${program}")
    continue()
  endif()
  # The installed copy runs on its own, away from the build tree.
  execute_process(COMMAND ${bin} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "${program} ${VERSION}\n")
    fail("bin/${program} --version gave status ${rc}: ${out}")
  endif()
  set(page ${PREFIX}/share/man/man1/${program}.1)
  if(NOT EXISTS ${page})
    fail("no share/man/man1/${program}.1")
  else()
    file(READ ${page} text)
    # roff writes a hyphen as \-: the name in the page reads "tavrel\-sign".
    string(REPLACE "-" "\\\\-" name_re "${program}")
    if(NOT text MATCHES "\\.SH NAME\n${name_re} \\\\- [a-z]" OR NOT text MATCHES "\nUsage: ${name_re} ")
      fail("${program}.1 lacks its NAME line or the program's help")
    endif()
  endif()
endforeach()

# Without a display the installed console suggests what its user can do, not the run script of
# a source tree it does not have.
if(EXISTS ${PREFIX}/bin/tavrel)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                          ${PREFIX}/bin/tavrel RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "no display" OR NOT err MATCHES "ssh -X" OR NOT err MATCHES "xvfb-run"
     OR err MATCHES "run\\.sh")
    fail("bin/tavrel without a display gave status ${rc}: ${err}")
  endif()
endif()

set(desktop ${PREFIX}/share/applications/tavrel.desktop)
if(NOT EXISTS ${desktop})
  fail("no share/applications/tavrel.desktop")
else()
  file(READ ${desktop} text)
  # Started from the menu the console keeps its settings in the user's data folder.
  foreach(line "Exec=tavrel --user-data" "Icon=tavrel" "Type=Application" "Terminal=false")
    if(NOT text MATCHES "(^|\n)${line}\n")
      fail("tavrel.desktop lacks \"${line}\"")
    endif()
  endforeach()
  find_program(validate desktop-file-validate)
  if(validate)
    execute_process(COMMAND ${validate} ${desktop} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
      fail("desktop-file-validate: ${out}${err}")
    endif()
  else()
    message(STATUS "desktop-file-validate not found (package desktop-file-utils): entry not validated")
  endif()
endif()

# A PNG of the size its folder names: the signature, then the IHDR chunk's width and height.
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/tavrel.png)
  if(NOT EXISTS ${png})
    fail("no icon ${size}x${size}")
    continue()
  endif()
  file(READ ${png} head LIMIT 24 HEX)
  math(EXPR expected "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${head}" 32 16 dims)
  string(SUBSTRING "${expected}" 2 -1 hex)
  string(LENGTH "${hex}" len)
  while(len LESS 8)
    set(hex "0${hex}")
    string(LENGTH "${hex}" len)
  endwhile()
  string(TOLOWER "${hex}${hex}" want)
  if(NOT head MATCHES "^89504e470d0a1a0a" OR NOT dims STREQUAL want)
    fail("icon ${size}x${size} is not a ${size} x ${size} PNG (${head})")
  endif()
endforeach()

# The unattended console's service runs the tavrel-headless of this prefix (the prefix is filled
# in at install time), as the system user that the sysusers file makes, in group dialout.
set(unit ${PREFIX}/lib/systemd/system/tavrel-headless.service)
if(NOT EXISTS ${unit})
  fail("no lib/systemd/system/tavrel-headless.service")
else()
  file(READ ${unit} text)
  # systemd learns that the console is up (READY once its settings are read and the sign port
  # tried) and alive (a keep-alive from its own loop, or it is restarted), and caps what it may
  # take of the machine.
  foreach(line "ExecStart=${PREFIX}/bin/tavrel-headless --data-dir /var/lib/tavrel"
               "Documentation=man:tavrel-headless(1)"
               "User=tavrel" "StateDirectory=tavrel" "ExecReload=/bin/kill -HUP $MAINPID"
               "WantedBy=multi-user.target" "Type=notify" "NotifyAccess=main")
    string(FIND "${text}" "\n${line}\n" at)
    if(at EQUAL -1)
      fail("tavrel-headless.service lacks \"${line}\"")
    endif()
  endforeach()
  foreach(key WatchdogSec MemoryMax TasksMax)
    if(NOT text MATCHES "\n${key}=[1-9][0-9]*[KMG]?\n")
      fail("tavrel-headless.service has no ${key} with a bound")
    endif()
  endforeach()
  # Read by everyone, written by root alone, whatever the mode of the checkout it came from.
  execute_process(COMMAND stat -c %a ${unit} OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT mode STREQUAL "644")
    fail("tavrel-headless.service has mode ${mode}, not 644")
  endif()
endif()
set(sysusers ${PREFIX}/lib/sysusers.d/tavrel.conf)
if(NOT EXISTS ${sysusers})
  fail("no lib/sysusers.d/tavrel.conf")
else()
  file(STRINGS ${sysusers} lines REGEX "^[^#]")
  if(NOT lines STREQUAL "u tavrel - \"Tavrel unattended console\" /var/lib/tavrel;m tavrel dialout")
    fail("lib/sysusers.d/tavrel.conf makes no user tavrel in dialout: ${lines}")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "install tree under ${PREFIX}:\n${failures}")
endif()
message(STATUS "install tree under ${PREFIX} is complete")
