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

# The public headers under one include root, and their install rules.
include(${CMAKE_CURRENT_LIST_DIR}/VellomirHeaders.cmake)

if(NOT VELLOMIR_INSTALL)
  return()
endif()

set_target_properties(${VELLOMIR_RUNTIME_CORE} PROPERTIES EXPORT_NAME win32_core)

set(vellomir_installed_libraries
  vm_platform_api vm_base vm_dxt vm_pixel vm_blit vm_texture vm_d3d8 ${VELLOMIR_RUNTIME_CORE})
install(TARGETS ${vellomir_installed_libraries} vellomir_texture
  EXPORT VellomirTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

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
