# Shared CMake functions of the project.
include(GenerateExportHeader)

include(GoogleTest)
# kb_forbid_links, and _kb_targets_below, which the functions below use too.
include(${CMAKE_CURRENT_LIST_DIR}/KbLayers.cmake)

# kb_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [APP_FOLDER]
#             [WORKING_DIRECTORY dir] [ENV VAR=VALUE ...] [RESOURCE_LOCK lock ...])
# One GoogleTest program, linked with the test-support library
# (tests/support). Each of its test cases is a ctest entry of its own, named
# <name>.<Suite>.<Case>, so that ctest spreads the cases over the cores and
# gives each its own time limit (TIMEOUT, default 120 s). The default label
# is "unit"; widget tests add "gui", tests against a real peer "interop",
# and tests that mean something only without the sanitizers (they count
# what the allocator does, say, which a sanitizer's allocator changes)
# "plain": a sanitized build leaves those out.
# APP_FOLDER (widget test programs, with kbqttestmain): the program runs,
# from before its application object to its end, in a temporary application
# folder of its own with the build's programs, plug-ins, skins and simulated
# site linked in (kbqttest/HostRun.h). A test never runs in the build's
# application folder: that is the user's, with their settings, alarms and
# operation log, and a client may be running from it.
# ctest asks the program for its cases (--gtest_list_tests) when it is newer
# than the list it made before, in the test's environment; building runs no
# test program. kb_test_resource_lock adds a lock after the call.
function(kb_add_test name)
  if(NOT KB_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "APP_FOLDER" "TIMEOUT;WORKING_DIRECTORY" "SOURCES;LIBS;LABELS;ENV;RESOURCE_LOCK" ${ARGN})
  if(T_APP_FOLDER)
    list(APPEND T_LIBS kbqttestappfolder)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # KB_TESTS=gui or nongui keeps a build folder to one half of the tests
  # (./test.sh runs the widget tests and the "plain" ones in the normal
  # build and the rest under the sanitizers, and builds nothing twice).
  # A test left out still exists as a target (modules may add to it), but it
  # is neither built by default nor registered with ctest.
  set(normal_half OFF)
  if("gui" IN_LIST T_LABELS OR "plain" IN_LIST T_LABELS)
    set(normal_half ON)
  endif()
  set(left_out OFF)
  if(KB_TESTS STREQUAL "gui" AND NOT normal_half)
    set(left_out ON)
  endif()
  if(KB_TESTS STREQUAL "nongui" AND normal_half)
    set(left_out ON)
  endif()
  if(KB_SANITIZE AND "plain" IN_LIST T_LABELS)
    set(left_out ON)
  endif()
  if(KB_TEST_PROGRAMS AND NOT name IN_LIST KB_TEST_PROGRAMS)
    set(left_out ON)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endif()
  cmake_path(IS_PREFIX KB_APP_DIR "${T_WORKING_DIRECTORY}" NORMALIZE in_app_dir)
  if(in_app_dir)
    message(FATAL_ERROR "kb_add_test(${name}): a test does not run in the application folder "
      "${KB_APP_DIR} (the user's); APP_FOLDER gives it one of its own")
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
  # A temporary folder of the build folder's own: Qt derives the System V keys
  # of named shared memory (the helper program "Pagelet"'s segments) from
  # files in it, so that the tests of two build folders run at the same time
  # never meet in a segment. RESOURCE_LOCK keeps the tests of
  # one build folder apart. A cache folder of its own too: that program's
  # lock (and the browser engine's cache) stays out of the user's home.
  set(tmp ${CMAKE_BINARY_DIR}/tests/tmp)
  set(cache ${CMAKE_BINARY_DIR}/tests/cache)
  file(MAKE_DIRECTORY ${tmp} ${cache})
  set(env QT_QPA_PLATFORM=offscreen
          KB_APP_DIR=${KB_APP_DIR}
          KB_SOURCE_DIR=${CMAKE_SOURCE_DIR}
          KB_TESTS_DIR=${CMAKE_BINARY_DIR}/tests
          TMPDIR=${tmp}
          XDG_CACHE_HOME=${cache}
          ${T_ENV})
  # The program runs, for the listing as for each case, through env(1) with
  # the test's environment: a widget test program makes its QApplication
  # before it reads its arguments, and so lists its cases only with the
  # platform it is tested on. env becomes the program (where "cmake -E env"
  # would stay its parent): a program that dies of a signal is reported by
  # ctest as such, and ctest's time limit kills the program itself.
  find_program(KB_ENV_PROGRAM env REQUIRED)
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR "${KB_ENV_PROGRAM};${env}"
    KB_TEST_LABELS "${T_LABELS}"
    KB_TEST_TIMEOUT ${T_TIMEOUT}
    KB_TEST_RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  # Listing a sanitized widget test program can take seconds on a busy
  # machine. A parameterized case is named by its generated name alone: the
  # printed value of a parameter may hold addresses, new at every listing.
  gtest_discover_tests(${name}
    TEST_PREFIX ${name}.
    WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    NO_PRETTY_VALUES)
  # The cases' properties, once every module has had its say (see
  # kb_test_resource_lock), in a ctest script read after the cases.
  cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
      CALL _kb_test_case_properties [[${name}]] [[${CMAKE_CURRENT_BINARY_DIR}]])")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
    ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
endfunction()

# kb_test_resource_lock(<lock> <test program> ...): no two cases that hold the
# same lock run at once. Test programs that are not registered (not built in
# this build folder) are passed over.
function(kb_test_resource_lock lock)
  foreach(name IN LISTS ARGN)
    if(TARGET ${name})
      set_property(TARGET ${name} APPEND PROPERTY KB_TEST_RESOURCE_LOCK ${lock})
    endif()
  endforeach()
endfunction()

# kb_test_registered(<test program> <var>): <var> is ON when the program's
# cases are registered with ctest in this build folder.
function(kb_test_registered name var)
  set(registered OFF)
  if(TARGET ${name})
    get_target_property(labels ${name} KB_TEST_LABELS)
    if(labels)
      set(registered ON)
    endif()
  endif()
  set(${var} ${registered} PARENT_SCOPE)
endfunction()

# kb_add_display_test(<name> <test program> <gtest filter> [LABELS label...]
#                     [RESOURCE_LOCK lock...]): the program's cases that need
# a real display (its own pixels, a message box, the platform's opener) run
# again on an Xvfb of their own (the xcb platform), as one ctest entry, in
# the test tree's folders; nothing where the program's cases are not
# registered in this build folder.
function(kb_add_display_test name program filter)
  cmake_parse_arguments(T "" "" "LABELS;RESOURCE_LOCK" ${ARGN})
  kb_test_registered(${program} registered)
  if(NOT registered)
    return()
  endif()
  if(NOT T_LABELS)
    set(T_LABELS gui)
  endif()
  set(tests ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name}
    COMMAND xvfb-run -a $<TARGET_FILE:${program}> --gtest_filter=${filter}
    WORKING_DIRECTORY ${tests})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;KB_APP_DIR=${KB_APP_DIR};KB_SOURCE_DIR=${CMAKE_SOURCE_DIR};KB_TESTS_DIR=${tests};TMPDIR=${tests}/tmp;XDG_CACHE_HOME=${tests}/cache")
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
endfunction()

# The tests run the distribution's python3 (its modules, python3-openpyxl
# say, are the packages the tests need), and each call would go through a
# version manager's shell script when one comes first on the PATH: seconds a
# call on a busy machine. Its folder comes first on the tests' PATH.
find_program(KB_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(KB_TEST_PATH_FIRST "")
if(KB_SYSTEM_PYTHON3)
  get_filename_component(KB_TEST_PATH_FIRST ${KB_SYSTEM_PYTHON3} DIRECTORY)
endif()

# Writes the ctest script that gives the discovered cases of the test program
# <name> its labels, time limit, environment and locks.
function(_kb_test_case_properties name dir)
  get_target_property(labels ${name} KB_TEST_LABELS)
  get_target_property(timeout ${name} KB_TEST_TIMEOUT)
  get_target_property(locks ${name} KB_TEST_RESOURCE_LOCK)
  get_target_property(emulator ${name} CROSSCOMPILING_EMULATOR)
  list(SUBLIST emulator 1 -1 env)
  set(properties "LABELS [==[${labels}]==] TIMEOUT ${timeout} ENVIRONMENT [==[${env}]==]")
  if(KB_TEST_PATH_FIRST)
    string(APPEND properties " ENVIRONMENT_MODIFICATION [==[PATH=path_list_prepend:${KB_TEST_PATH_FIRST}]==]")
  endif()
  if(locks)
    list(REMOVE_DUPLICATES locks)
    string(APPEND properties " RESOURCE_LOCK [==[${locks}]==]")
  endif()
  # A program not built yet stands as one failing entry <name>_NOT_BUILT,
  # which keeps the labels too, so that no run passes over it.
  file(GENERATE OUTPUT ${dir}/${name}_properties.cmake CONTENT
"if(NOT DEFINED ${name}_TESTS)
  set_tests_properties(${name}_NOT_BUILT PROPERTIES ${properties})
elseif(${name}_TESTS)
  set_tests_properties(\${${name}_TESTS} PROPERTIES ${properties})
endif()
")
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
# library; it prints "name: value unit" lines. In a test tree without the
# sanitizers (KB_BENCH_SMOKE_TESTS) it is built with that tree's flags and
# registered as the ctest entry bench.<name> (label "plain"), which runs it
# once with KB_BENCH_SMOKE=1 (bench/common/BenchSmoke.h: its smallest size,
# one sample, no goal) in an application folder of its own
# (cmake/KbBenchSmoke.cmake): a change that breaks a benchmark fails the
# tests.
function(kb_add_bench name)
  if(NOT KB_BUILD_BENCH AND NOT KB_BENCH_SMOKE_TESTS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} kbtestsupport Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench/common)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks
    BUILD_RPATH "${KB_APP_DIR};${KB_SOLUTIONS_DIR}")
  if(NOT KB_BENCH_SMOKE_TESTS)
    return()
  endif()
  set(tmp ${CMAKE_BINARY_DIR}/tests/tmp)
  set(cache ${CMAKE_BINARY_DIR}/tests/cache)
  file(MAKE_DIRECTORY ${tmp} ${cache})
  add_test(NAME bench.${name}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DAPP_DIR=${KB_APP_DIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/KbBenchSmoke.cmake
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set_tests_properties(bench.${name} PROPERTIES
    LABELS plain
    TIMEOUT 300
    ENVIRONMENT "KB_BENCH_SMOKE=1;QT_QPA_PLATFORM=offscreen;KB_APP_DIR=${KB_APP_DIR};KB_SOURCE_DIR=${CMAKE_SOURCE_DIR};KB_TESTS_DIR=${CMAKE_BINARY_DIR}/tests;TMPDIR=${tmp};XDG_CACHE_HOME=${cache}")
  if(KB_TEST_PATH_FIRST)
    set_tests_properties(bench.${name} PROPERTIES
      ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:${KB_TEST_PATH_FIRST}")
  endif()
endfunction()

# The client's program and the plug-ins it runs, built before the benchmark
# that runs them.
function(kb_bench_runs_client name)
  foreach(part WardexLite Hearth Rigwright Setwright Alertdeck Alertwright Quarry Alertplug)
    if(TARGET ${part})
      add_dependencies(${name} ${part})
    endif()
  endforeach()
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

# <var> gets the targets of the tree that compile sources (programs and
# libraries).
function(_kb_compiled_targets var)
  _kb_targets_below(${CMAKE_SOURCE_DIR} all)
  set(compiled "")
  foreach(target IN LISTS all)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      list(APPEND compiled ${target})
    endif()
  endforeach()
  set(${var} ${compiled} PARENT_SCOPE)
endfunction()

# Precompiled headers --------------------------------------------------------
# kb_precompile_headers(): called once, after every module is added; with
# -DKB_PCH=ON (default off, see there) each C++
# target of the tree reuses a precompiled header of its kind (cmake/pch/),
# made once per build tree by a small object library kb_pch_<kind>:
#   qt          Qt targets (using a Qt5:: target, also through another)
#   qt_test     Qt targets that also link GoogleTest (the test programs and
#               the libraries they share)
#   std         other libraries
#   std_test    other libraries that link GoogleTest
#   std_exe, std_test_exe  the same for programs
# GCC takes a precompiled header only when it was made with the same options
# and the same definitions of the macros it looks at, so the kinds follow the
# options: Qt's -fPIC makes every Qt target position-independent code, other
# libraries are -fPIC and other programs -fPIE. A target opts out with
# DISABLE_PRECOMPILE_HEADERS.
set(KB_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

# <var> gets the targets whose usage requirements (options, definitions)
# <target> compiles with: those it links and, through their interfaces, those
# they pass on ($<LINK_ONLY:...> passes on nothing to compile with).
function(_kb_usage_closure target var)
  set(seen "")
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  while(queue)
    list(POP_FRONT queue item)
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
      continue()
    endif()
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
  endwhile()
  set(${var} ${seen} PARENT_SCOPE)
endfunction()

# The object library that makes the precompiled header of <kind>.
function(_kb_pch_target kind)
  set(name kb_pch_${kind})
  if(TARGET ${name})
    return()
  endif()
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${KB_PCH_DIR}/KbPch.cpp)
  target_compile_options(${name} PRIVATE -fpch-preprocess)
  if(launcher)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
  endif()
  set(headers KbPchStd.h)
  set(qt_modules "")
  if(kind MATCHES "^qt")
    list(APPEND headers KbPchQt.h)
    # Qt Core's options and definitions, which every Qt target has; of the
    # other modules only the headers: GCC refuses a precompiled header made
    # with a definition the target lacks, and the QT_<MODULE>_LIB ones differ
    # between the targets of a kind.
    target_link_libraries(${name} PRIVATE Qt5::Core)
    set(qt_modules Gui Widgets)
  endif()
  if(kind MATCHES "test")
    list(APPEND headers KbPchTest.h)
    target_link_libraries(${name} PRIVATE GTest::gmock GTest::gtest)
  endif()
  if(kind STREQUAL "qt_test")
    list(APPEND headers KbPchQtTest.h)
    list(APPEND qt_modules Test)
  endif()
  foreach(module IN LISTS qt_modules)
    target_include_directories(${name} SYSTEM PRIVATE
      $<TARGET_PROPERTY:Qt5::${module},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  if(kind MATCHES "_exe$")
    # As a program is compiled: -fPIE, not an object library's -fPIC.
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${name} PRIVATE -fPIE)
  endif()
  list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:${KB_PCH_DIR}/\\1>")
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

function(kb_precompile_headers)
  # Off by default: on the machine it was measured on, loading the 60-220 MB
  # headers cost each source more system time than they saved in parsing.
  option(KB_PCH "Precompile the common standard, Qt and GoogleTest headers" OFF)
  if(NOT KB_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  # ccache caches a source that uses a GCC precompiled header only with this
  # sloppiness (added to that of the user's configuration) and with
  # -fpch-preprocess. time_macros lets a cached object keep the __DATE__ it
  # was compiled on.
  set(launcher "")
  if(KB_CCACHE)
    execute_process(COMMAND ${KB_CCACHE} --get-config sloppiness
      OUTPUT_VARIABLE sloppiness OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "," ";" sloppiness "${sloppiness}")
    list(APPEND sloppiness pch_defines time_macros)
    list(REMOVE_DUPLICATES sloppiness)
    list(JOIN sloppiness "," sloppiness)
    set(launcher env CCACHE_SLOPPINESS=${sloppiness} ${KB_CCACHE})
  endif()
  _kb_compiled_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
    get_target_property(sources ${target} SOURCES)
    if(disabled OR NOT sources MATCHES "\\.(cpp|cc|cxx)(;|$)")
      continue()
    endif()
    _kb_usage_closure(${target} links)
    set(kind std)
    if(links MATCHES "(^|;)Qt5::")
      set(kind qt)
    endif()
    if(links MATCHES "(^|;)GTest::")
      string(APPEND kind _test)
    endif()
    if(kind MATCHES "^std" AND type STREQUAL "EXECUTABLE")
      string(APPEND kind _exe)
    endif()
    _kb_pch_target(${kind})
    # CMake adds -Winvalid-pch: a header GCC does not take shows as a warning.
    target_precompile_headers(${target} REUSE_FROM kb_pch_${kind})
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
    if(launcher)
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
    endif()
    # The headers are C++: the target's C sources go without.
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.c$")
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
        set_source_files_properties(${source} TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# Forms ----------------------------------------------------------------------
# kb_uic_object_depends(): called once, after every module is added. AUTOUIC
# writes a form's ui_<name>.h where the source includes it from, but declares
# it to Ninja under the form's own subfolder: Ninja never learns that the
# autogen step rewrites the header it finds in an object's dependencies, and
# the first build after a form changes compiles the header it read before the
# step ran (the next build catches up). The source beside each form (same
# folder and name) depends on the form itself, so that its object is compiled
# again after the step, in the same build; it stays out of unity batches,
# whose objects do not take their sources' dependencies.
function(kb_uic_object_depends)
  _kb_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(uic ${target} AUTOUIC)
    get_target_property(sources ${target} SOURCES)
    if(NOT uic OR NOT sources MATCHES "\\.ui(;|$)")
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(absolute "")
    foreach(source IN LISTS sources)
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
      list(APPEND absolute ${source})
    endforeach()
    foreach(form IN LISTS absolute)
      if(NOT form MATCHES "\\.ui$")
        continue()
      endif()
      string(REGEX REPLACE "\\.ui$" ".cpp" beside ${form})
      if(beside IN_LIST absolute)
        set_property(SOURCE ${beside} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${form})
        set_property(SOURCE ${beside} TARGET_DIRECTORY ${target} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# Unity build ----------------------------------------------------------------
# kb_unity_build(): called once, after every module is added; with KB_UNITY
# (default on) every C and C++ target of the tree (libraries, plug-ins,
# programs, test programs; not the benchmarks) compiles its sources in
# batches, one compiler run per batch: most of the time of a source goes to
# parsing the Qt, standard and GoogleTest headers, which a batch parses
# once. A using-directive of a source reaches the sources after it in its
# batch: the order of a target's sources may matter. Batches of
# KB_UNITY_BATCH sources (KB_UNITY_TEST_BATCH for the programs and libraries
# under a tests/ folder); a batch holds the sources of one target only. Two
# sources of a target that define the same file-local name (a static
# function, a name in an anonymous namespace) cannot share a batch: one of
# them is renamed, or, for names that every source of a target defines by
# design (the log tag of each file), kb_unity_file_local names them.
function(kb_unity_build)
  option(KB_UNITY "Compile the sources in batches (unity build)" ON)
  set(KB_UNITY_BATCH 8 CACHE STRING "Sources per batch of a unity build")
  set(KB_UNITY_TEST_BATCH 8 CACHE STRING "Sources per batch of a unity build of the tests")
  if(NOT KB_UNITY)
    return()
  endif()
  get_property(no_unity GLOBAL PROPERTY KB_NO_UNITY)
  _kb_compiled_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${source_dir})
    # The benchmarks (built apart, in Release) keep one compiler run per
    # source: their files share many helper names.
    if("${folder}/" MATCHES "^bench/")
      continue()
    endif()
    # A target named by kb_no_unity keeps one object per source.
    if(target IN_LIST no_unity)
      continue()
    endif()
    set(batch ${KB_UNITY_BATCH})
    if("/${folder}/" MATCHES "/tests/")
      set(batch ${KB_UNITY_TEST_BATCH})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # A source that sets a Qt macro of its own before its includes
    # (QTEST_QPA_MOUSE_HANDLING, say) compiles alone: in a batch the first
    # source to include a header decides what it means for every source after
    # it, and the macro would reach those sources too.
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "\\$<")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      if(NOT EXISTS ${path})
        continue()
      endif()
      file(STRINGS ${path} qt_macros REGEX "^[ \t]*#[ \t]*define[ \t]+QT")
      if(qt_macros)
        set_property(SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
    # GCC takes every source of a batch for a header, and a test's class
    # deriving from its file's fixture for a header's type built on a
    # file-local one.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
    get_target_property(locals ${target} KB_UNITY_FILE_LOCAL)
    if(locals)
      # Each source of a batch sees the names as <name>_<its own id>.
      set(before "#ifndef KB_UNITY_LOCAL
#define KB_UNITY_JOIN(name, id) name##_##id
#define KB_UNITY_NAME(name, id) KB_UNITY_JOIN(name, id)
#define KB_UNITY_LOCAL(name) KB_UNITY_NAME(name, KB_UNITY_ID)
#endif")
      set(after "")
      foreach(name IN LISTS locals)
        string(APPEND before "\n#define ${name} KB_UNITY_LOCAL(${name})")
        string(APPEND after "#undef ${name}\n")
      endforeach()
      set_target_properties(${target} PROPERTIES UNITY_BUILD_UNIQUE_ID KB_UNITY_ID
        UNITY_BUILD_CODE_BEFORE_INCLUDE "${before}" UNITY_BUILD_CODE_AFTER_INCLUDE "${after}")
    endif()
  endforeach()
endfunction()

# kb_no_unity(<target> ...): targets (made here or later) that keep one object
# per source: an archive whose users link only the objects they reach.
function(kb_no_unity)
  set_property(GLOBAL APPEND PROPERTY KB_NO_UNITY ${ARGN})
endfunction()

# kb_unity_file_local(<target> <name> ...): names that each source of the
# target defines for itself by design (its log tag, say); in a unity batch
# each source keeps its own.
function(kb_unity_file_local target)
  set_property(TARGET ${target} APPEND PROPERTY KB_UNITY_FILE_LOCAL ${ARGN})
endfunction()
