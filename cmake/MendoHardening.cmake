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
