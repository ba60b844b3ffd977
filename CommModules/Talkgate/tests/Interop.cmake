# talkgate-client: the client facade on the real SIP stack as a command-line
# program (not a test), beside the test programs that run it.
add_executable(talkgate-client ${CMAKE_CURRENT_LIST_DIR}/TalkgateClientMain.cpp)
target_link_libraries(talkgate-client PRIVATE TalkgateSip)
set_target_properties(talkgate-client PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
  BUILD_RPATH "${KB_APP_DIR}")
