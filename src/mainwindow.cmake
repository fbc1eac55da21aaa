# ovrano-viewer with no mode (or with folders and clips): the main window.
if(NOT TARGET ovrano_facade OR NOT TARGET ovrano_map OR NOT TARGET ovrano_shell_rules)
  return()
endif()
file(GLOB OVRANO_MAINWINDOW_SRC CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/VelaPlayerDlg2*.cpp ${CMAKE_CURRENT_LIST_DIR}/VelaPlayerDlg2*.h)
add_library(ovrano_mainwindow STATIC
  ${OVRANO_MAINWINDOW_SRC}
  ${CMAKE_CURRENT_LIST_DIR}/VelaPlayerApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VelaPlayerApp.h
  ${CMAKE_CURRENT_LIST_DIR}/ListCtrlOp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListCtrlOp.h
  ${CMAKE_CURRENT_LIST_DIR}/EventWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EventWnd.h
  ${CMAKE_CURRENT_LIST_DIR}/TelemetryGraph.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TelemetryGraph.h
  ${CMAKE_CURRENT_LIST_DIR}/BackgroundReads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BackgroundReads.h
  ${CMAKE_CURRENT_LIST_DIR}/TripLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TripLoader.h
  ${CMAKE_CURRENT_LIST_DIR}/EventsView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EventsView.h
)
ovrano_qt_target(ovrano_mainwindow)
ovrano_warnings(ovrano_mainwindow)
target_include_directories(ovrano_mainwindow PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(ovrano_mainwindow PUBLIC ovrano_facade ovrano_map ovrano_msgbox ovrano_theme ovrano_multimon
  ovrano_shell_rules ovrano_maindlg_template ovrano_catalog ovrano_events ovrano_metadata ovrano_export TaviroDll Qt6::Widgets
  Qt6::Network)
add_dependencies(ovrano_mainwindow ovrano_theme_files)
# Asking the X server whether a window manager runs (maximised mode without one).
find_path(OVRANO_XCB_INCLUDE xcb/xcb.h)
find_library(OVRANO_XCB_LIBRARY xcb)
if(OVRANO_XCB_INCLUDE AND OVRANO_XCB_LIBRARY)
  target_include_directories(ovrano_mainwindow PRIVATE ${OVRANO_XCB_INCLUDE})
  target_link_libraries(ovrano_mainwindow PRIVATE ${OVRANO_XCB_LIBRARY})
  target_compile_definitions(ovrano_mainwindow PRIVATE OVRANO_HAVE_XCB)
endif()

target_link_libraries(ovrano-viewer PRIVATE ovrano_mainwindow)
target_compile_definitions(ovrano-viewer PRIVATE OVRANO_HAVE_MAINWINDOW)
