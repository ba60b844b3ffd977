# The project's layers: a lower folder's targets never link an upper
# folder's. Included by KbProject.cmake; stands alone (its test configures
# small projects with it).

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

# The names of targets that a property's value names, in any form a link
# can take: plainly (with plain true), and in generator expressions'
# arguments and conditions however deep they nest, lists of their own
# included ("$<$<CONFIG:Debug>:a;b>", $<BUILD_INTERFACE:a>,
# $<TARGET_FILE:a>, $<LINK_ONLY:a>, $<LINK_LIBRARY:feature,a>, ...). Names
# lie between "$<", ">", ":", "," and ";" ("::" belongs to a name).
function(_kb_targets_named value plain var)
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
    elseif(plain OR depth GREATER 0)
      string(REPLACE "::" "@KB_SCOPE@" chunk "${chunk}")
      string(REGEX REPLACE "[:,]" ";" chunk "${chunk}")
      string(REPLACE "@KB_SCOPE@" "::" chunk "${chunk}")
      foreach(name IN LISTS chunk)
        if(TARGET "${name}")
          list(APPEND names "${name}")
        endif()
      endforeach()
    endif()
  endforeach()
  set(${var} ${names} PARENT_SCOPE)
endfunction()

# The targets <target> links: through its links, private and interface, and
# through generator expressions elsewhere that bring in another target's
# file or objects (a link option, a source).
function(_kb_linked_targets target var)
  set(linked "")
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES INTERFACE_LINK_LIBRARIES_DIRECT
                   LINK_OPTIONS INTERFACE_LINK_OPTIONS SOURCES INTERFACE_SOURCES)
    get_target_property(value ${target} ${property})
    if(NOT value)
      continue()
    endif()
    # A plain name links only in a list of links (elsewhere it is a file or
    # an option).
    string(REGEX MATCH "LINK_LIBRARIES" plain ${property})
    _kb_targets_named("${value}" "${plain}" names)
    list(APPEND linked ${names})
  endforeach()
  set(${var} ${linked} PARENT_SCOPE)
endfunction()

# kb_forbid_links(<lower> <upper>): called once, after every module is added;
# the configuration fails when a target defined under the folder <lower>
# links (privately, publicly or through its interface, in whatever form: see
# _kb_targets_named) a target defined under the folder <upper> (both
# relative to the root): a lower layer that reaches up into the code built on
# it. Imported targets (Qt, GoogleTest) have no folder of the tree and are
# passed over.
function(kb_forbid_links lower upper)
  set(lower ${CMAKE_SOURCE_DIR}/${lower})
  set(upper ${CMAKE_SOURCE_DIR}/${upper})
  _kb_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(found "")
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX lower "${dir}" NORMALIZE below)
    if(NOT below)
      continue()
    endif()
    _kb_linked_targets(${target} linked)
    foreach(item IN LISTS linked)
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        set(item ${aliased})
      endif()
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(item_dir ${item} SOURCE_DIR)
      cmake_path(IS_PREFIX upper "${item_dir}" NORMALIZE above)
      if(above)
        list(APPEND found "${target} links ${item}")
      endif()
    endforeach()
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
