# Data bundles: data-only shared libraries that carry files as blobs.
#
#   ke_data_bundle(<target> OUTPUT <file name>
#                  [OUTPUT_DIRECTORY <dir>]
#                  [BLOBS <file>...] [SOURCES <assembler file>...]
#                  [DEPENDS <targets>...])
#
# Each blob file becomes read-only data between the global object symbols
# _binary_<stem>_start and _binary_<stem>_end, <stem> being the file's name
# up to its first dot ([A-Za-z0-9_] only). Per blob an assembler file
# (.balign 8, the two symbols, .incbin of the file) is assembled by the C
# compiler in use (also a cross compiler), and the objects are linked with
# -shared -nostdlib into <dir>/<file name> (default: the current binary
# directory) with the SONAME <file name>: no code, no C library, no
# start-up files. SOURCES adds hand-written assembler files (for tests);
# DEPENDS names targets that make the blob files. The target <target>
# builds the library; its property KE_DATA_BUNDLE_FILE holds the path.
# Hand-written files must carry the ARM hard-float tag as the generated ones
# do (see below).
#
# The loader of such bundles is quorra/engine/lib/data_bundle_loader.h;
# libmoravel.so is made with this rule.

function(ke_data_bundle target)
  cmake_parse_arguments(ARG "" "OUTPUT;OUTPUT_DIRECTORY" "BLOBS;SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_OUTPUT)
    message(FATAL_ERROR "ke_data_bundle(${target}): no OUTPUT given")
  endif()
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # The target and sysroot of a cross toolchain that names them (clang's
  # --target, as Android's toolchain file sets it).
  set(cross_flags)
  if(CMAKE_C_COMPILER_TARGET)
    list(APPEND cross_flags --target=${CMAKE_C_COMPILER_TARGET})
  endif()
  if(CMAKE_SYSROOT)
    list(APPEND cross_flags --sysroot=${CMAKE_SYSROOT})
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}.bundle)
  set(output ${ARG_OUTPUT_DIRECTORY}/${ARG_OUTPUT})
  set(objects)
  set(stems)

  set(assembler_files)
  foreach(blob IN LISTS ARG_BLOBS)
    get_filename_component(blob_abs ${blob} ABSOLUTE)
    get_filename_component(stem ${blob_abs} NAME_WE)
    if(NOT stem MATCHES "^[A-Za-z0-9_]+$")
      message(FATAL_ERROR "ke_data_bundle(${target}): blob stem '${stem}' is not [A-Za-z0-9_]+")
    endif()
    if(stem IN_LIST stems)
      message(FATAL_ERROR "ke_data_bundle(${target}): two blobs of stem '${stem}'")
    endif()
    if(blob_abs MATCHES "[\"\\\\\n]")
      message(FATAL_ERROR "ke_data_bundle(${target}): the path of ${blob} cannot be quoted")
    endif()
    list(APPEND stems ${stem})
    set(sym _binary_${stem})
    # '%' type prefixes: '@' starts a comment on ARM.
    # The hard-float tag: loaders of hard-float ARM systems (armhf) refuse
    # libraries without it, and objects of data alone carry no tags.
    file(CONFIGURE OUTPUT ${work}/${stem}.S CONTENT
"#if defined(__arm__) && defined(__ARM_PCS_VFP)
\t.eabi_attribute 28, 1
#endif
\t.section .rodata.${sym},\"a\",%progbits
\t.balign 8
\t.global ${sym}_start
\t.type ${sym}_start, %object
${sym}_start:
\t.incbin \"${blob_abs}\"
\t.global ${sym}_end
\t.type ${sym}_end, %object
${sym}_end:
\t.size ${sym}_start, ${sym}_end - ${sym}_start
\t.section .note.GNU-stack,\"\",%progbits
")
    list(APPEND assembler_files "${work}/${stem}.S|${blob_abs}")
  endforeach()
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source_abs ${source} ABSOLUTE)
    list(APPEND assembler_files "${source_abs}|")
  endforeach()

  foreach(entry IN LISTS assembler_files)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 assembler)
    list(LENGTH fields count)
    set(extra)
    if(count GREATER 1)
      list(GET fields 1 extra)
    endif()
    get_filename_component(name ${assembler} NAME_WE)
    set(object ${work}/${name}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_C_COMPILER} ${cross_flags} -c ${assembler} -o ${object}
      DEPENDS ${assembler} ${extra} ${ARG_DEPENDS}
      COMMENT "Assembling blob ${name} of ${ARG_OUTPUT}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()

  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIRECTORY}
    COMMAND ${CMAKE_C_COMPILER} ${cross_flags} -shared -nostdlib -Wl,-soname,${ARG_OUTPUT}
            -Wl,-z,noexecstack -Wl,--hash-style=both -o ${output} ${objects}
    DEPENDS ${objects}
    COMMENT "Linking data bundle ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
  set_property(TARGET ${target} PROPERTY KE_DATA_BUNDLE_FILE ${output})
endfunction()
