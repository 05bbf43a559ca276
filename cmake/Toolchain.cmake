# Compiler launcher, linker and warnings shared by every target.
find_program(MURREX_CCACHE ccache)
if(MURREX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${MURREX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${MURREX_CCACHE})
endif()

# A fast linker matters once the tree has dozens of test programs.
find_program(MURREX_MOLD mold)
find_program(MURREX_LLD ld.lld)
if(MURREX_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(MURREX_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Warnings as errors apply to our own code only (see murrex_warnings).
set(MURREX_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
