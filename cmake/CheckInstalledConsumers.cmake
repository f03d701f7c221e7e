# Installs the build tree into a fresh prefix and builds every program in examples/ against that
# prefix alone (one CMake project that adds each example folder), plus one of them through
# pkg-config; runs the texture-only, mip-chain and headless-device consumers on small pictures and
# checks that no consumer needs SDL2. Run by CTest:
#   cmake -DBUILD_DIR=... -DEXAMPLES_DIR=... -DWORK_DIR=... -DCXX_COMPILER=... -DGENERATOR=...
#         -DNO_SDL_CHECK=<toolkit_without_sdl.sh> [-DSDL_USER=<a binary that uses SDL>]
#         [-DEXTRA_FLAGS=...] -P CheckInstalledConsumers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ScriptSteps.cmake)
vellomir_require_variables(BUILD_DIR EXAMPLES_DIR WORK_DIR CXX_COMPILER GENERATOR NO_SDL_CHECK)

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Every example, each in its own folder of one build.
file(GLOB entries LIST_DIRECTORIES true ${EXAMPLES_DIR}/*)
list(SORT entries)
set(consumers "cmake_minimum_required(VERSION 3.25)\nproject(VellomirConsumers LANGUAGES CXX)\n")
set(examples "")
foreach(dir ${entries})
  if(EXISTS ${dir}/CMakeLists.txt)
    get_filename_component(name ${dir} NAME)
    list(APPEND examples ${name})
    string(APPEND consumers "add_subdirectory(\"${dir}\" ${name})\n")
  endif()
endforeach()
# The list of the examples' programs, for the SDL check.
string(APPEND consumers [=[
set(programs "")
get_property(folders DIRECTORY PROPERTY SUBDIRECTORIES)
foreach(folder ${folders})
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      string(APPEND programs "$<TARGET_FILE:${target}>\n")
    endif()
  endforeach()
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/programs.txt CONTENT "${programs}")
]=])
file(WRITE ${WORK_DIR}/consumers/CMakeLists.txt "${consumers}")
run_step("configuring the examples" ${CMAKE_COMMAND} -S ${WORK_DIR}/consumers
  -B ${WORK_DIR}/build -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
  "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
run_step("building the examples" ${CMAKE_COMMAND} --build ${WORK_DIR}/build --parallel 2)

# The texture-only consumer, built a second time through pkg-config alone.
find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
file(GLOB pc_file ${prefix}/lib*/pkgconfig/vellomir.pc ${prefix}/lib/*/pkgconfig/vellomir.pc)
if(NOT pc_file)
  message(FATAL_ERROR "no vellomir.pc installed under ${prefix}")
endif()
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run_step("pkg-config" ${PKG_CONFIG} --cflags --libs vellomir)
string(STRIP "${step_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(extra_flags UNIX_COMMAND "${EXTRA_FLAGS}")
run_step("building with pkg-config" ${CXX_COMPILER} -std=c++20 ${extra_flags}
  ${EXAMPLES_DIR}/convert_image/main.cpp -o ${WORK_DIR}/convert_image_pc ${pc_flags})

# A 4x2 plain-text PPM: red, green, blue, white over black, grey, yellow, cyan. Both builds of
# the converter write a DXT5 file of one 4x4 block: the 128-byte header and 16 bytes of block.
file(WRITE ${WORK_DIR}/input.ppm
  "P3\n4 2\n255\n255 0 0  0 255 0  0 0 255  255 255 255\n0 0 0  128 128 128  255 255 0  0 255 255\n")
foreach(converter ${WORK_DIR}/build/convert_image/convert_image ${WORK_DIR}/convert_image_pc)
  file(REMOVE ${WORK_DIR}/output.dds)
  run_step("running ${converter}" ${converter} ${WORK_DIR}/input.ppm ${WORK_DIR}/output.dds)
  if(NOT step_output MATCHES "4x2 D3DFMT_DXT5")
    message(FATAL_ERROR "${converter}: unexpected output: ${step_output}")
  endif()
  file(SIZE ${WORK_DIR}/output.dds size)
  file(READ ${WORK_DIR}/output.dds magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "44445320" OR NOT size EQUAL 144)
    message(FATAL_ERROR "${converter}: output.dds is not the expected DDS file (${size} bytes)")
  endif()
endforeach()

# The mip-chain example on the same picture: levels 4x2, 2x1 and 1x1, each one DXT5 block, after
# the 128-byte header.
file(REMOVE ${WORK_DIR}/chain.dds)
run_step("running the mip-chain example" ${WORK_DIR}/build/mip_chain/mip_chain
  ${WORK_DIR}/input.ppm ${WORK_DIR}/chain.dds)
if(NOT step_output MATCHES "4x2, 3 levels of D3DFMT_DXT5")
  message(FATAL_ERROR "mip_chain: unexpected output: ${step_output}")
endif()
file(SIZE ${WORK_DIR}/chain.dds size)
if(NOT size EQUAL 176)
  message(FATAL_ERROR "mip_chain: chain.dds has ${size} bytes, not 128 + 3 x 16")
endif()

# The headless device: an 8x8 PNG in four 4x4 quarters, red, green / blue, white (colours that
# DXT5 keeps exactly), loaded as DXT5 and drawn over a 64x64 back buffer.
file(WRITE ${WORK_DIR}/quarters.b64
  "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAGUlEQVR42mP4z8AARwz/cSAKJZB5yICKEgBkCl+hRHxicwAAAABJRU5ErkJggg==")
execute_process(COMMAND base64 -d INPUT_FILE ${WORK_DIR}/quarters.b64
                OUTPUT_FILE ${WORK_DIR}/quarters.png RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot write quarters.png")
endif()
run_step("running the headless device" ${WORK_DIR}/build/headless_device/headless_device
  ${WORK_DIR}/quarters.png)
if(NOT step_output STREQUAL "64x64 FF0000 00FF00 0000FF FFFFFF\n")
  message(FATAL_ERROR "headless device: unexpected frame: ${step_output}")
endif()

# No consumer needs SDL2.
file(STRINGS ${WORK_DIR}/build/programs.txt binaries)
list(APPEND binaries ${WORK_DIR}/convert_image_pc)
set(sdl_user "")
if(SDL_USER)
  set(sdl_user --with-sdl ${SDL_USER})
endif()
run_step("the SDL check" ${NO_SDL_CHECK} ${sdl_user} ${binaries})
message(STATUS "built against ${prefix}: ${examples} and convert_image through pkg-config")
