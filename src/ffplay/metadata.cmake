# Recording metadata: the four parsers, the GPS holder and the SEI user-data scanner. Qt-free.
add_library(ovrano_metadata STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ISimpleParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MovieSimpleParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmbaParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AVISimpleParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AVIUserDataParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KGPSData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SeiUserData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GpsExport.cpp
  # Other cameras' layouts behind the parser interface.
  ${CMAKE_CURRENT_LIST_DIR}/CameraGpsParser.cpp
)
target_include_directories(ovrano_metadata PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ovrano_metadata PUBLIC ovrano_cameras ovrano_bytes ovrano_platform_core ovrano_avifile)
ovrano_warnings(ovrano_metadata)
