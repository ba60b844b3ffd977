# Shared CMake functions of the project.
include(GenerateExportHeader)

# kb_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s]
#             [WORKING_DIRECTORY dir] [ENV VAR=VALUE ...])
# One GoogleTest program, registered with ctest as one test, linked with the
# test-support library (tests/support). The default label is "unit"; widget
# tests add "gui", tests against a real peer "interop".
function(kb_add_test name)
  if(NOT KB_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT;WORKING_DIRECTORY" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # KB_TESTS=gui or nongui keeps a build folder to one half of the tests
  # (./test.sh runs the widget tests in the normal build and the rest under
  # the sanitizers, and builds nothing twice).
  # A test left out still exists as a target (modules may add to it), but it
  # is neither built by default nor registered with ctest.
  set(left_out OFF)
  if(KB_TESTS STREQUAL "gui" AND NOT "gui" IN_LIST T_LABELS)
    set(left_out ON)
  endif()
  if(KB_TESTS STREQUAL "nongui" AND "gui" IN_LIST T_LABELS)
    set(left_out ON)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endif()
  if(left_out)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  else()
    add_executable(${name} ${T_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} kbtestsupport GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${KB_APP_DIR};${KB_SOLUTIONS_DIR}")
  if(left_out)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  set(env QT_QPA_PLATFORM=offscreen
          KB_APP_DIR=${KB_APP_DIR}
          KB_SOURCE_DIR=${CMAKE_SOURCE_DIR}
          KB_TESTS_DIR=${CMAKE_BINARY_DIR}/tests
          ${T_ENV})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${env}")
endfunction()

# kb_add_tests_folder([folder]): a module's tests, declared in <folder>
# (default tests/) beside its sources, when tests are built.
function(kb_add_tests_folder)
  set(folder tests)
  if(ARGC GREATER 0)
    set(folder ${ARGV0})
  endif()
  if(KB_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
    add_subdirectory(${folder})
  endif()
endfunction()

# kb_add_bench(<name> SOURCES ... [LIBS ...])
# A benchmark program under build/benchmarks, linked with the test-support
# library; it prints "name: value unit" lines.
function(kb_add_bench name)
  if(NOT KB_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} kbtestsupport Threads::Threads)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks
    BUILD_RPATH "${KB_APP_DIR};${KB_SOLUTIONS_DIR}")
endfunction()

# kb_shared_library(<name> [ALIAS ns::name] SOURCES ... )
# A shared library in the application folder with an export header
# <name>_export.h (macro <NAME>_EXPORT) in the build tree.
function(kb_shared_library name)
  cmake_parse_arguments(L "" "ALIAS;EXPORT_MACRO" "SOURCES" ${ARGN})
  add_library(${name} SHARED ${L_SOURCES})
  if(L_ALIAS)
    add_library(${L_ALIAS} ALIAS ${name})
  endif()
  string(TOUPPER ${name} upper)
  if(NOT L_EXPORT_MACRO)
    set(L_EXPORT_MACRO ${upper}_EXPORT)
  endif()
  generate_export_header(${name}
    EXPORT_MACRO_NAME ${L_EXPORT_MACRO}
    EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/export/${name}_export.h)
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}/export>)
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${KB_APP_DIR}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${name} LIBRARY DESTINATION .)
endfunction()
