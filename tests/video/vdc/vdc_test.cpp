// The VDC: its RAM behind the update address, the block copy and fill, the
// register reads and the status register, the line timing and frame
// geometry, the drawn lines of every mode (with the line cache on and off),
// and text written by the 8502 and the Z80 through their I/O pages.

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "arch/canvas.h"
#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/translate.h"
#include "core/translate-texts.h"
#include "core/vsync.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "tests/support/testsupport.h"
#include "video/palette.h"
#include "video/raster/raster.h"
#include "video/vdc.h"
#include "video/vdc/vdc-types.h"
#include "video/video.h"
#include "z80/z80mem.h"

namespace {

// The screen the C128 editor sets up, on a PAL machine: 80 columns, 25
// rows of 8 lines, screen at $0000, attributes at $0800, characters at
// $2000 with 16 bytes each.
constexpr unsigned int TEXT_TOP = 48;   // ((R7 >> 1) & 0x3F) + 32
// With the editor's R2 = 102 this is 896 - 816 + 8 = 88. The pixel helpers below use it as a
// constant, so they fit only a screen with this R2 and these 80 columns.
constexpr unsigned int TEXT_LEFT = 88;  // 896 - 8 * R2 + 8
// This and CHARSET must agree with R20/R21 and R28 in EDITOR_REGS. The tests place bytes at these
// addresses without asking the chip where it looks.
constexpr uint16_t ATTRIBUTES = 0x0800;
constexpr uint16_t CHARSET = 0x2000;

// Pairs of register number and value, written in this order by start_text_screen. Registers that
// are not listed keep what vdc_reset gave them. The cursor address in R14/R15 is $07D0 = 2000 = 25
// * 80, one past the last cell, so no cursor shows until a test moves it.
const uint8_t EDITOR_REGS[][2] = {
    {0, 126}, {1, 80},  {2, 102}, {4, 39},  {5, 0},     {6, 25},    {7, 32},   {9, 7},
    {10, 0},  {11, 8},  {12, 0},  {13, 0},  {14, 0x07}, {15, 0xd0}, {20, 0x08}, {21, 0},
    {22, 0x78}, {23, 8}, {24, 0x20}, {25, 0x47}, {26, 0xf0}, {27, 0}, {28, 0x20}, {29, 7},
};

// Glyph rows of the two character sets: distinct in every row.
uint8_t glyph(uint8_t code, unsigned int row, bool alternate = false)
{
    // Only the lowest bit of the code counts, so codes 1 and 3 look alike while 1 and 2 differ.
    // glyph(1, 2) is 0xa0 | 2 | 8 = 0xaa, glyph(2, 5) is 0xa5, and row 2 of the alternate set is
    // 0x05 | 0x20 = 0x25. These numbers return in many of the expected cells.
    return static_cast<uint8_t>(alternate ? (0x05 | (row << 4)) : (0xa0 | row | (code & 1) << 3));
}

// The fixture drives the chip without a CPU: it stores through the I/O functions and runs the line
// handler by hand, so a test decides on which raster line a write lands. The chip state, the
// settings and the machine clock are globals, which is why they are built up and taken down around
// every test.
class VdcTest : public ::testing::Test {
protected:
    // Prepares what the chip needs but does not start it. Tests call start() themselves, because
    // some of them look at the settings before an init or make the init fail.
    void SetUp() override
    {
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(video_color_resources_init(), 0);
        sysfile_init("C128");
        sysfile_set_search_path(NUBO_SOURCE_DATA_DIR "/C128", nullptr);
        palette_init();
        canvas_memory_set_depth(32);
        video_render_register_1x1_2x2();
        video_render_register_1x2();
        video_render_register_2x2_plain();
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        // Several tests depend on or change the clock rate in this global, so TearDown puts the
        // saved copy back.
        saved_timing_ = machine_timing;
        machine_timing.cycles_per_second = 985248;
        maincpu_clk = 1000;
        maincpu_rmw_flag = 0;
        // The RAM is part of a global and would otherwise carry the bytes of the previous test.
        // Several tests count on untouched RAM reading as zero.
        memset(vdc_state.ram, 0, sizeof vdc_state.ram);
    }

    // Takes things down roughly in reverse, the chip first while its canvas, alarms and settings
    // still exist. It also runs for tests that never called vdc_init or whose vdc_init failed, so
    // vdc_shutdown has to cope with a chip that was not started.
    void TearDown() override
    {
        vdc_shutdown();
        video_color_set_canvas(nullptr);
        video_render_unregister_all();
        machine_main_alarms_shutdown();
        machine_timing = saved_timing_;
        sysfile_shutdown();
        sysfile_resources_shutdown();
        cmdline_shutdown();
        resources_shutdown();
    }

    // The machine's order: settings, factory values, init, reset.
    void start()
    {
        // The settings must be registered before resources_set_defaults can give them their
        // factory values, and vdc_init reads those values, such as the palette name. A failing
        // ASSERT in a helper leaves only the helper; the calling test runs on.
        ASSERT_EQ(vdc_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_NE(vdc_init(), nullptr);
        vdc_reset();
    }

    // The editor's screen with its characters, settled over two frames
    // (the geometry applies at line 0, the screen start at line 65).
    void start_text_screen()
    {
        start();
        for (const auto &rv : EDITOR_REGS) {
            reg(rv[0], rv[1]);
        }
        // Each character takes 16 bytes although only 8 rows are shown, so one set fills 256 * 16
        // = $1000 bytes and the alternate set follows directly. Both end at $3FFF and so fit in a
        // 16 KB chip too.
        for (unsigned int code = 0; code < 256; code++) {
            for (unsigned int row = 0; row < 16; row++) {
                vdc_ram_write(static_cast<uint16_t>(CHARSET + code * 16 + row), glyph(static_cast<uint8_t>(code), row));
                vdc_ram_write(static_cast<uint16_t>(CHARSET + 0x1000 + code * 16 + row),
                              glyph(static_cast<uint8_t>(code), row, true));
            }
        }
        frame();
        frame();
    }

    // Goes through the address and data ports, so the side effects of a register happen as for a
    // program: R31 stores a byte and advances the update address, and R30 starts a block
    // operation.
    static void reg(unsigned int r, uint8_t value)
    {
        vdc_store(0xd600, static_cast<uint8_t>(r));
        vdc_store(0xd601, value);
    }
    // Reading R31 this way also advances the update address, so two such reads in a row give two
    // different RAM bytes.
    static uint8_t rd(unsigned int r)
    {
        vdc_store(0xd600, static_cast<uint8_t>(r));
        return vdc_read(0xd601);
    }

    // Calls the handler of the line alarm as if the alarm came exactly on time (0 cycles late).
    // This processes the current raster line and moves on to the next one.
    static void line() { vdc_line_alarm_handler(0, nullptr); }
    static Raster &raster() { return vdc_state.raster; }
    // Stops when line n is the next to be processed, not after it. Effects that belong to line n
    // therefore need one more line(). It does nothing if the raster is already there, and the
    // guard ends the search if the frame has no such line.
    static void to_line(unsigned int n)
    {
        for (unsigned int guard = 0; raster().current_line != n && guard < 20000; guard++) {
            line();
        }
    }
    // From wherever the raster is to the start of the next frame.
    static void frame()
    {
        line();
        to_line(0);
    }
    // One whole frame drawn with the given frame counter (blink, cursor).
    static void frame_at_count(uint32_t count)
    {
        to_line(0);
        vdc_state.frame_counter = count - 1;
        frame();
    }

    static const VideoDrawBuffer *buffer() { return raster().canvas->draw_buffer; }
    // One byte per pixel, holding a colour number. The row step is the buffer's pitch, which need
    // not equal the visible width, and x and y are not checked.
    static uint8_t pixel(unsigned int x, unsigned int y)
    {
        return buffer()->buffer[y * buffer()->buffer_pitch + x];
    }
    // The 8 pixels of a text column on a frame line.
    static std::vector<uint8_t> cell(unsigned int y, unsigned int column)
    {
        // Column 3 covers the pixels 88 + 24 = 112 to 119. The place is right only while the text
        // starts at TEXT_LEFT and no horizontal shift is set; y counts from the top of the frame,
        // so callers add TEXT_TOP.
        std::vector<uint8_t> p;
        for (unsigned int i = 0; i < 8; i++) {
            p.push_back(pixel(TEXT_LEFT + 8 * column + i, y));
        }
        return p;
    }
    // Bit 7 is the leftmost pixel. expected_cell(0xaa, 14, 0) gives 14, 0, 14, 0, 14, 0, 14, 0.
    static std::vector<uint8_t> expected_cell(uint8_t bits, uint8_t set, uint8_t clear)
    {
        std::vector<uint8_t> p;
        for (int b = 7; b >= 0; b--) {
            p.push_back((bits >> b) & 1 ? set : clear);
        }
        return p;
    }
    // Copies whole buffer rows, borders included, so a comparison also catches pixels drawn
    // outside the text. Being a copy, it keeps its contents while later frames draw over the
    // buffer.
    static std::vector<uint8_t> frame_lines(unsigned int first, unsigned int count)
    {
        const VideoDrawBuffer *db = buffer();
        const uint8_t *p = db->buffer + first * db->buffer_pitch;
        return std::vector<uint8_t>(p, p + count * db->buffer_pitch);
    }
    // Takes effect on the running chip, so one test can draw the same RAM with the cache on and
    // then off and compare the two.
    static void set_cache(int on) { ASSERT_EQ(resources_set_int("VDCVideoCache", on), 0); }

    // The canvas collects the refreshed rectangles until they are cleared, so tests clear the list
    // just before the frame they want to look at.
    static std::vector<CanvasRefresh> refreshes()
    {
        size_t count = 0;
        const CanvasRefresh *r = canvas_memory_refreshes(raster().canvas, &count);
        return std::vector<CanvasRefresh>(r, r + count);
    }

    MachineTiming saved_timing_{};
};

// The shift binds tighter than the or: 0x12 and 0x35 give 0x1235.
uint16_t update_address_of(uint8_t hi, uint8_t lo) { return static_cast<uint16_t>(hi << 8 | lo); }

// --- RAM, update address and the block engine

TEST_F(VdcTest, DataRegisterAccessesAdvanceTheUpdateAddress)
{
    start();
    struct Case {
        const char *what;
        int vdc64kb;
        uint16_t start;
        bool write;
        uint16_t ram_address; // where the byte lands or comes from
        uint16_t next;        // R18/R19 afterwards
    };
    // With 16 KB, writing and reading treat the address differently. A write masks only the RAM
    // access and counts on in 16 bits, so $3FFF is followed by $4000. A read also masks the
    // address it leaves behind: $7FFE reads $3FFE and leaves $3FFF, and $3FFF leaves $0000.
    const Case cases[] = {
        {"write, 64 KB", 1, 0x1234, true, 0x1234, 0x1235},
        {"write at the end of 64 KB wraps", 1, 0xffff, true, 0xffff, 0x0000},
        {"write at the end of 16 KB runs on", 0, 0x3fff, true, 0x3fff, 0x4000},
        {"write above 16 KB is masked", 0, 0x4000, true, 0x0000, 0x4001},
        {"read, 64 KB", 1, 0x8000, false, 0x8000, 0x8001},
        {"read at the end of 16 KB wraps", 0, 0x3fff, false, 0x3fff, 0x0000},
        {"read above 16 KB is masked", 0, 0x7ffe, false, 0x3ffe, 0x3fff},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(resources_set_int("VDC64KB", c.vdc64kb), 0);
        memset(vdc_state.ram, 0, sizeof vdc_state.ram);
        // The marker is the byte a read has to return. In the write cases it differs from 0xab, so
        // a store that went elsewhere would leave it standing.
        vdc_state.ram[c.ram_address] = 0x77;
        reg(18, static_cast<uint8_t>(c.start >> 8));
        reg(19, static_cast<uint8_t>(c.start));
        if (c.write) {
            reg(31, 0xab);
            EXPECT_EQ(vdc_state.ram[c.ram_address], 0xab);
        } else {
            EXPECT_EQ(rd(31), 0x77);
        }
        // The two reads may be evaluated in either order. That does no harm, since only R31 moves
        // the address.
        EXPECT_EQ(update_address_of(rd(18), rd(19)), c.next);
    }
}

TEST_F(VdcTest, MonitorReachesRamWithinItsSize)
{
    start();
    ASSERT_EQ(resources_set_int("VDC64KB", 0), 0);
    // With 16 KB both $7123 and $F123 lose their upper two bits and reach $3123. With 64 KB $7123
    // is a byte of its own, still zero from SetUp.
    vdc_ram_write(0x7123, 0x5a);
    EXPECT_EQ(vdc_state.ram[0x3123], 0x5a);
    EXPECT_EQ(vdc_ram_read(0xf123), 0x5a);
    ASSERT_EQ(resources_set_int("VDC64KB", 1), 0);
    EXPECT_EQ(vdc_ram_read(0x7123), 0x00);
}

TEST_F(VdcTest, BlockFillAndCopyMoveTheirWordCount)
{
    start();
    struct Case {
        const char *what;
        bool copy;
        uint8_t word_count;
        uint16_t dest;
        uint16_t source;
        unsigned int count;
    };
    // A word count of 0 stands for 256. The last row crosses the top of the RAM: from $FFFE the
    // four bytes are $FFFE, $FFFF, $0000 and $0001, and the update address ends at $0002.
    const Case cases[] = {
        {"fill of 16", false, 16, 0x1000, 0, 16},
        {"fill with 0 fills 256", false, 0, 0x2000, 0, 256},
        {"copy of 5", true, 5, 0x3000, 0x4000, 5},
        {"copy with 0 copies 256", true, 0, 0x3000, 0x4000, 256},
        {"fill across $FFFF", false, 4, 0xfffe, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Neighbouring bytes differ by 7 (1, 8, 15 and so on), so a copy shifted by one byte would
        // show. The pattern is laid down again for each case, because the case before has changed
        // the RAM.
        for (unsigned int i = 0; i < VDC_RAM_SIZE; i++) {
            vdc_state.ram[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        // The expected bytes come from this snapshot, since the operation itself overwrites the
        // RAM.
        std::vector<uint8_t> before(vdc_state.ram, vdc_state.ram + VDC_RAM_SIZE);
        // Bit 7 of R24 chooses copy or fill. It has to be set before R30 is written, because that
        // write starts the operation.
        reg(24, c.copy ? 0x80 : 0x00);
        reg(18, static_cast<uint8_t>(c.dest >> 8));
        reg(19, static_cast<uint8_t>(c.dest));
        if (c.copy) {
            reg(32, static_cast<uint8_t>(c.source >> 8));
            reg(33, static_cast<uint8_t>(c.source));
        } else {
            // A fill takes its byte from R31. Loading R31 is itself a data write, so it already
            // stores 0xee at the destination and moves the address on.
            reg(31, 0xee);
            reg(18, static_cast<uint8_t>(c.dest >> 8)); // the data write advanced it
            reg(19, static_cast<uint8_t>(c.dest));
        }
        // The whole block is moved before this store returns; the checks follow without any line
        // or cycle passing.
        reg(30, c.word_count);
        for (unsigned int i = 0; i < c.count; i++) {
            // The cast to 16 bits makes the addresses wrap at $FFFF as the chip's do.
            uint16_t a = static_cast<uint16_t>(c.dest + i);
            uint8_t want = c.copy ? before[static_cast<uint16_t>(c.source + i)] : 0xee;
            ASSERT_EQ(vdc_state.ram[a], want) << "byte " << i;
        }
        uint16_t after = static_cast<uint16_t>(c.dest + c.count);
        EXPECT_EQ(vdc_state.ram[after], before[after]) << "one past the range is untouched";
        // Guards the lower edge, as the check above guards the upper one.
        EXPECT_EQ(vdc_state.ram[static_cast<uint16_t>(c.dest - 1)], before[static_cast<uint16_t>(c.dest - 1)]);
        EXPECT_EQ(update_address_of(vdc_state.regs[18], vdc_state.regs[19]), after);
        if (c.copy) {
            EXPECT_EQ(update_address_of(vdc_state.regs[32], vdc_state.regs[33]),
                      static_cast<uint16_t>(c.source + c.count));
            EXPECT_EQ(vdc_state.regs[31], before[static_cast<uint16_t>(c.source + c.count - 1)])
                << "R31 holds the last byte copied";
        } else {
            EXPECT_EQ(vdc_state.regs[31], 0xee);
        }
    }
}

// The destination lies one byte above the source, and the chip copies upwards one byte at a time.
// Each byte read is therefore the one just written, and the 0x40 at $1000 spreads up to $1010. A
// copy by way of a buffer, as memmove does it, would fail here.
TEST_F(VdcTest, OverlappingCopyRepeatsTheFirstByte)
{
    start();
    for (unsigned int i = 0; i < 0x20; i++) {
        vdc_state.ram[0x1000 + i] = static_cast<uint8_t>(0x40 + i);
    }
    reg(24, 0x80);
    reg(32, 0x10);
    reg(33, 0x00);
    reg(18, 0x10);
    reg(19, 0x01);
    reg(30, 16);
    for (unsigned int a = 0x1000; a <= 0x1010; a++) {
        EXPECT_EQ(vdc_state.ram[a], 0x40) << std::hex << a;
    }
    // $1011 is the first byte beyond the 16 copied ones and keeps its 0x40 + 0x11 = 0x51.
    EXPECT_EQ(vdc_state.ram[0x1011], 0x51);
    EXPECT_EQ(vdc_state.regs[31], 0x40);

    // a following fill writes the byte the copy left in R31, while a read of
    // the data register still gives the RAM byte at the update address
    reg(24, 0x00);
    reg(18, 0x05);
    reg(19, 0x00);
    reg(30, 2);
    // R31 was not written for this fill; the 0x40 is what the copy left there.
    EXPECT_EQ(vdc_state.ram[0x0500], 0x40);
    EXPECT_EQ(vdc_state.ram[0x0501], 0x40);
    vdc_state.ram[0x0502] = 0x99;
    EXPECT_EQ(rd(31), 0x99);
}

// --- register reads and the status register

TEST_F(VdcTest, RegisterReads)
{
    start();
    struct Case {
        const char *what;
        int vdc64kb;
        unsigned int r;
        uint8_t written;
        uint8_t read;
    };
    // R28 reads with its unused low bits set, and how many depends on the RAM size: 0x20 | 0x1f =
    // 0x3f with 64 KB, 0x20 | 0x0f = 0x2f with 16 KB. With 16 KB bit 4 still comes from the
    // written value, so 0x30 gives 0x3f.
    const Case cases[] = {
        {"R28 with 64 KB sets bits 4-0", 1, 28, 0x20, 0x3f},
        {"R28 with 16 KB sets bits 3-0", 0, 28, 0x20, 0x2f},
        {"R28 with 16 KB keeps bit 4", 0, 28, 0x30, 0x3f},
        {"R36 reads back", 1, 36, 0x5c, 0x5c},
        {"R3 reads back", 1, 3, 0x49, 0x49},
        {"R37 reads $FF", 1, 37, 0x12, 0xff},
        {"R63 reads $FF", 1, 63, 0x00, 0xff},
        {"R12 reads back", 1, 12, 0x34, 0x34},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(resources_set_int("VDC64KB", c.vdc64kb), 0);
        reg(c.r, c.written);
        EXPECT_EQ(rd(c.r), c.read);
        // The extra bits and the $FF of R37 and up are put in when reading. The stored register
        // stays as written.
        EXPECT_EQ(vdc_state.regs[c.r], c.written) << "every register keeps what was written";
    }
    // the address register takes six bits
    vdc_store(0xd600, 0x40 | 36);
    // 0x40 | 36 is 0x64, and its lower six bits are 36 again. R36 still holds the 0x5c from the
    // table.
    EXPECT_EQ(vdc_read(0xd601), 0x5c);
    // odd and even addresses all over the page
    vdc_store(0xd6fe, 36);
    EXPECT_EQ(vdc_read(0xd6ff), 0x5c);
}

TEST_F(VdcTest, StatusRegisterGivesReadyBlankingAndRevision)
{
    start();
    struct Case {
        int revision;
        unsigned int line;
        uint8_t status;
    };
    const Case cases[] = {
        {0, 31, 0xb8}, {0, 32, 0x98}, {1, 100, 0x99}, {2, 279, 0x9a}, {2, 280, 0xba}, {1, 0, 0xb9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "revision " << c.revision << " line " << c.line);
        ASSERT_EQ(resources_set_int("VDCRevision", c.revision), 0);
        to_line(c.line);
        EXPECT_EQ(vdc_read(0xd600), c.status);
        EXPECT_EQ(vdc_read(0xd6f0), c.status);
    }
}

TEST_F(VdcTest, RevisionAboveTwoIsRefused)
{
    start();
    // A refused value must leave the setting and the chip alone. The factory value 2 is still
    // there afterwards, both in the setting and in the low bits of the status register.
    EXPECT_EQ(resources_set_int("VDCRevision", 3), -1);
    EXPECT_EQ(resources_set_int("VDCRevision", -1), -1);
    int v = -1;
    ASSERT_EQ(resources_get_int("VDCRevision", &v), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(vdc_read(0xd600) & 3, 2);
}

TEST_F(VdcTest, SettingsAndOptions)
{
    // Registering the settings and options needs no running chip, so start() is not used here.
    ASSERT_EQ(vdc_resources_init(), 0);
    ASSERT_EQ(vdc_cmdline_options_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    struct Setting {
        const char *name;
        int value;
    };
    for (const Setting &s : {Setting{"VDC64KB", 1}, Setting{"VDCRevision", 2}, Setting{"VDCVideoCache", 1},
                             Setting{"VDCDoubleSize", 1}, Setting{"VDCDoubleScan", 1}}) {
        int v = -1;
        ASSERT_EQ(resources_get_int(s.name, &v), 0) << s.name;
        EXPECT_EQ(v, s.value) << s.name;
    }
    const char *palette = nullptr;
    ASSERT_EQ(resources_get_string("VDCPaletteFile", &palette), 0);
    EXPECT_STREQ(palette, "vdc_deft");

    struct Option {
        const char *name;
        int need_arg;
        const char *setting;
        int value;
        int description;
    };
    // An option without an argument carries the value it sets. One with an argument gets its value
    // from the command line, so the value column of -VDCRevision is not compared.
    const Option options[] = {
        {"-VDC16KB", 0, "VDC64KB", 0, TEXT_SET_VDC_MEMORY_16KB},
        {"-VDC64KB", 0, "VDC64KB", 1, TEXT_SET_VDC_MEMORY_64KB},
        {"-VDCRevision", 1, "VDCRevision", 0, TEXT_SET_VDC_REVISION},
    };
    for (const Option &o : options) {
        SCOPED_TRACE(o.name);
        // The options are looked up in the table and not run, so the settings keep their factory
        // values throughout.
        const CmdlineOption *found = cmdline_find_option(o.name, nullptr);
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->name, o.name);
        EXPECT_EQ(found->need_arg, o.need_arg);
        EXPECT_STREQ(found->resource_name, o.setting);
        if (!o.need_arg) {
            EXPECT_EQ(found->resource_value, resource_value_int(o.value));
        }
        EXPECT_EQ(found->description_id, o.description);
    }
    EXPECT_STREQ(translate_text(TEXT_SET_VDC_REVISION), "Set VDC revision (0..2)");
    for (const char *name : {"-VDCvcache", "+VDCvcache", "-VDCdsize", "-VDCdscan", "-VDCpalette"}) {
        EXPECT_NE(cmdline_find_option(name, nullptr), nullptr) << name;
    }
}

TEST_F(VdcTest, InitLoadsItsPaletteAndDoublesTheLines)
{
    start();
    const VideoCanvas *canvas = vdc_get_canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas, raster().canvas);
    EXPECT_EQ(vdc_get_raster(), &raster());
    ASSERT_NE(canvas->palette, nullptr);
    ASSERT_EQ(canvas->palette->count, 16u);
    EXPECT_EQ(canvas->palette->entries[0].red, 0);
    EXPECT_EQ(canvas->palette->entries[15].red, 0xff);
    EXPECT_EQ(canvas->palette->entries[2].blue, 0xaa) << "colour 2 is dark blue";
    EXPECT_EQ(canvas->render_config->external_palette, 1);
    // The picture is stretched in height only: double_size_y is 1 while double_size_x stays 0,
    // which goes with the 1X2 render mode.
    EXPECT_EQ(canvas->render_config->render_mode, VIDEO_RENDER_RGB_1X2);
    EXPECT_EQ(canvas->render_config->double_size_x, 0);
    EXPECT_EQ(canvas->render_config->double_size_y, 1);
    EXPECT_STREQ(canvas->viewport->title, "NUBO: C128 emulator");
    EXPECT_EQ(raster().geometry->screen_width, 832u);
    EXPECT_EQ(raster().modes.count, 3u);
    EXPECT_EQ(raster().modes.idle_mode, 2u);
}

TEST_F(VdcTest, MissingPaletteFailsTheInit)
{
    // The search path leads only to an empty directory, so the palette named by the factory
    // setting cannot be found. The directory object must live until vdc_init has run.
    test::TempDir empty;
    sysfile_set_search_path(empty.path().c_str(), nullptr);
    ASSERT_EQ(vdc_resources_init(), 0);
    resources_set_defaults();
    // Capturing begins just before the init, so the text searched below comes from vdc_init and
    // not from the registration above.
    test::DebugCapture capture;
    EXPECT_EQ(vdc_init(), nullptr);
    std::string log = capture.joined();
    EXPECT_NE(log.find("VDC: Error - "), std::string::npos) << log;
    EXPECT_NE(log.find("Cannot load palette."), std::string::npos) << log;
}

// --- timing and geometry

TEST_F(VdcTest, LinePeriodFollowsCharactersPerLineAndClock)
{
    start();
    struct Case {
        const char *what;
        int cycles_per_second;
        uint8_t r0;
        unsigned int chars;
        uint32_t period;
    };
    // The period is in 1/65536 of a CPU cycle and grows with both the clock rate and the
    // characters per line: 4100145 * 128 / 127 is 4132429. A line has R0 + 1 characters, but R0 =
    // 100 is not accepted and leaves the 127 from the reset.
    const Case cases[] = {
        {"PAL after reset", 985248, 0, 127, 4100145},
        {"NTSC after reset", 1022730, 0, 127, 4256127},
        {"R0 = 127: 128 characters", 985248, 127, 128, 4132429},
        {"R0 = 100 changes nothing", 985248, 100, 127, 4100145},
        {"R0 = 120: 121 characters", 985248, 120, 121, 3906437},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        machine_timing.cycles_per_second = c.cycles_per_second;
        // The clock rate has to be set before this call, because the reset works out the period
        // from it. The reset also brings back 127 characters after a case that changed them.
        vdc_reset();
        // A zero in the table means that R0 is not written at all.
        if (c.r0) {
            reg(0, c.r0);
        }
        EXPECT_EQ(vdc_state.line_chars, c.chars);
        EXPECT_EQ(vdc_state.line_period, c.period);
    }
}

TEST_F(VdcTest, LineAlarmCarriesTheFraction)
{
    start();
    Alarm *alarm = vdc_state.line_alarm;
    ASSERT_NE(alarm, nullptr);
    // Looks the entry up anew on each call, since the index of a pending alarm may change whenever
    // it is set again.
    auto due = [alarm]() { return main_alarm_context->pending[alarm->pending_index].clk; };
    // 4100145 = 62 cycles and 36913/65536
    vdc_state.period_fraction = 0;
    maincpu_clk = 5000;
    vdc_schedule_line_alarm(0);
    // Only whole cycles count for the alarm: 62 now, with 36913 kept as the fraction.
    EXPECT_EQ(due(), 5000u + 62);
    vdc_schedule_line_alarm(0);
    // The fractions add up to 73826, which is one more cycle and a rest of 8290. Hence 63 this
    // time; without this carry the picture would slowly run ahead of the CPU.
    EXPECT_EQ(due(), 5000u + 63);
    EXPECT_EQ(vdc_state.period_fraction, (2u * 36913) & 0xffff);
    // a late alarm keeps the lines on their cycles
    vdc_schedule_line_alarm(3);
    // 8290 + 36913 = 45203 gives no carry, so the period is 62 again. The three cycles of delay
    // come off, so one late alarm does not push back all the lines after it.
    EXPECT_EQ(due(), 5000u + 62 - 3);

    // through the alarm context, as the CPU loop runs it: one line per alarm
    unsigned int before = raster().current_line;
    // The clock is set exactly to the due time, so the dispatch runs this alarm once and the next
    // line's alarm still lies ahead.
    maincpu_clk = due();
    alarm_context_dispatch(main_alarm_context, maincpu_clk);
    EXPECT_EQ(raster().current_line, before + 1);
}

TEST_F(VdcTest, GeometryFromTheRegisters)
{
    start();
    struct Case {
        const char *what;
        std::vector<std::pair<unsigned int, uint8_t>> regs;
        unsigned int screen_height, last_line, canvas_height;
        int text_top;
        unsigned int text_height, text_left, columns;
    };
    const Case cases[] = {
        {"the editor's screen", {{1, 80}, {2, 102}, {4, 39}, {6, 25}, {7, 32}, {9, 7}, {24, 0}},
         320, 279, 248, 48, 200, 88, 80},
        {"vertical scroll and adjust", {{5, 3}, {24, 5}}, 323, 279, 248, 43, 200, 88, 80},
        {"a short frame is shown whole", {{4, 30}, {5, 0}, {24, 0}}, 248, 247, 216, 48, 200, 88, 80},
        {"more columns narrow the border", {{1, 95}, {4, 39}}, 320, 279, 248, 48, 200, 48, 95},
        {"a late sync is negative and loses", {{1, 80}, {2, 120}}, 320, 279, 248, 48, 200, 168, 80},
        {"R1 outside 8-100 keeps the columns", {{1, 101}}, 320, 279, 248, 48, 200, 168, 80},
        // fewer lines than the first displayed line: no line is shown, the
        // window keeps one line
        {"a frame of 24 lines", {{4, 2}, {9, 7}}, 24, 23, 1, 48, 200, 168, 80},
        {"a frame of one line", {{4, 0}, {9, 0}, {6, 1}}, 1, 0, 1, 48, 1, 168, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &[r, v] : c.regs) {
            reg(r, v);
        }
        frame();
        frame();
        EXPECT_EQ(vdc_state.screen_height, c.screen_height);
        EXPECT_EQ(vdc_state.last_displayed_line, c.last_line);
        EXPECT_EQ(vdc_state.text_top, c.text_top);
        EXPECT_EQ(vdc_state.text_height, c.text_height);
        EXPECT_EQ(vdc_state.text_left, c.text_left);
        EXPECT_EQ(vdc_state.columns, c.columns);
        const VideoGeometry *g = raster().geometry;
        EXPECT_EQ(g->screen_height, c.screen_height);
        EXPECT_EQ(g->last_displayed_line, c.last_line);
        EXPECT_EQ(g->gfx_x, c.text_left);
        EXPECT_EQ(raster().canvas->draw_buffer->canvas_height, c.canvas_height);
        // For the editor's screen this is 88 + 8 * 80 = 728, the first pixel to the right of the
        // text.
        EXPECT_EQ(raster().display_xstop, static_cast<int>(c.text_left + 8 * c.columns));
    }
    // the one-line frame never reaches a displayed line
    for (int i = 0; i < 3; i++) {
        line();
        EXPECT_EQ(raster().current_line, 0u);
        EXPECT_EQ(vdc_read(0xd600), 0xba);
    }
}

TEST_F(VdcTest, FrameRegistersTakeEffectAtTheNextFrame)
{
    start_text_screen();
    to_line(100);
    reg(6, 10);
    EXPECT_EQ(raster().display_ystop, static_cast<int>(TEXT_TOP + 200)) << "not in this frame";
    to_line(0);
    line();
    EXPECT_EQ(raster().display_ystop, static_cast<int>(TEXT_TOP + 80));
    // writing the same value again is no frame change
    vdc_state.update_geometry = 0;
    // The flag was cleared by hand just before, so it would show if writing an equal value asked
    // for a new geometry.
    reg(6, 10);
    EXPECT_EQ(vdc_state.update_geometry, 0);
}

TEST_F(VdcTest, ResetGeometryReachesTheRaster)
{
    start_text_screen();
    reg(6, 10);
    frame();
    frame();
    ASSERT_EQ(raster().display_ystop, static_cast<int>(TEXT_TOP + 80));
    // After the reset the write of 25 changes nothing, and an equal value does not ask for a new
    // geometry. The reset must therefore ask for it itself, or the raster would keep its 80 text
    // lines.
    vdc_reset(); // back to R6 = 25, which the software then writes again
    reg(6, 25);
    frame();
    EXPECT_EQ(raster().display_ystop, static_cast<int>(TEXT_TOP + 200));
}

TEST_F(VdcTest, StartAddressesLatchAtLine65)
{
    start_text_screen();
    to_line(10);
    reg(12, 0x12);
    reg(13, 0x34);
    reg(20, 0x56);
    reg(21, 0x78);
    to_line(65);
    EXPECT_EQ(vdc_state.screen_start, 0x0000);
    EXPECT_EQ(vdc_state.attribute_start, 0x0800);
    line();
    EXPECT_EQ(vdc_state.screen_start, 0x1234);
    EXPECT_EQ(vdc_state.attribute_start, 0x5678);
    // with 16 KB the latched addresses are masked
    ASSERT_EQ(resources_set_int("VDC64KB", 0), 0);
    frame();
    to_line(66);
    EXPECT_EQ(vdc_state.screen_start, 0x1234);
    EXPECT_EQ(vdc_state.attribute_start, 0x1678);
}

TEST_F(VdcTest, ColourRegisterRepaintsAtLineZero)
{
    struct Case {
        uint8_t r25;
        uint8_t r26;
        bool repaint;
    };
    // Bit 7 of R25 selects the bitmap and bit 6 the attributes. With both set, neither half of R26
    // reaches the picture, and a full repaint would be wasted.
    const Case cases[] = {
        {0x47, 0xf1, true},  // text with attributes: the background is R26's
        {0x87, 0xf1, true},  // bitmap without attributes
        {0xc7, 0xf1, false}, // bitmap with attributes: the colours are all in RAM
        {0x47, 0xf0, false}, // unchanged
    };
    start_text_screen();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "R25 " << int(c.r25) << " R26 " << int(c.r26));
        reg(25, c.r25);
        reg(26, 0xf0);
        // These frames let the repaint caused by the two writes above run out, so the flag is zero
        // before the write under test.
        frame();
        frame();
        to_line(100);
        reg(26, c.r26);
        EXPECT_EQ(raster().force_repaint, 0) << "not before the frame ends";
        to_line(0);
        line();
        EXPECT_EQ(raster().force_repaint, c.repaint ? 1 : 0);
    }
}

TEST_F(VdcTest, BlinkPhaseFollowsFrameCounterAndRate)
{
    start();
    struct Case {
        uint8_t r24;
        uint32_t frames;
        bool off;
    };
    // Bit 5 of R24 selects the rate: set, the phase changes every 16 frames, clear, every 8. So
    // counter 15 is still on and 16 is off, and at the fast rate 8 is off and 16 is on again.
    const Case cases[] = {
        {0x20, 15, false}, {0x20, 16, true}, {0x20, 31, true}, {0x20, 32, false},
        {0x00, 7, false},  {0x00, 8, true},  {0x00, 16, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "R24 " << int(c.r24) << " frame " << c.frames);
        vdc_state.frame_counter = c.frames;
        // The counter is placed first, since the write works out the phase from the counter of
        // that moment.
        reg(24, c.r24); // recomputed at once
        EXPECT_EQ(vdc_state.blink_phase != 0, c.off);
        vdc_state.frame_counter = c.frames - 1;
        to_line(0);
        line(); // and at every frame's start
        EXPECT_EQ(vdc_state.frame_counter, c.frames);
        EXPECT_EQ(vdc_state.blink_phase != 0, c.off);
    }
}

// --- drawing

struct TextCase {
    const char *what;
    // The low four bits are the colour; bit 4 blinks, bit 5 underlines, bit 6 reverses and bit 7
    // takes the alternate set. So 0x4e is colour 14 reversed.
    uint8_t attribute; // of column 3
    uint8_t code;
    unsigned int row;
    // Chooses the blink phase of the frame that is drawn.
    uint32_t frame_count;
    // Written over the editor's registers before drawing.
    std::vector<std::pair<unsigned int, uint8_t>> regs;
    // The pixel pattern after all effects. They apply in a fixed order: blink or R23 blanks the
    // character, the underline then sets the row, and reverse inverts last. That is why a reversed
    // character in its off phase is 0xff, and why an underline shows even on a row beyond R23.
    uint8_t bits;
    // The colour of the 1 bits comes from the attribute or, with the attributes off, from the
    // upper half of R26: 0x9c gives 9.
    uint8_t set;
    // The colour of the 0 bits is the lower half of R26 in both text modes: 0 for 0xf0, 5 for
    // 0x05, 12 for 0x9c.
    uint8_t clear;
};

// Column 3 of character row 0 in every case; R26 = $F0 unless changed.
const TextCase TEXT_CASES[] = {
    {"plain", 0x0e, 1, 2, 1, {}, glyph(1, 2), 14, 0},
    {"other code and row", 0x03, 2, 5, 1, {}, glyph(2, 5), 3, 0},
    {"alternate set", 0x8e, 1, 2, 1, {}, glyph(1, 2, true), 14, 0},
    {"underline row", 0x2e, 1, 7, 1, {}, 0xff, 14, 0},
    {"underline elsewhere", 0x2e, 1, 6, 1, {}, glyph(1, 6), 14, 0},
    {"underline register 32 never matches", 0x2e, 1, 0, 1, {{29, 32}}, glyph(1, 0), 14, 0},
    {"blink in its on phase", 0x1e, 1, 2, 1, {}, glyph(1, 2), 14, 0},
    {"blink in its off phase (R24 bit 5: 16 frames)", 0x1e, 1, 2, 16, {}, 0x00, 14, 0},
    {"blink fast rate off phase", 0x1e, 1, 2, 8, {{24, 0x00}}, 0x00, 14, 0},
    {"blink fast rate on phase", 0x1e, 1, 2, 16, {{24, 0x00}}, glyph(1, 2), 14, 0},
    {"reverse", 0x4e, 1, 2, 1, {}, static_cast<uint8_t>(~glyph(1, 2)), 14, 0},
    {"reverse and blinking off: solid", 0x5e, 1, 2, 16, {}, 0xff, 14, 0},
    {"reverse screen", 0x0e, 1, 2, 1, {{24, 0x60}}, static_cast<uint8_t>(~glyph(1, 2)), 14, 0},
    {"R22 3 shows four pixels", 0x0e, 1, 2, 1, {{22, 0x73}}, static_cast<uint8_t>(glyph(1, 2) & 0xf0), 14, 0},
    {"R22 7 hides the character", 0x0e, 1, 2, 1, {{22, 0x77}}, 0x00, 14, 0},
    {"R22 15 shows all", 0x0e, 1, 2, 1, {{22, 0x7f}}, glyph(1, 2), 14, 0},
    {"row beyond R23 is blank", 0x0e, 1, 3, 1, {{23, 2}}, 0x00, 14, 0},
    {"underline beyond R23 still shows", 0x2e, 1, 7, 1, {{23, 2}}, 0xff, 14, 0},
    {"background from R26", 0x0e, 1, 2, 1, {{26, 0x05}}, glyph(1, 2), 14, 5},
    {"without attributes", 0xfe, 1, 7, 1, {{25, 0x07}, {26, 0x9c}}, glyph(1, 7), 9, 12},
};

TEST_F(VdcTest, TextCellsWithTheirAttributes)
{
    for (const TextCase &c : TEXT_CASES) {
        SCOPED_TRACE(c.what);
        start_text_screen();
        // The screen starts at $0000, so address 3 is column 3 of the first row.
        vdc_ram_write(3, c.code);
        vdc_ram_write(ATTRIBUTES + 3, c.attribute);
        for (const auto &[r, v] : c.regs) {
            reg(r, v);
        }
        std::vector<uint8_t> pictures[2];
        // The cache setting is also the index into pictures. The cached picture is drawn first,
        // and the full draw then has to reproduce it.
        for (int cache = 1; cache >= 0; cache--) {
            set_cache(cache);
            frame_at_count(c.frame_count);
            EXPECT_EQ(cell(TEXT_TOP + c.row, 3), expected_cell(c.bits, c.set, c.clear)) << "cache " << cache;
            pictures[cache] = frame_lines(TEXT_TOP, 8);
        }
        EXPECT_TRUE(pictures[0] == pictures[1]) << "the same with the cache on and off";
        // start_text_screen registers the settings anew for each case, so the registries are
        // emptied and set up again as in SetUp. After the last case this also leaves TearDown
        // something to shut down.
        vdc_shutdown();
        resources_shutdown();
        cmdline_shutdown();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(video_color_resources_init(), 0);
    }
}

TEST_F(VdcTest, CursorModesAndRows)
{
    struct Case {
        const char *what;
        uint8_t r10, r11;
        uint32_t frame_count;
        std::vector<unsigned int> rows; // rows of the cell shown inverted
    };
    // Bits 5 and 6 of R10 are the mode and its low bits the first row; R11 is the row after the
    // last. So 2 and 5 invert rows 2, 3 and 4, and 5 and 5 invert none. Counters 8 and 16 tell the
    // two blinking modes apart: where one shows the cursor, the other hides it.
    const Case cases[] = {
        {"mode 0 on every row", 0x00, 8, 1, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"mode 0 rows 2 up to 5", 0x02, 5, 2, {2, 3, 4}},
        {"mode 1 hides it", 0x20, 8, 1, {}},
        {"mode 2 in its on phase", 0x40, 8, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"mode 2 in its off phase", 0x40, 8, 16, {}},
        {"mode 3 in its on phase", 0x60, 8, 16, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"mode 3 in its off phase", 0x60, 8, 8, {}},
        {"empty range", 0x05, 5, 1, {}},
    };
    start_text_screen();
    // The same character and colour in the whole row, so that only the cursor can make a cell
    // differ from its neighbour.
    for (unsigned int x = 0; x < 80; x++) {
        vdc_ram_write(static_cast<uint16_t>(x), 1);
        vdc_ram_write(static_cast<uint16_t>(ATTRIBUTES + x), 0x07);
    }
    reg(14, 0x00);
    reg(15, 5); // column 5 of the first row
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reg(10, c.r10);
        reg(11, c.r11);
        std::vector<uint8_t> pictures[2];
        for (int cache = 1; cache >= 0; cache--) {
            set_cache(cache);
            frame_at_count(c.frame_count);
            for (unsigned int row = 0; row < 8; row++) {
                bool inverted = std::find(c.rows.begin(), c.rows.end(), row) != c.rows.end();
                uint8_t bits = inverted ? static_cast<uint8_t>(~glyph(1, row)) : glyph(1, row);
                EXPECT_EQ(cell(TEXT_TOP + row, 5), expected_cell(bits, 7, 0)) << "row " << row << " cache " << cache;
                // The neighbour must stay as it was, on the rows of the cursor as well.
                EXPECT_EQ(cell(TEXT_TOP + row, 4), expected_cell(glyph(1, row), 7, 0)) << "row " << row;
            }
            pictures[cache] = frame_lines(TEXT_TOP, 8);
        }
        EXPECT_TRUE(pictures[0] == pictures[1]) << "the same with the cache on and off";
    }
}

// The cursor address is a RAM address: with the screen moved, the cursor
// stays on the character whose screen byte it addresses.
TEST_F(VdcTest, CursorFollowsTheScreenStart)
{
    start_text_screen();
    // Filled with one character far beyond the first row, so moving the screen start changes no
    // text and only the cursor's column shows where it sits.
    for (unsigned int a = 0; a < 0x800; a++) {
        vdc_ram_write(static_cast<uint16_t>(a), 1);
        vdc_ram_write(static_cast<uint16_t>(ATTRIBUTES + a), 0x0e);
    }
    reg(12, 0x01);
    reg(13, 0x00); // screen at $0100
    reg(14, 0x01);
    // $0105 - $0100 = 5. Taken as an offset from the screen start, the address would put the
    // cursor far from here.
    reg(15, 0x05); // the screen byte of column 5
    reg(10, 0x00);
    reg(11, 8);
    frame();
    frame_at_count(1);
    EXPECT_EQ(cell(TEXT_TOP + 2, 5), expected_cell(static_cast<uint8_t>(~glyph(1, 2)), 14, 0));
    EXPECT_EQ(cell(TEXT_TOP + 2, 6), expected_cell(glyph(1, 2), 14, 0));
    EXPECT_EQ(cell(TEXT_TOP + 2, 4), expected_cell(glyph(1, 2), 14, 0));
}

// Where the screen runs over the end of the RAM, the cursor still sits on
// the cell whose screen byte it addresses; an address left over from 64 KB
// addresses no cell of 16 KB.
TEST_F(VdcTest, CursorAcrossTheEndOfTheRam)
{
    struct Case {
        const char *what;
        int vdc64kb_at_write; // the size when the cursor address is written
        int vdc64kb;
        uint16_t screen;
        uint16_t cursor;
        int column; // -1: none
    };
    // The cell five columns along is ($3FFC + 5) & $3FFF = $0001 with 16 KB, $4001 with 64 KB, and
    // $0003 from $FFFE. In the last case the cursor address $4005 must not be cut down to $0005,
    // so no cell is inverted.
    const Case cases[] = {
        {"16 KB: the screen wraps to $0000", 0, 0, 0x3ffc, 0x0001, 5},
        {"64 KB: no wrap at $4000", 1, 1, 0x3ffc, 0x4001, 5},
        {"64 KB: the screen wraps at $FFFF", 1, 1, 0xfffe, 0x0003, 5},
        {"an address above 16 KB", 1, 0, 0x0000, 0x4005, -1},
    };
    start_text_screen();
    reg(10, 0x00);
    reg(11, 8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The character is stored at the full address and at the one masked to 16 KB, so the row
        // reads the same with either RAM size.
        for (uint16_t i = 0; i < 16; i++) {
            vdc_state.ram[static_cast<uint16_t>(c.screen + i)] = 1;
            vdc_state.ram[static_cast<uint16_t>((c.screen + i) & 0x3fff)] = 1;
        }
        for (unsigned int a = 0; a < 0x100; a++) {
            vdc_state.ram[ATTRIBUTES + a] = 0x0e;
        }
        // The size is switched around the two cursor writes, so that an address can be written
        // with 64 KB and then used with 16 KB.
        ASSERT_EQ(resources_set_int("VDC64KB", c.vdc64kb_at_write), 0);
        reg(14, static_cast<uint8_t>(c.cursor >> 8));
        reg(15, static_cast<uint8_t>(c.cursor));
        ASSERT_EQ(resources_set_int("VDC64KB", c.vdc64kb), 0);
        reg(12, static_cast<uint8_t>(c.screen >> 8));
        reg(13, static_cast<uint8_t>(c.screen));
        for (int cache = 1; cache >= 0; cache--) {
            set_cache(cache);
            frame();
            frame_at_count(1);
            for (int x = 3; x <= 7; x++) {
                // A column of -1 never equals x, so in that case all five cells must look plain.
                uint8_t bits = x == c.column ? static_cast<uint8_t>(~glyph(1, 2)) : glyph(1, 2);
                EXPECT_EQ(cell(TEXT_TOP + 2, static_cast<unsigned int>(x)), expected_cell(bits, 14, 0))
                    << "column " << x << " cache " << cache;
            }
        }
    }
}

TEST_F(VdcTest, LaterCharacterRowsUseTheirMemory)
{
    start_text_screen();
    // row 2, column 7: screen $00A7, attribute $08A7, plus R27 per row
    reg(27, 4);
    frame();
    // With R27 = 4 a row takes 84 bytes, so row 2, column 7 is at 2 * 84 + 7 = 175 ($AF). If R27
    // were ignored, the byte would appear at column 15 of that row.
    vdc_ram_write(2 * 84 + 7, 2);
    vdc_ram_write(ATTRIBUTES + 2 * 84 + 7, 0x0b);
    for (int cache = 1; cache >= 0; cache--) {
        set_cache(cache);
        frame();
        EXPECT_EQ(cell(TEXT_TOP + 16 + 4, 7), expected_cell(glyph(2, 4), 11, 0)) << "cache " << cache;
    }
}

TEST_F(VdcTest, BitmapLines)
{
    struct Case {
        const char *what;
        uint8_t r25;
        uint8_t r24;
        uint8_t r26;
        bool reversed;
        bool attribute_colors;
    };
    // Bit 6 of R24 reverses the bitmap as it does the text. Without attributes the two colours are
    // the halves of R26: 0x4a gives 4 for set and 10 for clear bits.
    const Case cases[] = {
        {"with attributes", 0xc7, 0x00, 0xf0, false, true},
        {"without attributes", 0x87, 0x00, 0x4a, false, false},
        {"reverse screen", 0xc7, 0x40, 0xf0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start_text_screen();
        // 0x800 bytes hold 25 bitmap lines of 80 bytes, one more than the 24 lines compared below.
        for (unsigned int a = 0; a < 0x800; a++) {
            vdc_ram_write(static_cast<uint16_t>(a), static_cast<uint8_t>(a * 13 + 5));
        }
        for (unsigned int a = 0; a < 0x400; a++) {
            vdc_ram_write(static_cast<uint16_t>(0x3000 + a), static_cast<uint8_t>(a * 3 + 0x21));
        }
        reg(20, 0x30);
        reg(21, 0x00);
        reg(25, c.r25);
        reg(24, c.r24);
        reg(26, c.r26);
        std::vector<uint8_t> pictures[2];
        for (int cache = 1; cache >= 0; cache--) {
            set_cache(cache);
            // The new attribute start is latched during the first frame, so only the second is
            // drawn entirely from it.
            frame();
            frame();
            // the bitmap advances every line, the attributes every character row
            for (unsigned int line : {0u, 1u, 7u, 8u, 17u}) {
                for (unsigned int x : {0u, 9u, 79u}) {
                    uint8_t bits = vdc_ram_read(static_cast<uint16_t>(line * 80 + x));
                    if (c.reversed) {
                        bits = static_cast<uint8_t>(~bits);
                    }
                    uint8_t attribute = vdc_ram_read(static_cast<uint16_t>(0x3000 + (line / 8) * 80 + x));
                    // The attribute byte has its halves the other way round from R26: the lower
                    // one colours the set bits and the upper one the clear bits.
                    uint8_t set = c.attribute_colors ? attribute & 0x0f : c.r26 >> 4;
                    uint8_t clear = c.attribute_colors ? attribute >> 4 : c.r26 & 0x0f;
                    EXPECT_EQ(cell(TEXT_TOP + line, x), expected_cell(bits, set, clear))
                        << "line " << line << " column " << x << " cache " << cache;
                }
            }
            pictures[cache] = frame_lines(TEXT_TOP, 24);
        }
        EXPECT_TRUE(pictures[0] == pictures[1]) << "the same with the cache on and off";
        // The same restart as between the text cases, since the next start_text_screen registers
        // everything again.
        vdc_shutdown();
        resources_shutdown();
        cmdline_shutdown();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(video_color_resources_init(), 0);
    }
}

TEST_F(VdcTest, HorizontalScrollMovesTheColumns)
{
    start_text_screen();
    vdc_ram_write(0, 1);
    vdc_ram_write(ATTRIBUTES, 0x0e);
    // The low bits of R25 are 7 for an unshifted screen, and 4 moves the picture 7 - 4 = 3 pixels
    // to the right. Bit 6 stays set to keep the attributes on.
    reg(25, 0x44); // x shift 3
    for (int cache = 1; cache >= 0; cache--) {
        set_cache(cache);
        frame();
        for (unsigned int i = 0; i < 8; i++) {
            uint8_t want = (glyph(1, 2) >> (7 - i)) & 1 ? 14 : 0;
            EXPECT_EQ(pixel(TEXT_LEFT + 3 + i, TEXT_TOP + 2), want) << i << " cache " << cache;
        }
        EXPECT_EQ(pixel(TEXT_LEFT, TEXT_TOP + 2), 0) << "the gap in colour 0";
    }
}

TEST_F(VdcTest, ShorterCharacterRowsAreBlankUntilTheNextFrame)
{
    start_text_screen();
    // Two rows are filled, because with four lines per row the second one moves up into the lines
    // checked at the end.
    for (unsigned int x = 0; x < 160; x++) {
        vdc_ram_write(static_cast<uint16_t>(x), 1);
        vdc_ram_write(static_cast<uint16_t>(ATTRIBUTES + x), 0x0e);
    }
    reg(24, 0x40); // reverse screen: the text rows have no colour 0 pixel
    reg(26, 0xf5);
    frame();
    to_line(TEXT_TOP);
    line();
    reg(9, 3); // four lines per row from now on
    // Runs the frame to its end without starting the next one, which would draw over these rows.
    to_line(0);
    for (unsigned int row = 4; row < 8; row++) {
        EXPECT_EQ(cell(TEXT_TOP + row, 10), expected_cell(0, 0, 0)) << "blank row " << row;
    }
    EXPECT_EQ(cell(TEXT_TOP + 3, 10), expected_cell(static_cast<uint8_t>(~glyph(1, 3)), 14, 5));
    // Row 3 is below the new limit of four and is still drawn: ~0xab is 0x54, in colour 14 on 5.
    frame();
    EXPECT_EQ(vdc_state.rows_per_char, 4u);
    // Four lines below the top the next row begins with its glyph row 0, where the frame before
    // was blank.
    EXPECT_EQ(cell(TEXT_TOP + 4, 10), expected_cell(static_cast<uint8_t>(~glyph(1, 0)), 14, 5))
        << "the second character row";
}

// --- the line cache

TEST_F(VdcTest, UnchangedFrameSendsNothing)
{
    start_text_screen();
    // One more frame lets the cache take in the screen before the list of refreshes is cleared.
    frame();
    canvas_memory_clear_refreshes(raster().canvas);
    frame();
    EXPECT_TRUE(refreshes().empty());
}

TEST_F(VdcTest, ColourChangeAloneRedrawsItsColumn)
{
    start_text_screen();
    for (unsigned int x = 0; x < 80; x++) {
        vdc_ram_write(static_cast<uint16_t>(x), 1);
        vdc_ram_write(static_cast<uint16_t>(ATTRIBUTES + x), 0x0e);
    }
    frame();
    frame();
    canvas_memory_clear_refreshes(raster().canvas);
    // The character byte stays the same, so a cache that compared glyphs alone would miss this
    // change.
    vdc_ram_write(ATTRIBUTES + 42, 0x03); // same glyph, other colour
    frame();
    for (unsigned int row = 0; row < 8; row++) {
        EXPECT_EQ(cell(TEXT_TOP + row, 42), expected_cell(glyph(1, row), 3, 0)) << "row " << row;
    }
    std::vector<CanvasRefresh> r = refreshes();
    // The eight changed lines are joined into one rectangle and not sent one by one.
    ASSERT_EQ(r.size(), 1u);
    const VideoViewport *vp = raster().viewport;
    unsigned int column_x = TEXT_LEFT + 8 * 42;
    // Together with the width limit below, these bounds leave only one possible rectangle: 8
    // pixels from x = 88 + 8 * 42 = 424.
    EXPECT_LE(r[0].xs, column_x);
    EXPECT_GE(r[0].xs + r[0].width, column_x + 8);
    EXPECT_LE(r[0].width, 8u) << "only that column";
    EXPECT_EQ(r[0].ys, TEXT_TOP);
    EXPECT_EQ(r[0].height, 8u);
    (void)vp;

    // the same with the attributes off: the colour comes from R26
    reg(25, 0x07);
    frame();
    canvas_memory_clear_refreshes(raster().canvas);
    // The upper half, 3, now colours every character, although no byte of the RAM has changed.
    reg(26, 0x30);
    frame();
    EXPECT_EQ(cell(TEXT_TOP + 1, 42), expected_cell(glyph(1, 1), 3, 0));
}

TEST_F(VdcTest, LinesAreWorkedOutAgainOnlyAfterSomethingChanged)
{
    start_text_screen();
    frame();
    struct Step {
        const char *what;
        void (*change)();
        // Whether the next frame has to work out any line again.
        bool works;
    };
    // The steps build on each other, so "again" means the same write with the RAM and registers
    // left by the steps before. Writing an equal value must cost nothing, by whichever way it
    // arrives. Setting the copy bit counts as a change although it alters no pixel, so the test
    // expects work there too.
    const Step steps[] = {
        {"nothing changed", [] {}, false},
        {"a RAM byte through the data register", [] { reg(18, 0x00); reg(19, 0x05); reg(31, 0x41); }, true},
        {"nothing again", [] {}, false},
        {"the update address alone", [] { reg(18, 0x12); reg(19, 0x34); }, false},
        {"a colour register", [] { reg(26, 0x70); }, true},
        {"the same RAM byte again", [] { reg(18, 0x00); reg(19, 0x05); reg(31, 0x41); }, false},
        {"the same colours again", [] { reg(26, 0x70); }, false},
        {"the same RAM byte from the monitor", [] { vdc_ram_write(0x0005, 0x41); }, false},
        {"another RAM byte from the monitor", [] { vdc_ram_write(0x0006, 0x42); }, true},
        {"a block fill", [] { reg(18, 0x00); reg(19, 0x00); reg(24, 0x00); reg(30, 4); }, true},
        {"the same block fill again", [] { reg(18, 0x00); reg(19, 0x00); reg(30, 4); }, false},
        {"the copy bit", [] { reg(24, 0x80); }, true},
        {"a block copy onto itself", [] { reg(18, 0x00); reg(19, 0x10); reg(32, 0x00); reg(33, 0x10); reg(30, 8); }, false},
        {"a block copy that moves bytes", [] { reg(18, 0x00); reg(19, 0x04); reg(32, 0x00); reg(33, 0x00); reg(30, 4); }, true},
        {"nothing at the end", [] {}, false},
    };
    for (const Step &step : steps) {
        step.change();
        // Read after the change, because the change only marks work and the frame does it.
        uint32_t before = vdc_state.filled_lines;
        frame();
        EXPECT_EQ(vdc_state.filled_lines != before, step.works) << step.what;
    }
    // what a skipped comparison leaves on the screen is what a full draw gives
    std::vector<uint8_t> cached = frame_lines(TEXT_TOP, 200);
    // With the cache off every line is drawn in full, which would show a line the cache had
    // wrongly left alone.
    set_cache(0);
    frame();
    EXPECT_EQ(frame_lines(TEXT_TOP, 200), cached);
}

// A blink or cursor phase change works out again the lines that show it,
// and no other.
TEST_F(VdcTest, PhaseChangesWorkOutOnlyTheLinesShowingBlinkOrCursor)
{
    start_text_screen(); // blink every 32 frames, the cursor below the text
    frame();
    auto fills_per_frame = [](unsigned int frames) {
        std::vector<uint32_t> fills;
        for (unsigned int f = 0; f < frames; f++) {
            uint32_t before = vdc_state.filled_lines;
            frame();
            fills.push_back(vdc_state.filled_lines - before);
        }
        return fills;
    };
    // At 16 frames per phase, 40 frames hold at least two blink changes, so the zeros are not for
    // want of one.
    for (uint32_t n : fills_per_frame(40)) {
        EXPECT_EQ(n, 0u) << "no line shows the blink or the cursor";
    }

    // a blinking character in text row 3, the cursor blinking every 8
    // frames in text row 10
    vdc_ram_write(static_cast<uint16_t>(ATTRIBUTES + 3 * 80 + 5), 0x17);
    reg(10, 0x40);
    // $0320 is 800 = 10 * 80, the first cell of text row 10.
    reg(14, 0x03);
    reg(15, 0x20);
    frame();
    uint32_t blink = vdc_state.blink_phase;
    int cursor = vdc_cursor_blink_on();
    for (unsigned int f = 0; f < 40; f++) {
        uint32_t before = vdc_state.filled_lines;
        frame();
        // Each of the two sits in one text row of eight lines. When both phases change in the same
        // frame the sum is 16, which the separate rows make possible.
        uint32_t expected = (vdc_state.blink_phase != blink ? 8u : 0u) + (vdc_cursor_blink_on() != cursor ? 8u : 0u);
        EXPECT_EQ(vdc_state.filled_lines - before, expected) << "frame " << f;
        blink = vdc_state.blink_phase;
        cursor = vdc_cursor_blink_on();
    }
    // and what the cache keeps is what a full draw gives
    std::vector<uint8_t> cached = frame_lines(TEXT_TOP, 200);
    to_line(0);
    vdc_state.frame_counter--; // the same phases again
    set_cache(0);
    frame();
    EXPECT_EQ(frame_lines(TEXT_TOP, 200), cached);
}

// A window back end that opens nothing and says whether its window is on
// the screen.
namespace fakewindow {
// Set by the tests to hide the window or bring it back; is_seen hands it to the canvas.
int seen = 1;
int open(VideoCanvas *) { return 0; }
void surface_changed(VideoCanvas *) {}
void shown(VideoCanvas *, unsigned int, unsigned int, unsigned int, unsigned int) {}
void close(VideoCanvas *) {}
int is_seen(const VideoCanvas *) { return seen; }
const CanvasWindowOps ops = {
    .open = open, .surface_changed = surface_changed, .shown = shown, .close = close, .seen = is_seen};
} // namespace fakewindow

// A frame whose window is hidden or iconified is not drawn (unless it is
// recorded); the chip goes on as with it shown, and the frame after the
// window comes back is drawn.
TEST_F(VdcTest, AFrameOfAWindowNotOnTheScreenIsNotDrawn)
{
    // Set before the chip starts, so that its canvas gets a window from these functions.
    canvas_set_window_ops(&fakewindow::ops);
    fakewindow::seen = 1;
    start_text_screen();
    ASSERT_TRUE(canvas_has_window(raster().canvas));
    frame();
    const std::vector<uint8_t> before = frame_lines(TEXT_TOP, 8);

    // a character and its colour change while the window is away
    vdc_ram_write(0, 0x42);
    // Code 0x42 is even and has the same glyph rows as code 0, so it is the colour 7 that makes
    // the picture differ.
    vdc_ram_write(ATTRIBUTES, 0x07);
    fakewindow::seen = 0;
    // Taken after the writes and before the hidden frames, so that the counter would show any line
    // worked out while the window is away.
    uint32_t fills = vdc_state.filled_lines;
    canvas_memory_clear_refreshes(raster().canvas);
    frame();
    frame();
    EXPECT_EQ(vdc_state.filled_lines, fills) << "no line worked out";
    EXPECT_TRUE(refreshes().empty()) << "nothing refreshed";
    EXPECT_EQ(frame_lines(TEXT_TOP, 8), before) << "nothing drawn";

    fakewindow::seen = 1;
    // The changes made while the window was hidden must not be lost; they appear now although
    // nothing is written again.
    frame();
    frame();
    EXPECT_NE(frame_lines(TEXT_TOP, 8), before) << "the window back: the frame is drawn";
    EXPECT_EQ(cell(TEXT_TOP, 0), expected_cell(glyph(0x42, 0), 7, 0));
    EXPECT_FALSE(refreshes().empty());
    // The functions are a global, and the other tests expect a canvas without a window.
    canvas_set_window_ops(nullptr);
}

// What a program can see of the chip: everything but the drawn picture.
struct VdcVisible {
    std::vector<uint8_t> regs, ram;
    uint32_t frame_counter, mem_counter, blink_phase;
    uint8_t status;
    // Compares everything but the picture, so a skipped frame and a shown one can be held against
    // each other.
    bool operator==(const VdcVisible &o) const
    {
        return regs == o.regs && ram == o.ram && frame_counter == o.frame_counter && mem_counter == o.mem_counter
               && blink_phase == o.blink_phase && status == o.status;
    }
};

TEST_F(VdcTest, SkippedFramesDrawNothingAndLeaveTheChipAsShownOnes)
{
    struct Frame {
        std::vector<uint8_t> picture;
        size_t refreshes;
        VdcVisible visible;
    };
    // the same program twice: a character and a colour change every frame,
    // the cursor and blink running; the second run skips every other frame
    auto run = [this](bool skipping) {
        start_text_screen();
        reg(10, 0x60); // blinking cursor
        reg(14, 0x00);
        reg(15, 0x05);
        std::vector<Frame> frames;
        for (unsigned int f = 0; f < 24; f++) {
            // Each frame changes a new cell in row 0 and gives a new cell in row 1 a blinking
            // colour, so every drawn frame has something to do and a skipped one something to
            // catch up on.
            vdc_ram_write(static_cast<uint16_t>(f), static_cast<uint8_t>(f + 1));
            vdc_ram_write(static_cast<uint16_t>(ATTRIBUTES + 80 + f), static_cast<uint8_t>(0x10 | (f & 15)));
            // Skips the odd frames. Frame 0 is drawn, so each skipped frame has a drawn one before
            // it to be compared with.
            vsync_set_frame_skipped(skipping && (f % 2) == 1);
            canvas_memory_clear_refreshes(raster().canvas);
            frame();
            // The members are filled in from left to right, so the status is read after the copies
            // of the registers and the RAM were made.
            VdcVisible v{std::vector<uint8_t>(vdc_state.regs, vdc_state.regs + sizeof vdc_state.regs),
                         std::vector<uint8_t>(vdc_state.ram, vdc_state.ram + sizeof vdc_state.ram),
                         vdc_state.frame_counter, vdc_state.mem_counter, vdc_state.blink_phase,
                         vdc_read(0xd600)};
            frames.push_back({frame_lines(0, buffer()->buffer_height), refreshes().size(), v});
        }
        // The flag is global and would otherwise keep later frames from being drawn.
        vsync_set_frame_skipped(0);
        return frames;
    };
    const std::vector<Frame> shown = run(false);
    // Run by hand between the two runs, so the second starts from the same cleared RAM and fresh
    // settings. The test framework's own TearDown then belongs to the second SetUp.
    TearDown();
    SetUp();
    const std::vector<Frame> skipped = run(true);
    ASSERT_EQ(shown.size(), skipped.size());
    for (size_t f = 0; f < shown.size(); f++) {
        EXPECT_TRUE(skipped[f].visible == shown[f].visible) << "frame " << f << ": the chip as a program sees it";
        // The frame counter, the memory counter and the blink phase are part of this, so a skipped
        // frame has to advance the chip in full.
        if (f % 2 == 0) {
            EXPECT_EQ(skipped[f].picture, shown[f].picture) << "frame " << f << " is drawn as without skipping";
            // A frame after a skipped one also has to bring in the changes of the skipped one, or
            // its picture would differ from the first run's.
            EXPECT_GT(skipped[f].refreshes, 0u) << "frame " << f;
        } else {
            EXPECT_EQ(skipped[f].picture, skipped[f - 1].picture) << "frame " << f << " is not drawn";
            EXPECT_EQ(skipped[f].refreshes, 0u) << "frame " << f << " is not shown";
        }
    }
}

// --- the CPUs write through their I/O pages

class VdcCpuTest : public VdcTest {
protected:
    // Static, because the jam query is a plain function pointer and has no test object to write
    // to.
    static inline int jams;
    static int catch_jam(const char *format, ...)
    {
        (void)format;
        jams++;
        return JAM_NONE;
    }
};

// LDX #$12 / STX $D600 / LDA #$00 / STA $D601 / INX / STX $D600 / STA $D601
// LDX #$1F / STX $D600 / LDY #$00
// loop: LDA $2100,Y / BEQ done / wait: BIT $D600 / BPL wait / STA $D601
// INY / BNE loop / done: JAM
const uint8_t PROGRAM[] = {
    0xa2, 0x12, 0x8e, 0x00, 0xd6, 0xa9, 0x00, 0x8d, 0x01, 0xd6, 0xe8, 0x8e, 0x00, 0xd6, 0x8d, 0x01,
    0xd6, 0xa2, 0x1f, 0x8e, 0x00, 0xd6, 0xa0, 0x00, 0xb9, 0x00, 0x21, 0xf0, 0x0b, 0x2c, 0x00, 0xd6,
    0x10, 0xfb, 0x8d, 0x01, 0xd6, 0xc8, 0xd0, 0xf0, 0x02,
};
// The 0 ends the loop through BEQ and is not written to the chip, so nine bytes arrive.
const uint8_t TEXT[] = {8, 5, 12, 12, 15, 32, 22, 4, 3, 0}; // "HELLO VDC"

TEST_F(VdcCpuTest, ProgramWritesALineOfText)
{
    start_text_screen();
    for (unsigned int x = 0; x < 80; x++) {
        vdc_ram_write(static_cast<uint16_t>(ATTRIBUTES + x), 0x0d);
    }
    c128mem_initialize_memory();
    mmu_store(0xd500, 0x3e); // RAM bank 0 with I/O
    // These two addresses are fixed by the program: it is started at $2000 and reads its text from
    // $2100,Y.
    memcpy(c128mem_ram + 0x2000, PROGRAM, sizeof PROGRAM);
    memcpy(c128mem_ram + 0x2100, TEXT, sizeof TEXT);
    maincpu_regs = CpuRegs6502{};
    maincpu_regs.pc = 0x2000;
    maincpu_regs.sp = 0xff;
    maincpu_regs.z_source = 1;
    jams = 0;
    unsigned int first_line = raster().current_line;
    maincpu_set_jam_query(catch_jam);
    // The jam at the end of the program stops the loop. The limit keeps a program that hangs, for
    // example waiting for the ready bit, from running for ever.
    for (int i = 0; i < 100 && jams == 0; i++) {
        maincpu_run_passes(100);
    }
    // Taken out before the checks, since the query is global and would otherwise stay in place for
    // later tests.
    maincpu_set_jam_query(nullptr);
    ASSERT_GT(jams, 0) << "the program ran to its end";
    EXPECT_NE(raster().current_line, first_line) << "the line alarm ran with the CPU";

    // The program set the update address to $0000 through R18 and R19, so the text begins in the
    // first cell.
    for (unsigned int x = 0; x < 9; x++) {
        EXPECT_EQ(vdc_ram_read(static_cast<uint16_t>(x)), TEXT[x]) << x;
    }
    // its line alarm ran along with the CPU; a frame later the rows show it
    frame();
    for (unsigned int row = 0; row < 8; row++) {
        for (unsigned int x = 0; x < 9; x++) {
            EXPECT_EQ(cell(TEXT_TOP + row, x), expected_cell(glyph(TEXT[x], row), 13, 0))
                << "row " << row << " column " << x;
        }
    }
    // Leaves the machine's memory set up afresh for the next test.
    c128mem_initialize_memory();
}

TEST_F(VdcTest, Z80PortsReachTheChip)
{
    start();
    z80mem_initialize();
    // The same select and data ports as for the 8502, reached as Z80 I/O addresses. R18 = $04 and
    // R19 = $10 put the byte at $0410.
    z80mem_io_store(0xd600, 18);
    z80mem_io_store(0xd601, 0x04);
    z80mem_io_store(0xd600, 19);
    z80mem_io_store(0xd601, 0x10);
    z80mem_io_store(0xd600, 31);
    z80mem_io_store(0xd601, 0x66);
    EXPECT_EQ(vdc_ram_read(0x0410), 0x66);
    z80mem_io_store(0xd600, 19);
    // The store to R31 moved the address on by one, from $10 to $11, and the Z80 reads that back.
    EXPECT_EQ(z80mem_io_read(0xd601), 0x11);
    EXPECT_EQ(z80mem_io_read(0xd600) & 0x80, 0x80);
}

} // namespace
