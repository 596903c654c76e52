set(NUBO_SOUND_SID_SOURCES sound/sid/sid.cpp sound/sid/sid-snapshot.cpp)
