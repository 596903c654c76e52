# Fuzz targets, one per reader of untrusted input (fuzz/targets/<name>.cpp).
#
# Normal build: each target is linked with replay-main.cpp, and the tests
# Fuzz.<name>.Corpus and Fuzz.<name>.Reproducers run it once over every seed
# of fuzz/corpus/<name>/ and every kept finding of fuzz/reproducers/<name>/
# (a kept finding must take well under a second).
#
# With -DNUBO_FUZZ=ON (clang, the whole tree compiled with
# -fsanitize=fuzzer-no-link,address,undefined, as "make fuzz" configures it)
# the same sources become libFuzzer programs; fuzz/run-fuzz.sh runs them.
#
# A new reader gets a file in fuzz/targets/ (picked up by its name) and seeds
# written by its own writer (fuzz/make-seeds.cpp) in fuzz/corpus/<name>/.

option(NUBO_FUZZ "Build the fuzz targets as libFuzzer programs (clang)" OFF)

set(fuzz_dir "${CMAKE_SOURCE_DIR}/fuzz")
# every file of fuzz/targets is a target of that name
file(GLOB fuzz_sources CONFIGURE_DEPENDS "${fuzz_dir}/targets/*.cpp")
set(NUBO_FUZZ_TARGETS "")
foreach(source IN LISTS fuzz_sources)
    get_filename_component(name "${source}" NAME_WE)
    list(APPEND NUBO_FUZZ_TARGETS "${name}")
endforeach()
list(SORT NUBO_FUZZ_TARGETS)

if(NUBO_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "NUBO_FUZZ needs clang (CXX=clang++)")
endif()

if(NUBO_FUZZ)
    # Two readers compare every byte of their input, over and over along
    # their searches: the TAP decoder each pulse with the pulse bounds, the
    # GCR code each byte of a track with SYNC while it looks for a sector's
    # header. The comparison hooks would cost most of their targets' time,
    # and give no useful hint (pulse windows are tens of values wide, a
    # header is compared after its GCR decoding). Both keep their edge
    # coverage.
    set_source_files_properties(${CMAKE_SOURCE_DIR}/serial/tape/tap.cpp TARGET_DIRECTORY nubo_serial
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize-coverage=trace-cmp")
    set_source_files_properties(${CMAKE_SOURCE_DIR}/drive/gcr.cpp TARGET_DIRECTORY nubo_drive
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize-coverage=trace-cmp")
    # An attach encodes every sector of the image into the drive's GCR
    # tracks, a loop over each byte that is the same for every disk.
    set_source_files_properties(${CMAKE_SOURCE_DIR}/drive/driveimage.cpp TARGET_DIRECTORY nubo_drive
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize-coverage=trace-cmp")
    # The log compares every byte of every message with the printable range
    # (escaping what is not); many readers log what they refuse.
    set_source_files_properties(${CMAKE_SOURCE_DIR}/core/log.cpp TARGET_DIRECTORY nubo_core
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize-coverage=trace-cmp")
    # The line drawing of the VIC-IIe and the VDC compares every cell and
    # pixel of every line the whole-machine targets run; the comparisons
    # are on screen data, not on what a reader parses.
    foreach(source video/raster/raster.cpp video/raster/raster-cache.cpp video/vdc/vdc-draw.cpp
                   video/vicii/vicii-draw.cpp video/vicii/vicii-sprites.cpp)
        set_source_files_properties(${CMAKE_SOURCE_DIR}/${source} TARGET_DIRECTORY nubo_video
            PROPERTIES COMPILE_OPTIONS "-fno-sanitize-coverage=trace-cmp")
    endforeach()
    # The CPU loop and the alarms compare the clock with the next alarm's
    # at every instruction of every whole-machine input; the clock is not
    # what a reader parses.
    set_source_files_properties(${CMAKE_SOURCE_DIR}/machine/maincpu.cpp TARGET_DIRECTORY nubo_machine
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize-coverage=trace-cmp")
    set_source_files_properties(${CMAKE_SOURCE_DIR}/core/alarm.cpp TARGET_DIRECTORY nubo_core
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize-coverage=trace-cmp")
    # A range command of the monitor reads or stores each byte of up to
    # 64 KiB through the memory space checks, the machine's bank access and
    # the CPU's memory map, as the CPU does each byte it runs; they compare
    # addresses and banks, not what a reader parses.
    # Their calls through the interface and the page tables are left
    # untraced too: the handler called has its own edges.
    foreach(source monitor/monitor.cpp monitor/mon-memory.cpp)
        set_source_files_properties(${CMAKE_SOURCE_DIR}/${source} TARGET_DIRECTORY nubo_monitor
            PROPERTIES COMPILE_OPTIONS "-fno-sanitize-coverage=trace-cmp,indirect-calls")
    endforeach()
    foreach(source machine/c128mem-monitor.cpp machine/c128mem.cpp)
        set_source_files_properties(${CMAKE_SOURCE_DIR}/${source} TARGET_DIRECTORY nubo_machine
            PROPERTIES COMPILE_OPTIONS "-fno-sanitize-coverage=trace-cmp,indirect-calls")
    endforeach()
endif()

add_library(nubo_fuzzsupport STATIC ${fuzz_dir}/fuzz-support.cpp ${fuzz_dir}/fuzz-machine.cpp ${fuzz_dir}/fuzz-bus.cpp ${fuzz_dir}/fuzz-disks.cpp
    ${fuzz_dir}/fuzz-printer.cpp ${fuzz_dir}/fuzz-peer.cpp
    ${fuzz_dir}/fuzz-monitor.cpp)
if(NUBO_FUZZ)
    target_sources(nubo_fuzzsupport PRIVATE ${fuzz_dir}/fuzz-memmove.cpp)
    target_link_libraries(nubo_fuzzsupport PUBLIC ${CMAKE_DL_LIBS})
endif()
target_include_directories(nubo_fuzzsupport PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(nubo_fuzzsupport PUBLIC nubo_all)
nubo_use_test_roms(nubo_fuzzsupport)
# the test DOS (tests/drive/drive.cmake assembles it there), so the whole
# machine's true drives run a drive CPU
add_dependencies(nubo_fuzzsupport drive_test_roms)
target_compile_definitions(nubo_fuzzsupport PRIVATE NUBO_DRIVE_TEST_ROMS_DIR="${CMAKE_CURRENT_BINARY_DIR}/drive/roms")

add_custom_target(fuzz_targets)
foreach(name IN LISTS NUBO_FUZZ_TARGETS)
    string(REPLACE "-" "_" id "${name}")
    add_executable(fuzz_${id} ${fuzz_dir}/targets/${name}.cpp)
    # the support library comes first: its posix_spawn stands in for libc's
    target_link_libraries(fuzz_${id} PRIVATE nubo_fuzzsupport)
    add_dependencies(fuzz_targets fuzz_${id})
    set(corpus "${fuzz_dir}/corpus/${name}")
    set(reproducers "${fuzz_dir}/reproducers/${name}")
    if(NUBO_FUZZ)
        # the instrumented code's memmove calls reach fuzz-memmove.cpp
        target_link_options(fuzz_${id} PRIVATE -fsanitize=fuzzer -Wl,--wrap=__asan_memmove)
        file(GLOB seeds CONFIGURE_DEPENDS "${corpus}/*")
        file(GLOB kept CONFIGURE_DEPENDS "${reproducers}/*")
        set(corpus_args ${seeds})
        set(reproducer_args ${kept})
    else()
        target_sources(fuzz_${id} PRIVATE ${fuzz_dir}/replay-main.cpp)
        set(corpus_args "${corpus}")
        set(reproducer_args --max-ms=500 "${reproducers}")
    endif()
    # (a libFuzzer program given no file would fuzz instead of replaying)
    if(EXISTS "${corpus}" AND corpus_args)
        add_test(NAME Fuzz.${id}.Corpus COMMAND fuzz_${id} ${corpus_args})
        set_tests_properties(Fuzz.${id}.Corpus PROPERTIES LABELS unit TIMEOUT 120)
    endif()
    if(EXISTS "${reproducers}" AND (kept OR NOT NUBO_FUZZ))
        add_test(NAME Fuzz.${id}.Reproducers COMMAND fuzz_${id} ${reproducer_args})
        set_tests_properties(Fuzz.${id}.Reproducers PROPERTIES LABELS unit TIMEOUT 60)
    endif()
endforeach()

# Writes the seeds with the project's own writers (run by hand, see
# fuzz/README.md): fuzz_make_seeds <fuzz/corpus>
if(NOT NUBO_FUZZ)
    add_executable(fuzz_make_seeds ${fuzz_dir}/make-seeds.cpp)
    target_link_libraries(fuzz_make_seeds PRIVATE nubo_fuzzsupport)
endif()
