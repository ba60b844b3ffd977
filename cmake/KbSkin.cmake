# kb_add_skin(<module>): the module's Skin/ folder goes into the application
# folder's Skin/ at build time, by target <module>Skin, which the application
# folder, the module's target and its pages (<module>Pages, which the page
# tests link) depend on. Each shipped file has exactly
# one source, the module that owns it (tests/appfolder checks this). Layout of
# a module's Skin/ folder:
#   <skin>/<path>     Skin/<skin>/<path> (DustyBlue, White)
#   EverySkin/<path>  Skin/<skin>/<path> for every skin
#   <other>/<path>    Skin/<other>/<path> (theme1: the pictures of every skin)
# A file named *.in is written without ".in", with @KB_SKIN@ replaced by the
# skin it goes to.
set(KB_SKINS DustyBlue White)

function(kb_add_skin module)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/Skin)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/KbCopySkin.cmake)
  list(JOIN KB_SKINS "," skins)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${source}/*)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${module}Skin.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DKB_SKIN_SOURCE=${source} -DKB_SKIN_DEST=${KB_APP_DIR}/Skin -DKB_SKINS=${skins}
      -P ${script}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${script}
    COMMENT "Copying the skin of ${module}"
    VERBATIM)
  add_custom_target(${module}Skin ALL DEPENDS ${stamp})
  foreach(target ${module} ${module}Pages)
    if(TARGET ${target})
      add_dependencies(${target} ${module}Skin)
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KB_SKIN_TARGETS ${module}Skin)
  install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -DKB_SKIN_SOURCE=${source}
    \"-DKB_SKIN_DEST=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/Skin\" -DKB_SKINS=${skins} -P ${script})")
endfunction()
