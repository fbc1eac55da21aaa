# The clip catalogue: camera file names, the ordered catalogue and the card folder scan. No Qt.
add_library(ovrano_catalog STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FileManage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderScan.cpp
)
target_include_directories(ovrano_catalog PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ovrano_catalog PUBLIC ovrano_platform_core)
ovrano_warnings(ovrano_catalog)
