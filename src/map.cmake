# The map window: its browser host, the map page's resources and the window itself.
add_library(ovrano_map STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Google_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Google_map.h
  ${CMAKE_CURRENT_LIST_DIR}/MapDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MapDlg.h
  ${PROJECT_SOURCE_DIR}/resources/map/map.qrc
)
ovrano_qt_target(ovrano_map)
ovrano_warnings(ovrano_map)
target_include_directories(ovrano_map PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(ovrano_map PRIVATE OVRANO_VERSION="${PROJECT_VERSION}")
target_link_libraries(ovrano_map PUBLIC ovrano_platform_core ovrano_platform_qt ovrano_platform_net ovrano_theme
  ovrano_shell_rules Qt6::Widgets Qt6::WebEngineWidgets)
