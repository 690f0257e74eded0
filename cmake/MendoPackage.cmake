# The Debian package: cpack -G DEB in a build folder writes mendora_<version>_<arch>.deb with
# everything the build installs under /usr. Its Depends come from the libraries the binaries
# link (dpkg-shlibdeps), plus Qt's platform plugins, which the program loads at run time and no
# binary names.
set(CPACK_PACKAGE_NAME ${MENDO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Mendora authors")
set(CPACK_PACKAGE_CONTACT ${MENDO_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MENDO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MENDO_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(MENDO_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "frame-by-frame AVI video viewer and filter")
set(CPACK_PACKAGE_DESCRIPTION "Mendora opens an AVI video, decodes every frame into memory and shows the
current frame beside the same frame through an image filter: gray scale,
invert, 3x3 dilation, erosion or median. It steps and plays through the
frames and saves every frame through the filter as an uncompressed AVI.
.
mendo-batch, the command-line companion, runs the same read-filter-write
job without a display.")

configure_file(${CMAKE_CURRENT_LIST_DIR}/MendoPackageEpoch.cmake.in ${PROJECT_BINARY_DIR}/MendoPackageEpoch.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/MendoPackageEpoch.cmake)

include(CPack)
