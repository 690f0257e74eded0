# The Debian packages: cpack -G DEB in a build folder writes one package per component of what
# the build installs under /usr:
#   mendo-batch_<version>_<arch>.deb  (component batch) mendo-batch, its manual page and its
#       examples; it links FFmpeg's libraries and the C and C++ runtimes only, so a compute node
#       gets no Qt, X or GL from it.
#   mendora_<version>_<arch>.deb      (component desktop) the program with its manual page, desktop
#       entry, icons and software-centre entry; it depends on mendo-batch of the same version.
# Their Depends come from the libraries their binaries link (dpkg-shlibdeps), plus Qt's platform
# plugins for the program, which it loads at run time and no binary names.
set(CPACK_PACKAGE_NAME ${MENDO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Mendora authors")
set(CPACK_PACKAGE_CONTACT ${MENDO_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL batch)
if(MENDO_BUILD_GUI)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MENDO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MENDO_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SOURCE ${MENDO_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Each package's description is its own, summary line first; an empty common summary keeps cpack
# from putting one above both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
# A component's Depends names the packages of the components it depends on, at this version.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_BATCH_PACKAGE_NAME ${MENDO_BATCH_PACKAGE_NAME})
set(CPACK_DEBIAN_BATCH_DESCRIPTION "filter AVI videos frame by frame on the command line
mendo-batch reads every frame of an AVI video, passes it through image
filters (gray scale, invert, 3x3 dilation, erosion, median) and writes the
frames as an AVI: uncompressed, or losslessly compressed in FFV1 or Ut Video.
It needs no display and holds only the frames it is working on, so it runs
on servers and compute nodes, one video or thousands at a time.
.
This package holds mendo-batch alone, with FFmpeg's libraries as its only
dependencies; Mendora's desktop program is in the package mendora.")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME ${MENDO_PACKAGE_NAME})
# Qt's X11 and Wayland platforms: the program starts on either kind of desktop.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland")
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "frame-by-frame AVI video viewer and filter
Mendora opens an AVI video, decodes every frame into memory and shows the
current frame beside the same frame through an image filter: gray scale,
invert, 3x3 dilation, erosion or median. It steps and plays through the
frames and saves every frame through the filter as an uncompressed AVI.
.
The same read-filter-write job without a display, mendo-batch, comes with it
in a package of its own.")

configure_file(${CMAKE_CURRENT_LIST_DIR}/MendoPackageEpoch.cmake.in ${PROJECT_BINARY_DIR}/MendoPackageEpoch.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/MendoPackageEpoch.cmake)

include(CPack)
cpack_add_component(batch DISPLAY_NAME "mendo-batch")
if(MENDO_BUILD_GUI)
  cpack_add_component(desktop DISPLAY_NAME "Mendora" DEPENDS batch)
endif()
