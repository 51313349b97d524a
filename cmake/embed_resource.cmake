# Builds files into a program as named raw-data resources: each file becomes
# a generated C++ unit holding its bytes, which registers them under the
# resource name before main runs (see src/splash/resources.h).
#
#   halvek_embed_resource(<target> <NAME> <file>)
#
# Run as a script (cmake -P) it writes one such unit:
#   -DRESOURCE_NAME=<NAME> -DRESOURCE_FILE=<file> -DRESOURCE_OUT=<unit.cpp>

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(var RESOURCE_NAME RESOURCE_FILE RESOURCE_OUT)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "embed_resource: ${var} is not set")
    endif()
  endforeach()
  if(NOT RESOURCE_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "embed_resource: bad resource name '${RESOURCE_NAME}'")
  endif()
  file(READ "${RESOURCE_FILE}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REPEAT "[0-9a-f][0-9a-f]" 24 row)
  string(REGEX REPLACE "(${row})" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # A zero-length array is not C++; the size says how much is real.
  file(WRITE "${RESOURCE_OUT}.tmp"
    "// Generated from ${RESOURCE_FILE}; do not edit.\n"
    "#include <cstdint>\n\n"
    "#include \"splash/resources.h\"\n\n"
    "namespace {\n\n"
    "alignas(16) const std::uint8_t kBytes[] = {\n${bytes}0x00};\n\n"
    "[[maybe_unused]] const bool kRegistered =\n"
    "    halvek::RegisterEmbeddedResource(\"${RESOURCE_NAME}\", kBytes, ${size});\n\n"
    "}  // namespace\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${RESOURCE_OUT}.tmp"
    "${RESOURCE_OUT}")
  file(REMOVE "${RESOURCE_OUT}.tmp")
  return()
endif()

set(HALVEK_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(halvek_embed_resource target name file)
  # One unit per target: two targets sharing one generated file would have
  # parallel builds write it at the same time.
  set(out ${CMAKE_CURRENT_BINARY_DIR}/resources/${target}/${name}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DRESOURCE_NAME=${name} -DRESOURCE_FILE=${file}
            -DRESOURCE_OUT=${out} -P ${HALVEK_EMBED_SCRIPT}
    DEPENDS ${file} ${HALVEK_EMBED_SCRIPT}
    COMMENT "Building ${file} into ${target} as ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
