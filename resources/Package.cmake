# The Debian package: `cpack -G DEB` in the build folder writes tavrel_<version>_<arch>.deb with
# everything the install rules put in place, under /usr. Its dependencies are read from the
# programs' shared libraries (dpkg-shlibdeps, from dpkg-dev), the programs are stripped, and
# debian/Stage.cmake adds what Debian asks beyond the install rules (gzipped manual pages, the
# copyright file and changelog). The maintainer scripts in debian/ make the system user of the
# unattended console; the service is left disabled until the operator enables it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Tavrel developers <tavrel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator console for race-track LED signs and scoreboards")
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tavrel drives a race-track LED sign over a serial line, by hand or following a
race-timing feed over TCP, so laps, flag, running order and a time reach the
sign with no operator. It comes with a virtual sign on a pseudo-terminal, a
feed server for practice, a settings tool and a scenario runner.
.
The service tavrel-headless runs the console without a window as the system
user tavrel, with its settings in /var/lib/tavrel; it is not enabled on
install.")
set(CPACK_DEBIAN_PACKAGE_NAME tavrel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Where systemd-sysusers is missing, the postinst makes the user with adduser; the service's
# reload sends SIGHUP with /bin/kill, which a minimal system may lack.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, procps")
# The console's window needs Qt's platform plugins; the unattended console does not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/resources/debian/postinst
    ${CMAKE_SOURCE_DIR}/resources/debian/prerm ${CMAKE_SOURCE_DIR}/resources/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_TAVREL_DEBIAN_DIR ${CMAKE_SOURCE_DIR}/resources/debian)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/resources/debian/Stage.cmake)
include(CPack)
