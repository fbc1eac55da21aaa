# Removable volumes, the card search, the Pictures fallback and mount points (QtCore for the
# user's Pictures folder; no widgets).
add_library(ovrano_platform_drives STATIC ${CMAKE_CURRENT_LIST_DIR}/Drives.cpp ${CMAKE_CURRENT_LIST_DIR}/Drives.h
  ${CMAKE_CURRENT_LIST_DIR}/CardWatch.cpp ${CMAKE_CURRENT_LIST_DIR}/CardWatch.h)
target_link_libraries(ovrano_platform_drives PUBLIC ovrano_platform_core Qt6::Core)
ovrano_warnings(ovrano_platform_drives)
