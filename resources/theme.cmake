# The bundled default theme: the INI files from resources/themes/default and the pictures drawn by
# tools/theme-painter, both into build/bin/themes/default/ (and installed under the data folder).
set(OVRANO_THEME_SRC ${CMAKE_CURRENT_LIST_DIR}/themes/default)
set(OVRANO_THEME_OUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/themes/default)
file(GLOB OVRANO_THEME_INIS ${OVRANO_THEME_SRC}/*.ini)
if(OVRANO_BUILD_GUI)
  add_custom_command(
    OUTPUT ${OVRANO_THEME_OUT}/.painted
    COMMAND ${CMAKE_COMMAND} -E make_directory ${OVRANO_THEME_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy ${OVRANO_THEME_INIS} ${OVRANO_THEME_OUT}/
    # A build tool: sanitizer reports from inside Qt must not stop a sanitizer build.
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "TSAN_OPTIONS=report_bugs=0 exitcode=0"
            ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:ovrano-theme-painter> ${OVRANO_THEME_OUT}
    COMMAND ${CMAKE_COMMAND} -E touch ${OVRANO_THEME_OUT}/.painted
    DEPENDS ${OVRANO_THEME_INIS} ovrano-theme-painter ${PROJECT_SOURCE_DIR}/tools/theme-painter/main.cpp
    COMMENT "Drawing the default theme into ${OVRANO_THEME_OUT}"
    VERBATIM)
  add_custom_target(ovrano_theme_files ALL DEPENDS ${OVRANO_THEME_OUT}/.painted)
  install(DIRECTORY ${OVRANO_THEME_OUT}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ovrano-viewer/themes/default
          PATTERN ".painted" EXCLUDE)
endif()
