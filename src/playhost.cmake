# ovrano-viewer --play FILE: a small host window that plays a clip on channels 0 and 1 through the
# facade (keyboard control, optional statistics and screenshot), until the main window exists.
if(TARGET ovrano_facade)
  target_sources(ovrano-viewer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PlayHost.cpp)
  target_link_libraries(ovrano-viewer PRIVATE ovrano_facade)
  target_compile_definitions(ovrano-viewer PRIVATE OVRANO_HAVE_PLAYHOST)
endif()
