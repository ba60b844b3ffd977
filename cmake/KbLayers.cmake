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
# fails the step. KbLayers.py does the reading.
#
# The linker checks the calls that no link line names (an upper header
# included by its path):
#  - every shared library (and module) under a lower folder is linked with
#    --no-undefined: a call into an upper library that its link does not
#    name fails that link instead of being resolved by whatever program
#    loads both;
#  - every static library under a lower folder is linked alone as well (all
#    of its objects, with what it links, into a module with --no-undefined,
#    CMakeFiles/kb_layers/lib<name>_linked_alone.so): a static library that
#    only a program outside the rules links calls up no more than a shared
#    one; the link line of that module is read by the first step too;
#  - a weak reference passes --no-undefined: once everything is built
#    (kb_layers_weak), a weak undefined symbol of a file under a lower folder
#    (library, program or object) that a file of an upper target defines
#    fails the build and is named.
# Included by KbProject.cmake before any module; stands alone (its test
# builds small projects with it). Needs the Ninja generator and CMake 3.24.
#
# What it cannot see:
#  - a name read at link time from a linker script;
#  - an upper library's file under another name (copied or linked by a
#    custom command);
#  - anything loaded at run time (dlopen, a plug-in loader) or looked up by
#    name (dlsym).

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
# with --no-undefined, its static libraries are linked alone so, and a
# build of everything fails on a weak reference of <lower> that <upper>
# defines.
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
  # What the weak-reference step reads: the files of the named targets that
  # a build of everything makes, and the rules.
  set(weak_content "${content}")
  set(weak_built "")
  set(weak_files "")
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
    set(is_lower FALSE)
    foreach(lower IN LISTS lowers)
      string(FIND "${folder}/" "${lower}" at)
      if(at EQUAL 0)
        set(is_lower TRUE)
      endif()
    endforeach()
    if(is_lower AND type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      target_link_options(${target} PRIVATE LINKER:--no-undefined)
    endif()
    set(line "${target}\t${folder}/\t")
    if(is_lower AND type STREQUAL "STATIC_LIBRARY")
      _kb_link_alone(${target} alone)
      list(APPEND waiting ${alone})
      string(APPEND content "${line}alone\t$<TARGET_FILE:${alone}>\n")
    endif()
    _kb_built_by_default(${target} built)
    if(built)
      list(APPEND weak_built ${target})
      string(APPEND weak_content "${line}object\t$<JOIN:$<TARGET_OBJECTS:${target}>,\n${line}object\t>\n")
      if(type STREQUAL "OBJECT_LIBRARY")
        list(APPEND weak_files $<TARGET_OBJECTS:${target}>)
      else()
        string(APPEND weak_content "${line}file\t$<TARGET_FILE:${target}>\n")
        list(APPEND weak_files $<TARGET_FILE:${target}>)
      endif()
    endif()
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

  # The weak references, once everything they could meet is built.
  set(weak_list ${CMAKE_BINARY_DIR}/CMakeFiles/kb_layers_weak.txt)
  set(weak_stamp ${CMAKE_BINARY_DIR}/CMakeFiles/kb_layers_weak.stamp)
  file(GENERATE OUTPUT ${weak_list} CONTENT "${weak_content}")
  set(nm "${CMAKE_NM}")
  if(NOT nm)
    find_program(KB_LAYERS_NM nm REQUIRED)
    set(nm ${KB_LAYERS_NM})
  endif()
  add_custom_command(OUTPUT ${weak_stamp}
    COMMAND ${KB_LAYERS_PYTHON3} ${script} --weak ${nm} ${weak_list} ${weak_stamp}
    DEPENDS ${script} ${weak_list} ${weak_files}
    COMMENT "Checking the layers on the weak references of the lower folders' files"
    VERBATIM)
  add_custom_target(kb_layers_weak ALL DEPENDS ${weak_stamp})
  if(weak_built)
    add_dependencies(kb_layers_weak ${weak_built})
  endif()
endfunction()

# A static library of a lower folder, linked alone (all of its objects, with
# what it links) into a module with --no-undefined, in the build folder's
# CMakeFiles/kb_layers/; <var> gets the module's target. Built whenever the
# library is built by default. A module takes only position-independent
# code: the library is compiled so (as the project compiles everything).
function(_kb_link_alone target var)
  if(CMAKE_VERSION VERSION_LESS 3.24)
    message(FATAL_ERROR "The layer guard (cmake/KbLayers.cmake) links each static library of a lower "
      "folder alone with $<LINK_LIBRARY:WHOLE_ARCHIVE,...>: it needs CMake 3.24 or later.")
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  set(source ${CMAKE_BINARY_DIR}/CMakeFiles/kb_layers/linked_alone.cpp)
  if("C" IN_LIST languages)
    set(source ${CMAKE_BINARY_DIR}/CMakeFiles/kb_layers/linked_alone.c)
  endif()
  file(CONFIGURE OUTPUT ${source} CONTENT
    "/* What each static library of a lower folder is linked with alone (cmake/KbLayers.cmake). */
extern int kb_layers_linked_alone;
")
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  set(alone ${target}_linked_alone)
  add_library(${alone} MODULE ${source})
  target_link_libraries(${alone} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
  target_link_options(${alone} PRIVATE LINKER:--no-undefined)
  set_target_properties(${alone} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/CMakeFiles/kb_layers)
  _kb_built_by_default(${target} built)
  if(NOT built)
    set_target_properties(${alone} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  set(${var} ${alone} PARENT_SCOPE)
endfunction()

# <var> is TRUE when a build of everything builds <target>.
function(_kb_built_by_default target var)
  get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
  get_target_property(dir ${target} SOURCE_DIR)
  get_property(dir_excluded DIRECTORY ${dir} PROPERTY EXCLUDE_FROM_ALL)
  if(excluded OR dir_excluded)
    set(${var} FALSE PARENT_SCOPE)
  else()
    set(${var} TRUE PARENT_SCOPE)
  endif()
endfunction()
