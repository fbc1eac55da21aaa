# The clip catalogue: camera file names, the ordered catalogue and the card folder scan. No Qt.
add_library(ovrano_catalog STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FileManage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderScan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameras/CameraFamily.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameras/CameraRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameras/ContainerTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameras/TeslaEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameras/BlackVue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameras/70mai.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameras/Novatek.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameras/Thinkware.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameras/Nextbase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameras/Garmin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameras/Tesla.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameras/GoPro.cpp
)
target_include_directories(ovrano_catalog PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ovrano_catalog PUBLIC ovrano_platform_core PRIVATE nlohmann_json::nlohmann_json)
ovrano_warnings(ovrano_catalog)
