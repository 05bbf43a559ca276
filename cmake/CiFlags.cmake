# CI's settings, read as the initial cache of a build folder:
#   cmake -C cmake/CiFlags.cmake ...   (.ci/run passes it through MURREX_CMAKE_ARGS)
# A clean clone is built once on two cores and its tests run. Line tables
# are all their reports need of the debug information (full information of
# every test program is a third of the build). Precompiled headers stay off:
# with them GCC 12 reports its false -Warray-bounds / -Wstringop-overflow
# findings inside <string> at -O2, which -Werror turns into failures.
# A sanitizer build keeps the flags scripts/sanitize gives it.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "Flags of a RelWithDebInfo build")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "Flags of a RelWithDebInfo build")

# The screens, the subsystems and the stand-in service compile in two
# thirds of the time optimised for debugging, and nothing CI runs of them
# is a hot path; the benchmarks are only compiled here, never run; the fuzz
# targets' harnesses and readers run a few thousand inputs each. The
# platform layer and the engine (drawing, pictures, sound, video, sockets)
# keep -O2.
set(MURREX_LIGHT_FLAGS "-Og" CACHE STRING "Extra compile options of the libraries under Classes/ and testing/ and of the benchmarks and fuzz targets (CI: -Og)")
