# The sound recording devices, one file each, and the file they share.
set(NUBO_SOUND_RECORD_SOURCES
    sound/devices/recdrv.cpp
    sound/devices/dummydrv.cpp
    sound/devices/fsdrv.cpp
    sound/devices/speeddrv.cpp
    sound/devices/dumpdrv.cpp
    sound/devices/wavdrv.cpp
    sound/devices/vocdrv.cpp
    sound/devices/iffdrv.cpp
    sound/devices/aiffdrv.cpp
    sound/devices/ffmpegaudiodrv.cpp)
