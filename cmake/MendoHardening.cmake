# MENDO_HARDENING: Debian's usual hardening for what we ship (the release preset and so the
# package): source fortification, the strong stack protector, position-independent executables,
# and relocations read-only and bound at start (-z relro -z now).
option(MENDO_HARDENING "Build with Debian's usual hardening flags" OFF)
if(MENDO_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # Fortification needs the optimiser; a build type without it would only get a warning.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

# MENDO_REPRODUCIBLE: no path of the checkout or the build folder in the objects (debug
# information, file names in messages), so the build ID, a hash over the whole linked file, and
# with it the package are the same from any two folders.
option(MENDO_REPRODUCIBLE "Map the source and build folders to . in what the compiler writes" OFF)
if(MENDO_REPRODUCIBLE)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
endif()
