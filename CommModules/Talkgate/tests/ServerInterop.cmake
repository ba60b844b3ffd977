# The SIP server over the real SIP stack: its tests, the talkgate-server
# harness and the interop tests that run the harness against sipp.
kb_add_test(talkgate_sipserver_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SipServerTest.cpp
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
endif()
