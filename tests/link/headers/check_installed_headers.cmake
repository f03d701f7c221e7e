# Run by CTest: cmake -DBUILD_DIR=... -DWORK_DIR=... -DCOMPILERS=c++,clang++ -P <this file>
#   1. installs the build tree into <WORK_DIR>/prefix;
#   2. refuses internals in the install tree: test seams, the codecs' record, the blitter's
#      method table, the lock helpers;
#   3. compiles each installed header as a translation unit of its own with -I <prefix>/include
#      alone and -Wall -Wextra -Wpedantic -Werror, with each compiler;
#   4. checks that no header but the window system's own declares window functions.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/ScriptSteps.cmake)
vellomir_require_variables(BUILD_DIR WORK_DIR COMPILERS)
string(REPLACE "," ";" compilers "${COMPILERS}")

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
set(internals testing.h pixel_codec.h image_blitter.h surface_lock.h codec_support.h)
foreach(file ${installed})
  get_filename_component(name ${file} NAME)
  if(name IN_LIST internals)
    message(FATAL_ERROR "an internal header is installed: ${file}")
  endif()
endforeach()

file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*.h)
list(LENGTH headers header_count)
if(NOT "vellomir/toolkit.h" IN_LIST headers OR NOT "vellomir/blit/blit.h" IN_LIST headers)
  message(FATAL_ERROR "the install tree lacks the public headers: ${headers}")
endif()

# One translation unit per header, all handed to one compiler run.
set(units "")
foreach(header ${headers})
  string(MAKE_C_IDENTIFIER ${header} stem)
  set(unit ${WORK_DIR}/units/${stem}.cpp)
  file(WRITE ${unit} "#include <${header}>\n")
  list(APPEND units ${unit})
endforeach()
set(flags -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I${prefix}/include)
foreach(compiler ${compilers})
  run_step("compiling the installed headers with ${compiler}" ${compiler} ${flags} ${units})
endforeach()

# Window functions belong to the window system's header alone.
list(GET compilers 0 compiler)
foreach(header ${headers})
  if(header STREQUAL "vellomir/platform/api/win32.h")
    continue()
  endif()
  string(MAKE_C_IDENTIFIER ${header} stem)
  run_step("preprocessing ${header}" ${compiler} -std=c++20 -E -P -I${prefix}/include
           ${WORK_DIR}/units/${stem}.cpp)
  foreach(window_call CreateWindowExA PeekMessageA MessageBoxA GetClientRect)
    string(FIND "${step_output}" "${window_call}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${header} declares the window system's ${window_call}")
    endif()
  endforeach()
endforeach()
message(STATUS "${header_count} installed headers compile on their own with: ${compilers}")
