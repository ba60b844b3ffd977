# cmake -DKB_SKIN_SOURCE=<module>/Skin -DKB_SKIN_DEST=<app>/Skin
#       -DKB_SKINS=<skin>,<skin> -P KbCopySkin.cmake
# Copies a module's skin folder as kb_add_skin (KbSkin.cmake) describes; a
# file whose content did not change keeps its time.
string(REPLACE "," ";" skins "${KB_SKINS}")

function(kb_copy_skin_file from to)
  if(to MATCHES "^(.*)\\.in$")
    configure_file("${KB_SKIN_SOURCE}/${from}" "${KB_SKIN_DEST}/${CMAKE_MATCH_1}" @ONLY)
  else()
    configure_file("${KB_SKIN_SOURCE}/${from}" "${KB_SKIN_DEST}/${to}" COPYONLY)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE "${KB_SKIN_SOURCE}" "${KB_SKIN_SOURCE}/*")
foreach(file IN LISTS files)
  if(file MATCHES "^EverySkin/(.*)$")
    set(path "${CMAKE_MATCH_1}")
    foreach(KB_SKIN IN LISTS skins)
      kb_copy_skin_file("${file}" "${KB_SKIN}/${path}")
    endforeach()
  else()
    string(REGEX MATCH "^[^/]+" KB_SKIN "${file}")
    kb_copy_skin_file("${file}" "${file}")
  endif()
endforeach()
