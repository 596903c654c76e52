# The desktop window: the menu tables and command dispatch, the text tables,
# the UI settings and the status bar without a display; the window in this
# process and the whole program on an Xvfb display (skipped without Xvfb).
add_executable(ui_tests
    ui/menu_test.cpp
    ui/texts_test.cpp
    ui/settings_test.cpp
    ui/statusbar_test.cpp
    ui/window_test.cpp
    ui/program_test.cpp
    ui/input_test.cpp
    ui/options_test.cpp
    ui/fullscreen_page_test.cpp
    ui/media_test.cpp
    ui/filesel_test.cpp
    ui/filesel_window_test.cpp
    ui/dialogs_window_test.cpp
    ui/dlgmodel_test.cpp
    ui/datasettedlg_test.cpp
    ui/recorddlg_test.cpp
    ui/dlgview_test.cpp
    video/gfxoutput/gfxtest.cpp
    ui/cartui_test.cpp
    ui/console_test.cpp
    ui/dlgsound_test.cpp
    ui/dlgvideo_test.cpp
    ui/dlgsound_window_test.cpp
    ui/dlgramexp_test.cpp ui/dlgmmc64_test.cpp ui/dlgide64_test.cpp ui/dlgports_test.cpp ui/dlgethernet_test.cpp
    ui/dlgexpansion_window_test.cpp)
target_link_libraries(ui_tests PRIVATE nubo_testsupport GTest::gtest_main)
target_compile_definitions(ui_tests PRIVATE NUBO_BINARY="$<TARGET_FILE:nubo>")
nubo_use_test_roms(ui_tests)
add_dependencies(ui_tests nubo)
if(TARGET SDL2::SDL2)
    target_link_libraries(ui_tests PRIVATE SDL2::SDL2)
    target_compile_definitions(ui_tests PRIVATE NUBO_HAVE_SDL2)
endif()
# GTK keeps its caches until the process ends: no leak report for them.
gtest_discover_tests(ui_tests PROPERTIES LABELS unit ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0"
    DISCOVERY_TIMEOUT 60)

# The canvas windows in a process of their own: it needs both window slots.
add_executable(ui_canvas_tests ui/canvas_window_test.cpp)
target_link_libraries(ui_canvas_tests PRIVATE nubo_testsupport GTest::gtest_main)
target_compile_definitions(ui_canvas_tests PRIVATE NUBO_BINARY="$<TARGET_FILE:nubo>")
nubo_use_test_roms(ui_canvas_tests)
add_dependencies(ui_canvas_tests nubo)
gtest_discover_tests(ui_canvas_tests PROPERTIES LABELS unit ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0"
    DISCOVERY_TIMEOUT 60)

# The whole machine in a process of its own on Xvfb: its windows against its
# PNG screenshots.
add_executable(ui_picture_tests ui/picture_test.cpp)
target_link_libraries(ui_picture_tests PRIVATE nubo_testsupport GTest::gtest_main)
nubo_use_test_roms(ui_picture_tests)
gtest_discover_tests(ui_picture_tests PROPERTIES LABELS unit ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0"
    DISCOVERY_TIMEOUT 60)

# The recording commands over the whole machine on Xvfb, through their
# dialogs: the files they write read back with ImageMagick and sox.
add_executable(ui_record_tests ui/record_window_test.cpp)
# the movie is read back with libavformat itself
target_link_libraries(ui_record_tests PRIVATE nubo_testsupport GTest::gtest_main avformat avcodec avutil)
nubo_use_test_roms(ui_record_tests)
gtest_discover_tests(ui_record_tests PROPERTIES LABELS unit ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0"
    DISCOVERY_TIMEOUT 60)

# The drive, peripheral, joystick and keyboard settings dialogs: their
# tables on a fake registry, and on an Xvfb display from the menu.
add_executable(ui_dlgdrive_tests ui/dlgdrive_test.cpp ui/dlgjoystick_test.cpp)
target_link_libraries(ui_dlgdrive_tests PRIVATE nubo_testsupport GTest::gtest_main)
nubo_use_test_roms(ui_dlgdrive_tests)
if(TARGET SDL2::SDL2)
    target_link_libraries(ui_dlgdrive_tests PRIVATE SDL2::SDL2)
    target_compile_definitions(ui_dlgdrive_tests PRIVATE NUBO_HAVE_SDL2)
endif()
gtest_discover_tests(ui_dlgdrive_tests PROPERTIES LABELS unit ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0"
    DISCOVERY_TIMEOUT 60)
add_executable(ui_dlgdrive_window_tests ui/dlgdrive_window_test.cpp)
target_link_libraries(ui_dlgdrive_window_tests PRIVATE nubo_testsupport GTest::gtest_main)
nubo_use_test_roms(ui_dlgdrive_window_tests)
gtest_discover_tests(ui_dlgdrive_window_tests PROPERTIES LABELS unit ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0"
    DISCOVERY_TIMEOUT 60)
# The ROM, machine, speed, netplay and help dialogs: their tables on the
# registry, and on Xvfb from their menu items in a process of its own.
target_sources(ui_tests PRIVATE ui/dlgrom_test.cpp ui/dlgmachine_test.cpp ui/dlgactions_test.cpp)
add_executable(ui_dialog_window_tests ui/dlgmachine_window_test.cpp)
target_link_libraries(ui_dialog_window_tests PRIVATE nubo_testsupport GTest::gtest_main)
nubo_use_test_roms(ui_dialog_window_tests)
gtest_discover_tests(ui_dialog_window_tests PROPERTIES LABELS unit ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0"
    DISCOVERY_TIMEOUT 60)

# The menus of a window built before the machine's menu tables, as the
# program builds them, in a process of its own on Xvfb.
add_executable(ui_menu_window_tests ui/menuwindow_test.cpp)
target_link_libraries(ui_menu_window_tests PRIVATE nubo_testsupport GTest::gtest_main)
nubo_use_test_roms(ui_menu_window_tests)
gtest_discover_tests(ui_menu_window_tests PROPERTIES LABELS unit ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0"
    DISCOVERY_TIMEOUT 60)
