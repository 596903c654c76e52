set(NUBO_SOUND_CORE_SOURCES sound/sound.cpp)
