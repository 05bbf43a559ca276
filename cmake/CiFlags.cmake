# CI's settings, read as the initial cache of a build folder:
#   cmake -C cmake/CiFlags.cmake ...   (.ci/run passes it through MURREX_CMAKE_ARGS)
# A clean clone is built once on two cores and its tests run. Line tables
# are all their reports need of the debug information (full information of
# every test program is a third of the build), and precompiled headers
# spare every source the parsing of the standard library and GoogleTest.
# A sanitizer build keeps the flags scripts/sanitize gives it.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "Flags of a RelWithDebInfo build")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "Flags of a RelWithDebInfo build")
set(MURREX_PCH ON CACHE BOOL "Precompiled headers of the standard library (and GoogleTest) for the project's targets")
