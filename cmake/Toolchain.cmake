# Compiler launcher, linker and warnings shared by every target.
find_program(MURREX_CCACHE ccache)
if(MURREX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${MURREX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${MURREX_CCACHE})
endif()

# A fast linker matters once the tree has dozens of test programs.
find_program(MURREX_MOLD mold)
find_program(MURREX_LLD ld.lld)
# The test programs each carry the debug information of the libraries they
# link; compressed, a build folder takes less than half the disk.
# The compiler sorts start-up, hot and cold code into sections of their own;
# mold merges them into one text in input order unless told to keep them
# apart, and then a start touches pages all over the program for its static
# initialisers and every cold path sits among hot code.
if(MURREX_MOLD)
  add_link_options(-fuse-ld=mold -Wl,--compress-debug-sections=zlib -Wl,-z,keep-text-section-prefix)
elseif(MURREX_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Every function in a section of its own, so that the application's link can
# lay out the functions a start runs side by side (murrex_start_ordered).
add_compile_options(-ffunction-sections)

# The application's start touches about an eighth of its code, spread over
# the whole text: every page it touches brings its neighbours in with it (the
# kernel maps a fault's surroundings), so most of the program ends up
# resident. Linked with lld in the order of app/start-order.txt (the
# functions a signed-in start runs, written by scripts/start-order), the
# start's code sits together. A function the list does not name goes after
# them in the usual order; a name no longer in the program is passed over.
set(MURREX_START_ORDER ${CMAKE_CURRENT_LIST_DIR}/../app/start-order.txt)
function(murrex_start_ordered target)
  if(MURREX_LLD AND EXISTS ${MURREX_START_ORDER})
    target_link_options(${target} PRIVATE -fuse-ld=lld -Wl,--symbol-ordering-file=${MURREX_START_ORDER}
      -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MURREX_START_ORDER})
  endif()
endfunction()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Warnings as errors apply to our own code only (see murrex_warnings), in
# GCC's builds: clang (the sanitizer builds' compiler) has warnings of its
# own that GCC, which builds every change, does not give; they are shown
# there, not fatal.
set(MURREX_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND MURREX_WARNINGS -Werror)
endif()
# A unity batch puts every source of a batch outside the main file, where
# GCC warns of a class with a field of a file-local type (a .cpp's Impl or
# State, still defined in one file). Clang (the sanitizer builds') has no
# such warning.
set(MURREX_UNITY_OPTIONS)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(MURREX_UNITY_OPTIONS $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Sanitizer builds (scripts/sanitize KIND builds one into build-KIND):
# -DMURREX_SANITIZE=thread, address, undefined or address,undefined
# instruments every target of the tree with the same flags.
set(MURREX_SANITIZE "" CACHE STRING "Sanitizers to build with: thread, address, undefined, address,undefined")
if(MURREX_SANITIZE)
  if(NOT MURREX_SANITIZE MATCHES "^(thread|address|undefined|address,undefined|undefined,address)$")
    message(FATAL_ERROR "MURREX_SANITIZE is thread, address, undefined or address,undefined, not '${MURREX_SANITIZE}'")
  endif()
  add_compile_options(-fsanitize=${MURREX_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${MURREX_SANITIZE})
  if(MURREX_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  if(MURREX_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # asio's (and the standard library's) fences draw GCC's "not supported
    # with -fsanitize=thread" warning; the atomics around them are checked.
    add_compile_options(-Wno-tsan)
  endif()
endif()
