# ovrano catalog: the card scan and the catalogue on the command line.
# The name escaping shares the viewer's UTF-8 check (a plain source: the light tool links no Qt).
target_sources(ovrano PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CatalogCommand.cpp ${PROJECT_SOURCE_DIR}/src/rules/PathText.cpp)
target_link_libraries(ovrano PRIVATE ovrano_catalog nlohmann_json::nlohmann_json)
target_compile_definitions(ovrano PRIVATE OVRANO_HAVE_CATALOG_COMMAND)
