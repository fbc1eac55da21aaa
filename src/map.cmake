# The map window: its browser host, the map page's resources and the window itself.
add_library(ovrano_map STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Google_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Google_map.h
  ${CMAKE_CURRENT_LIST_DIR}/MapDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MapDlg.h
  ${CMAKE_CURRENT_LIST_DIR}/SpeedUnitSetting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpeedUnitSetting.h
  ${PROJECT_SOURCE_DIR}/resources/map/map.qrc
)
ovrano_qt_target(ovrano_map)
ovrano_warnings(ovrano_map)
target_include_directories(ovrano_map PUBLIC ${CMAKE_CURRENT_LIST_DIR})
include(GNUInstallDirs)
file(RELATIVE_PATH OVRANO_BIN_TO_PLUGINS ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/ovrano-viewer)
target_compile_definitions(ovrano_map PRIVATE OVRANO_VERSION="${PROJECT_VERSION}" OVRANO_BIN_TO_PLUGINS="${OVRANO_BIN_TO_PLUGINS}")
target_link_libraries(ovrano_map PUBLIC ovrano_platform_core ovrano_platform_qt ovrano_platform_net ovrano_theme
  ovrano_shell_rules Qt6::Widgets)

# The browser engine, loaded by the first map window (the viewer starts without it).
add_library(ovrano_mapbrowser MODULE ${CMAKE_CURRENT_LIST_DIR}/MapBrowserEngine.cpp ${CMAKE_CURRENT_LIST_DIR}/MapBrowserEngine.h)
ovrano_qt_target(ovrano_mapbrowser)
ovrano_warnings(ovrano_mapbrowser)
set_target_properties(ovrano_mapbrowser PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(ovrano_mapbrowser PRIVATE ovrano_platform_core Qt6::Widgets Qt6::WebEngineWidgets)
add_dependencies(ovrano_map ovrano_mapbrowser)
