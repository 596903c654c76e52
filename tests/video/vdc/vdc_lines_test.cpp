// The VDC's lines in the whole machine: stepped at the chip's accesses and
// at its frame's events, they give a program the same status trace, the
// frames the same pixels and the machine the same snapshot as with the line
// alarm at every line. The program runs over the idle test ROM set: the
// editor's note on both screens, then a loop that samples the status
// register and writes VDC RAM every few cycles, through a phase at 2 MHz
// and one of the Z80.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/vsync.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "video/vdc.h"
#include "video/vdc/vdc-types.h"
#include "video/vicii.h"
#include "video/video.h"
#include "z80/z80.h"

namespace {

constexpr uint32_t PAL_FRAME = 19656;
constexpr uint16_t PROGRAM = 0x2000;
constexpr uint16_t TRACE = 0x4000; // to $7FFF: one status byte per sample
constexpr uint16_t TRACE_END = 0x8000;
constexpr uint16_t Z80_CODE = 0x3c00;
constexpr uint16_t DONE = 0x3ff0; // the program sets it when the trace is full

int fake_ticks;
int32_t fake_now(void) { return fake_ticks++; }
void fake_sleep(int32_t ticks) { fake_ticks += ticks; }

Alarm *chunk_alarm;
void chunk_over(uint32_t offset, void *data)
{
    (void)offset;
    (void)data;
    alarm_unset(chunk_alarm);
    maincpu_request_loop_end();
}

// JSR $C020 (the note); R18/R19 = $0460 (row 14), R26 (the colours)
// selected; then per sample: LDA $D600 / STA (ptr),Y / STY $D601 twice /
// INY / BNE, so that every line shows the colours of its side of a write.
// At trace page $50 the 8502 goes to 2 MHz, at $58 back to 1 MHz; at $60 it
// hands the bus to the Z80, which writes the colours and its status reads
// into VDC RAM through its ports for a while, then hands it back; the 8502
// writes on into RAM. At $80 the program sets DONE and waits.
const uint8_t program[] = {
    0x20, 0x20, 0xc0,                   // JSR $C020
    0xa2, 0x12, 0x8e, 0x00, 0xd6,       // LDX #18, STX $D600
    0xa9, 0x04, 0x8d, 0x01, 0xd6,       // LDA #$04, STA $D601
    0xe8, 0x8e, 0x00, 0xd6,             // INX, STX $D600
    0xa9, 0x60, 0x8d, 0x01, 0xd6,       // LDA #$60, STA $D601
    0xa2, 0x1a, 0x8e, 0x00, 0xd6,       // LDX #26, STX $D600
    0xa0, 0x00, 0x84, 0xfb,             // LDY #0, STY $FB
    0xa9, 0x40, 0x85, 0xfc,             // LDA #$40, STA $FC
    0xad, 0x00, 0xd6,                   // sample: LDA $D600
    0x91, 0xfb,                         // STA ($FB),Y
    0x8c, 0x01, 0xd6,                   // STY $D601
    0x8c, 0x01, 0xd6,                   // STY $D601
    0xc8,                               // INY
    0xd0, 0xf2,                         // BNE sample
    0xe6, 0xfc,                         // INC $FC
    0xa5, 0xfc,                         // LDA $FC
    0xc9, 0x50, 0xd0, 0x05,             // CMP #$50, BNE +5
    0xa9, 0x01, 0x8d, 0x30, 0xd0,       // LDA #1, STA $D030: 2 MHz
    0xa5, 0xfc,                         // LDA $FC
    0xc9, 0x58, 0xd0, 0x05,             // CMP #$58, BNE +5
    0xa9, 0x00, 0x8d, 0x30, 0xd0,       // LDA #0, STA $D030: 1 MHz
    0xa5, 0xfc,                         // LDA $FC
    0xc9, 0x60, 0xd0, 0x05,             // CMP #$60, BNE +5
    0xa9, 0xb0, 0x8d, 0x05, 0xd5,       // LDA #$B0, STA $D505: the Z80
    0xa5, 0xfc,                         // LDA $FC
    0xc9, 0x80, 0xd0, 0xc9,             // CMP #$80, BNE sample
    0x8d, 0xf0, 0x3f,                   // STA DONE
    0x4c, 0x5d, 0x20,                   // JMP *
};
static_assert(sizeof program == 0x60, "the branch offsets and the last JMP are in the program");
// Where in the program lie the trace pages of the CMPs that go to 2 MHz
// and back, and the register the samples write (the LDX before the loop):
// R26, or R31 for VDC RAM from row 14 on.
constexpr uint16_t FAST_ON_PAGE = 0x36;
constexpr uint16_t FAST_OFF_PAGE = 0x41;
constexpr uint16_t SAMPLE_REGISTER = 0x17;

// The Z80's part, 3000 times: the status read, the colours written, the
// status written into RAM; then the hand-over to the 8502 (OUT to $D505
// with bit 0 set), with R31 selected.
const uint8_t z80_code[] = {
    0x21, 0xb8, 0x0b,                   // LD HL,3000
    0x01, 0x00, 0xd6,                   // loop: LD BC,$D600
    0xed, 0x58,                         //   IN E,(C): the status
    0x3e, 0x1a, 0xed, 0x79,             //   LD A,26; OUT (C),A
    0x0c, 0xed, 0x69,                   //   INC C; OUT (C),L: the colours
    0x0d,                               //   DEC C
    0x3e, 0x1f, 0xed, 0x79,             //   LD A,31; OUT (C),A
    0x0c, 0xed, 0x59,                   //   INC C; OUT (C),E: into RAM
    0x2b,                               //   DEC HL
    0x7c, 0xb5,                         //   LD A,H; OR L
    0x20, 0xe7,                         //   JR NZ,loop
    0x01, 0x05, 0xd5,                   // LD BC,$D505
    0x3e, 0xb1,                         // LD A,$B1
    0xed, 0x79,                         // OUT (C),A
    0x18, 0xfe,                         // JR $
};

struct MachineRun {
    std::vector<uint8_t> trace;
    std::vector<std::vector<uint8_t>> pictures; // the VDC's buffer after each frame's cycles
    std::vector<uint32_t> lines;                // its raster line then
    std::vector<std::vector<uint32_t>> chip;    // the chip's line state then
    std::string snapshot;
    uint32_t clock = 0;
    int lazy_frames = 0; // frames whose alarm waited for an event line
    int skipped_frames = 0; // frames the raster did not draw
    uint32_t passed_lines = 0; // lines passed in one go
};

class VdcLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        ASSERT_FALSE(HasFatalFailure());
        std::string source = __FILE__;
        source.resize(source.rfind("tests/video/vdc/"));
        std::string path = std::string(NUBO_TEST_IDLE_ROMS_DIR) + ":" + source + "data/C128";
        // every frame drawn, on a clock that does not wait
        ASSERT_EQ(resources_set_int("WarpMode", 0), 0);
        fake_ticks = 0;
        vsync_set_timer_hooks(fake_now, fake_sleep, 1000000);
        // both runs from the same clock, with the RAM and line fraction of
        // a new chip
        maincpu_clk = 0;
        vdc_state.period_fraction = 0;
        memset(vdc_state.ram, 0, sizeof vdc_state.ram);
        test::WholeMachine::init(path.c_str());
        ASSERT_FALSE(HasFatalFailure());
        chunk_alarm = alarm_new(main_alarm_context, "Chunk", chunk_over, nullptr);
    }

    void TearDown() override
    {
        vdc_set_per_line(VDC_PER_LINE_TEST, 0);
        alarm_destroy(chunk_alarm);
        chunk_alarm = nullptr;
        test::WholeMachine::shut_down();
        vsync_set_timer_hooks(nullptr, nullptr, 0);
    }

    // What the lines leave behind in the chip and its raster.
    static std::vector<uint32_t> chip_state(void)
    {
        const VdcState &s = vdc_state;
        const Raster &raster = s.raster;
        return {raster.current_line,
                static_cast<uint32_t>(raster.row_counter),
                static_cast<uint32_t>(raster.video_mode),
                static_cast<uint32_t>(raster.vblank),
                static_cast<uint32_t>(raster.open_left_border),
                static_cast<uint32_t>(raster.open_right_border),
                static_cast<uint32_t>(raster.blank_this_line),
                static_cast<uint32_t>(raster.xsmooth_color),
                static_cast<uint32_t>(raster.skip_frame),
                s.mem_counter,
                s.bitmap_counter,
                s.bitmap_line_width,
                s.next_line_clk,
                s.period_fraction,
                s.frame_counter,
                s.blink_phase,
                s.screen_start,
                s.attribute_start};
    }

    // warp: frames are skipped as in warp mode, ten of every eleven; fast:
    // the 2 MHz phase runs from trace page $41 to $5F; data: the samples
    // write VDC RAM rather than the colours
    MachineRun run(bool per_line, int cache, unsigned int frames, bool warp = false, bool fast = false,
                   bool data = false)
    {
        MachineRun r;
        EXPECT_EQ(resources_set_int("VDCVideoCache", cache), 0);
        EXPECT_EQ(resources_set_int("WarpMode", warp ? 1 : 0), 0);
        vdc_set_per_line(VDC_PER_LINE_TEST, per_line ? 1 : 0);
        memcpy(c128mem_ram + PROGRAM, program, sizeof program);
        if (data) {
            EXPECT_EQ(program[SAMPLE_REGISTER], 26);
            c128mem_ram[PROGRAM + SAMPLE_REGISTER] = 31;
        }
        if (fast) {
            EXPECT_EQ(program[FAST_ON_PAGE], 0x50);
            EXPECT_EQ(program[FAST_OFF_PAGE], 0x58);
            c128mem_ram[PROGRAM + FAST_ON_PAGE] = 0x41;
            c128mem_ram[PROGRAM + FAST_OFF_PAGE] = 0x5f;
        }
        memcpy(c128mem_ram + Z80_CODE, z80_code, sizeof z80_code);
        memcpy(c128mem_ram + 0x0380, "NTPG", 4);
        c128mem_ram[0x0384] = PROGRAM & 0xff;
        c128mem_ram[0x0385] = PROGRAM >> 8;
        interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
        bool z80_set = false;
        uint32_t passed = vdc_state.passed_lines;
        const Alarm *line_alarm = vdc_state.line_alarm;
        for (unsigned int f = 0; f < frames; f++) {
            alarm_set(chunk_alarm, maincpu_clk + PAL_FRAME);
            maincpu_loop_continue();
            // the Z80 starts at its program, not in the BIOS's hand-over loop
            if (!z80_set && c128mem_ram[0xfc] >= 0x41) {
                z80_regs.pc = Z80_CODE;
                z80_set = true;
            }
            vdc_catch_up();
            const VideoDrawBuffer *db = vdc_get_canvas()->draw_buffer;
            r.pictures.emplace_back(db->buffer, db->buffer + static_cast<size_t>(db->buffer_pitch) * db->buffer_height);
            r.lines.push_back(vdc_state.raster.current_line);
            r.chip.push_back(chip_state());
            r.skipped_frames += vdc_state.raster.skip_frame;
            uint32_t due = main_alarm_context->pending[line_alarm->pending_index].clk;
            r.lazy_frames += due != vdc_state.next_line_clk;
        }
        r.trace.assign(c128mem_ram + TRACE, c128mem_ram + TRACE_END);
        r.clock = maincpu_clk;
        r.passed_lines = vdc_state.passed_lines - passed;
        EXPECT_EQ(c128mem_ram[DONE], 0x80) << "the program filled its trace";
        EXPECT_EQ(resources_set_int("WarpMode", 0), 0);
        test::TempDir dir;
        std::string file = dir.file("m.vsf");
        EXPECT_EQ(machine_write_snapshot(file.c_str(), 0, 0, 0), 0);
        std::ifstream in(file, std::ios::binary);
        r.snapshot.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return r;
    }
};

// Drawn through the line cache, and directly: then every line shows the
// colour register of its side of a write. In warp mode most frames are not
// drawn: their lines pass at once. The samples write the colour register,
// or VDC RAM, which lets the lines due stay due while the raster draws
// nothing of them.
class VdcLinesDrawn : public VdcLines, public ::testing::WithParamInterface<std::tuple<int, bool, bool>> {};

TEST_P(VdcLinesDrawn, AtAccessesAndEventsMatchTheAlarmAtEveryLine)
{
    const int cache = std::get<0>(GetParam());
    const bool warp = std::get<1>(GetParam());
    const bool data = std::get<2>(GetParam());
    const unsigned int frames = 50;
    // the chips a new machine keeps from the last one (the SID's state)
    // come from a run of the same length in both
    run(true, cache, frames, warp, false, data);
    TearDown();
    SetUp();
    MachineRun lazy = run(false, cache, frames, warp, false, data);
    TearDown();
    SetUp();
    MachineRun every = run(true, cache, frames, warp, false, data);

    EXPECT_EQ(every.lazy_frames, 0);
    EXPECT_EQ(every.passed_lines, 0u) << "the test's alarm steps every line through the raster";
    EXPECT_GT(lazy.passed_lines, frames * 40) << "lines passed without drawing";
    if (warp) {
        EXPECT_GT(lazy.skipped_frames, static_cast<int>(frames) / 2);
    } else {
        EXPECT_EQ(lazy.skipped_frames, 0);
    }
    EXPECT_EQ(lazy.skipped_frames, every.skipped_frames);
    EXPECT_GT(lazy.lazy_frames, static_cast<int>(frames) / 2) << "the alarm waited for event lines";
    // the trace saw both halves of the frame, the 8502 and the Z80 ran
    int blank = 0, shown = 0;
    for (uint8_t v : every.trace) {
        blank += (v & 0x20) != 0;
        shown += (v & 0xa0) == 0x80;
    }
    EXPECT_GT(blank, 100);
    EXPECT_GT(shown, 100);
    if (!data) {
        uint8_t z80_wrote = vdc_ram_read(0x0460 + 100);
        EXPECT_TRUE(z80_wrote == 0x9a || z80_wrote == 0xba) << "the Z80 wrote its status reads: " << int(z80_wrote);
    }

    EXPECT_EQ(lazy.clock, every.clock);
    ASSERT_EQ(lazy.trace.size(), every.trace.size());
    size_t first_difference = lazy.trace.size();
    for (size_t i = 0; i < lazy.trace.size(); i++) {
        if (lazy.trace[i] != every.trace[i]) {
            first_difference = i;
            break;
        }
    }
    EXPECT_EQ(first_difference, lazy.trace.size()) << "the status trace";
    ASSERT_EQ(lazy.pictures.size(), every.pictures.size());
    for (size_t f = 0; f < every.pictures.size(); f++) {
        EXPECT_EQ(lazy.lines[f], every.lines[f]) << "frame " << f;
        EXPECT_EQ(lazy.chip[f], every.chip[f]) << "frame " << f << ": the line state";
        EXPECT_TRUE(lazy.pictures[f] == every.pictures[f]) << "frame " << f << " pixel for pixel";
    }
    EXPECT_FALSE(every.snapshot.empty());
    EXPECT_TRUE(lazy.snapshot == every.snapshot) << "the machine snapshot byte for byte";
}

INSTANTIATE_TEST_SUITE_P(Cache, VdcLinesDrawn,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Bool(), ::testing::Bool()));

// The line cache, which leaves a line as it is while nothing that shapes it
// changed (a colour register written twice with the same value, RAM
// rewritten with what it holds), shows every frame as the direct drawing.
TEST_F(VdcLines, CachedFramesMatchTheDirectOnes)
{
    const unsigned int frames = 50;
    run(false, 1, frames);
    TearDown();
    SetUp();
    uint32_t filled = vdc_state.filled_lines;
    MachineRun cached = run(false, 1, frames);
    EXPECT_GT(vdc_state.filled_lines, filled) << "lines were worked out for the cache";
    TearDown();
    SetUp();
    MachineRun direct = run(false, 0, frames);

    EXPECT_EQ(cached.clock, direct.clock);
    EXPECT_TRUE(cached.trace == direct.trace) << "the status trace";
    ASSERT_EQ(cached.pictures.size(), direct.pictures.size());
    for (size_t f = 0; f < direct.pictures.size(); f++) {
        EXPECT_TRUE(cached.pictures[f] == direct.pictures[f]) << "frame " << f << " pixel for pixel";
    }
    EXPECT_TRUE(cached.snapshot == direct.snapshot) << "the machine snapshot byte for byte";
}

// A longer phase at 2 MHz, where the 8502 runs its alarms at the clock
// before its scaling: at its accesses the chip steps the lines due by the
// latest such clock, as the alarm at every line does.
TEST_F(VdcLines, AtTwoMegahertzMatchTheAlarmAtEveryLine)
{
    const unsigned int frames = 50;
    run(true, 1, frames, false, true);
    TearDown();
    SetUp();
    MachineRun lazy = run(false, 1, frames, false, true);
    TearDown();
    SetUp();
    MachineRun every = run(true, 1, frames, false, true);

    EXPECT_EQ(lazy.clock, every.clock);
    EXPECT_TRUE(lazy.trace == every.trace) << "the status trace";
    ASSERT_EQ(lazy.pictures.size(), every.pictures.size());
    for (size_t f = 0; f < every.pictures.size(); f++) {
        EXPECT_EQ(lazy.chip[f], every.chip[f]) << "frame " << f << ": the line state";
        EXPECT_TRUE(lazy.pictures[f] == every.pictures[f]) << "frame " << f << " pixel for pixel";
    }
    EXPECT_TRUE(lazy.snapshot == every.snapshot) << "the machine snapshot byte for byte";
}

} // namespace
