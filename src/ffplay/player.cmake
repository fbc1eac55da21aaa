# The playback engine: player system, players, sound and clocks. Qt-free apart from QtCore, which
# carries the notifications to the main window.
add_library(ovrano_player STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PacketQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerSystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FFMpegPlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TripPlan.cpp
)
target_include_directories(ovrano_player PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ovrano_player PUBLIC ovrano_platform_qt ovrano_metadata PkgConfig::FFMPEG SDL2::SDL2 Threads::Threads)
ovrano_warnings(ovrano_player)

# A renderer without a window for tests and the command-line tool.
add_library(ovrano_headless_renderer STATIC ${CMAKE_CURRENT_LIST_DIR}/HeadlessRenderer.cpp)
target_include_directories(ovrano_headless_renderer PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ovrano_headless_renderer PUBLIC ovrano_platform_core Threads::Threads)
ovrano_warnings(ovrano_headless_renderer)
