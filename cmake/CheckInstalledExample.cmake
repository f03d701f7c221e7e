# Installs the build tree into a fresh prefix, builds the example consumer against that prefix
# alone and runs it on a small picture. Run by CTest:
#   cmake -DBUILD_DIR=... -DEXAMPLE_DIR=... -DWORK_DIR=... -DCXX_COMPILER=... -DGENERATOR=...
#         [-DEXTRA_FLAGS=...] -P CheckInstalledExample.cmake
foreach(var BUILD_DIR EXAMPLE_DIR WORK_DIR CXX_COMPILER GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run_step("configuring the example" ${CMAKE_COMMAND} -S ${EXAMPLE_DIR} -B ${WORK_DIR}/build
  -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
run_step("building the example" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)

# A 4x2 plain-text PPM: red, green, blue, white over black, grey, yellow, cyan.
file(WRITE ${WORK_DIR}/input.ppm
  "P3\n4 2\n255\n255 0 0  0 255 0  0 0 255  255 255 255\n0 0 0  128 128 128  255 255 0  0 255 255\n")
run_step("running the example" ${WORK_DIR}/build/convert_image ${WORK_DIR}/input.ppm
  ${WORK_DIR}/output.dds)
if(NOT step_output MATCHES "4x2 D3DFMT_DXT5")
  message(FATAL_ERROR "unexpected output: ${step_output}")
endif()
# A DXT5 file of one 4x4 block: the 128-byte header and 16 bytes of block.
file(SIZE ${WORK_DIR}/output.dds size)
file(READ ${WORK_DIR}/output.dds magic LIMIT 4 HEX)
if(NOT magic STREQUAL "44445320" OR NOT size EQUAL 144)
  message(FATAL_ERROR "output.dds is not the expected DDS file (${size} bytes)")
endif()
message(STATUS "example built against ${prefix} and ran: ${step_output}")
