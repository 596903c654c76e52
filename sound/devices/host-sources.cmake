# Host playback: the "sdl" device on SDL2's audio, over the lock-free sample
# ring. Without SDL2 the device is still registered and fails to open.
set(NUBO_SOUND_HOST_SOURCES sound/devices/sdldrv.cpp sound/devices/soundring.cpp)
find_package(SDL2 CONFIG QUIET)
if(TARGET SDL2::SDL2)
    set(NUBO_SOUND_HAVE_SDL2 ON)
    list(APPEND NUBO_SOUND_LIBS SDL2::SDL2)
    list(APPEND NUBO_SOUND_DEFINITIONS NUBO_HAVE_SDL2)
else()
    set(NUBO_SOUND_HAVE_SDL2 OFF)
    message(WARNING "SDL2 not found: the \"sdl\" sound device will not play")
endif()
