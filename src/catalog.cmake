# The clip catalogue: the ordered catalogue, the card folder scan and the records of other cameras'
# clips (their names are the camera families'). No Qt.
add_library(ovrano_catalog STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FileManage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderScan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraRecord.cpp
)
target_include_directories(ovrano_catalog PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ovrano_catalog PUBLIC ovrano_cameras ovrano_platform_core PRIVATE nlohmann_json::nlohmann_json)
ovrano_warnings(ovrano_catalog)
