# Protocol-buffer message libraries.
#
#   ke_proto_library(<name> PROTOS a.proto b.proto [DEPS <proto libraries>...])
#
# Runs protoc (${PROTOC}) on each .proto file with the top of the source tree
# as the import path, so files import each other by their path from there:
#   import "inputmethod/keyboard/decoder/proto/touch-points.proto";
# The generated a.pb.h / a.pb.cc land at the same relative path under the
# build tree (which is on the include path), and the .pb.cc files form one
# ke_library linked against the lite runtime. List in DEPS the proto
# libraries whose files are imported. Every file must declare
#   option optimize_for = LITE_RUNTIME;
# since only libprotobuf-lite is linked.

function(ke_proto_library name)
  cmake_parse_arguments(ARG "" "" "PROTOS;DEPS" ${ARGN})
  if(NOT ARG_PROTOS)
    message(FATAL_ERROR "ke_proto_library(${name}): no PROTOS given")
  endif()
  set(sources)
  foreach(proto IN LISTS ARG_PROTOS)
    get_filename_component(proto_abs ${proto} ABSOLUTE)
    file(RELATIVE_PATH proto_rel ${CMAKE_SOURCE_DIR} ${proto_abs})
    string(REGEX REPLACE "\\.proto$" "" stem ${proto_rel})
    set(pb_cc ${CMAKE_BINARY_DIR}/${stem}.pb.cc)
    set(pb_h ${CMAKE_BINARY_DIR}/${stem}.pb.h)
    # protoc writes the files it read (imports included) as a make rule, so
    # a change to an imported file regenerates the importers.
    set(depfile ${CMAKE_BINARY_DIR}/${stem}.pb.d)
    add_custom_command(
      OUTPUT ${pb_cc} ${pb_h}
      COMMAND ${PROTOC} --proto_path=${CMAKE_SOURCE_DIR}
              --cpp_out=${CMAKE_BINARY_DIR}
              --dependency_out=${depfile}
              ${proto_rel}
      DEPENDS ${proto_abs} ${PROTOC}
      DEPFILE ${depfile}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      COMMENT "Generating C++ for ${proto_rel}"
      VERBATIM)
    list(APPEND sources ${pb_cc})
  endforeach()
  ke_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS} PkgConfig::PROTOBUF_LITE)
endfunction()
