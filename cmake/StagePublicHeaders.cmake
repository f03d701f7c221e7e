# Copies the public headers into <STAGE_DIR>/vellomir/ as they are installed: every
# "folder/file.h" include becomes <vellomir/folder/file.h>. Stops with an error when a public
# header includes a project header that is not public, so the install tree never refers to a
# file it lacks. Run at build time:
#   cmake -DSOURCE_DIR=<project> -DSTAGE_DIR=<dir> -DHEADERS=a.h,b.h -DROOTED=c.h
#         -P StagePublicHeaders.cmake
# HEADERS are paths under src/; ROOTED are paths under include/vellomir/ that already include
# with <vellomir/...>.
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR STAGE_DIR HEADERS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
string(REPLACE "," ";" headers "${HEADERS}")
string(REPLACE "," ";" rooted "${ROOTED}")

# The folders whose headers are the project's own: an include of one of them is checked.
file(GLOB project_folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
list(FILTER project_folders INCLUDE REGEX "^[a-z0-9_]+$")
list(JOIN project_folders "|" folder_pattern)

set(errors "")
set(written "")
function(stage source target)
  file(READ ${source} text)
  # Quoted includes of project headers: public ones are rewritten, others are refused.
  string(REGEX MATCHALL "#include \"(${folder_pattern})/[^\"]+\"" quoted "${text}")
  foreach(line ${quoted})
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" included "${line}")
    if(included IN_LIST headers)
      string(REPLACE "${line}" "#include <vellomir/${included}>" text "${text}")
    else()
      set(errors "${errors}\n  ${source} includes \"${included}\", which is not public" PARENT_SCOPE)
    endif()
  endforeach()
  # Rooted includes must name a public header too.
  string(REGEX MATCHALL "#include <vellomir/[^>]+>" rooted_includes "${text}")
  foreach(line ${rooted_includes})
    string(REGEX REPLACE "#include <vellomir/([^>]+)>" "\\1" included "${line}")
    if(NOT included IN_LIST headers AND NOT included IN_LIST rooted)
      set(errors "${errors}\n  ${source} includes <vellomir/${included}>, which is not public" PARENT_SCOPE)
    endif()
  endforeach()
  # Always written: the stage is on no compiler's path, and the build wants new outputs.
  file(WRITE ${target} "${text}")
endfunction()

foreach(header ${headers})
  stage(${SOURCE_DIR}/src/${header} ${STAGE_DIR}/vellomir/${header})
  list(APPEND written ${STAGE_DIR}/vellomir/${header})
endforeach()
foreach(header ${rooted})
  stage(${SOURCE_DIR}/include/vellomir/${header} ${STAGE_DIR}/vellomir/${header})
  list(APPEND written ${STAGE_DIR}/vellomir/${header})
endforeach()
if(errors)
  message(FATAL_ERROR "public headers must include only public headers:${errors}")
endif()

# A header dropped from the list leaves the stage too, so the install never carries it.
file(GLOB_RECURSE staged LIST_DIRECTORIES false ${STAGE_DIR}/vellomir/*)
foreach(file ${staged})
  if(NOT file IN_LIST written)
    file(REMOVE ${file})
  endif()
endforeach()
