# cmake -DPROGRAM=<benchmark> -DAPP_DIR=<build>/app -P KbBenchSmoke.cmake
# The ctest entry of a benchmark's smoke run (kb_add_bench): the program runs,
# with KB_BENCH_SMOKE=1 from the entry's environment, in a temporary
# application folder of its own with links to what the build puts into the
# application folder and a program only reads (the benchmarks read the skins
# and the simulated site from the folder they start in, as scripts/bench
# starts them in build-bench/app); a test never runs in the build's own. It
# passes when the program ends with 0 and printed at least one
# "name: value unit" line.
cmake_minimum_required(VERSION 3.21)
if(NOT PROGRAM OR NOT APP_DIR)
  message(FATAL_ERROR "KbBenchSmoke.cmake: PROGRAM and APP_DIR are needed")
endif()
if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "${PROGRAM} was not built")
endif()
set(tmp "$ENV{TMPDIR}")
if(NOT tmp)
  set(tmp /tmp)
endif()
get_filename_component(name "${PROGRAM}" NAME)
string(RANDOM LENGTH 8 suffix)
set(folder "${tmp}/bench-${name}-${suffix}")
file(MAKE_DIRECTORY "${folder}")
# As tests/support/kbqttest/TestAppFolder.h's BuiltParts: the user's state
# (Conf, UserData, Log) is not among them and stays in the folder.
foreach(part Solutions Skin Sim Sound Talkgate Pagelet)
  if(EXISTS "${APP_DIR}/${part}")
    file(CREATE_LINK "${APP_DIR}/${part}" "${folder}/${part}" SYMBOLIC)
  endif()
endforeach()
set(ENV{XDG_CONFIG_HOME} "${folder}/xdg")
execute_process(COMMAND "${PROGRAM}"
  WORKING_DIRECTORY "${folder}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ECHO_OUTPUT_VARIABLE)
# The links are removed, not followed.
file(REMOVE_RECURSE "${folder}")
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${name} (KB_BENCH_SMOKE=1) ended with ${status}")
endif()
if(NOT output MATCHES "(^|\n)[A-Za-z0-9_]+: [^\n]")
  message(FATAL_ERROR "${name} (KB_BENCH_SMOKE=1) printed no \"name: value unit\" line")
endif()
