# The libraries as other programs link them, and (with VELLOMIR_INSTALL) the install rules, the
# CMake package that find_package(Vellomir) reads and vellomir.pc for pkg-config.
#
# One naming scheme: the library vm_<name> of this build is Vellomir::<name> for everyone else,
# as an alias here (add_subdirectory) and under the same name in an install tree:
#   toolkit   base dxt pixel blit texture math sprite, and Vellomir::toolkit for all of them
#   device    d3d8 (the software Direct3D 8 device, headless unless a window system plugs in)
#   windows   win32 (the window system; SDL2 when the build found it)
#   beneath   win32_core (the runtime core), platform_api (the platform's names, headers only)
# Installed, every library brings the runtime core it calls, linked whole (in this build the
# executables choose their runtime, and Vellomir::toolkit brings the core); only win32 brings
# SDL2.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(vellomir_toolkit_libraries vm_base vm_dxt vm_pixel vm_blit vm_texture vm_math vm_sprite)
set(vellomir_exported_libraries
  vm_platform_api vm_win32_core ${vellomir_toolkit_libraries} vm_d3d8 vm_win32)

foreach(library ${vellomir_toolkit_libraries} vm_d3d8)
  target_link_libraries(${library} INTERFACE
    "$<INSTALL_INTERFACE:$<LINK_LIBRARY:WHOLE_ARCHIVE,Vellomir::win32_core>>")
endforeach()
foreach(library ${vellomir_exported_libraries})
  string(REGEX REPLACE "^vm_" "" name ${library})
  set_target_properties(${library} PROPERTIES EXPORT_NAME ${name})
  add_library(Vellomir::${name} ALIAS ${library})
endforeach()

# The whole toolkit in one target, with the folder of the one-include header <vellomir/toolkit.h>.
add_library(vellomir_toolkit INTERFACE)
target_link_libraries(vellomir_toolkit INTERFACE ${vellomir_toolkit_libraries}
  "$<BUILD_INTERFACE:$<LINK_LIBRARY:WHOLE_ARCHIVE,vm_win32_core>>")
target_include_directories(vellomir_toolkit INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(vellomir_toolkit PROPERTIES EXPORT_NAME toolkit)
add_library(Vellomir::toolkit ALIAS vellomir_toolkit)

if(NOT VELLOMIR_INSTALL)
  return()
endif()

# The header-only platform names: their folder is src/ in the build tree and include/vellomir/
# in an install tree.
set_property(TARGET vm_platform_api PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>;$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/vellomir>")
target_compile_features(vm_platform_api INTERFACE cxx_std_20)

# The window system is an export set of its own, so that a program without windows finds the
# package on a machine without SDL2.
set(vellomir_libraries_without_windows ${vellomir_exported_libraries})
list(REMOVE_ITEM vellomir_libraries_without_windows vm_win32)
install(TARGETS ${vellomir_libraries_without_windows} vellomir_toolkit
  EXPORT VellomirTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS vm_win32 EXPORT VellomirWindowTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The public headers, kept in their folders under include/vellomir/ so that their own
# "folder/file.h" includes resolve. Test seams (testing.h) and internals stay out.
set(vellomir_public_headers
  platform/api/d3d8.h platform/api/d3d8_types.h platform/api/win32.h platform/api/win_types.h
  base/checked_size.h base/result_text.h
  pixel/float_color.h pixel/format_layout.h pixel/format_name.h pixel/format_table.h
  pixel/pixel_codec.h
  blit/blit_filter.h blit/image_blitter.h
  texture/byte_sink.h texture/closest_format.h texture/dds_writer.h texture/image_file.h
  texture/loaded_image.h
  texture/mip_filter.h texture/surface_loading.h texture/texture_from_file.h)
# The device's own header beside the platform's Direct3D names: where its frames go.
set(vellomir_device_headers d3d8/display_port.h)
foreach(header ${vellomir_public_headers} ${vellomir_device_headers})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/src/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vellomir/${folder})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/include/vellomir/toolkit.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vellomir)

# The package: targets under Vellomir::, the libraries they need found again by the consumer.
# The window system's targets load only where its SDL2 is found (the component win32).
set(VELLOMIR_PACKAGE_DEPENDENCIES "find_dependency(PNG)\nfind_dependency(JPEG)\nfind_dependency(ZLIB)")
if(TARGET SDL2::SDL2)
  set(VELLOMIR_WINDOW_SYSTEM_NEEDS "find_package(SDL2 QUIET)\nset(Vellomir_win32_FOUND \${SDL2_FOUND})")
else()
  set(VELLOMIR_WINDOW_SYSTEM_NEEDS "set(Vellomir_win32_FOUND TRUE)")
endif()
set(vellomir_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vellomir)
install(EXPORT VellomirTargets NAMESPACE Vellomir:: DESTINATION ${vellomir_package_dir})
install(EXPORT VellomirWindowTargets NAMESPACE Vellomir:: DESTINATION ${vellomir_package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VellomirConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VellomirConfig.cmake
  INSTALL_DESTINATION ${vellomir_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VellomirConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VellomirConfig.cmake
              ${PROJECT_BINARY_DIR}/VellomirConfigVersion.cmake
        DESTINATION ${vellomir_package_dir})

# vellomir.pc: the toolkit for pkg-config, found relative to the .pc file itself so that the
# install tree may be moved. The libraries are static, so the link line lists them in
# dependency order, the runtime core whole (as the CMake targets link it), and the image
# libraries as public requirements.
set(vellomir_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH VELLOMIR_PC_PREFIX /${vellomir_pc_dir} /)
string(REGEX REPLACE "/$" "" VELLOMIR_PC_PREFIX "${VELLOMIR_PC_PREFIX}")
set(VELLOMIR_PC_LIBS "")
foreach(library vm_texture vm_blit vm_pixel vm_dxt vm_sprite vm_math vm_base)
  string(APPEND VELLOMIR_PC_LIBS " -l${library}")
endforeach()
string(APPEND VELLOMIR_PC_LIBS " -Wl,--whole-archive -lvm_win32_core -Wl,--no-whole-archive")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vellomir.pc.in ${PROJECT_BINARY_DIR}/vellomir.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vellomir.pc DESTINATION ${vellomir_pc_dir})
