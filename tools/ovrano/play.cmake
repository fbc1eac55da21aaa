# ovrano play: the playback engine on the headless renderer.
target_sources(ovrano PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PlayCommand.cpp)
target_link_libraries(ovrano PRIVATE ovrano_player ovrano_headless_renderer nlohmann_json::nlohmann_json)
target_compile_definitions(ovrano PRIVATE OVRANO_HAVE_PLAY_COMMAND)
