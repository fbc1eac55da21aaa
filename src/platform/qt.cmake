# Stand-ins that need QtCore (not Qt Widgets): window messages, and whatever else joins later.
add_library(ovrano_platform_qt STATIC
  ${CMAKE_CURRENT_LIST_DIR}/WindowMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowTimer.cpp
)
target_link_libraries(ovrano_platform_qt PUBLIC ovrano_platform_core Qt6::Core)
ovrano_qt_target(ovrano_platform_qt)
ovrano_warnings(ovrano_platform_qt)
