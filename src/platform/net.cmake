# Network stand-ins (QtNetwork, no widgets): the connected-state test of the map window.
if(TARGET Qt6::Network)
  add_library(ovrano_platform_net STATIC ${CMAKE_CURRENT_LIST_DIR}/Connectivity.cpp)
  target_link_libraries(ovrano_platform_net PUBLIC ovrano_platform_core Qt6::Network PRIVATE Threads::Threads)
  ovrano_warnings(ovrano_platform_net)
endif()
