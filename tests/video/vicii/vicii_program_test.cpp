// The VIC-IIe's interrupt and collision registers on the whole machine,
// booted from the test ROM set, with programs of our own
// (rastercompare.s, collisions.s, skipframes.s, linefold.s) that the test
// KERNAL starts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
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

// --- lines folded into one event

// A read or write of the chip by the CPU, with the interrupt and DMA state
// at that moment.
struct ChipAccess {
    uint32_t clock;
    int reg;
    uint8_t value;
    bool write;
    uint32_t irq_clk;
    uint32_t stolen_end_clk;
    uint32_t last_stolen_cycles;
    bool operator==(const ChipAccess &) const = default;
};

struct FoldRun {
    std::vector<ChipAccess> accesses;
    std::vector<std::string> snapshots;
    std::vector<std::vector<uint8_t>> pictures; // of the frames shown
    int folded_at_access = 0;   // accesses that met a folded fetch
    int folded_at_snapshot = 0; // snapshots taken after one
    uint32_t waiting_lines = 0; // line ends run at a later line's alarm
};

std::vector<ChipAccess> *fold_accesses;
int *fold_folded_count;
MemReadFunc fold_vic_read;
MemStoreFunc fold_vic_store;
MemReadFunc fold_cia1_read;

void note_access(uint16_t address, uint8_t value, bool write)
{
    const InterruptStatus *st = main_interrupt_status;
    fold_accesses->push_back({maincpu_clk, address & 0x7f, value, write, st->irq_clk, st->stolen_end_clk,
                              st->last_stolen_cycles});
    *fold_folded_count += vicii_fetch_folded() ? 1 : 0;
}

uint8_t fold_read(uint16_t address)
{
    uint8_t v = fold_vic_read(address);
    note_access(address, v, false);
    return v;
}

// CIA 1's reads, as register $40 + n
uint8_t fold_cia_read(uint16_t address)
{
    uint8_t v = fold_cia1_read(address);
    note_access(static_cast<uint16_t>(0x40 + (address & 0x0f)), v, false);
    return v;
}

void fold_store(uint16_t address, uint8_t value)
{
    *fold_folded_count += vicii_fetch_folded() ? 1 : 0;
    fold_vic_store(address, value);
    note_access(address, value, true);
}

// linefold.s for a number of frames after its start, with the lines
// folded or not, every frame shown or in warp.
FoldRun run_linefold(int fold, int warp, unsigned int frames, int wait = 1, const char *program = "linefold")
{
    FoldRun run;
    EXPECT_EQ(resources_set_int("Sound", 0), 0);
    EXPECT_EQ(resources_set_int("Speed", 0), 0);
    EXPECT_EQ(resources_set_int("RefreshRate", warp ? 0 : 1), 0);
    EXPECT_EQ(resources_set_int("WarpMode", warp), 0);
    if (!test::load_test_program(program)) {
        return run;
    }
    // nothing of an earlier run in the colour RAM and the row buffers
    memset(c128mem_colorram, 0, sizeof c128mem_colorram);
    memset(vicii.vbuf, 0, sizeof vicii.vbuf);
    memset(vicii.cbuf, 0, sizeof vicii.cbuf);
    vicii_fold_lines = fold;
    vicii_wait_lines = wait;
    test::TempDir dir;
    const std::string path = dir.path() + "/frame.vsf";
    interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
    maincpu_run_passes(1);
    for (int i = 0; i < 400000 && (maincpu_regs.pc < 0x2000 || maincpu_regs.pc >= 0x3000); i++) {
        maincpu_run_passes(1);
    }
    EXPECT_GE(maincpu_regs.pc, 0x2000u) << "the program starts";
    // past its MMU write: the tables of its memory configuration
    for (int i = 0; i < 10 && maincpu_regs.pc < 0x2005; i++) {
        maincpu_run_passes(1);
    }
    fold_accesses = &run.accesses;
    fold_folded_count = &run.folded_at_access;
    fold_vic_read = c128mem_read_tab_ptr[0xd0];
    fold_vic_store = c128mem_store_tab_ptr[0xd0];
    fold_cia1_read = c128mem_read_tab_ptr[0xdc];
    c128mem_set_read_func(c128mem_config, 0xd0, fold_read);
    c128mem_set_store_func(c128mem_config, 0xd0, fold_store);
    c128mem_set_read_func(c128mem_config, 0xdc, fold_cia_read);
    // the frames from the end of the program's set-up (its $D01A write) on
    for (int i = 0; i < 400000 && !std::any_of(run.accesses.begin(), run.accesses.end(), [](const ChipAccess &a) {
                        return a.write && a.reg == 0x1a;
                    }); i++) {
        maincpu_run_passes(1);
    }
    Raster *raster = &vicii.raster;
    const uint32_t waited_before = vicii_waited_lines;
    for (unsigned int f = 0; f < frames; f++) {
        bool skipped = false;
        unsigned int line = raster->current_line;
        for (;;) {
            skipped = raster->skip_frame != 0;
            maincpu_run_passes(1);
            if (raster->current_line < line) {
                break;
            }
            line = raster->current_line;
        }
        EXPECT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
        run.snapshots.push_back(test::read_file(path));
        if (!skipped) {
            const VideoDrawBuffer *db = raster->canvas->draw_buffer;
            run.pictures.emplace_back(db->buffer, db->buffer + static_cast<size_t>(db->buffer_pitch) * db->buffer_height);
        }
        // and within a line past its fetch: from cycle 20 + f of line
        // 100 + 7f on
        const uint32_t within = static_cast<uint32_t>(vicii.cycles_per_line) * (100 + 7 * f) + 20 + f;
        for (int i = 0; i < 100000 && maincpu_clk % PAL_FRAME < within; i++) {
            maincpu_run_passes(1);
        }
        run.folded_at_snapshot += vicii_fetch_folded() ? 1 : 0;
        EXPECT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
        run.snapshots.push_back(test::read_file(path));
    }
    c128mem_set_read_func(c128mem_config, 0xd0, fold_vic_read);
    c128mem_set_store_func(c128mem_config, 0xd0, fold_vic_store);
    c128mem_set_read_func(c128mem_config, 0xdc, fold_cia1_read);
    run.waiting_lines = vicii_waited_lines - waited_before;
    vicii_fold_lines = 1;
    vicii_wait_lines = 1;
    return run;
}

// The chip's accesses, interrupt clocks, stolen cycles, snapshots and
// shown frames are the same with the matrix fetch of quiet lines folded
// into the line's end and the undrawn lines passed, and without: the
// program polls the registers at cycles that move, starts and cancels bad
// lines with YSCROLL writes, switches sprites on and off and moves the
// raster interrupt.
TEST_F(ViciiProgram, FoldedLinesRunAsLinesOfTwoEvents)
{
    constexpr unsigned int FRAMES = 14;
    for (int warp : {0, 1}) {
        SCOPED_TRACE(warp ? "warp: ten of eleven frames skipped" : "every frame shown");
        TearDown();
        SetUp();
        const FoldRun plain = run_linefold(0, warp, FRAMES);
        TearDown();
        SetUp();
        const FoldRun folded = run_linefold(1, warp, FRAMES);
        ASSERT_EQ(plain.snapshots.size(), 2 * FRAMES);
        ASSERT_EQ(folded.snapshots.size(), 2 * FRAMES);

        EXPECT_EQ(plain.folded_at_access + plain.folded_at_snapshot, 0);
        EXPECT_EQ(plain.waiting_lines, 0u);
        if (!warp) {
            EXPECT_EQ(folded.waiting_lines, 0u) << "the lines of shown frames end at their own alarms";
        }
        EXPECT_GT(folded.folded_at_access, 0) << "accesses met folded fetches";
        EXPECT_GT(folded.folded_at_snapshot, 0) << "snapshots were taken after folded fetches";

        // what the program does reaches every case
        std::set<int> read_cycles;
        int early_scroll_writes = 0, bad_line_steals = 0, sprite_steals = 0, interrupts = 0;
        uint32_t last_irq = plain.accesses.empty() ? 0 : plain.accesses[0].irq_clk;
        int d011 = 0, d015 = 0, d001 = 0, early_sprite_writes = 0;
        for (const ChipAccess &a : plain.accesses) {
            int line = vicii_line_of(a.clock);
            int cycle = vicii_cycle_of(a.clock);
            if (!a.write && a.reg < 0x40 && line >= 48 && line <= 247) {
                read_cycles.insert(cycle);
            }
            if (a.write && a.reg == 0x11) {
                // YSCROLL moved onto the line before its fetch: a bad line starts
                early_scroll_writes += line >= 48 && line <= 247 && cycle < VICII_FETCH_CYCLE
                                       && (a.value & 7) == (line & 7) && (d011 & 7) != (line & 7)
                                       && (a.value & 0x10) && (d011 & 0x10);
                d011 = a.value;
            }
            d001 = a.write && a.reg == 0x01 ? a.value : d001;
            if (a.write && a.reg == 0x15) {
                // sprite 0 switched on before the fetch of its first line
                early_sprite_writes += line >= 48 && line <= 247 && cycle < VICII_FETCH_CYCLE && d015 == 0
                                       && (a.value & 1) && d001 == (line & 0xff);
                d015 = a.value;
            }
            bad_line_steals += a.last_stolen_cycles >= 40;
            sprite_steals += a.last_stolen_cycles > 0 && a.last_stolen_cycles < 20;
            interrupts += a.irq_clk != last_irq;
            last_irq = a.irq_clk;
        }
        EXPECT_GE(read_cycles.size(), 55u) << "reads in most cycles of the DMA lines";
        EXPECT_GT(early_scroll_writes, 0) << "YSCROLL writes that start a bad line before its fetch";
        EXPECT_GT(early_sprite_writes, 0) << "a sprite switched on before the fetch of its first line";
        EXPECT_GT(bad_line_steals, 0);
        EXPECT_GT(sprite_steals, 0);
        EXPECT_GT(interrupts, static_cast<int>(FRAMES));

        ASSERT_EQ(folded.accesses.size(), plain.accesses.size());
        for (size_t i = 0; i < plain.accesses.size(); i++) {
            const ChipAccess &p = plain.accesses[i];
            const ChipAccess &q = folded.accesses[i];
            ASSERT_TRUE(p == q) << "access " << i << (p.write ? ": write $D0" : ": read $D0") << std::hex << p.reg
                                << std::dec << " in line " << vicii_line_of(p.clock) << ", cycle "
                                << vicii_cycle_of(p.clock) << " (folded: line " << vicii_line_of(q.clock)
                                << ", cycle " << vicii_cycle_of(q.clock) << ", value $" << std::hex
                                << int(q.value) << " for $" << int(p.value) << std::dec << ")";
        }
        for (unsigned int f = 0; f < 2 * FRAMES; f++) {
            EXPECT_TRUE(folded.snapshots[f] == plain.snapshots[f])
                << "frame " << f / 2 << (f % 2 ? ", within a line" : ", at its end") << ": the machine's snapshot";
        }
        ASSERT_EQ(folded.pictures.size(), plain.pictures.size());
        EXPECT_GT(plain.pictures.size(), 0u);
        for (size_t f = 0; f < plain.pictures.size(); f++) {
            EXPECT_TRUE(folded.pictures[f] == plain.pictures[f]) << "shown frame " << f;
        }
    }
}

// In warp the quiet lines of a skipped frame end at the alarm of a later
// line (quietlines.s leaves the chip alone for long stretches): the same
// accesses, interrupt clocks, stolen cycles, snapshots and
// shown frames as with the line alarm at every line end.
TEST_F(ViciiProgram, QuietLinesOfSkippedFramesEndAtALaterLinesAlarm)
{
    constexpr unsigned int FRAMES = 14;
    const FoldRun each = run_linefold(1, 1, FRAMES, 0, "quietlines");
    TearDown();
    SetUp();
    const FoldRun waiting = run_linefold(1, 1, FRAMES, 1, "quietlines");
    EXPECT_EQ(each.waiting_lines, 0u);
    EXPECT_GT(waiting.waiting_lines, 0u) << "line ends ran at a later line's alarm";
    ASSERT_EQ(each.snapshots.size(), 2 * FRAMES);
    ASSERT_EQ(waiting.snapshots.size(), 2 * FRAMES);
    ASSERT_EQ(waiting.accesses.size(), each.accesses.size());
    for (size_t i = 0; i < each.accesses.size(); i++) {
        const ChipAccess &p = each.accesses[i];
        const ChipAccess &q = waiting.accesses[i];
        ASSERT_TRUE(p == q) << "access " << i << (p.write ? ": write $D0" : ": read $D0") << std::hex << p.reg
                            << std::dec << " in line " << vicii_line_of(p.clock) << ", cycle "
                            << vicii_cycle_of(p.clock);
    }
    EXPECT_EQ(waiting.folded_at_access, each.folded_at_access);
    for (unsigned int f = 0; f < 2 * FRAMES; f++) {
        EXPECT_TRUE(waiting.snapshots[f] == each.snapshots[f])
            << "frame " << f / 2 << (f % 2 ? ", within a line" : ", at its end") << ": the machine's snapshot";
    }
    ASSERT_EQ(waiting.pictures.size(), each.pictures.size());
    EXPECT_GT(each.pictures.size(), 0u);
    for (size_t f = 0; f < each.pictures.size(); f++) {
        EXPECT_TRUE(waiting.pictures[f] == each.pictures[f]) << "shown frame " << f;
    }
}

} // namespace
