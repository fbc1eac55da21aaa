# ovrano meta: the metadata parsers' view of clips as JSON Lines, GPX or CSV. The light tool reads
# the parsers only; --sei (FFmpeg demultiplexing) runs in ovrano-av.
foreach(tool ovrano ovrano-av)
  target_sources(${tool} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MetaCommand.cpp)
  target_link_libraries(${tool} PRIVATE ovrano_metadata nlohmann_json::nlohmann_json)
  target_compile_definitions(${tool} PRIVATE OVRANO_HAVE_META_COMMAND)
endforeach()
target_link_libraries(ovrano-av PRIVATE PkgConfig::FFMPEG)
target_compile_definitions(ovrano-av PRIVATE OVRANO_META_WITH_SEI)
