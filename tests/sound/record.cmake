# The sound recording devices; the movie track borrows the canvases of the
# graphics-output tests.
nubo_test(sound_record_tests sound/record_test.cpp video/gfxoutput/gfxtest.cpp)
