# talkgate-client: the client facade on the real SIP stack as a command-line
# program (not a test), beside the test programs that run it.
add_executable(talkgate-client ${CMAKE_CURRENT_LIST_DIR}/TalkgateClientMain.cpp)
target_link_libraries(talkgate-client PRIVATE TalkgateSip)
set_target_properties(talkgate-client PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
  BUILD_RPATH "${KB_APP_DIR}")

# Interop tests against sipp (Debian sip-tester) on loopback; they run the
# harness above.
find_program(SIPP_PROGRAM sipp)
if(SIPP_PROGRAM)
  kb_add_test(talkgate_sipp_interop_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalkgateSippInteropTest.cpp
    LIBS TalkgateSip LABELS interop TIMEOUT 120)
  if(TARGET talkgate_sipp_interop_tests)
    add_dependencies(talkgate_sipp_interop_tests talkgate-client)
  endif()
endif()

# kamailio as registrar and proxy with baresip calling the harness through it.
find_program(KAMAILIO_PROGRAM kamailio PATHS /usr/sbin)
find_program(BARESIP_PROGRAM baresip)
if(KAMAILIO_PROGRAM AND BARESIP_PROGRAM)
  kb_add_test(talkgate_kamailio_interop_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalkgateKamailioInteropTest.cpp
    LABELS interop TIMEOUT 120)
  if(TARGET talkgate_kamailio_interop_tests)
    add_dependencies(talkgate_kamailio_interop_tests talkgate-client)
    target_compile_definitions(talkgate_kamailio_interop_tests PRIVATE
      KAMAILIO_PROGRAM="${KAMAILIO_PROGRAM}" BARESIP_PROGRAM="${BARESIP_PROGRAM}")
  endif()
endif()
