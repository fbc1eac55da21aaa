# ovrano export: the evidence export (decoding and encoding through FFmpeg), run in ovrano-av.
target_sources(ovrano-av PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ExportCommand.cpp)
target_link_libraries(ovrano-av PRIVATE ovrano_export nlohmann_json::nlohmann_json)
foreach(tool ovrano ovrano-av)
  target_compile_definitions(${tool} PRIVATE OVRANO_HAVE_EXPORT_COMMAND)
endforeach()
