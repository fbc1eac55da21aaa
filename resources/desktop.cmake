# What a desktop needs to offer the viewer: the desktop entry, the AppStream metainfo and the program
# icon (hicolor PNG sizes drawn at build time from the committed SVG, and the SVG itself).
include(GNUInstallDirs)
set(OVRANO_DESKTOP_SRC ${CMAKE_CURRENT_LIST_DIR}/desktop)
set(OVRANO_HOMEPAGE_URL "https://github.com/ovrano/viewer" CACHE STRING "Project home page named by the package and the metainfo")
set(OVRANO_SCREENSHOT_URL "https://raw.githubusercontent.com/ovrano/viewer/main/docs/screenshot.png"
    CACHE STRING "Where software centres fetch the screenshot (docs/screenshot.png as published)")
set(OVRANO_METAINFO ${CMAKE_BINARY_DIR}/share/metainfo/io.github.ovrano.viewer.metainfo.xml)
configure_file(${OVRANO_DESKTOP_SRC}/io.github.ovrano.viewer.metainfo.xml.in ${OVRANO_METAINFO} @ONLY)
set(OVRANO_DESKTOP_FILE ${OVRANO_DESKTOP_SRC}/ovrano-viewer.desktop)
set(OVRANO_ICON_SVG ${OVRANO_DESKTOP_SRC}/ovrano-viewer.svg)
set(OVRANO_ICON_SIZES 16 22 24 32 48 64 128 256)
set(OVRANO_ICON_OUT ${CMAKE_BINARY_DIR}/share/icons/hicolor)

if(OVRANO_BUILD_GUI)
  set(icon_pngs)
  foreach(size IN LISTS OVRANO_ICON_SIZES)
    list(APPEND icon_pngs ${OVRANO_ICON_OUT}/${size}x${size}/apps/ovrano-viewer.png)
  endforeach()
  add_custom_command(
    OUTPUT ${icon_pngs}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:ovrano-icon-render> ${OVRANO_ICON_SVG} ${OVRANO_ICON_OUT} ${OVRANO_ICON_SIZES}
    DEPENDS ${OVRANO_ICON_SVG} ovrano-icon-render
    COMMENT "Drawing the program icon into ${OVRANO_ICON_OUT}"
    VERBATIM)
  add_custom_target(ovrano_icons ALL DEPENDS ${icon_pngs})
  foreach(size IN LISTS OVRANO_ICON_SIZES)
    install(FILES ${OVRANO_ICON_OUT}/${size}x${size}/apps/ovrano-viewer.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${OVRANO_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${OVRANO_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${OVRANO_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
