# The public headers: one include root for programs, <vellomir/folder/file.h>, in the build tree
# and in an install tree alike.
#
# The headers stay where the code lives (src/<folder>/), and the toolkit's own sources keep
# including them as "folder/file.h". Programs reach them under vellomir/:
#   - in the build tree through small forwarding headers in <build>/include/vellomir/, which the
#     libraries' include directories carry (cmake/Vellomir.cmake). They include the same files
#     the libraries use, so a program may mix <vellomir/...> with the libraries' own headers;
#   - in an install tree as copies whose "folder/file.h" includes are rewritten to
#     <vellomir/folder/file.h>, so that -I <prefix>/include alone compiles them.
# Only the headers listed here reach a program that way. A listed header that includes one that
# is not listed stops the build (cmake/StagePublicHeaders.cmake): codec internals, the blitter's
# method table, the lock helpers and the test seams cannot leak into the install tree by an
# include line.

# Paths relative to src/.
set(vellomir_public_headers
  # The platform's names: result codes and plain types for everyone; the device's interfaces;
  # the display-free calls; the window system's calls for programs that open windows.
  platform/api/win_types.h platform/api/win_handles.h platform/api/win_core.h
  platform/api/win32.h platform/api/d3d8_types.h platform/api/d3d8.h
  # Where the device's frames go: the port the window system (or a program) plugs in.
  platform/api/display_port.h
  # Readable results and the process-wide limits.
  base/result_text.h base/memory_limits.h
  # Formats: the table, their names and how their pixels lie in memory.
  pixel/format_table.h pixel/format_name.h pixel/format_layout.h
  # Blit and the image description it takes.
  pixel/image_desc.h blit/blit_filter.h blit/blit.h
  # Images read from files and written to them, without a device.
  texture/loaded_image.h texture/reader_limits.h texture/image_file.h texture/dds_writer.h
  texture/byte_sink.h texture/mip_chain.h
  # Loading into a device: textures from files and their plan, level filling and filtering,
  # format choice.
  texture/texture_from_file.h texture/load_plan.h texture/surface_loading.h texture/mip_filter.h
  texture/closest_format.h)
# Written for programs only: already under vellomir/ in include/ of the source tree.
set(vellomir_rooted_headers toolkit.h)

# Build tree: the forwarding headers, rewritten only when their text changes so that nothing
# rebuilds for a reconfigure.
set(vellomir_forward_root ${PROJECT_BINARY_DIR}/include/vellomir)
file(GLOB_RECURSE vellomir_stale_forwards LIST_DIRECTORIES false ${vellomir_forward_root}/*.h)
foreach(header ${vellomir_public_headers})
  list(REMOVE_ITEM vellomir_stale_forwards ${vellomir_forward_root}/${header})
  set(text "// Generated: <vellomir/${header}> in the build tree is src/${header}.\n#include \"${header}\"\n")
  set(path ${vellomir_forward_root}/${header})
  set(old "")
  if(EXISTS ${path})
    file(READ ${path} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${path} "${text}")
  endif()
endforeach()
if(vellomir_stale_forwards)
  file(REMOVE ${vellomir_stale_forwards})
endif()

if(NOT VELLOMIR_INSTALL)
  return()
endif()

# Install tree: the rewritten copies are staged at build time (so that a header including an
# internal one fails the build, not only the install) and installed as one folder.
set(vellomir_stage_root ${PROJECT_BINARY_DIR}/public-headers)
set(vellomir_staged "")
set(vellomir_stage_sources "")
foreach(header ${vellomir_public_headers})
  list(APPEND vellomir_staged ${vellomir_stage_root}/vellomir/${header})
  list(APPEND vellomir_stage_sources ${PROJECT_SOURCE_DIR}/src/${header})
endforeach()
foreach(header ${vellomir_rooted_headers})
  list(APPEND vellomir_staged ${vellomir_stage_root}/vellomir/${header})
  list(APPEND vellomir_stage_sources ${PROJECT_SOURCE_DIR}/include/vellomir/${header})
endforeach()
string(REPLACE ";" "," vellomir_header_arg "${vellomir_public_headers}")
string(REPLACE ";" "," vellomir_rooted_arg "${vellomir_rooted_headers}")
add_custom_command(
  OUTPUT ${vellomir_staged}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAGE_DIR=${vellomir_stage_root}
          "-DHEADERS=${vellomir_header_arg}" "-DROOTED=${vellomir_rooted_arg}"
          -P ${CMAKE_CURRENT_LIST_DIR}/StagePublicHeaders.cmake
  DEPENDS ${vellomir_stage_sources} ${CMAKE_CURRENT_LIST_DIR}/StagePublicHeaders.cmake
  COMMENT "Staging the public headers"
  VERBATIM)
add_custom_target(vellomir_public_headers ALL DEPENDS ${vellomir_staged})
install(DIRECTORY ${vellomir_stage_root}/vellomir DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
