# Helpers for declaring the project's targets.
#
#   murrex_library(NAME <target> [DIR <dir>] [SOURCES <files...>] [DEPS <targets...>] [PRIVATE_DEPS ...])
#     A static library from every .cpp/.c under DIR (default: the current
#     folder), or from exactly the SOURCES listed (relative to the current
#     folder) when a folder keeps its list by hand. Its include root is the repository root, so code includes
#     "platform/foundation/RunLoop.h", "Classes/im/IMProtocol.h" and so on.
#
#   murrex_test(NAME <target> SOURCES ... DEPS ...)
#     A GoogleTest program registered with CTest through gtest_discover_tests;
#     its tests carry the program's name as label (ctest -L test_im). With
#     MURREX_UNITY its sources compile in batches of MURREX_TEST_UNITY_BATCH,
#     so helpers in two files' anonymous namespaces need names of their own.
#
#   murrex_bench(NAME <target> SOURCES ... DEPS ...)
#     A Google Benchmark program (built, never run by CI).
#
#   murrex_fuzz(NAME <target> TEST <ctest name> HARNESS <file> [READERS <sources...>]
#               [DEPS <targets...>] CORPUS <folder of tests/data> [RUNS n] [MAX_LEN n])
#     A fuzz target of a reader of outside bytes. The harness defines
#     LLVMFuzzerTestOneInput; READERS are the reader's own sources, compiled
#     into the target with edge coverage. Built with AddressSanitizer and
#     UndefinedBehaviorSanitizer; linked with libFuzzer's runtime when the
#     toolchain has one (new inputs go to a folder of the build, never into
#     the checked-in seeds), else with a driver replaying mutations of the
#     seeds. CTest runs it briefly, labelled "fuzz"; the target murrex_fuzzers
#     builds them all. With MURREX_FUZZERS off it declares nothing and
#     murrex_fuzzers is empty.

#   murrex_precompiled(<target> LIBRARY|PROGRAM|TEST)
#     With MURREX_PCH (off by default, and in CI: see cmake/CiFlags.cmake):
#     the target's C++ sources start from precompiled headers, the standard
#     library's most used ones (and GoogleTest for a test program), built
#     once for every library and once for every program rather than parsed
#     again in every source. Position-independent libraries and programs
#     compile differently, so each kind has a header of its own; so do the
#     libraries that a pkg-config dependency builds with -pthread or
#     -D_REENTRANT (a header built without _REENTRANT would be refused),
#     kind LIBRARY_REENTRANT. murrex_library and murrex_test call it.

option(MURREX_PCH "Precompiled headers of the standard library (and GoogleTest) for the project's targets" OFF)
set(MURREX_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
  <filesystem> <functional> <map> <memory> <mutex> <optional> <set> <string> <string_view> <thread> <unordered_map>
  <utility> <vector>)

function(murrex_precompiled target kind)
  if(NOT MURREX_PCH)
    return()
  endif()
  string(TOLOWER "murrex_pch_${kind}" owner)
  if(NOT TARGET ${owner})
    set(source ${PROJECT_BINARY_DIR}/murrex_pch.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "// The precompiled headers' own source: nothing but them.\n")
    endif()
    add_library(${owner} OBJECT ${source})
    set(headers ${MURREX_PCH_HEADERS})
    if(kind MATCHES "^LIBRARY")
      set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE ON)
      if(kind STREQUAL "LIBRARY_REENTRANT")
        target_compile_definitions(${owner} PRIVATE _REENTRANT)
      endif()
    else()
      # Compiled as a program's sources are.
      set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${owner} PRIVATE -fPIE)
    endif()
    if(kind STREQUAL "TEST")
      target_link_libraries(${owner} PRIVATE GTest::gtest)
      list(APPEND headers <gtest/gtest.h>)
    endif()
    set(cxx_headers)
    foreach(header IN LISTS headers)
      list(APPEND cxx_headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
    target_precompile_headers(${owner} PRIVATE ${cxx_headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  # A header the compiler refuses (other flags than it was built with) is
  # read as plain headers instead: said, not fatal.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=invalid-pch>)
endfunction()

function(murrex_warnings target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${MURREX_WARNINGS}>)
endfunction()

function(murrex_library)
  cmake_parse_arguments(ARG "" "NAME;DIR" "SOURCES;DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(ARG_SOURCES)
    set(srcs ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.c)
  endif()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(srcs)
    add_library(${ARG_NAME} STATIC ${srcs})
    target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    murrex_warnings(${ARG_NAME})
    # CI may build the screens, the subsystems and the stand-in service
    # with lighter optimisation (cmake/CiFlags.cmake); the platform and the
    # engine, where the hot paths are, keep the build's flags.
    if(MURREX_LIGHT_FLAGS AND NOT MURREX_SANITIZE AND ARG_DIR MATCHES "^${PROJECT_SOURCE_DIR}/(Classes|testing)(/|$)")
      target_compile_options(${ARG_NAME} PRIVATE ${MURREX_LIGHT_FLAGS})
    endif()
    if(MURREX_UNITY)
      set_target_properties(${ARG_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
      # See MURREX_UNITY_OPTIONS in Toolchain.cmake.
      target_compile_options(${ARG_NAME} PRIVATE ${MURREX_UNITY_OPTIONS})
    endif()
    set(pch LIBRARY)
    foreach(dep IN LISTS ARG_DEPS ARG_PRIVATE_DEPS)
      if(TARGET ${dep})
        get_target_property(options ${dep} INTERFACE_COMPILE_OPTIONS)
        if(options AND ("-pthread" IN_LIST options OR "-D_REENTRANT" IN_LIST options))
          set(pch LIBRARY_REENTRANT)
        endif()
      endif()
    endforeach()
    murrex_precompiled(${ARG_NAME} ${pch})
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

set(MURREX_LIGHT_FLAGS "" CACHE STRING "Extra compile options of the libraries under Classes/ and testing/ and of the benchmarks and fuzz targets (CI: -Og)")
set(MURREX_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled together in a unity build of a test program")

function(murrex_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} murrex_testsupport murrex_workleft GTest::gtest GTest::gmock)
  murrex_warnings(${ARG_NAME})
  murrex_precompiled(${ARG_NAME} TEST)
  if(MURREX_UNITY)
    # Batches of a program's test files share one parse of GoogleTest and of
    # the headers they have in common. A file's helpers live in its own
    # anonymous namespace, which a batch merges: two files of one program
    # name theirs apart.
    set_target_properties(${ARG_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MURREX_TEST_UNITY_BATCH})
    target_compile_options(${ARG_NAME} PRIVATE ${MURREX_UNITY_OPTIONS})
  endif()
  # A test program's own sources are checks and fixtures, not hot paths:
  # optimised for debugging they compile in two thirds of the time, most of
  # it the code the assertion macros expand to. What they test keeps the
  # build's flags. (A sanitizer build is unoptimised throughout already.)
  if(NOT MURREX_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${ARG_NAME} PRIVATE -Og)
  endif()
  # One environment entry only: the discovered tests' properties are a flat
  # list, so a second entry would be read as a property name and swallow the
  # label. Tests that need a time zone set it themselves.
  gtest_discover_tests(${ARG_NAME}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "MURREX_SOURCE_DIR=${PROJECT_SOURCE_DIR}" LABELS ${ARG_NAME}
    DISCOVERY_TIMEOUT 60)
endfunction()

function(murrex_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  murrex_warnings(${ARG_NAME})
  # Only compiled where MURREX_LIGHT_FLAGS is set (CI), never measured there.
  if(MURREX_LIGHT_FLAGS)
    target_compile_options(${ARG_NAME} PRIVATE ${MURREX_LIGHT_FLAGS})
  endif()
endfunction()

file(GLOB MURREX_LIBFUZZER_CANDIDATES /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a)
list(SORT MURREX_LIBFUZZER_CANDIDATES)
set(MURREX_LIBFUZZER "")
if(MURREX_LIBFUZZER_CANDIDATES)
  list(GET MURREX_LIBFUZZER_CANDIDATES -1 MURREX_LIBFUZZER)
endif()

option(MURREX_FUZZERS "Build the fuzz targets and let CTest run them briefly" ON)
add_custom_target(murrex_fuzzers)

# The fuzz targets' common part, compiled once for all of them: libFuzzer's
# coverage hook (which must not be traced itself), or without libFuzzer the
# driver that replays mutations of the seeds.
if(MURREX_FUZZERS)
  set(fuzz_support ${PROJECT_SOURCE_DIR}/tests/support/fuzz)
  if(MURREX_LIBFUZZER)
    add_library(murrex_fuzz_support OBJECT ${fuzz_support}/FuzzCoverage.cpp)
  else()
    add_library(murrex_fuzz_support OBJECT ${fuzz_support}/FuzzReplayMain.cpp)
  endif()
  murrex_warnings(murrex_fuzz_support)
  if(NOT MURREX_SANITIZE)
    target_compile_options(murrex_fuzz_support PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  endif()
endif()

function(murrex_fuzz)
  if(NOT MURREX_FUZZERS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME;TEST;HARNESS;CORPUS;RUNS;MAX_LEN" "READERS;DEPS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 6000)
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  # The harness and the readers trace edges; with MURREX_UNITY they compile
  # as one unit (the readers' helpers need names apart from the harness's).
  add_executable(${ARG_NAME} ${ARG_HARNESS} ${ARG_READERS} $<TARGET_OBJECTS:murrex_fuzz_support>)
  add_dependencies(murrex_fuzzers ${ARG_NAME})
  target_compile_options(${ARG_NAME} PRIVATE -fsanitize-coverage=trace-pc)
  if(MURREX_UNITY)
    set_target_properties(${ARG_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    target_compile_options(${ARG_NAME} PRIVATE ${MURREX_UNITY_OPTIONS})
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  murrex_warnings(${ARG_NAME})
  if(NOT MURREX_SANITIZE)
    # A sanitizer build instruments everything already.
    target_compile_options(${ARG_NAME} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
      ${MURREX_LIGHT_FLAGS})
    target_link_options(${ARG_NAME} PRIVATE -fsanitize=address,undefined)
  endif()
  set(corpus ${PROJECT_SOURCE_DIR}/tests/data/${ARG_CORPUS})
  if(MURREX_LIBFUZZER)
    target_link_libraries(${ARG_NAME} PRIVATE ${MURREX_LIBFUZZER})
    # Our trace-pc hook replaces the runtime's.
    target_link_options(${ARG_NAME} PRIVATE -Wl,--allow-multiple-definition)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${ARG_CORPUS}-work)
    file(MAKE_DIRECTORY ${work})
    add_test(NAME ${ARG_TEST} COMMAND ${ARG_NAME} -runs=${ARG_RUNS} -max_len=${ARG_MAX_LEN} -seed=1 ${work} ${corpus})
  else()
    add_test(NAME ${ARG_TEST} COMMAND ${ARG_NAME} ${corpus})
  endif()
  set_tests_properties(${ARG_TEST} PROPERTIES LABELS fuzz
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
