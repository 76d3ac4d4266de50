# Has systemd check the service unit of the install tree that install.tree left in PREFIX: its
# keys and values, that the program it starts (tavrel-headless) is there and executable, and
# that its manual page (Documentation=man:tavrel-headless(1)) is found in the tree. Any message
# fails, since systemd only warns about an unknown key or a value it cannot parse. Skipped where
# systemd-analyze is missing (package systemd).
#   cmake -DPREFIX=... -P VerifyUnit.cmake
find_program(analyze systemd-analyze)
if(NOT analyze)
  message(STATUS "SKIP: systemd-analyze not found (package systemd): the service unit is not verified")
  return()
endif()
set(unit ${PREFIX}/lib/systemd/system/tavrel-headless.service)
if(NOT EXISTS ${unit})
  message(FATAL_ERROR "no ${unit} (install.tree makes it)")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env MANPATH=${PREFIX}/share/man SYSTEMD_LOG_COLOR=0
                        ${analyze} verify ${unit}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "systemd-analyze verify ${unit} gave status ${rc}:\n${out}${err}")
endif()
message(STATUS "systemd-analyze verify: ${unit} is sound")
