# Host playback: the sample ring, the "sdl" device on SDL's disk driver, and
# the whole program without an audio device.
nubo_test(sound_host_tests sound/host_test.cpp sound/host_program_test.cpp)
nubo_use_test_roms(sound_host_tests)
add_dependencies(sound_host_tests nubo)
if(NUBO_SOUND_HAVE_SDL2)
    target_compile_definitions(sound_host_tests PRIVATE NUBO_HAVE_SDL2)
    # A paced run of 60 emulated seconds of the whole program (label long).
    add_executable(sound_host_paced_tests sound/host_paced_test.cpp)
    target_link_libraries(sound_host_paced_tests PRIVATE nubo_testsupport GTest::gtest_main)
    target_compile_definitions(sound_host_paced_tests PRIVATE NUBO_BINARY="$<TARGET_FILE:nubo>")
    nubo_use_test_roms(sound_host_paced_tests)
    add_dependencies(sound_host_paced_tests nubo)
    # it paces against the wall clock: alone, so that a loaded machine cannot drain it
    gtest_discover_tests(sound_host_paced_tests PROPERTIES LABELS long TIMEOUT 180 RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)
endif()
