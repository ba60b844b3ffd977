# kb_add_ui_plugin: one UI plug-in with its own copy of the UI plug-in framework.
#
# The framework is plain C++ under MainFrameModules/Rigwright/Controller/,
# whose CMakeLists.txt lists its sources; that folder is added with the first
# plug-in, whichever modules are built. Every plug-in compiles the framework
# into its own namespace, so that each library carries and exports its own
# theApp and nothing of one plug-in binds to another's. The plug-in's folder
# holds ModulePage.h, whose ModuleTraits say what differs between modules
# (page, refill moments, OnMsg answer, left-out getters, panel texts).
#
# kb_add_ui_plugin(<Id>
#   WIDGET_CLASS <class>                        module widget class, in namespace <Id>
#   [WIDGET_INTERFACE IAbstractWidgetManager]   default IAbstractWidget
#   [SOURCES ...] [LIBS ...])
#
# The library lands in ${KB_SOLUTIONS_DIR} as lib<Id>.so and exports only
# qt_plugin_instance, qt_plugin_query_metadata and theApp. The interface
# target <Id>UiFramework carries the plug-in's identity and include paths for
# other sources that use its framework copy; it exists also without the GUI
# modules (KB_BUILD_GUI=OFF), when the plug-in itself is not built. The object
# library <Id>Framework is that copy, compiled once: the plug-in links it, and
# so do the plug-in's tests and benchmarks, which then hold its theApp too.

get_filename_component(KB_UI_FRAMEWORK_DIR ${CMAKE_CURRENT_LIST_DIR}/../MainFrameModules/Rigwright/Controller
  ABSOLUTE)
set(KB_UI_PLUGIN_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/KbUiPlugin.map)
if(NOT TARGET ui_framework_fake_host)
  add_subdirectory(${KB_UI_FRAMEWORK_DIR} ${CMAKE_BINARY_DIR}/MainFrameModules/Rigwright/Controller)
endif()

function(kb_add_ui_plugin id)
  cmake_parse_arguments(P "" "WIDGET_CLASS;WIDGET_INTERFACE" "SOURCES;LIBS" ${ARGN})
  if(NOT P_WIDGET_CLASS)
    message(FATAL_ERROR "kb_add_ui_plugin(${id}): WIDGET_CLASS is required")
  endif()
  set(KB_ID ${id})
  set(KB_WIDGET_CLASS ${P_WIDGET_CLASS})
  set(KB_WIDGET_INTERFACE IAbstractWidget)
  if(P_WIDGET_INTERFACE)
    set(KB_WIDGET_INTERFACE ${P_WIDGET_INTERFACE})
  endif()

  # The names the host sees, and the metadata.
  set(identity_dir ${CMAKE_CURRENT_BINARY_DIR}/UiPlugin)
  configure_file(${KB_UI_FRAMEWORK_DIR}/UiPluginIdentity.h.in ${identity_dir}/UiPluginIdentity.h @ONLY)
  configure_file(${KB_UI_FRAMEWORK_DIR}/UiPluginMetadata.json.in ${identity_dir}/UiPluginMetadata.json @ONLY)

  # The plug-in's own folder comes first: its ModulePage.h is the one found.
  add_library(${id}UiFramework INTERFACE)
  target_include_directories(${id}UiFramework INTERFACE
    ${CMAKE_CURRENT_SOURCE_DIR} ${KB_UI_FRAMEWORK_DIR} ${identity_dir})
  target_link_libraries(${id}UiFramework INTERFACE Platform::KBPluginAPI Platform::KBGui Qt5::Widgets)

  # Built only for what links it: without the GUI modules, the plug-in's tests.
  get_property(framework_sources GLOBAL PROPERTY KB_UI_FRAMEWORK_SOURCES)
  add_library(${id}Framework OBJECT EXCLUDE_FROM_ALL ${framework_sources} ${CMAKE_CURRENT_SOURCE_DIR}/ModulePage.h)
  set_target_properties(${id}Framework PROPERTIES AUTOMOC ON)
  target_link_libraries(${id}Framework PUBLIC ${id}UiFramework ${P_LIBS})
  # Without the GUI modules only the framework is left, so that a plug-in's
  # pages can still be built and tested (under the sanitizers).
  if(NOT KB_BUILD_GUI)
    return()
  endif()

  add_library(${id} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/ModulePage.h ${P_SOURCES})
  set_target_properties(${id} PROPERTIES
    AUTOMOC ON
    LINKER_LANGUAGE CXX
    LIBRARY_OUTPUT_DIRECTORY ${KB_SOLUTIONS_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN;$ORIGIN/.."
    LINK_DEPENDS ${KB_UI_PLUGIN_EXPORTS})
  # Only the Qt entry points and theApp leave the library.
  target_link_options(${id} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined
    -Wl,--version-script=${KB_UI_PLUGIN_EXPORTS})
  target_link_libraries(${id} PRIVATE ${id}Framework ${P_LIBS})
  install(TARGETS ${id} LIBRARY DESTINATION Solutions)
endfunction()

# kb_add_page_bench(<name> PLUGIN <Id> SOURCES ...
#   [LIBS ...] [INCLUDES ...] [DEFINES ...])
# A benchmark that builds a module's pages offscreen, with the plug-in's copy
# of the framework (and so its theApp) linked in, and the framework's fake
# host at hand. Nothing is added when the copy is not built.
function(kb_add_page_bench name)
  cmake_parse_arguments(B "" "PLUGIN" "SOURCES;LIBS;INCLUDES;DEFINES" ${ARGN})
  if(NOT TARGET ${B_PLUGIN}Framework)
    return()
  endif()
  kb_add_bench(${name} SOURCES ${B_SOURCES} LIBS ${B_PLUGIN}Framework ui_framework_fake_host ${B_LIBS})
  if(NOT TARGET ${name})
    return()
  endif()
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${B_INCLUDES})
  target_compile_definitions(${name} PRIVATE ${B_DEFINES})
endfunction()
