# The Debian packages: `cpack -G DEB` in the build folder writes, from what the install rules put
# in place under /usr, one package per install component (Install.cmake):
#   tavrel-headless_<version>_<arch>.deb  the console without a window and its service, with the
#                                         settings tool: all the machine at the sign needs, and
#                                         nothing of a desktop (no Qt Gui or Widgets);
#   tavrel_<version>_<arch>.deb           the console with its window, the virtual sign and the
#                                         feed server; it depends on tavrel-headless, which
#                                         `tavrel --headless` hands over to;
#   tavrel-script_<version>_<arch>.deb    the scenario runner, which alone links Qt's test
#                                         library.
# Their dependencies are read from the programs' shared libraries (dpkg-shlibdeps, from dpkg-dev),
# the programs are stripped, and debian/Stage.cmake adds what Debian asks beyond the install rules
# (gzipped manual pages, each package's copyright file and changelog). The maintainer scripts in
# debian/, tavrel-headless's, make the system user of the unattended console and remove its state
# on purge; the service is left disabled until the operator enables it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Tavrel developers <tavrel@example.org>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL headless console script)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_HEADLESS_PACKAGE_NAME tavrel-headless)
set(CPACK_COMPONENT_HEADLESS_DESCRIPTION "race-track LED sign console without a window, as a service
tavrel-headless drives a race-track LED sign over a serial line with no
display and no one at it: it follows a race-timing feed over TCP, so laps,
flag, running order and a time reach the sign, and connects again by itself
when the feed or the sign goes away. It needs no graphics libraries.
.
It runs as the service tavrel-headless, as the system user tavrel, with its
settings in /var/lib/tavrel, written with the settings tool tavrel-settings
(in this package); the service is not enabled on install.")
# Where systemd-sysusers is missing, the postinst makes the user with adduser; the service's
# reload sends SIGHUP with /bin/kill, which a minimal system may lack.
set(CPACK_DEBIAN_HEADLESS_PACKAGE_DEPENDS "adduser, procps")
set(CPACK_DEBIAN_HEADLESS_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/resources/debian/postinst
    ${CMAKE_SOURCE_DIR}/resources/debian/prerm ${CMAKE_SOURCE_DIR}/resources/debian/postrm)
# Up to 1.0.0.16 one package tavrel held the console and the service: the service's files and
# the settings tool are this package's from 1.0.0.17, taken over from an older tavrel, which
# must be upgraded with it (the usual pair for files that move between packages).
set(CPACK_DEBIAN_HEADLESS_PACKAGE_REPLACES "tavrel (<< 1.0.0.17)")
set(CPACK_DEBIAN_HEADLESS_PACKAGE_BREAKS "tavrel (<< 1.0.0.17)")

set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME tavrel)
set(CPACK_COMPONENT_CONSOLE_DESCRIPTION "operator console for race-track LED signs and scoreboards
Tavrel drives a race-track LED sign over a serial line, by hand or following a
race-timing feed over TCP, so laps, flag, running order and a time reach the
sign with no operator. It comes with a virtual sign on a pseudo-terminal and a
feed server for practice.
.
The console without a window (tavrel --headless, and the service at the sign)
is the package tavrel-headless, which this one depends on.")
# tavrel --headless hands over to the tavrel-headless of the same build.
set(CPACK_DEBIAN_CONSOLE_PACKAGE_DEPENDS "tavrel-headless (= ${PROJECT_VERSION})")
# The console's window needs Qt's platform plugins; the unattended console does not.
set(CPACK_DEBIAN_CONSOLE_PACKAGE_RECOMMENDS qt6-qpa-plugins)

set(CPACK_DEBIAN_SCRIPT_PACKAGE_NAME tavrel-script)
set(CPACK_COMPONENT_SCRIPT_DESCRIPTION "scenario runner for the Tavrel console
tavrel-script runs scenario files against the Tavrel console: it runs the
console in its own process on Qt's offscreen platform, with the sign on a
pseudo-terminal and a feed of its own, acts on it as an operator would and
checks what it shows. For testing and demonstrating the console; a machine at
the sign does not need it.")
set(CPACK_DEBIAN_SCRIPT_PACKAGE_SECTION devel)
# The console it drives runs on Qt's offscreen platform plugin.
set(CPACK_DEBIAN_SCRIPT_PACKAGE_DEPENDS qt6-qpa-plugins)

set(CPACK_TAVREL_DEBIAN_DIR ${CMAKE_SOURCE_DIR}/resources/debian)
set(CPACK_TAVREL_PACKAGES "headless=tavrel-headless;console=tavrel;script=tavrel-script")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/resources/debian/Stage.cmake)
include(CPack)
