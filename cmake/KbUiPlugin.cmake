# kb_add_ui_plugin: one UI plug-in with its own copy of the UI plug-in framework.
#
# The framework (plug-in root, abstract-UI holder, resource-manager registry,
# module-manager record theApp, module widget) is plain C++ under
# MainFrameModules/Rigwright/Controller/. Every plug-in compiles it into its own
# namespace, so that each library carries and exports its own theApp and
# nothing of one plug-in binds to another's. The plug-in's folder holds
# ModulePage.h, whose ModuleTraits say what differs between modules (page,
# refill moments, OnMsg answer, left-out getters, panel texts).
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
# modules (KB_BUILD_GUI=OFF), when the plug-in itself is not built. With
# tests on, an object library <Id>FrameworkProbe, linked together with the
# object library <Id>FrameworkRecord (the registry and record of this copy,
# which the plug-in links too), serves white-box tests.

set(KB_UI_FRAMEWORK_ROOT ${CMAKE_CURRENT_LIST_DIR}/../MainFrameModules/Rigwright)
set(KB_UI_FRAMEWORK_DIR ${KB_UI_FRAMEWORK_ROOT}/Controller)
set(KB_UI_PLUGIN_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/KbUiPlugin.map)
set(KB_UI_FRAMEWORK_SOURCES
  ${KB_UI_FRAMEWORK_DIR}/HostServices.h ${KB_UI_FRAMEWORK_DIR}/RecordOrder.h
  ${KB_UI_FRAMEWORK_DIR}/ModuleTraits.h
  ${KB_UI_FRAMEWORK_DIR}/CInterfaceSetManager.h ${KB_UI_FRAMEWORK_DIR}/WDXMoudleManager.h
  ${KB_UI_FRAMEWORK_DIR}/CPluginRoot.h ${KB_UI_FRAMEWORK_DIR}/CPluginRoot.cpp
  ${KB_UI_FRAMEWORK_DIR}/CAbstractUI.h ${KB_UI_FRAMEWORK_DIR}/CAbstractUI.cpp
  ${KB_UI_FRAMEWORK_DIR}/CModuleWidget.h ${KB_UI_FRAMEWORK_DIR}/CModuleWidget.cpp
  ${KB_UI_FRAMEWORK_DIR}/CModulePlaceholderPage.h ${KB_UI_FRAMEWORK_DIR}/CModulePlaceholderPage.cpp)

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
    ${CMAKE_CURRENT_SOURCE_DIR} ${KB_UI_FRAMEWORK_ROOT} ${identity_dir})
  target_link_libraries(${id}UiFramework INTERFACE Platform::KBPluginAPI Platform::KBGui Qt5::Widgets)
  # Without the GUI modules only the framework's interface is left, so that a
  # plug-in's pages can still be built and tested (under the sanitizers).
  if(NOT KB_BUILD_GUI)
    return()
  endif()

  # The registry and record of this copy, compiled once for the plug-in and
  # its probe.
  add_library(${id}FrameworkRecord OBJECT
    ${KB_UI_FRAMEWORK_DIR}/CInterfaceSetManager.cpp ${KB_UI_FRAMEWORK_DIR}/WDXMoudleManager.cpp)
  target_link_libraries(${id}FrameworkRecord PRIVATE ${id}UiFramework ${P_LIBS})

  add_library(${id} MODULE ${KB_UI_FRAMEWORK_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/ModulePage.h ${P_SOURCES})
  set_target_properties(${id} PROPERTIES
    AUTOMOC ON
    LIBRARY_OUTPUT_DIRECTORY ${KB_SOLUTIONS_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN;$ORIGIN/.."
    LINK_DEPENDS ${KB_UI_PLUGIN_EXPORTS})
  # Only the Qt entry points and theApp leave the library.
  target_link_options(${id} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined
    -Wl,--version-script=${KB_UI_PLUGIN_EXPORTS})
  target_link_libraries(${id} PRIVATE ${id}FrameworkRecord ${id}UiFramework ${P_LIBS})
  install(TARGETS ${id} LIBRARY DESTINATION Solutions)

  if(KB_BUILD_TESTS)
    # Linked together with ${id}FrameworkRecord.
    add_library(${id}FrameworkProbe OBJECT ${KB_UI_FRAMEWORK_ROOT}/tests/RegistryProbe.cpp)
    target_include_directories(${id}FrameworkProbe PRIVATE ${KB_UI_FRAMEWORK_ROOT}/tests)
    target_link_libraries(${id}FrameworkProbe PRIVATE ${id}UiFramework ${P_LIBS})
  endif()
endfunction()

# kb_add_page_bench(<name> PAGES <pages library> SOURCES ...
#   [LIBS ...] [INCLUDES ...] [DEFINES ...])
# A benchmark that builds a module's pages offscreen, with the host-side part
# of the framework (resource-manager registry, module-manager record, module
# widget) compiled in. Nothing is added when the pages library is not built.
function(kb_add_page_bench name)
  cmake_parse_arguments(B "" "PAGES" "SOURCES;LIBS;INCLUDES;DEFINES" ${ARGN})
  if(NOT TARGET ${B_PAGES})
    return()
  endif()
  kb_add_bench(${name} SOURCES ${B_SOURCES}
    ${KB_UI_FRAMEWORK_DIR}/CInterfaceSetManager.cpp ${KB_UI_FRAMEWORK_DIR}/WDXMoudleManager.cpp
    ${KB_UI_FRAMEWORK_DIR}/CModuleWidget.h ${KB_UI_FRAMEWORK_DIR}/CModuleWidget.cpp
    LIBS ${B_PAGES} ${B_LIBS})
  if(NOT TARGET ${name})
    return()
  endif()
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${B_INCLUDES})
  target_compile_definitions(${name} PRIVATE ${B_DEFINES})
endfunction()
