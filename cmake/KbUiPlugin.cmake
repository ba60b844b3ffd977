# kb_add_ui_plugin: one UI plug-in with its own copy of the UI plug-in framework.
#
# The framework (plug-in root, abstract-UI holder, resource-manager registry,
# module-manager record theApp, module widget) is one set of source templates
# under MainFrameModules/Rigwright/Controller/. Every plug-in compiles its own
# copy in its own namespace, so that each library carries and exports its own
# theApp and nothing of one plug-in binds to another's.
#
# kb_add_ui_plugin(<Id>
#   WIDGET_CLASS <class>                 module widget class, in namespace <Id>
#   [WIDGET_INTERFACE IAbstractWidgetManager]   default IAbstractWidget
#   [ABSENT_GETTERS <getter>...]         registry getters this copy leaves out
#   [RECORD_EXTRA_GETTERS <getter>...]   further record members it fills
#                                        (asked right after GetACSCardIssuer)
#   [RECORD_EXTRA_BYTE]                  one byte-sized member after the record
#   REFILL EVERY_REQUEST|WHILE_NO_MAIN_DLG|ON_PAGE_CREATION|CONSTRUCTOR_ONLY
#   ON_MSG TRUE|PAGE_EXISTS
#   [PANEL_NAME text]                    translated in the context QObject
#   [PANEL_DETAILS text]                 translated in the widget's context
#   [NORMAL_IMAGE path]                  also the hover image
#   [TAB_NAME text] [TAB_NAME_TRANSLATED]   widget's context when translated
#   [MENU_NAME text]                     translated in the context QObject
#   [MENU_ICON Normal=path Active=path Selected=path Disabled=path]
#   [PAGE_HEADER header]                 the module's ModulePage.h (page type
#                                        and the widget's hooks); without it a
#                                        placeholder page shows the module name
#   [PLACEHOLDER_BASE QWidget|QDialog]   base class of that placeholder
#   [SOURCES ...] [LIBS ...])
#
# The library lands in ${KB_SOLUTIONS_DIR} as lib<Id>.so and exports only
# qt_plugin_instance, qt_plugin_query_metadata and theApp. With tests on, an
# object library <Id>FrameworkProbe holds the registry and record of this copy
# for white-box tests.

set(KB_UI_FRAMEWORK_DIR ${CMAKE_CURRENT_LIST_DIR}/../MainFrameModules/Rigwright/Controller)
set(KB_UI_PROBE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/../MainFrameModules/Rigwright/tests/RegistryProbe.cpp.in)

# The "WDXPluginManager" slots the registry reads: slot|result type|getter.
set(KB_UI_GETTERS
  "2|Quelt::IQUELTEntity*|GetQUELT"
  "3|void*|GetXSDKGeneral"
  "4|void*|GetQUELTUser"
  "5|void*|GetQUELTAlarm"
  "6|void*|GetQUELTDevConfig"
  "7|void*|GetXSDKDevConfigEx"
  "8|void*|GetQUELTPOS"
  "9|void*|GetQUELTDeviceManager"
  "10|KWDXLogic::IDeviceManager*|GetDeviceManager"
  "11|KWDXModel::GroupTreeModel*|GetGroupTreeModel"
  "12|void*|GetRegionTreeModel"
  "13|void*|GetAccessControl"
  "14|void*|GetMonitor"
  "15|void*|GetAlarmManager"
  "16|KWDXModel::ACSTreeModelExpand*|GetACSTreeModelExpand"
  "17|void*|GetUserDataManager"
  "18|void*|GetVideoWall"
  "19|void*|GetVideoTalk"
  "22|DCM::IRenderComponent*|GetRenderComponent"
  "23|void*|GetRenderInstance"
  "24|DCM::IRealStreamComponent*|GetRealStreamComponent"
  "25|void*|GetRealStreamInstance"
  "26|DCM::ITalkStreamComponent*|GetTalkStreamComponent"
  "27|void*|GetTalkStreamInstance"
  "28|void*|GetKickoffComponent"
  "29|void*|GetKickoffInstance"
  "30|void*|GetPicAccessComponent"
  "31|void*|GetRecordAccessComponent"
  "32|void*|GetRecordAccessInstance"
  "33|DCM::IIvsDrawComponent*|GetIvsDrawComponent"
  "34|void*|GetIvsDrawInstance"
  "35|DCM::IPlaybackComponent*|GetPlaybackComponent"
  "36|void*|GetPlaybackInstance"
  "37|DCM::CQueryComponent*|GetQueryComponent"
  "38|void*|GetDownloadComponent"
  "39|void*|GetDownloadInstance"
  "40|void*|GetPtzComponent"
  "41|void*|GetPtzInstance"
  "42|void*|GetClientLogSearchComponent"
  "43|void*|GetDevLogSearchComponent"
  "44|void*|GetDevLogSearchInstance"
  "45|void*|GetSystemFileDeleter"
  "46|void*|GetWndSplitInfo"
  "47|void*|GetCKickoffCtrlImp"
  "48|void*|GetIKickoffCtrlComponent"
  "49|void*|GetDevChlNumDefinedManager"
  "50|void*|GetPicAccessCtrl"
  "51|void*|GetTaskPlanSchemeManager"
  "52|void*|GetDeviceToEmapInfoManager"
  "53|void*|GetFishLinkCFGManage"
  "54|void*|GetMasterSlaveConfigManager"
  "55|void*|GetACSCardIssuer"
  "56|void*|GetRightManagerAnalyse"
  "57|void*|GetVideoTalkCommunicateDlg"
  "58|void*|GetVideoTalkAlarmDlg"
  "59|void*|GetVideoTalkPersonDataManage"
  "60|QSingleMainDlg*|GetSingleMainDlg"
  "61|QContainManager*|GetContainManager"
  "62|void*|GetWDXHomePage")

# The order in which GetMoudleManager asks the host; each getter fills the
# record member named after it (GetQUELT -> pQUELT).
set(KB_UI_RECORD_ORDER
  GetQUELT GetXSDKGeneral GetQUELTUser GetQUELTAlarm GetQUELTDevConfig
  GetXSDKDevConfigEx GetQUELTPOS GetQUELTDeviceManager GetKickoffComponent
  GetKickoffInstance GetRenderComponent GetRenderInstance GetIvsDrawComponent
  GetIvsDrawInstance GetRealStreamComponent GetRealStreamInstance GetQueryComponent
  GetPlaybackComponent GetPlaybackInstance GetDownloadComponent GetDownloadInstance
  GetTalkStreamComponent GetTalkStreamInstance GetPtzComponent GetPtzInstance
  GetPicAccessComponent GetRecordAccessComponent GetRecordAccessInstance
  GetClientLogSearchComponent GetDevLogSearchComponent GetDevLogSearchInstance
  GetDeviceManager GetMonitor GetAlarmManager GetVideoWall GetVideoTalk
  GetAccessControl GetGroupTreeModel GetRegionTreeModel GetACSTreeModelExpand
  GetWndSplitInfo GetTaskPlanSchemeManager GetPicAccessCtrl GetUserDataManager
  GetRightManagerAnalyse GetACSCardIssuer @EXTRA@ GetContainManager
  GetSingleMainDlg GetWDXHomePage)

# A C++ expression for a text: empty, translated in a context, or literal.
function(_kb_ui_text out text how)
  if(text STREQUAL "")
    set(expr "QString()")
  elseif(how STREQUAL "QOBJECT")
    set(expr "QObject::tr(\"${text}\")")
  elseif(how STREQUAL "WIDGET")
    set(expr "tr(\"${text}\")")
  else()
    set(expr "QStringLiteral(\"${text}\")")
  endif()
  set(${out} "${expr}" PARENT_SCOPE)
endfunction()

function(_kb_ui_generate_registry id absent extra gen_dir)
  set(KB_ID ${id})
  set(decls "")
  set(defs "")
  set(probes "")
  foreach(entry IN LISTS KB_UI_GETTERS)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 1 type)
    list(GET parts 2 getter)
    if(getter IN_LIST absent)
      continue()
    endif()
    string(APPEND decls "    ${type} ${getter}();\n")
    string(APPEND defs
      "${type} CInterfaceSetManager::${getter}() {\n"
      "    KBPluginAPI::IWDXManager* manager = FindWDXManager();\n"
      "    return manager != nullptr ? manager->${getter}() : nullptr;\n"
      "}\n\n")
    string(APPEND probes
      "        {\"${getter}\", [](CInterfaceSetManager& r) -> void* { return r.${getter}(); }},\n")
  endforeach()

  if("GetDeviceFunctionManager" IN_LIST absent)
    set(KB_DEVICE_FUNCTION_DECL "")
    set(KB_DEVICE_FUNCTION_DEF "")
  else()
    set(KB_DEVICE_FUNCTION_DECL
      "    DeviceFuncLogical::IDeviceFunctionManager* GetDeviceFunctionManager();")
    string(CONCAT KB_DEVICE_FUNCTION_DEF
      "DeviceFuncLogical::IDeviceFunctionManager* CInterfaceSetManager::GetDeviceFunctionManager() {\n"
      "    return dynamic_cast<DeviceFuncLogical::IDeviceFunctionManager*>(\n"
      "        FindAbstractLarder(kDeviceFunctionName));\n"
      "}\n")
    string(APPEND probes
      "        {\"GetDeviceFunctionManager\", [](CInterfaceSetManager& r) -> void* {\n"
      "             return static_cast<KBPluginAPI::IAbstractResourceManager*>(r.GetDeviceFunctionManager());\n"
      "         }},\n")
  endif()

  set(order "${KB_UI_RECORD_ORDER}")
  string(REPLACE "@EXTRA@" "${extra}" order "${order}")
  set(fill "")
  foreach(getter IN LISTS order)
    if(getter STREQUAL "" OR getter IN_LIST absent)
      continue()
    endif()
    string(REGEX REPLACE "^Get" "p" member ${getter})
    string(APPEND fill "    record.${member} = ${getter}();\n")
  endforeach()

  set(KB_GETTER_DECLS "${decls}")
  set(KB_GETTER_DEFS "${defs}")
  set(KB_RECORD_FILL "${fill}")
  set(KB_PROBE_GETTERS "${probes}")
  configure_file(${KB_UI_FRAMEWORK_DIR}/CInterfaceSetManager.h.in
                 ${gen_dir}/Controller/CInterfaceSetManager.h @ONLY)
  configure_file(${KB_UI_FRAMEWORK_DIR}/CInterfaceSetManager.cpp.in
                 ${gen_dir}/Controller/CInterfaceSetManager.cpp @ONLY)
  if(KB_BUILD_TESTS AND EXISTS ${KB_UI_PROBE_TEMPLATE})
    configure_file(${KB_UI_PROBE_TEMPLATE} ${gen_dir}/Testing/RegistryProbe.cpp @ONLY)
  endif()
endfunction()

function(kb_add_ui_plugin id)
  if(NOT KB_BUILD_GUI)
    return()
  endif()
  cmake_parse_arguments(P "RECORD_EXTRA_BYTE;TAB_NAME_TRANSLATED"
    "WIDGET_CLASS;WIDGET_INTERFACE;REFILL;ON_MSG;PANEL_NAME;PANEL_DETAILS;NORMAL_IMAGE;TAB_NAME;MENU_NAME;PAGE_HEADER;PLACEHOLDER_BASE"
    "ABSENT_GETTERS;RECORD_EXTRA_GETTERS;MENU_ICON;SOURCES;LIBS" ${ARGN})
  if(NOT P_WIDGET_CLASS OR NOT P_REFILL OR NOT P_ON_MSG)
    message(FATAL_ERROR "kb_add_ui_plugin(${id}): WIDGET_CLASS, REFILL and ON_MSG are required")
  endif()
  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/framework)
  set(KB_ID ${id})
  set(KB_WIDGET_CLASS ${P_WIDGET_CLASS})

  # Registry and record.
  _kb_ui_generate_registry(${id} "${P_ABSENT_GETTERS}" "${P_RECORD_EXTRA_GETTERS}" ${gen_dir})
  if(P_RECORD_EXTRA_BYTE)
    set(KB_RECORD_EXTRA_MEMBER
      "\n    // Cleared with the record; nothing reads it.\n    bool m_bReserved = false;\n")
  else()
    set(KB_RECORD_EXTRA_MEMBER "")
  endif()
  configure_file(${KB_UI_FRAMEWORK_DIR}/WDXMoudleManager.h.in ${gen_dir}/Controller/WDXMoudleManager.h @ONLY)
  configure_file(${KB_UI_FRAMEWORK_DIR}/WDXMoudleManager.cpp.in ${gen_dir}/Controller/WDXMoudleManager.cpp @ONLY)

  # Root object, holder and metadata.
  configure_file(${KB_UI_FRAMEWORK_DIR}/CPluginRoot.h.in ${gen_dir}/C${id}Plugin.h @ONLY)
  configure_file(${KB_UI_FRAMEWORK_DIR}/CPluginRoot.cpp.in ${gen_dir}/C${id}Plugin.cpp @ONLY)
  configure_file(${KB_UI_FRAMEWORK_DIR}/CAbstractUI.h.in ${gen_dir}/C${id}.h @ONLY)
  configure_file(${KB_UI_FRAMEWORK_DIR}/CAbstractUI.cpp.in ${gen_dir}/C${id}.cpp @ONLY)
  file(CONFIGURE OUTPUT ${gen_dir}/${id}.json CONTENT "{ \"Keys\": [ \"${id}\" ] }\n")

  # Module widget.
  if(P_WIDGET_INTERFACE STREQUAL "IAbstractWidgetManager")
    set(KB_WIDGET_INTERFACE IAbstractWidgetManager)
    string(CONCAT KB_WIDGET_MANAGER_DECL
      "\n    // Hands another module's widget to the page while the page lives.\n"
      "    void AddAbstractWidget(KBPluginAPI::IAbstractWidget* widget) const override;\n")
    string(CONCAT KB_WIDGET_MANAGER_DEF
      "\nvoid ${P_WIDGET_CLASS}::AddAbstractWidget(KBPluginAPI::IAbstractWidget* widget) const {\n"
      "    if (!m_pPage.isNull()) {\n"
      "        AddWidgetToModulePage(*m_pPage, widget);\n"
      "    }\n"
      "}\n")
  else()
    set(KB_WIDGET_INTERFACE IAbstractWidget)
    set(KB_WIDGET_MANAGER_DECL "")
    set(KB_WIDGET_MANAGER_DEF "")
  endif()
  foreach(policy EVERY_REQUEST WHILE_NO_MAIN_DLG ON_PAGE_CREATION)
    if(P_REFILL STREQUAL policy)
      set(KB_REFILL_${policy} true)
    else()
      set(KB_REFILL_${policy} false)
    endif()
  endforeach()
  if(P_ON_MSG STREQUAL "PAGE_EXISTS")
    set(KB_ONMSG_PAGE_EXISTS true)
  else()
    set(KB_ONMSG_PAGE_EXISTS false)
  endif()
  _kb_ui_text(KB_PANEL_NAME "${P_PANEL_NAME}" QOBJECT)
  _kb_ui_text(KB_PANEL_DETAILS "${P_PANEL_DETAILS}" WIDGET)
  if(P_TAB_NAME_TRANSLATED)
    _kb_ui_text(KB_TAB_NAME "${P_TAB_NAME}" WIDGET)
  else()
    _kb_ui_text(KB_TAB_NAME "${P_TAB_NAME}" LITERAL)
  endif()
  _kb_ui_text(KB_MENU_NAME "${P_MENU_NAME}" QOBJECT)
  set(KB_NORMAL_IMAGE "${P_NORMAL_IMAGE}")
  set(KB_MENU_ICON_FILES "")
  foreach(item IN LISTS P_MENU_ICON)
    string(REGEX MATCH "^([A-Za-z]+)=(.*)$" _ "${item}")
    string(APPEND KB_MENU_ICON_FILES
      "    icon.addFile(QStringLiteral(\"${CMAKE_MATCH_2}\"), QSize(), QIcon::${CMAKE_MATCH_1});\n")
  endforeach()
  configure_file(${KB_UI_FRAMEWORK_DIR}/CModuleWidget.h.in ${gen_dir}/${P_WIDGET_CLASS}.h @ONLY)
  configure_file(${KB_UI_FRAMEWORK_DIR}/CModuleWidget.cpp.in ${gen_dir}/${P_WIDGET_CLASS}.cpp @ONLY)

  set(sources
    ${gen_dir}/Controller/CInterfaceSetManager.h ${gen_dir}/Controller/CInterfaceSetManager.cpp
    ${gen_dir}/Controller/WDXMoudleManager.h ${gen_dir}/Controller/WDXMoudleManager.cpp
    ${gen_dir}/C${id}Plugin.h ${gen_dir}/C${id}Plugin.cpp
    ${gen_dir}/C${id}.h ${gen_dir}/C${id}.cpp
    ${gen_dir}/${P_WIDGET_CLASS}.h ${gen_dir}/${P_WIDGET_CLASS}.cpp
    ${P_SOURCES})
  if(P_PAGE_HEADER)
    list(APPEND sources ${P_PAGE_HEADER})
    # A placeholder generated before the module had its own page would shadow it.
    file(REMOVE ${gen_dir}/ModulePage.h ${gen_dir}/CModulePlaceholderPage.h
                ${gen_dir}/CModulePlaceholderPage.cpp)
  else()
    if(P_PLACEHOLDER_BASE)
      set(KB_PLACEHOLDER_BASE ${P_PLACEHOLDER_BASE})
    else()
      set(KB_PLACEHOLDER_BASE QWidget)
    endif()
    configure_file(${KB_UI_FRAMEWORK_DIR}/ModulePage.h.in ${gen_dir}/ModulePage.h @ONLY)
    configure_file(${KB_UI_FRAMEWORK_DIR}/CModulePlaceholderPage.h.in
                   ${gen_dir}/CModulePlaceholderPage.h @ONLY)
    configure_file(${KB_UI_FRAMEWORK_DIR}/CModulePlaceholderPage.cpp.in
                   ${gen_dir}/CModulePlaceholderPage.cpp @ONLY)
    list(APPEND sources ${gen_dir}/ModulePage.h
      ${gen_dir}/CModulePlaceholderPage.h ${gen_dir}/CModulePlaceholderPage.cpp)
  endif()

  # Only the Qt entry points and theApp leave the library.
  set(version_script ${gen_dir}/${id}.map)
  file(CONFIGURE OUTPUT ${version_script} CONTENT
    "{\n  global: qt_plugin_instance; qt_plugin_query_metadata; theApp;\n  local: *;\n};\n")

  add_library(${id} MODULE ${sources})
  set_target_properties(${id} PROPERTIES
    AUTOMOC ON
    LIBRARY_OUTPUT_DIRECTORY ${KB_SOLUTIONS_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN;$ORIGIN/.."
    LINK_DEPENDS ${version_script})
  target_include_directories(${id} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${gen_dir})
  target_link_options(${id} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined
    -Wl,--version-script=${version_script})
  target_link_libraries(${id} PRIVATE Platform::KBPluginAPI Platform::KBGui Qt5::Widgets ${P_LIBS})
  install(TARGETS ${id} LIBRARY DESTINATION Solutions)

  if(KB_BUILD_TESTS AND EXISTS ${gen_dir}/Testing/RegistryProbe.cpp)
    add_library(${id}FrameworkProbe OBJECT
      ${gen_dir}/Controller/CInterfaceSetManager.cpp
      ${gen_dir}/Controller/WDXMoudleManager.cpp
      ${gen_dir}/Testing/RegistryProbe.cpp)
    target_include_directories(${id}FrameworkProbe PRIVATE ${gen_dir}
      ${CMAKE_SOURCE_DIR}/MainFrameModules/Rigwright/tests)
    target_link_libraries(${id}FrameworkProbe PUBLIC Platform::KBPluginAPI Platform::KBGui)
  endif()
endfunction()
