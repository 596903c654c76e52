# The reSID adapter and the hardware SID drivers with their host back end.
set(NUBO_SOUND_HARDSID_SOURCES
    sound/sid/resid.cpp
    sound/sid/hardsid.cpp
    sound/sid/parsid.cpp
    sound/sid/catweasel.cpp
    arch/sidport.cpp)

# reSID comes from Debian's libresid-builder (reSID 0.16, no header of its
# own; sound/sid/resid.cpp declares the class). Without it the engine is
# left out and "SidEngine" refuses it.
option(NUBO_RESID "Build the reSID engine (needs libresid-builder)" ON)
if(NUBO_RESID)
    find_library(NUBO_RESID_LIBRARY NAMES resid-builder)
endif()
if(NUBO_RESID AND NUBO_RESID_LIBRARY)
    message(STATUS "reSID engine: ${NUBO_RESID_LIBRARY}")
    list(APPEND NUBO_SOUND_LIBS ${NUBO_RESID_LIBRARY})
    list(APPEND NUBO_SOUND_DEFINITIONS NUBO_HAVE_RESID=1)
else()
    message(WARNING "libresid-builder not found (package libresid-builder-dev) or NUBO_RESID off: "
                    "building without the reSID engine")
endif()
# The HardSID library is loaded at run time.
list(APPEND NUBO_SOUND_LIBS ${CMAKE_DL_LIBS})
