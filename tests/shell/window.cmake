# The main window under the display: every *WindowTest.cpp, one process, taking turns on the display.
if(NOT TARGET ovrano_mainwindow)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Test)
file(GLOB SHELL_WINDOW_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*WindowTest.cpp)
add_executable(shell_window_tests WindowTestMain.cpp MainWindowFixture.h ${SHELL_WINDOW_TESTS})
ovrano_qt_target(shell_window_tests)
ovrano_warnings(shell_window_tests)
target_link_libraries(shell_window_tests PRIVATE ovrano_mainwindow Qt6::Test GTest::gtest)
target_compile_definitions(shell_window_tests PRIVATE
  OVRANO_BUNDLED_THEME_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/themes/default/"
  OVRANO_TEST_CARD_DIR="${OVRANO_TEST_CARD_DIR}"
  OVRANO_VIEWER_EXE="$<TARGET_FILE:ovrano-viewer>")
add_dependencies(shell_window_tests ovrano_theme_files ovrano-viewer)
if(TARGET ovrano_test_card)
  add_dependencies(shell_window_tests ovrano_test_card)
endif()
gtest_discover_tests(shell_window_tests DISCOVERY_TIMEOUT 60
  PROPERTIES RESOURCE_LOCK x-display ENVIRONMENT "SDL_AUDIODRIVER=dummy;QTWEBENGINE_DISABLE_SANDBOX=1")

# The same tests on small screens: the window takes the work area there, the map docks inside it.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  foreach(size 1024x768 800x600)
    add_test(NAME shell_small_screen_${size}
      COMMAND ${XVFB_RUN} -a -s "-screen 0 ${size}x24" $<TARGET_FILE:shell_window_tests>
              --gtest_filter=MainWindowTest.SmallScreen*:MapDockWindowTest.*:GpsWindowTest.TheMapOpens*)
    set_tests_properties(shell_small_screen_${size} PROPERTIES TIMEOUT 180
      ENVIRONMENT "SDL_AUDIODRIVER=dummy;QT_QPA_PLATFORM=xcb;QTWEBENGINE_DISABLE_SANDBOX=1")
  endforeach()
endif()

# The window tests that depend on a window manager's answers, again under openbox.
find_program(OPENBOX openbox)
if(XVFB_RUN AND OPENBOX)
  add_test(NAME shell_window_openbox
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1920x1080x24" ${CMAKE_CURRENT_SOURCE_DIR}/with-openbox.sh
            $<TARGET_FILE:shell_window_tests>
            --gtest_filter=MapDockWindowTest.*:DesktopWindowTest.*:MainWindowTest.Fold*:ViewerProcessTest.SecondStart*)
  set_tests_properties(shell_window_openbox PROPERTIES TIMEOUT 300
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;QT_QPA_PLATFORM=xcb;QTWEBENGINE_DISABLE_SANDBOX=1")
endif()
