# ovrano play: the playback engine on the headless renderer (runs in ovrano-av).
# The step-back rule is the viewer's own; its file is plain C++, so it is built in rather than
# linking the rules library and its toolkit.
target_sources(ovrano-av PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PlayCommand.cpp ${PROJECT_SOURCE_DIR}/src/rules/PlaybackRules.cpp)
target_link_libraries(ovrano-av PRIVATE ovrano_player ovrano_headless_renderer ovrano_catalog nlohmann_json::nlohmann_json)
foreach(tool ovrano ovrano-av)
  target_compile_definitions(${tool} PRIVATE OVRANO_HAVE_PLAY_COMMAND)
endforeach()
