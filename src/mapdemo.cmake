# ovrano-viewer --map-demo FILE: the map window alone, fed with the clip's GPS track.
if(TARGET ovrano_map AND TARGET ovrano_metadata)
  target_sources(ovrano-viewer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MapDemo.cpp)
  target_link_libraries(ovrano-viewer PRIVATE ovrano_map ovrano_metadata)
  target_compile_definitions(ovrano-viewer PRIVATE OVRANO_HAVE_MAPDEMO)
endif()
