# ovrano play: the playback engine on the headless renderer (runs in ovrano-av).
target_sources(ovrano-av PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PlayCommand.cpp)
target_link_libraries(ovrano-av PRIVATE ovrano_player ovrano_headless_renderer nlohmann_json::nlohmann_json)
foreach(tool ovrano ovrano-av)
  target_compile_definitions(${tool} PRIVATE OVRANO_HAVE_PLAY_COMMAND)
endforeach()
