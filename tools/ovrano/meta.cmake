# ovrano meta: the metadata parsers' view of clips as JSON Lines, GPX or CSV.
target_sources(ovrano PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MetaCommand.cpp)
target_link_libraries(ovrano PRIVATE ovrano_metadata PkgConfig::FFMPEG nlohmann_json::nlohmann_json)
target_compile_definitions(ovrano PRIVATE OVRANO_HAVE_META_COMMAND)
