# mendo_warnings(target): the warning set every target of ours builds with.
# -Wnull-dereference speaks only in optimised builds; build the release preset with
# MENDO_WERROR=ON to hold the code to it.
function(mendo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                         -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference)
  if(MENDO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# mendo_test(name sources... LIBS libs...): one GoogleTest executable registered with CTest.
function(mendo_test name)
  cmake_parse_arguments(T "" "" "LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  mendo_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${T_PROPERTIES})
endfunction()
