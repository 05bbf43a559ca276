# CI's settings, read as the initial cache of a build folder:
#   cmake -C cmake/CiFlags.cmake ...   (.ci/run passes it through MURREX_CMAKE_ARGS)
# A clean clone is built once on two cores and its tests run. Line tables
# are all their reports need of the debug information (full information of
# every test program is a third of the build). Precompiled headers stay off:
# with them GCC 12 reports its false -Warray-bounds / -Wstringop-overflow
# findings inside <string> at -O2, which -Werror turns into failures.
# A sanitizer build keeps the flags scripts/sanitize gives it.
#
# The fuzz targets are built once per run, by the address,undefined stage
# (scripts/sanitize turns them back on), where every library under a reader
# is instrumented too; built here as well they were a sixth of this build.
set(MURREX_FUZZERS OFF CACHE BOOL "Build the fuzz targets and let CTest run them briefly")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "Flags of a RelWithDebInfo build")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "Flags of a RelWithDebInfo build")
