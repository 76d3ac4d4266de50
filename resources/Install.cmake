# What `cmake --install` puts in place (GNUInstallDirs): the programs, a desktop menu entry, the
# application icon as hicolor PNGs rendered from the console's own artwork, a man page per
# program made from its --help, and the unattended console as a systemd service with its system
# user (lib/systemd/system/tavrel-headless.service, lib/sysusers.d/tavrel.conf).
#
# Three components, which the Debian packaging makes three packages of:
#   headless  what the machine at the sign needs and nothing of a desktop: the console without
#             a window (tavrel-headless), its service and system user, and the settings tool
#             that writes its settings;
#   console   the console with its window and the desktop's companions (the virtual sign, the
#             feed server), the menu entry and the icons;
#   script    the scenario runner, which alone links Qt's test library (it drives the console's
#             widgets with its input events).
# `cmake --install` installs all three.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME console)

set(TAVREL_PROGRAMS tavrel tavrel-headless tavrel-sign tavrel-feed tavrel-settings tavrel-script)
set(TAVREL_SUMMARY_tavrel "operator console for race-track LED signs and scoreboards")
set(TAVREL_SUMMARY_tavrel-headless "the Tavrel console without a window, for the machine at the sign")
set(TAVREL_SUMMARY_tavrel-sign "virtual LED sign on a pseudo-terminal")
set(TAVREL_SUMMARY_tavrel-feed "race-timing feed server on loopback for the Tavrel console")
set(TAVREL_SUMMARY_tavrel-settings "read and write the Tavrel console's settings file")
set(TAVREL_SUMMARY_tavrel-script "run scenario files against the Tavrel console")
# hicolor sizes desktops look for; the artwork is drawn afresh at each size.
set(TAVREL_ICON_SIZES 16 22 24 32 48 64 128 256)

foreach(program ${TAVREL_PROGRAMS})
  set(TAVREL_COMPONENT_${program} console)
endforeach()
set(TAVREL_COMPONENT_tavrel-headless headless)
set(TAVREL_COMPONENT_tavrel-settings headless)
set(TAVREL_COMPONENT_tavrel-script script)
foreach(program ${TAVREL_PROGRAMS})
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${TAVREL_COMPONENT_${program}})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/tavrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The helpers run at build time; a sanitizer build must not fail on Qt's deliberate leaks.
set(TAVREL_BUILD_RUN ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0)

add_executable(tavrel-render-icon ${CMAKE_SOURCE_DIR}/resources/RenderIcon.cpp)
target_link_libraries(tavrel-render-icon PRIVATE tavrel_platform)
set(icon_files)
foreach(size ${TAVREL_ICON_SIZES})
  list(APPEND icon_files ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/tavrel.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${TAVREL_BUILD_RUN} $<TARGET_FILE:tavrel-render-icon> ${CMAKE_BINARY_DIR}/icons/hicolor ${TAVREL_ICON_SIZES}
  DEPENDS tavrel-render-icon
  COMMENT "Rendering the application icon" VERBATIM)
add_custom_target(tavrel-icons ALL DEPENDS ${icon_files})
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(man_files)
foreach(program ${TAVREL_PROGRAMS})
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${TAVREL_BUILD_RUN} ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
            "-DSUMMARY=${TAVREL_SUMMARY_${program}}" -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page}
            -P ${CMAKE_SOURCE_DIR}/resources/ManPage.cmake
    DEPENDS ${program} ${CMAKE_SOURCE_DIR}/resources/ManPage.cmake
    COMMENT "Writing the manual page of ${program}" VERBATIM)
  list(APPEND man_files ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${TAVREL_COMPONENT_${program}})
endforeach()
add_custom_target(tavrel-man ALL DEPENDS ${man_files})

# The unattended console as a system service. systemd looks for units and sysusers files under
# lib/ of /usr and /usr/local alike (not the multiarch libdir). The unit runs the installed
# tavrel-headless by its full path, and the prefix is known only when installing: `cmake
# --install --prefix /usr/local` gives /usr/local/bin/tavrel-headless, the Debian package
# /usr/bin/tavrel-headless. So the unit is written from its template at install time, straight
# into its place, and nothing of it is built. It is read by everyone and written by root alone
# (0644), whatever the mode of the checkout's template.
install(FILES ${CMAKE_SOURCE_DIR}/resources/tavrel.sysusers DESTINATION lib/sysusers.d RENAME tavrel.conf
        COMPONENT headless)
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(tavrel_bindir "${CMAKE_INSTALL_BINDIR}")
else()
  set(tavrel_bindir "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
endif()
install(CODE "
  set(TAVREL_BINDIR \"${tavrel_bindir}\")
  set(unit \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/tavrel-headless.service\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${unit}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/resources/tavrel-headless.service.in\" \"\$ENV{DESTDIR}\${unit}\" @ONLY)
  file(CHMOD \"\$ENV{DESTDIR}\${unit}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${unit}\")
" COMPONENT headless)

# Everything the rules above take from the build tree. `cmake --install` installs what was built
# and builds nothing, so scripts/run.sh builds this target rather than only the programs a run
# starts: the README's install command then works after its run command.
add_custom_target(tavrel-installable)
add_dependencies(tavrel-installable ${TAVREL_PROGRAMS} tavrel-icons tavrel-man)
