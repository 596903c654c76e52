set(NUBO_SOUND_ENGINE_SOURCES sound/sid/fastsid.cpp)
