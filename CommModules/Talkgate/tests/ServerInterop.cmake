# The SIP server over the real SIP stack: its tests, the talkgate-server
# harness and the interop tests that run the harness against sipp.
kb_add_test(talkgate_sipserver_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SipServerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SipServerRegisterTest.cpp
  LIBS TalkgateServerSip TIMEOUT 60)

# Call routing of the SIP server against a recording port.
kb_add_test(talkgate_server_call_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SipServerCallTest.cpp
  LIBS TalkgateServerSip)

# Calls through the SIP server against sipp devices on loopback.
find_program(SIPP_PROGRAM sipp)
if(SIPP_PROGRAM)
  kb_add_test(talkgate_server_call_interop_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SipServerCallInteropTest.cpp
    LIBS TalkgateServerSip LABELS interop TIMEOUT 180)
  if(TARGET talkgate_server_call_interop_tests)
    add_dependencies(talkgate_server_call_interop_tests talkgate-server)
  endif()
endif()

# talkgate-server: the server facade on the real SIP stack as a command-line
# program (not a test), beside the test programs that run it.
add_executable(talkgate-server ${CMAKE_CURRENT_LIST_DIR}/TalkgateServerMain.cpp)
target_link_libraries(talkgate-server PRIVATE TalkgateServerSip)
set_target_properties(talkgate-server PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
  BUILD_RPATH "${KB_APP_DIR}")

# Both harnesses' --help.
kb_add_test(talkgate_harness_help_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HarnessHelpTest.cpp)
if(TARGET talkgate_harness_help_tests)
  add_dependencies(talkgate_harness_help_tests talkgate-server)
  if(TARGET talkgate-client)
    add_dependencies(talkgate_harness_help_tests talkgate-client)
  endif()
endif()

# Registration against sipp devices through the harness.
if(SIPP_PROGRAM)
  kb_add_test(talkgate_server_sipp_interop_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalkgateServerSippInteropTest.cpp
    LABELS interop TIMEOUT 180)
  if(TARGET talkgate_server_sipp_interop_tests)
    add_dependencies(talkgate_server_sipp_interop_tests talkgate-server)
  endif()
endif()

# The stack-log switch of "SipCfg.ini", in a folder of its own because the
# switched-on log is written to the working folder.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sipserver_log)
kb_add_test(talkgate_sipserver_log_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SipServerLogSwitchTest.cpp
  LIBS TalkgateServerSip Qt5::Core
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sipserver_log)

# A real user agent (twinkle-console) registered with the server answers a
# call from a sipp door station; the test skips itself without twinkle-console.
if(SIPP_PROGRAM)
  kb_add_test(talkgate_server_realua_interop_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalkgateServerRealUaTest.cpp
    LABELS interop TIMEOUT 60)
  if(TARGET talkgate_server_realua_interop_tests)
    add_dependencies(talkgate_server_realua_interop_tests talkgate-server)
  endif()
endif()
