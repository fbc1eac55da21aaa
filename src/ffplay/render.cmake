# Video presentation: the OpenGL renderer and the channel window it draws into (Qt Widgets), and the
# multi-channel facade with its channel windows. The player engine itself stays free of Qt Widgets.
if(NOT OVRANO_BUILD_GUI)
  return()
endif()

add_library(ovrano_render STATIC
  ${CMAKE_CURRENT_LIST_DIR}/D3D9RenderImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/D3D9RenderImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/VideoWidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoWidget.h
  ${CMAKE_CURRENT_LIST_DIR}/VideoLink.h
)
target_include_directories(ovrano_render PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ovrano_render PUBLIC ovrano_platform_core Qt6::Gui Qt6::Widgets Qt6::OpenGL Qt6::OpenGLWidgets)
ovrano_qt_target(ovrano_render)
ovrano_warnings(ovrano_render)

if(TARGET ovrano_player)
  add_library(ovrano_facade STATIC
    ${CMAKE_CURRENT_LIST_DIR}/KFFMpegPlayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KFFMpegPlayer.h
    ${PROJECT_SOURCE_DIR}/src/MovieWndDlg.cpp
    ${PROJECT_SOURCE_DIR}/src/MovieWndDlg.h
  )
  target_include_directories(ovrano_facade PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(ovrano_facade PUBLIC ovrano_render ovrano_player ovrano_platform_qt PkgConfig::FFMPEG)
  ovrano_qt_target(ovrano_facade)
  ovrano_warnings(ovrano_facade)
endif()
