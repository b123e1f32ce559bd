# The Debian package, built by `cpack -G DEB` in a release tree (scripts/test.sh shows how).
# Its version is project()'s; dpkg-shlibdeps computes the libraries it depends on.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the ostrel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service and test tool for infrared touch frames")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OSTREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "An infrared touch frame is a ring of emitter and receiver lamp boards around a\n"
    "display that reports touches as a USB HID device. ostrel-test, the desktop\n"
    "tool, and ostrel, the command line, find such a frame and show its identity,\n"
    "test every lamp, calibrate the frame, change its touch settings and hotkey\n"
    "zones and update its firmware through its boot loader. A built-in virtual\n"
    "frame lets every page and command be tried without hardware.")
# CPack puts the summary above it as the synopsis line.
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The desktop tool's texts are set in Noto Serif CJK SC.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-cjk)
# The udev rule takes effect for a frame already plugged in.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${OSTREL_PACKAGING_DIR}/postinst
                                       ${OSTREL_PACKAGING_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
