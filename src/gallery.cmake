# ovrano-viewer --theme-gallery: every themed control kind and both message boxes with the bundled theme.
target_sources(ovrano-viewer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ThemeGallery.cpp)
target_link_libraries(ovrano-viewer PRIVATE ovrano_maindlg_template ovrano_msgbox ovrano_theme ovrano_multimon)
target_compile_definitions(ovrano-viewer PRIVATE OVRANO_HAVE_GALLERY)
add_dependencies(ovrano-viewer ovrano_theme_files)
