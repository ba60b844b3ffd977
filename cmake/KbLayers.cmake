# The project's layers: nothing under a lower folder links a target of an
# upper folder, directly or through anything. Checked on what the generator
# will link, not on the declarations: the first step of every build
# (kb_layers, which every target waits for; it runs again whenever
# build.ninja changes) reads the link line of each target under a lower
# folder as build.ninja holds it (`ninja -t compdb -x`: its objects,
# libraries and flags, whatever made them, with the words of its response
# file; the PRE_LINK and POST_BUILD steps joined to it are no part of the
# link) and fails when a word of it is a file of an upper target (by its
# file name, versions included), one of its objects (by its path) or an -l /
# --library name of one (-Wl, and -Xlinker forms too, -l:FILE and a file
# given with its option such as --just-symbols=FILE). An @FILE word is read
# as the linker reads it; one that cannot be read when the build begins
# fails the step. KbLayers.py does the reading. And every shared library
# (and module) under a lower folder is linked with --no-undefined: a call
# into an upper library that its link does not name (its header included by
# a path) fails that link instead of being resolved by whatever program
# loads both. Included by KbProject.cmake before any module; stands alone
# (its test builds small projects with it). Needs the Ninja generator.
#
# What it cannot see:
#  - what a static, object or interface library links, until a program or
#    shared library of a lower folder links it (the generator writes no
#    link line for them);
#  - a name read at link time from a linker script;
#  - an upper library's file under another name (copied or linked by a
#    custom command);
#  - anything loaded at run time (dlopen, a plug-in loader).

include_guard(GLOBAL)

# <var> gets the buildsystem targets of <dir> and its subdirectories.
function(_kb_targets_below dir var)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _kb_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()

# kb_forbid_links(<lower> <upper>): called in the root folder, after every
# module is added (folders relative to the root): the first build step
# fails when a target defined under <lower> is linked with a target defined
# under <upper>, and names both; the shared libraries under <lower> link
# with --no-undefined.
function(kb_forbid_links lower upper)
  get_property(rules GLOBAL PROPERTY _KB_LAYER_RULES)
  if(NOT rules)
    # After the root folder's other deferred calls, which may add targets.
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _kb_layer_guard)
  endif()
  set_property(GLOBAL APPEND PROPERTY _KB_LAYER_RULES "${lower}/|${upper}/")
endfunction()

# The list the guard reads (the rules, then every target of the folders
# they name, with its folder, the file its link line makes, its files and
# objects), and the guard's step.
function(_kb_layer_guard)
  if(NOT CMAKE_GENERATOR STREQUAL "Ninja")
    message(FATAL_ERROR "The layer guard (cmake/KbLayers.cmake) reads the link lines of build.ninja: "
      "configure with -G Ninja (the presets do).")
  endif()
  get_property(rules GLOBAL PROPERTY _KB_LAYER_RULES)
  set(content "")
  set(folders "")
  set(lowers "")
  foreach(rule IN LISTS rules)
    string(REPLACE "|" ";" pair "${rule}")
    list(APPEND folders ${pair})
    list(GET pair 0 lower)
    list(APPEND lowers ${lower})
    string(REPLACE "|" "\t" rule "${rule}")
    string(APPEND content "rule\t${rule}\n")
  endforeach()
  _kb_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(waiting "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND waiting ${target})
    endif()
    if(type MATCHES "^(INTERFACE_LIBRARY|UTILITY)$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
    set(named FALSE)
    foreach(rule_folder IN LISTS folders)
      string(FIND "${folder}/" "${rule_folder}" at)
      if(at EQUAL 0)
        set(named TRUE)
      endif()
    endforeach()
    if(NOT named)
      continue()
    endif()
    foreach(lower IN LISTS lowers)
      string(FIND "${folder}/" "${lower}" at)
      if(at EQUAL 0 AND type MATCHES "^(SHARED|MODULE)_LIBRARY$")
        target_link_options(${target} PRIVATE LINKER:--no-undefined)
      endif()
    endforeach()
    set(line "${target}\t${folder}/\t")
    string(APPEND content "${line}object\t$<JOIN:$<TARGET_OBJECTS:${target}>,\n${line}object\t>\n")
    if(NOT type STREQUAL "OBJECT_LIBRARY")
      string(APPEND content "${line}link\t$<TARGET_FILE:${target}>\n")
    endif()
    if(type MATCHES "^(STATIC|SHARED)_LIBRARY$")
      string(APPEND content "${line}file\t$<TARGET_LINKER_FILE:${target}>\n")
    endif()
    if(type STREQUAL "SHARED_LIBRARY")
      string(APPEND content "${line}file\t$<TARGET_SONAME_FILE:${target}>\n")
    endif()
  endforeach()
  set(list ${CMAKE_BINARY_DIR}/CMakeFiles/kb_layers.txt)
  set(stamp ${CMAKE_BINARY_DIR}/CMakeFiles/kb_layers.stamp)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/KbLayers.py)
  file(GENERATE OUTPUT ${list} CONTENT "${content}")
  # The distribution's python3: a version manager's shim costs seconds on a busy machine.
  find_program(KB_LAYERS_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(KB_LAYERS_PYTHON3 python3 REQUIRED)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${KB_LAYERS_PYTHON3} ${script} ${CMAKE_MAKE_PROGRAM} ${CMAKE_BINARY_DIR} ${list} ${stamp}
    DEPENDS ${script} ${list} ${CMAKE_BINARY_DIR}/build.ninja
    COMMENT "Checking the layers on the link lines of build.ninja"
    VERBATIM)
  add_custom_target(kb_layers ALL DEPENDS ${stamp})
  foreach(target IN LISTS waiting)
    add_dependencies(${target} kb_layers)
  endforeach()
endfunction()
