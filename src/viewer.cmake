# The viewer program. Each window mode lives in its own fragment (gallery.cmake, playhost.cmake,
# mapdemo.cmake, mainwindow.cmake), which adds its sources, libraries and OVRANO_HAVE_* definition.
add_executable(ovrano-viewer ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
ovrano_qt_target(ovrano-viewer)
ovrano_warnings(ovrano-viewer)
target_include_directories(ovrano-viewer PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(ovrano-viewer PRIVATE ovrano_platform_qt Qt6::Widgets)
# The main window's template and control names, shared with the theme gallery.
add_library(ovrano_maindlg_template STATIC ${CMAKE_CURRENT_LIST_DIR}/MainDlgTemplate.cpp ${CMAKE_CURRENT_LIST_DIR}/MainDlgTemplate.h)
target_include_directories(ovrano_maindlg_template PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(ovrano_maindlg_template PUBLIC Qt6::Core)
ovrano_warnings(ovrano_maindlg_template)
foreach(fragment gallery playhost mapdemo mainwindow)
  include(${CMAKE_CURRENT_LIST_DIR}/${fragment}.cmake OPTIONAL)
endforeach()
# The command line is read before the toolkit starts.
target_link_libraries(ovrano-viewer PRIVATE ovrano_shell_rules)
# The translations and the program texts the themes may leave out.
target_link_libraries(ovrano-viewer PRIVATE ovrano_theme)
