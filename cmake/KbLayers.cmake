# The project's layers: a lower folder's targets never link an upper
# folder's. Included by KbProject.cmake before any module; stands alone (its
# test configures small projects with it).
#
# What the guard sees: each lower target's link closure, followed through
# every target it reaches (in any folder, imported ones included, through
# their interface links and files), in the properties that link: the links
# (private, interface, direct), link options and flags, sources and
# interface sources. In them it finds
#  - a target by its name, however generator expressions wrap it, nest it
#    or split it ("$<1:u>p": each expression is taken as any of its
#    arguments, or nothing);
#  - an upper library by its file (a path, or an imported library's
#    location, named as the library's file is, versions after it included),
#    or by -l<name> / -l:<file> / --library=<name> (-Wl, and LINKER: and
#    SHELL: forms too);
# and it runs once every deferred call of the root folder has run.
#
# What it cannot see:
#  - a name that only the evaluation of an expression makes
#    ($<TARGET_PROPERTY:...>, $<LOWER_CASE:...>, $<GENEX_EVAL:...>), or that
#    comes from a file read at build time (a response file, a linker script);
#  - an upper library's file under another name (copied or linked by a
#    custom command), object files of an upper target named by their paths;
#  - links set by variables rather than properties (CMAKE_*_LINKER_FLAGS,
#    CMAKE_<LANG>_STANDARD_LIBRARIES, the link rule variables);
#  - an alias of a folder's own imported target, an imported executable,
#    and a folder's own imported target linked by that folder's
#    target_link_libraries to a target of another folder;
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

# Runs <command> [<arg>...] in the current folder once every deferred call
# of the folder that is not the guard's own has run (deferred calls may
# defer more; a round limit keeps two such waiters from waiting forever).
function(_kb_defer_last command)
  _kb_defer_round(0 ${command} ${ARGN})
endfunction()

function(_kb_defer_round round)
  set(arguments "")
  foreach(argument IN LISTS ARGN)
    string(APPEND arguments " [==[${argument}]==]")
  endforeach()
  cmake_language(EVAL CODE "cmake_language(DEFER ID kb_layers CALL _kb_run_last ${round} ${arguments})")
endfunction()

function(_kb_run_last round command)
  cmake_language(DEFER GET_CALL_IDS pending)
  list(FILTER pending EXCLUDE REGEX "^kb_layers$")
  if(pending AND round LESS 1000)
    math(EXPR round "${round} + 1")
    _kb_defer_round(${round} ${command} ${ARGN})
    return()
  endif()
  cmake_language(CALL ${command} ${ARGN})
endfunction()

# The configurations whose per-configuration properties count.
function(_kb_configurations target var)
  set(configs DEBUG RELEASE RELWITHDEBINFO MINSIZEREL NOCONFIG ${CMAKE_BUILD_TYPE} ${CMAKE_CONFIGURATION_TYPES})
  get_target_property(imported ${target} IMPORTED_CONFIGURATIONS)
  if(imported)
    list(APPEND configs ${imported})
  endif()
  string(TOUPPER "${configs}" configs)
  list(REMOVE_DUPLICATES configs)
  set(${var} ${configs} PARENT_SCOPE)
endfunction()

# The values of <target>'s properties that link, as a list of
# "<kind>|<value>" with the value's ";" written @KB_SEMI@. Kind "links": a
# list of links (a plain name there is a link); "options": options, flags
# and files (a name links there only inside a generator expression, a file
# and -l by their form); "sources" (a name links there only inside a
# generator expression, $<TARGET_OBJECTS:...>).
function(_kb_link_values target var)
  _kb_configurations(${target} configs)
  set(links LINK_LIBRARIES INTERFACE_LINK_LIBRARIES INTERFACE_LINK_LIBRARIES_DIRECT
            IMPORTED_LINK_INTERFACE_LIBRARIES IMPORTED_LINK_DEPENDENT_LIBRARIES)
  set(options LINK_OPTIONS INTERFACE_LINK_OPTIONS LINK_FLAGS STATIC_LIBRARY_OPTIONS IMPORTED_LOCATION
              IMPORTED_IMPLIB IMPORTED_OBJECTS)
  set(sources SOURCES INTERFACE_SOURCES)
  set(per_config IMPORTED_LINK_INTERFACE_LIBRARIES IMPORTED_LINK_DEPENDENT_LIBRARIES LINK_FLAGS
                 IMPORTED_LOCATION IMPORTED_IMPLIB IMPORTED_OBJECTS)
  set(values "")
  foreach(kind IN ITEMS links options sources)
    set(properties ${${kind}})
    foreach(property IN LISTS ${kind})
      if(property IN_LIST per_config)
        foreach(config IN LISTS configs)
          list(APPEND properties ${property}_${config})
        endforeach()
      endif()
    endforeach()
    foreach(property IN LISTS properties)
      get_target_property(value ${target} ${property})
      if(NOT value)
        continue()
      endif()
      string(REPLACE ";" "@KB_SEMI@" value "${value}")
      list(APPEND values "${kind}|${value}")
    endforeach()
  endforeach()
  set(${var} ${values} PARENT_SCOPE)
endfunction()

# ---- imported targets out of the root's sight ----
# An imported target is seen only in its own folder and below (unless it is
# GLOBAL), and the guard runs at the root: a folder that makes one keeps,
# as it ends, what its imported targets link, for the guard to read.
function(_kb_record_imported)
  get_property(names DIRECTORY PROPERTY IMPORTED_TARGETS)
  foreach(name IN LISTS names)
    get_target_property(global ${name} IMPORTED_GLOBAL)
    if(global)
      continue()
    endif()
    _kb_link_values(${name} values)
    set_property(GLOBAL PROPERTY "_KB_VALUES_${name}@${CMAKE_CURRENT_SOURCE_DIR}" "${values}")
    set_property(GLOBAL APPEND PROPERTY "_KB_IMPORTED_IN_${CMAKE_CURRENT_SOURCE_DIR}" "${name}")
  endforeach()
endfunction()

# Every add_library, a find_package's included: an imported target of a
# folder below the root has that folder record its imported targets.
function(add_library name)
  _add_library(${ARGV})
  if(NOT "IMPORTED" IN_LIST ARGN OR CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
    return()
  endif()
  get_property(recording GLOBAL PROPERTY "_KB_RECORDING_${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT recording)
    set_property(GLOBAL PROPERTY "_KB_RECORDING_${CMAKE_CURRENT_SOURCE_DIR}" TRUE)
    _kb_defer_last(_kb_record_imported)
  endif()
endfunction()

# ---- what a value names ----

# The names of targets that a value names in generator expressions'
# arguments and conditions, however deep they nest, lists of their own
# included ("$<$<CONFIG:Debug>:a;b>", $<BUILD_INTERFACE:a>, $<TARGET_FILE:a>,
# $<TARGET_OBJECTS:a>, $<LINK_LIBRARY:feature,a>, ...). Names lie between
# "$<", ">", ":", "," and ";" ("::" belongs to a name). <var> gets them
# whether they are targets or not.
function(_kb_names_in_expressions value var)
  string(REGEX MATCHALL "\\$<|>|[^$>]+|\\$" chunks "${value}")
  set(depth 0)
  set(names "")
  foreach(chunk IN LISTS chunks)
    if(chunk STREQUAL "$<")
      math(EXPR depth "${depth} + 1")
    elseif(chunk STREQUAL ">")
      if(depth GREATER 0)
        math(EXPR depth "${depth} - 1")
      endif()
    elseif(depth GREATER 0)
      string(REPLACE "@KB_SEMI@" ";" chunk "${chunk}")
      string(REPLACE "::" "@KB_SCOPE@" chunk "${chunk}")
      string(REGEX REPLACE "[:,]" ";" chunk "${chunk}")
      string(REPLACE "@KB_SCOPE@" "::" chunk "${chunk}")
      list(APPEND names ${chunk})
    endif()
  endforeach()
  set(${var} ${names} PARENT_SCOPE)
endfunction()

# The strings a value (";" written @KB_SEMI@) may come to once its
# generator expressions are evaluated, each expression, innermost first,
# taken as any of its arguments or as nothing ($<0:...> as nothing, $<1:x>
# as x, $<COMMA>, $<SEMICOLON> and $<ANGLE-R> as what they stand for). At
# most 256 strings: past that the rest stay as they are.
function(_kb_expansions value var)
  set(done "")
  set(todo "${value}")
  set(count 1)
  while(todo)
    list(POP_FRONT todo string)
    string(REGEX MATCH "\\$<[^$<>]*>" expression "${string}")
    if(NOT expression OR count GREATER 256)
      list(APPEND done "${string}")
      continue()
    endif()
    string(LENGTH "${expression}" length)
    math(EXPR length "${length} - 3")
    string(SUBSTRING "${expression}" 2 ${length} inner)
    string(FIND "${inner}" ":" colon)
    if(colon EQUAL -1)
      set(results "")
      if(inner STREQUAL "COMMA")
        set(results ",")
      elseif(inner STREQUAL "SEMICOLON")
        set(results "@KB_SEMI@")
      elseif(inner STREQUAL "ANGLE-R")
        set(results ">")
      endif()
    else()
      string(SUBSTRING "${inner}" 0 ${colon} condition)
      math(EXPR colon "${colon} + 1")
      string(SUBSTRING "${inner}" ${colon} -1 arguments)
      if(condition STREQUAL "0")
        set(results "")
      elseif(condition STREQUAL "1")
        set(results "${arguments}")
      else()
        string(REPLACE "," ";" results "${arguments}")
        list(PREPEND results "@KB_NOTHING@")
      endif()
    endif()
    if(results STREQUAL "")
      set(results "@KB_NOTHING@")
    endif()
    string(FIND "${string}" "${expression}" at)
    string(SUBSTRING "${string}" 0 ${at} before)
    string(LENGTH "${expression}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${string}" ${at} -1 after)
    foreach(result IN LISTS results)
      string(REPLACE "@KB_NOTHING@" "" result "${result}")
      list(APPEND todo "${before}${result}${after}")
      math(EXPR count "${count} + 1")
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES done)
  set(${var} ${done} PARENT_SCOPE)
endfunction()

# <var> gets the target a name stands for as seen from the folder <dir>:
# a folder's own imported target (recorded) as "<name>@<folder>", any
# other target by its name (an alias by the target it stands for); empty
# when the name is no target.
function(_kb_resolve name dir var)
  set(${var} "" PARENT_SCOPE)
  if(name STREQUAL "" OR name MATCHES "^[-/$]")
    return()
  endif()
  while(dir AND NOT dir STREQUAL CMAKE_SOURCE_DIR)
    get_property(imported GLOBAL PROPERTY "_KB_IMPORTED_IN_${dir}")
    if(name IN_LIST imported)
      set(${var} "${name}@${dir}" PARENT_SCOPE)
      return()
    endif()
    get_filename_component(parent "${dir}" DIRECTORY)
    if(parent STREQUAL dir)
      break()
    endif()
    set(dir "${parent}")
  endwhile()
  if(NOT TARGET "${name}")
    return()
  endif()
  get_target_property(aliased "${name}" ALIASED_TARGET)
  if(aliased)
    set(name "${aliased}")
  endif()
  set(${var} "${name}" PARENT_SCOPE)
endfunction()

# What <id> (a target, or a recorded imported one) reaches directly:
# "t|<id>" for a target, "u|<upper target>|<how>" for an upper library
# reached by its file or by -l (_kb_upper_tables made the tables). Kept
# once made.
function(_kb_direct_reaches id var)
  # Kept for the upper folder they were made for.
  get_property(upper GLOBAL PROPERTY _KB_UPPER)
  set(key "_KB_REACHES_${upper}|${id}")
  get_property(known GLOBAL PROPERTY "${key}" SET)
  if(known)
    get_property(reaches GLOBAL PROPERTY "${key}")
    set(${var} ${reaches} PARENT_SCOPE)
    return()
  endif()
  if(id MATCHES "^(.+)@(/.*)$")
    set(dir "${CMAKE_MATCH_2}")
    get_property(values GLOBAL PROPERTY "_KB_VALUES_${id}")
  else()
    get_target_property(dir ${id} SOURCE_DIR)
    get_target_property(imported ${id} IMPORTED)
    if(imported)
      set(dir "${CMAKE_SOURCE_DIR}")
    endif()
    _kb_link_values(${id} values)
  endif()
  set(reaches "")
  foreach(entry IN LISTS values)
    string(REGEX MATCH "^[a-z]+" kind "${entry}")
    string(REGEX REPLACE "^[a-z]+\\|" "" value "${entry}")
    _kb_names_in_expressions("${value}" names)
    if(NOT kind STREQUAL "sources")
      _kb_expansions("${value}" strings)
      foreach(string IN LISTS strings)
        string(REPLACE "@KB_SEMI@" ";" items "${string}")
        foreach(item IN LISTS items)
          string(STRIP "${item}" item)
          if(kind STREQUAL "links")
            list(APPEND names "${item}")
          endif()
          _kb_upper_files_reached("${item}" found)
          list(APPEND reaches ${found})
        endforeach()
      endforeach()
    endif()
    list(REMOVE_DUPLICATES names)
    foreach(name IN LISTS names)
      _kb_resolve("${name}" "${dir}" target)
      if(target)
        list(APPEND reaches "t|${target}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES reaches)
  set_property(GLOBAL PROPERTY "${key}" "${reaches}")
  set(${var} ${reaches} PARENT_SCOPE)
endfunction()

# The upper libraries one item of a link or an option reaches by its form,
# as "u|<upper target>|<how>": a word named as the library's file (a path,
# an imported location), or a library asked for by name (-l<name>,
# -l:<file>, --library=<name>, also inside -Wl, LINKER: and SHELL:).
function(_kb_upper_files_reached item var)
  get_property(any_file GLOBAL PROPERTY _KB_UPPER_ANY_FILE)
  get_property(any_name GLOBAL PROPERTY _KB_UPPER_ANY_NAME)
  string(REGEX REPLACE "^(LINKER|SHELL):" "" item "${item}")
  string(REGEX REPLACE "[, \t\n]+" ";" words "${item}")
  set(reaches "")
  set(library_next FALSE)
  foreach(word IN LISTS words)
    set(name "")
    set(file "")
    if(library_next)
      set(name "${word}")
      set(library_next FALSE)
    elseif(word STREQUAL "-l" OR word STREQUAL "--library")
      set(library_next TRUE)
    elseif(word MATCHES "^(-l|--library=)(.+)$")
      set(name "${CMAKE_MATCH_2}")
    elseif(NOT word MATCHES "^-")
      get_filename_component(file "${word}" NAME)
    endif()
    if(name MATCHES "^:(.+)$")
      set(file "${CMAKE_MATCH_1}")
      set(name "")
    endif()
    if(name AND name IN_LIST any_name)
      get_property(ups GLOBAL PROPERTY _KB_UPPER_TARGETS)
      foreach(up IN LISTS ups)
        get_property(names GLOBAL PROPERTY "_KB_UPPER_NAMES_${up}")
        if(name IN_LIST names)
          list(APPEND reaches "u|${up}|by -l${name}")
        endif()
      endforeach()
    elseif(file)
      # A shared library's file with its versions after it.
      string(REGEX REPLACE "(\\.[0-9]+)+$" "" unversioned "${file}")
      if(NOT file IN_LIST any_file AND NOT unversioned IN_LIST any_file)
        continue()
      endif()
      get_property(ups GLOBAL PROPERTY _KB_UPPER_TARGETS)
      foreach(up IN LISTS ups)
        get_property(files GLOBAL PROPERTY "_KB_UPPER_FILES_${up}")
        if(file IN_LIST files OR unversioned IN_LIST files)
          list(APPEND reaches "u|${up}|by its file ${file}")
        endif()
      endforeach()
    endif()
  endforeach()
  set(${var} ${reaches} PARENT_SCOPE)
endfunction()

# For each upper library target, the names it is asked for by (-l) and the
# names of the files it makes (as the target's type and properties make
# them); kept in global properties for _kb_upper_files_reached.
function(_kb_upper_tables upper upper_targets)
  set_property(GLOBAL PROPERTY _KB_UPPER "${upper}")
  set_property(GLOBAL PROPERTY _KB_UPPER_TARGETS ${upper_targets})
  set(any_name "")
  set(any_file "")
  foreach(target IN LISTS upper_targets)
    _kb_library_names(${target} names files)
    set_property(GLOBAL PROPERTY "_KB_UPPER_NAMES_${target}" ${names})
    set_property(GLOBAL PROPERTY "_KB_UPPER_FILES_${target}" ${files})
    list(APPEND any_name ${names})
    list(APPEND any_file ${files})
  endforeach()
  set_property(GLOBAL PROPERTY _KB_UPPER_ANY_NAME ${any_name})
  set_property(GLOBAL PROPERTY _KB_UPPER_ANY_FILE "${any_file}")
endfunction()

# <names_var> gets the names an upper library target is asked for by (-l),
# <files_var> the names of the files it makes.
function(_kb_library_names target names_var files_var)
  set(${names_var} "" PARENT_SCOPE)
  set(${files_var} "" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    set(kind STATIC_LIBRARY)
    set(output ARCHIVE)
  elseif(type STREQUAL "SHARED_LIBRARY")
    set(kind SHARED_LIBRARY)
    set(output LIBRARY)
  elseif(type STREQUAL "MODULE_LIBRARY")
    set(kind SHARED_MODULE)
    set(output LIBRARY)
  else()
    return()
  endif()
  _kb_configurations(${target} configs)
  set(names ${target})
  foreach(property IN ITEMS OUTPUT_NAME ${output}_OUTPUT_NAME)
    foreach(suffix IN ITEMS "" ${configs})
      if(suffix)
        set(suffix "_${suffix}")
      endif()
      get_target_property(name ${target} ${property}${suffix})
      if(name)
        list(APPEND names ${name})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  get_target_property(prefix ${target} PREFIX)
  if(NOT prefix)
    set(prefix "${CMAKE_${kind}_PREFIX}")
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    set(suffix "${CMAKE_${kind}_SUFFIX}")
  endif()
  set(files "")
  foreach(name IN LISTS names)
    list(APPEND files "${prefix}${name}${suffix}")
  endforeach()
  set(${names_var} ${names} PARENT_SCOPE)
  set(${files_var} ${files} PARENT_SCOPE)
endfunction()

# The check itself (see kb_forbid_links).
function(_kb_check_links lower upper)
  _kb_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(upper_targets "")
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX upper "${dir}" NORMALIZE above)
    if(above)
      list(APPEND upper_targets ${target})
    endif()
  endforeach()
  _kb_upper_tables("${upper}" "${upper_targets}")
  set(found "")
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX lower "${dir}" NORMALIZE below)
    if(NOT below)
      continue()
    endif()
    # Breadth first through the closure, which stops at an upper target;
    # via holds, for each target reached, the one it was reached from.
    set(seen ${target})
    set(via ${target})
    set(queue ${target})
    while(queue)
      list(POP_FRONT queue from)
      set(path "")
      set(step "${from}")
      while(NOT step STREQUAL target)
        if(step MATCHES "^(.+)@(.+)$")
          file(RELATIVE_PATH dir ${CMAKE_SOURCE_DIR} "${CMAKE_MATCH_2}")
          list(PREPEND path "${CMAKE_MATCH_1} of ${dir}/")
        else()
          list(PREPEND path "${step}")
        endif()
        list(FIND seen "${step}" at)
        list(GET via ${at} step)
      endwhile()
      if(path)
        list(JOIN path ", " path)
        set(path " (through ${path})")
      endif()
      _kb_direct_reaches("${from}" reaches)
      foreach(reach IN LISTS reaches)
        if(reach MATCHES "^u\\|([^|]*)\\|(.*)$")
          list(APPEND found "${target} links ${CMAKE_MATCH_1} (${CMAKE_MATCH_2})${path}")
          continue()
        endif()
        string(SUBSTRING "${reach}" 2 -1 what)
        if(what IN_LIST upper_targets)
          list(APPEND found "${target} links ${what}${path}")
        elseif(NOT what IN_LIST seen)
          list(APPEND seen "${what}")
          list(APPEND via "${from}")
          list(APPEND queue "${what}")
        endif()
      endforeach()
    endwhile()
  endforeach()
  if(found)
    list(REMOVE_DUPLICATES found)
    list(JOIN found "\n  " found)
    file(RELATIVE_PATH lower_name ${CMAKE_SOURCE_DIR} ${lower})
    file(RELATIVE_PATH upper_name ${CMAKE_SOURCE_DIR} ${upper})
    message(FATAL_ERROR "A target under ${lower_name}/ links one under ${upper_name}/, which is built on it:\n  ${found}\n"
      "Move what both need below ${lower_name}/ (Base/ holds the project's own low-level code).")
  endif()
endfunction()

# kb_forbid_links(<lower> <upper>): called once in the root folder, after
# every module is added; the configuration fails when a target defined
# under the folder <lower> links, in whatever form the guard sees (above),
# a target defined under the folder <upper> (both relative to the root): a
# lower layer that reaches up into the code built on it. The check runs
# after the root folder's deferred calls (a deferred link counts too).
function(kb_forbid_links lower upper)
  _kb_defer_last(_kb_check_links ${CMAKE_SOURCE_DIR}/${lower} ${CMAKE_SOURCE_DIR}/${upper})
endfunction()
