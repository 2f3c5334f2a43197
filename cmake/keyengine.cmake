# Helpers for declaring components, their tests and benchmarks.
#
#   ke_library(<name> SOURCES a.cc b.cc [DEPS <targets>...])
#     A static library of position-independent objects. Every such library is
#     linked whole into libkeyengine.so, so load-time registrations survive.
#   ke_test(<name> SOURCES a_test.cc [DEPS <targets>...] [TEST_PREFIX <prefix>])
#     A GoogleTest binary whose cases are registered with CTest (their names
#     behind <prefix>, for a second build of the same tests).
#   ke_benchmark(<name> SOURCES a_bench.cc [DEPS <targets>...])

define_property(GLOBAL PROPERTY KE_LIBRARIES
  BRIEF_DOCS "component libraries" FULL_DOCS "linked whole into libkeyengine")

function(ke_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY KE_LIBRARIES ${name})
endfunction()

function(ke_test name)
  cmake_parse_arguments(ARG "" "TEST_PREFIX" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${ARG_TEST_PREFIX}"
                       PROPERTIES ENVIRONMENT "KE_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

function(ke_benchmark name)
  if(NOT KE_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
endfunction()

# Links `target` with every component library. Whole archives first, so that
# no object (and no load-time registration in it) is dropped; the libraries
# again after them for their own dependencies. The list is complete once
# every directory is read.
function(ke_link_components_whole target)
  get_property(libs GLOBAL PROPERTY KE_LIBRARIES)
  set(whole)
  foreach(lib IN LISTS libs)
    list(APPEND whole $<TARGET_FILE:${lib}>)
  endforeach()
  target_link_libraries(${target} PRIVATE
    -Wl,--whole-archive ${whole} -Wl,--no-whole-archive ${libs})
endfunction()

# The same for a target declared in a directory (a benchmark of the whole
# engine over the built-in data), done once every directory is read; the
# data bundle, when there is one, is built before it.
function(ke_link_components_whole_at_end target)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL ke_link_components_whole_with_data [[${target}]])")
endfunction()
function(ke_link_components_whole_with_data target)
  ke_link_components_whole(${target})
  if(TARGET databundle)
    add_dependencies(${target} databundle)
  endif()
endfunction()

# The deliverable: one shared library holding every component. Only the
# symbols named in keyengine.map are exported.
function(ke_add_shared_library)
  add_library(keyengine SHARED ${CMAKE_SOURCE_DIR}/cmake/empty.cc)
  ke_link_components_whole(keyengine)
  target_link_options(keyengine PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/keyengine.map
    -Wl,--no-undefined -Wl,-z,defs)
  set_property(TARGET keyengine APPEND PROPERTY LINK_DEPENDS
               ${CMAKE_SOURCE_DIR}/cmake/keyengine.map)
  # RUNPATH $ORIGIN: the data bundle beside it is found by its bare name.
  set_target_properties(keyengine PROPERTIES BUILD_RPATH "\$ORIGIN" INSTALL_RPATH "\$ORIGIN")
  target_link_options(keyengine PRIVATE -Wl,--enable-new-dtags)
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/protobuf.cmake)
