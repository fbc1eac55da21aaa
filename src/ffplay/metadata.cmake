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
  # Other cameras' GPS and G-sensor layouts.
  ${PROJECT_SOURCE_DIR}/src/cameras/CameraTrack.cpp
  ${PROJECT_SOURCE_DIR}/src/cameras/CameraGpsParser.cpp
  ${PROJECT_SOURCE_DIR}/src/cameras/NovatekGps.cpp
  ${PROJECT_SOURCE_DIR}/src/cameras/Mai70Gps.cpp
  ${PROJECT_SOURCE_DIR}/src/cameras/BlackVueGps.cpp
  ${PROJECT_SOURCE_DIR}/src/cameras/GoProGpmf.cpp
  ${PROJECT_SOURCE_DIR}/src/cameras/TextTrackGps.cpp
  ${PROJECT_SOURCE_DIR}/src/cameras/CammGps.cpp
  ${PROJECT_SOURCE_DIR}/src/cameras/TeslaSei.cpp
)
target_include_directories(ovrano_metadata PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ovrano_metadata PUBLIC ovrano_platform_core ovrano_avifile)
ovrano_warnings(ovrano_metadata)
