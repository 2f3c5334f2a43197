# External libraries, all from the distribution's packages.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PROTOBUF_LITE REQUIRED IMPORTED_TARGET protobuf-lite)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(MARISA REQUIRED IMPORTED_TARGET marisa)
find_package(absl REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
if(KE_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
find_program(PROTOC protoc REQUIRED)
# The JDK whose javac is on PATH; its jni.h builds the bindings.
if(NOT DEFINED ENV{JAVA_HOME})
  find_program(KE_JAVAC javac REQUIRED)
  file(REAL_PATH ${KE_JAVAC} javac_real)
  get_filename_component(jdk_bin ${javac_real} DIRECTORY)
  get_filename_component(jdk_home ${jdk_bin} DIRECTORY)
  set(ENV{JAVA_HOME} ${jdk_home})
endif()
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
find_package(JNI REQUIRED COMPONENTS JVM)

# marisa's internal headers (bit vectors, vectors, mapper, trie internals) are
# not shipped in its -dev package; they are unpacked from the distribution's
# source archive of the installed release into the build tree.
set(KE_MARISA_SRC ${CMAKE_BINARY_DIR}/third_party/marisa)
if(NOT EXISTS ${KE_MARISA_SRC}/include/marisa/grimoire/vector/bit-vector.h)
  execute_process(
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-marisa-headers ${KE_MARISA_SRC}
    RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "could not fetch marisa's internal headers")
  endif()
endif()
add_library(marisa_internal INTERFACE)
target_include_directories(marisa_internal SYSTEM INTERFACE ${KE_MARISA_SRC}/include)
target_link_libraries(marisa_internal INTERFACE PkgConfig::MARISA)
