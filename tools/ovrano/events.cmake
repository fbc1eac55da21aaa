# ovrano events / ovrano trips: the card's events and trip summaries from the clips' records. Light
# tool only: the metadata readers, the catalogue and the event rules, no FFmpeg.
target_sources(ovrano PRIVATE ${CMAKE_CURRENT_LIST_DIR}/EventsCommand.cpp)
target_link_libraries(ovrano PRIVATE ovrano_events ovrano_catalog ovrano_metadata nlohmann_json::nlohmann_json)
target_compile_definitions(ovrano PRIVATE OVRANO_HAVE_EVENTS_COMMAND)
