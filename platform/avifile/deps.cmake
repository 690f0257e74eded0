# The frame decoder: libavcodec decodes, libswscale converts, libavutil underneath. libavformat is
# not needed; the container is ours.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MENDO_FFMPEG REQUIRED IMPORTED_TARGET libavcodec libswscale libavutil)
target_link_libraries(mendo_avifile PRIVATE PkgConfig::MENDO_FFMPEG)
