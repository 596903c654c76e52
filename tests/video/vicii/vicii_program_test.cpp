// The VIC-IIe's interrupt and collision registers on the whole machine,
// booted from the test ROM set, with programs of our own
// (rastercompare.s, collisions.s, skipframes.s) that the test KERNAL starts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/resources.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testprogram.h"
#include "video/gfxoutput.h"
#include "video/screenshot.h"
#include "video/vicii.h"
#include "video/vicii/vicii-internal.h"

namespace {

constexpr uint32_t PAL_FRAME = 19656;

class ViciiProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        ASSERT_EQ(resources_set_int("WarpMode", 1), 0);
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
    }

    void TearDown() override { test::WholeMachine::shut_down(); }

    static uint8_t result(int n) { return c128mem_ram[0x3000 + n]; }

    // collisions.s, every read of the VIC recorded, against the pixels' cycles
    void check_collision_polls(void);
};

TEST_F(ViciiProgram, RasterCompareFiresOncePerLineAndLatchesWithTheEnableOff)
{
    ASSERT_TRUE(test::load_test_program("rastercompare"));
    test::run_from_reset(6 * PAL_FRAME, PAL_FRAME);
    struct Row {
        int at;
        uint8_t want;
        const char *what;
    };
    const Row rows[] = {
        {0, 0xf1, "a write of the current line fires"},
        {1, 0x70, "a second match by a write in the same line does not"},
        {2, 120, "both in line 120"},
        {3, 0x71, "a write match with the enable off latches bit 0"},
        {4, 0xf1, "the enable then asserts the IRQ"},
        {5, 1, "interrupts taken"},
        {6, 0xf1, "the line-start compare fires"},
        {7, 0x70, "a write match in the line that fired at its start does not"},
        {8, 140, "both in line 140"},
        {9, 0xf1, "the next line matched by a write fires"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(result(r.at), r.want) << "$" << std::hex << 0x3000 + r.at << ": " << r.what;
    }
}

// --- the collision registers polled within the line

struct ChipRead {
    uint32_t clock;
    int reg;
    uint8_t value;
};

std::vector<ChipRead> chip_reads;
MemReadFunc vic_read;

uint8_t record_vic_read(uint16_t address)
{
    uint8_t v = vic_read(address);
    chip_reads.push_back({maincpu_clk, address & 0x3f, v});
    return v;
}

void ViciiProgram::check_collision_polls(void)
{
    ASSERT_TRUE(test::load_test_program("collisions"));
    // up to the program's first instruction, then every read of the VIC
    interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
    maincpu_run_passes(1); // the reset, away from where an earlier program left PC
    for (int i = 0; i < 100000 && (maincpu_regs.pc < 0x2000 || maincpu_regs.pc >= 0x3000); i++) {
        maincpu_run_passes(1);
    }
    ASSERT_GE(maincpu_regs.pc, 0x2000u);
    vic_read = c128mem_read_tab_ptr[0xd0];
    c128mem_set_read_func(c128mem_config, 0xd0, record_vic_read);
    chip_reads.clear();
    for (int i = 0; i < 200000 && result(0) != 0xff; i++) {
        maincpu_run_passes(1);
    }
    c128mem_set_read_func(c128mem_config, 0xd0, vic_read);
    ASSERT_EQ(result(0), 0xff) << "the program ran to its end";

    // Y = 100: the sprites show from line 101; X + 8 is the raster x and a
    // pixel is out in cycle (x + 104) / 8, seen by reads from the next cycle
    struct Row {
        const char *what;
        int reg;
        uint8_t bits; // what the register shows
        int cycle;    // the first cycle of line 101 whose read sees it
    };
    const Row rows[] = {
        {"$D01E: sprites 0 and 1 at X = $20", 0x1e, 0x03, 19},
        {"$D019 bit 2: sprite-sprite", 0x19, 0x04, 19},
        {"$D019 bit 1: sprite 2 on the bitmap at X = $60", 0x19, 0x02, 27},
        {"$D01F: sprite 2 on the bitmap", 0x1f, 0x04, 27},
    };
    // the polls come in order: $D01E, then $D019, then $D01F, one per frame
    const uint32_t cpl = static_cast<uint32_t>(vicii.cycles_per_line);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const ChipRead *before = nullptr;
        const ChipRead *first = nullptr;
        for (const ChipRead &r : chip_reads) {
            if (r.reg != row.reg || vicii_line_of(r.clock) < 96 || vicii_line_of(r.clock) > 116) {
                continue;
            }
            if ((r.value & row.bits) == row.bits) {
                first = &r;
                break;
            }
            before = &r;
        }
        ASSERT_NE(first, nullptr) << "the collision is seen at all";
        EXPECT_EQ(vicii_line_of(first->clock), 101) << "in the line of the pixels, cycle " << vicii_cycle_of(first->clock);
        EXPECT_GE(vicii_cycle_of(first->clock), row.cycle);
        ASSERT_NE(before, nullptr);
        EXPECT_LT(first->clock - before->clock, cpl / 2) << "polled closely";
        EXPECT_LT(before->clock, first->clock - static_cast<uint32_t>(vicii_cycle_of(first->clock)) + static_cast<uint32_t>(row.cycle))
            << "the read before came before the pixels were out";
        EXPECT_EQ(before->value & row.bits, 0);
        if (row.reg != 0x19) {
            EXPECT_EQ(first->value, row.bits) << "only these sprites";
            // the read took them: the line's draw does not tell them again
            const ChipRead *next = first + 1;
            while (next < chip_reads.data() + chip_reads.size() && next->reg != row.reg) {
                next++;
            }
            ASSERT_LT(next, chip_reads.data() + chip_reads.size());
            ASSERT_LT(next->clock, first->clock + cpl);
            EXPECT_EQ(next->value, 0) << "read again in line " << vicii_line_of(next->clock) << ", cycle "
                                      << vicii_cycle_of(next->clock);
        }
    }
}

TEST_F(ViciiProgram, CollisionsAppearAsTheOverlappingPixelsAreOutput)
{
    for (int cache : {1, 0}) {
        SCOPED_TRACE(cache ? "line cache on" : "line cache off");
        if (!cache) {
            TearDown();
            SetUp();
        }
        ASSERT_EQ(resources_set_int("VICIIVideoCache", cache), 0);
        ASSERT_EQ(vicii.raster.cache_enabled, cache);
        check_collision_polls();
    }
}

// --- skipped frames

struct FrameRecord {
    std::string snapshot; // the machine as a program sees it
    std::vector<uint8_t> picture; // the draw buffer
    bool skipped;
};

// A movie driver that only counts the frames it gets.
int recorded_frames;
int movie_save(Screenshot *, const char *) { return 0; }
int movie_record(Screenshot *)
{
    recorded_frames++;
    return 0;
}
int movie_close(Screenshot *) { return 0; }
GfxoutputDriver counting_movie = {"COUNTINGMOVIE", "Counting movie", nullptr, nullptr, movie_close, nullptr,
                                  movie_save, movie_record};

// The frames of skipframes.s after the reset, with the frame pacing given,
// while a movie is recorded or not.
std::vector<FrameRecord> run_skipframes(int warp, int refresh_rate, unsigned int frames, bool record = false)
{
    std::vector<FrameRecord> records;
    if (record) {
        if (gfxoutput_find_driver(counting_movie.name) == nullptr) {
            EXPECT_EQ(gfxoutput_register_driver(&counting_movie), 0);
        }
        recorded_frames = 0;
        EXPECT_EQ(screenshot_save(counting_movie.name, "movie", vicii_get_canvas()), 0);
        EXPECT_EQ(screenshot_is_recording(), 1);
    }
    // the SID's state follows the host's sound pacing: sound off
    EXPECT_EQ(resources_set_int("Sound", 0), 0);
    EXPECT_EQ(resources_set_int("Speed", 0), 0);
    EXPECT_EQ(resources_set_int("RefreshRate", refresh_rate), 0);
    EXPECT_EQ(resources_set_int("WarpMode", warp), 0);
    if (!test::load_test_program("skipframes")) {
        return records;
    }
    test::TempDir dir;
    const std::string path = dir.path() + "/frame.vsf";
    Raster *raster = &vicii.raster;
    interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
    // the boot's frames, then the program's
    for (unsigned int f = 0; f < 4 + frames; f++) {
        bool skipped = false; // what the frame that ends was
        unsigned int line = raster->current_line;
        for (;;) {
            skipped = raster->skip_frame != 0;
            maincpu_run_passes(1);
            if (raster->current_line < line) {
                break;
            }
            line = raster->current_line;
        }
        if (f < 4) {
            continue;
        }
        EXPECT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
        const VideoDrawBuffer *db = raster->canvas->draw_buffer;
        const uint8_t *buffer = db->buffer;
        records.push_back({test::read_file(path),
                           std::vector<uint8_t>(buffer, buffer + static_cast<size_t>(db->buffer_pitch) * db->buffer_height),
                           skipped});
    }
    screenshot_stop_recording();
    return records;
}

// Sprites colliding with each other and the text, raster interrupts that
// split the line under the sprites, collision interrupts and registers read
// within a line: a skipped frame leaves the machine byte for byte as a drawn
// one, and the frames that are shown are the same pictures.
TEST_F(ViciiProgram, SkippedFramesLeaveTheMachineAsDrawnOnes)
{
    constexpr unsigned int FRAMES = 24;
    const std::vector<FrameRecord> drawn = run_skipframes(0, 1, FRAMES);
    ASSERT_EQ(drawn.size(), FRAMES);
    for (const FrameRecord &r : drawn) {
        ASSERT_FALSE(r.skipped) << "every frame is drawn with RefreshRate 1";
    }
    EXPECT_TRUE(std::any_of(c128mem_ram + 0x4000, c128mem_ram + 0x4100, [](uint8_t b) { return b != 0; }))
        << "the program logs the collisions it reads";

    const struct {
        const char *name;
        int warp, refresh_rate;
        bool record;
    } cases[] = {
        {"two of three frames skipped", 0, 3, false},
        {"warp: ten of eleven skipped", 1, 0, false},
        {"warp with a movie recorded: every frame drawn", 1, 0, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        const std::vector<FrameRecord> run = run_skipframes(k.warp, k.refresh_rate, FRAMES, k.record);
        ASSERT_EQ(run.size(), FRAMES);
        int shown = 0, skipped = 0, undrawn = 0;
        for (unsigned int f = 0; f < FRAMES; f++) {
            EXPECT_TRUE(run[f].snapshot == drawn[f].snapshot) << "frame " << f << ": the machine's snapshot";
            if (run[f].skipped) {
                skipped++;
                undrawn += run[f].picture != drawn[f].picture;
            } else {
                shown++;
                EXPECT_TRUE(run[f].picture == drawn[f].picture) << "frame " << f << ": the shown picture";
            }
        }
        EXPECT_GT(shown, 0);
        EXPECT_GT(skipped, shown);
        if (k.record) {
            EXPECT_EQ(undrawn, 0) << "the movie gets every frame drawn";
            EXPECT_GE(recorded_frames, static_cast<int>(FRAMES));
        } else {
            EXPECT_GT(undrawn, 0) << "the skipped frames are not drawn";
        }
    }
}

} // namespace
