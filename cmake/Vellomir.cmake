# Helpers shared by every folder's CMakeLists.txt.

# The runtime core linked whole: in this build and, once installed, under its exported name.
# Linked whole, its place on the link line does not matter. CMake lists an item that a program
# links itself and also gets through a library twice, which for a whole archive means every
# symbol twice: so in this build only a runtime library (vm_win32) brings the core, and
# executables link the runtime they choose themselves (vellomir_use_runtime).
set(VELLOMIR_RUNTIME_CORE_WHOLE
  "$<BUILD_INTERFACE:$<LINK_LIBRARY:WHOLE_ARCHIVE,vm_win32_core>>"
  "$<INSTALL_INTERFACE:$<LINK_LIBRARY:WHOLE_ARCHIVE,Vellomir::win32_core>>")

# vellomir_library(<name> [EXCLUDE <files>...] [DEPS <targets>...])
# A static library made of every .cpp in the calling folder but those EXCLUDEd; headers are
# included as "folder/file.h" relative to src/ (relative to include/vellomir/ once installed).
# C++20 is passed on to everything that links it.
function(vellomir_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(NOT sources)
    # A folder whose code has not been written yet still links as a dependency.
    add_library(${name} INTERFACE)
    vellomir_public_includes(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    target_compile_features(${name} INTERFACE cxx_std_20)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  vellomir_public_includes(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_features(${name} PUBLIC cxx_std_20)
endfunction()

# vellomir_public_includes(<target> PUBLIC|INTERFACE)
# Headers from src/ in the build tree, from include/vellomir/ in an install tree.
function(vellomir_public_includes name scope)
  target_include_directories(${name} ${scope}
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
    $<INSTALL_INTERFACE:include/vellomir>)
endfunction()

# vellomir_test(<name> [DEPS <targets>...] [RUNTIME <runtime libraries>...])
# One GoogleTest executable made of every .cpp in the calling folder, registered with CTest.
# RUNTIME names the platform runtime libraries the tests run on (see vellomir_use_runtime).
function(vellomir_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;RUNTIME" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  vellomir_use_runtime(${name} ${ARG_RUNTIME})
  target_compile_definitions(${name} PRIVATE
    VELLOMIR_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/../shared/testdata"
    VELLOMIR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy")
endfunction()

# vellomir_bench(<name> <sources>... [DEPS <targets>...] [RUNTIME <runtime libraries>...])
function(vellomir_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS;RUNTIME" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  vellomir_use_runtime(${name} ${ARG_RUNTIME})
endfunction()

# vellomir_use_runtime(<target> <runtime libraries>...)
# Links the platform runtime an executable chooses, whole: the core, or the window system on top
# of it. The toolkit libraries and the device call the core's functions without linking it in
# this build (an install tree's libraries bring it, see VellomirPackage.cmake); the window
# system is never a library's dependency, so that no library needs SDL2.
function(vellomir_use_runtime target)
  foreach(runtime ${ARGN})
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${runtime}>")
  endforeach()
endfunction()

# vellomir_add_subfolders([EXCEPT <names>...])
# Adds every subfolder of the calling folder that has a CMakeLists.txt, in name order, except
# those named.
function(vellomir_add_subfolders)
  cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT entries)
  foreach(dir ${entries})
    get_filename_component(name ${dir} NAME)
    if(name IN_LIST ARG_EXCEPT)
      continue()
    endif()
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
