# Helpers for declaring the project's targets.
#
#   murrex_library(NAME <target> [DIR <dir>] [DEPS <targets...>] [PRIVATE_DEPS ...])
#     A static library from every .cpp/.c under DIR (default: the current
#     folder). Its include root is the repository root, so code includes
#     "platform/foundation/RunLoop.h", "Classes/im/IMProtocol.h" and so on.
#
#   murrex_test(NAME <target> SOURCES ... DEPS ...)
#     A GoogleTest program registered with CTest through gtest_discover_tests;
#     its tests carry the program's name as label (ctest -L test_im).
#
#   murrex_bench(NAME <target> SOURCES ... DEPS ...)
#     A Google Benchmark program (built, never run by CI).

function(murrex_warnings target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${MURREX_WARNINGS}>)
endfunction()

function(murrex_library)
  cmake_parse_arguments(ARG "" "NAME;DIR" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.c)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(srcs)
    add_library(${ARG_NAME} STATIC ${srcs})
    target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    murrex_warnings(${ARG_NAME})
    if(MURREX_UNITY)
      set_target_properties(${ARG_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    endif()
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

function(murrex_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} murrex_testsupport GTest::gtest GTest::gmock)
  murrex_warnings(${ARG_NAME})
  gtest_discover_tests(${ARG_NAME}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "MURREX_SOURCE_DIR=${PROJECT_SOURCE_DIR};TZ=Asia/Shanghai" LABELS ${ARG_NAME}
    DISCOVERY_TIMEOUT 60)
endfunction()

function(murrex_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  murrex_warnings(${ARG_NAME})
endfunction()
