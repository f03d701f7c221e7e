# Other projects' block compressors from Debian (libstb-dev, libsquish-dev), for benchmarks that
# measure beside them and tests that use them as oracles. Only bench/ and tests/ link these
# targets; the toolkit's libraries never do.
find_library(VELLOMIR_STB_LIBRARY stb REQUIRED)
find_path(VELLOMIR_STB_INCLUDE stb/stb_dxt.h REQUIRED)
add_library(vm_peer_stb INTERFACE)
target_link_libraries(vm_peer_stb INTERFACE ${VELLOMIR_STB_LIBRARY})
target_include_directories(vm_peer_stb SYSTEM INTERFACE ${VELLOMIR_STB_INCLUDE})

find_library(VELLOMIR_SQUISH_LIBRARY squish REQUIRED)
find_path(VELLOMIR_SQUISH_INCLUDE squish.h REQUIRED)
add_library(vm_peer_squish INTERFACE)
target_link_libraries(vm_peer_squish INTERFACE ${VELLOMIR_SQUISH_LIBRARY})
target_include_directories(vm_peer_squish SYSTEM INTERFACE ${VELLOMIR_SQUISH_INCLUDE})
