# RIFF AVI reader standing in for the AVIFile interface. No Qt.
add_library(ovrano_avifile STATIC ${CMAKE_CURRENT_LIST_DIR}/AviFile.cpp)
target_include_directories(ovrano_avifile PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ovrano_avifile PUBLIC ovrano_platform_core)
ovrano_warnings(ovrano_avifile)
