# The toolkit as something other programs link: the Vellomir::texture target, and (with
# VELLOMIR_INSTALL) the install rules and the package configuration that
# find_package(Vellomir) reads.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The toolkit calls platform functions (files, mappings, the registry, processor features)
# that the runtime core implements. It is the SDL-free half of the runtime once that half is
# its own library, vm_win32_core; until then the whole runtime stands in for it.
if(TARGET vm_win32_core)
  set(VELLOMIR_RUNTIME_CORE vm_win32_core)
else()
  set(VELLOMIR_RUNTIME_CORE vm_win32)
endif()

# One target for programs: the texture library with everything beneath it, and the runtime
# core linked whole (as vellomir_use_runtime links a runtime: the toolkit's references to the
# platform functions are then resolved wherever they sit on the link line). Our own tests and
# executables keep choosing their runtime themselves and do not link this.
add_library(vellomir_texture INTERFACE)
target_link_libraries(vellomir_texture INTERFACE
  vm_texture
  "$<BUILD_INTERFACE:$<LINK_LIBRARY:WHOLE_ARCHIVE,${VELLOMIR_RUNTIME_CORE}>>"
  "$<INSTALL_INTERFACE:$<LINK_LIBRARY:WHOLE_ARCHIVE,Vellomir::win32_core>>")
target_include_directories(vellomir_texture INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(vellomir_texture PROPERTIES EXPORT_NAME texture)
add_library(Vellomir::texture ALIAS vellomir_texture)

if(NOT VELLOMIR_INSTALL)
  return()
endif()

# The header-only platform names: their folder is src/ in the build tree and include/vellomir/
# in an install tree.
set_property(TARGET vm_platform_api PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>;$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/vellomir>")
target_compile_features(vm_platform_api INTERFACE cxx_std_20)
set_target_properties(${VELLOMIR_RUNTIME_CORE} PROPERTIES EXPORT_NAME win32_core)

set(vellomir_installed_libraries
  vm_platform_api vm_base vm_dxt vm_pixel vm_blit vm_texture vm_d3d8 ${VELLOMIR_RUNTIME_CORE})
install(TARGETS ${vellomir_installed_libraries} vellomir_texture
  EXPORT VellomirTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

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
foreach(header ${vellomir_public_headers})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/src/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vellomir/${folder})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/include/vellomir/toolkit.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vellomir)

# The package: targets under Vellomir::, the libraries they need found again by the consumer.
set(VELLOMIR_PACKAGE_DEPENDENCIES "find_dependency(PNG)\nfind_dependency(JPEG)\nfind_dependency(ZLIB)")
get_target_property(vellomir_runtime_links ${VELLOMIR_RUNTIME_CORE} INTERFACE_LINK_LIBRARIES)
if("SDL2::SDL2" IN_LIST vellomir_runtime_links)
  string(APPEND VELLOMIR_PACKAGE_DEPENDENCIES "\nfind_dependency(SDL2)")
endif()
set(vellomir_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vellomir)
install(EXPORT VellomirTargets NAMESPACE Vellomir:: DESTINATION ${vellomir_package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VellomirConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VellomirConfig.cmake
  INSTALL_DESTINATION ${vellomir_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VellomirConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VellomirConfig.cmake
              ${PROJECT_BINARY_DIR}/VellomirConfigVersion.cmake
        DESTINATION ${vellomir_package_dir})
