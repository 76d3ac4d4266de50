# The Debian packages: `cpack -G DEB` in the build folder writes, from what the install rules put
# in place under /usr, one package per install component (Install.cmake):
#   tavrel_<version>_<arch>.deb         the console, the virtual sign, the feed server, the
#                                       settings tool and the unattended console's service;
#   tavrel-script_<version>_<arch>.deb  the scenario runner, which alone links Qt's test library.
# Their dependencies are read from the programs' shared libraries (dpkg-shlibdeps, from dpkg-dev),
# the programs are stripped, and debian/Stage.cmake adds what Debian asks beyond the install rules
# (gzipped manual pages, each package's copyright file and changelog). The maintainer scripts in
# debian/ make the system user of the unattended console and remove its state on purge; the
# service is left disabled until the operator enables it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Tavrel developers <tavrel@example.org>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL console script)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME tavrel)
set(CPACK_COMPONENT_CONSOLE_DESCRIPTION "operator console for race-track LED signs and scoreboards
Tavrel drives a race-track LED sign over a serial line, by hand or following a
race-timing feed over TCP, so laps, flag, running order and a time reach the
sign with no operator. It comes with a virtual sign on a pseudo-terminal, a
feed server for practice and a settings tool.
.
The service tavrel-headless runs the console without a window as the system
user tavrel, with its settings in /var/lib/tavrel; it is not enabled on
install.")
# Where systemd-sysusers is missing, the postinst makes the user with adduser; the service's
# reload sends SIGHUP with /bin/kill, which a minimal system may lack.
set(CPACK_DEBIAN_CONSOLE_PACKAGE_DEPENDS "adduser, procps")
# The console's window needs Qt's platform plugins; the unattended console does not.
set(CPACK_DEBIAN_CONSOLE_PACKAGE_RECOMMENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/resources/debian/postinst
    ${CMAKE_SOURCE_DIR}/resources/debian/prerm ${CMAKE_SOURCE_DIR}/resources/debian/postrm)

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
set(CPACK_TAVREL_PACKAGES "console=tavrel;script=tavrel-script")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/resources/debian/Stage.cmake)
include(CPack)
