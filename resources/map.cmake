# The offline page of the map window, next to the program (GuiConfig/ of the program folder).
# The map page itself is compiled into the program (resources/map/map.qrc, library ovrano_map).
set(OVRANO_OFFLINE_PAGE ${CMAKE_CURRENT_LIST_DIR}/GuiConfig/notconnect.htm)
add_custom_command(
  OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/GuiConfig/notconnect.htm
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/GuiConfig
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OVRANO_OFFLINE_PAGE}
          ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/GuiConfig/notconnect.htm
  DEPENDS ${OVRANO_OFFLINE_PAGE}
  COMMENT "Copying the map's offline page")
add_custom_target(ovrano_map_offline_page ALL DEPENDS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/GuiConfig/notconnect.htm)
install(FILES ${OVRANO_OFFLINE_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/ovrano-viewer/GuiConfig)
