// The freezers in the running machine: a game of our own in the cartridge
// counts in RAM; the freeze button's NMI is taken, the cartridge's NMI
// vector in Ultimax runs its handler, which returns through a stub in RAM
// that writes the cartridge's register and returns with RTI; the game then
// counts on to its end in the mode the register gave. A snapshot taken with
// the freeze under way continues to the same end, cycle for cycle.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/machine.h"
#include "core/resources.h"
#include "expansion/cart/cartridge.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "tests/expansion/crtwriter.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

int jams;
uint16_t jam_at;
int note_jam(const char *format, ...)
{
    (void)format;
    if (jams++ == 0) {
        jam_at = static_cast<uint16_t>(maincpu_regs.pc);
    }
    return JAM_NONE;
}

constexpr uint16_t COUNT_LO = 0x0410, COUNT_HI = 0x0411, FROZEN = 0x0420, STUB = 0x0340;

// The game at $8000 (CBM80): the stub to RAM, then $0410/$0411 counted up
// to $1000, then JAM. The stub: STA r1; STX r2; PLA; RTI.
std::vector<uint8_t> game(uint16_t r1, uint16_t r2)
{
    std::vector<uint8_t> g = {0x09, 0x80, 0x09, 0x80, 0xc3, 0xc2, 0xcd, 0x38, 0x30,
                              0x78, 0xa2, 0xff, 0x9a, 0xd8,         // SEI LDX #$FF TXS CLD
                              0xa9, 0x2f, 0x85, 0x00, 0xa9, 0x37, 0x85, 0x01,
                              0xa2, 0x07,                           // LDX #7
                              0xbd, 0x00, 0x00,                     // LDA stub,X (patched)
                              0x9d, STUB & 0xff, STUB >> 8, 0xca, 0x10, 0xf7,
                              0xa9, 0x00, 0x8d, 0x10, 0x04, 0x8d, 0x11, 0x04, 0x8d, 0x20, 0x04,
                              0xee, 0x10, 0x04, 0xd0, 0xfb,         // main: INC $0410; BNE main
                              0xee, 0x11, 0x04, 0xad, 0x11, 0x04, 0xc9, 0x10, 0xd0, 0xf1,
                              0x02};                                // JAM
    uint16_t stub_at = static_cast<uint16_t>(0x8000 + g.size());
    g[25] = stub_at & 0xff;
    g[26] = stub_at >> 8;
    for (uint8_t b : {uint8_t(0x8d), uint8_t(r1 & 0xff), uint8_t(r1 >> 8), uint8_t(0x8e), uint8_t(r2 & 0xff),
                      uint8_t(r2 >> 8), uint8_t(0x68), uint8_t(0x40)}) {
        g.push_back(b);
    }
    return g;
}

// The handler at $FE00: PHA; INC $0420; LDA #v1; LDX #v2; JMP stub.
std::vector<uint8_t> handler(uint8_t v1, uint8_t v2)
{
    return {0x48, 0xee, FROZEN & 0xff, FROZEN >> 8, 0xa9, v1, 0xa2, v2, 0x4c, STUB & 0xff, STUB >> 8};
}

struct RunCase {
    const char *what;
    int type;      // a raw image's type, or a CRT's hardware type when crt
    bool crt;
    size_t size;
    size_t game_at;    // the image offset $8000 shows at the start
    size_t handler_at; // the image offset $FE00 shows after the freeze
    uint16_t r1;
    uint8_t v1;
    uint16_t r2;
    uint8_t v2;
    // after the RTI
    uint8_t game_line, exrom_line, ram;
    int nmi_held;
};

const RunCase run_cases[] = {
    {"Action Replay: $40, 8 KB", CARTRIDGE_ACTION_REPLAY, false, 0x8000, 0, 0x1e00, 0xde00, 0x40, 0xde00, 0x40, 0, 1,
     0, 0},
    {"Action Replay III: $09, 8 KB bank 1, NMI held", CARTRIDGE_ACTION_REPLAY3, false, 0x4000, 0x2000, 0x1e00,
     0xde00, 0x09, 0xde00, 0x09, 0, 1, 0, 1},
    {"Action Power: $41, 16 KB", CARTRIDGE_ATOMIC_POWER, false, 0x8000, 0, 0x1e00, 0xde00, 0x41, 0xde00, 0x41, 1, 1,
     0, 0},
    {"Retro Replay: $40, 8 KB", CARTRIDGE_RETRO_REPLAY, false, 0x10000, 0, 0x1e00, 0xde00, 0x40, 0xde00, 0x40, 0, 1,
     0, 0},
    {"Super Snapshot V4: $06, 16 KB bank 1", CARTRIDGE_SUPER_SNAPSHOT, false, 0x8000, 0x4000, 0x3e00, 0xdf00, 0x06,
     0xdf00, 0x06, 1, 1, 0, 0},
    {"Super Snapshot V5: $03, 8 KB", CARTRIDGE_SUPER_SNAPSHOT_V5, false, 0x10000, 0, 0x3e00, 0xde00, 0x03, 0xde00,
     0x03, 0, 1, 0, 0},
    {"Final V1: off and on, 16 KB", CARTRIDGE_FINAL_I, true, 0x4000, 0, 0x3e00, 0xde00, 0, 0xdf00, 0, 1, 1, 0, 0},
    {"Final V3: $40, 16 KB", CARTRIDGE_FINAL_III, true, 0x10000, 0, 0x3e00, 0xdfff, 0x40, 0xdfff, 0x40, 1, 1, 0, 0},
    {"KCS Power: a store, 16 KB, NMI held", CARTRIDGE_KCS_POWER, true, 0x4000, 0, 0x3e00, 0xde00, 0, 0xde00, 0, 1, 1,
     0, 1},
};

class FreezerRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
        ASSERT_EQ(resources_set_int("CartridgeReset", 0), 0);
        maincpu_set_jam_query(note_jam);
        jams = 0;
        jam_at = 0;
    }

    void TearDown() override
    {
        maincpu_set_jam_query(nullptr);
        cartridge_detach();
        test::WholeMachine::shut_down();
    }

    std::string image_file(const RunCase &c)
    {
        std::vector<uint8_t> image(c.size, 0);
        std::vector<uint8_t> g = game(c.r1, c.r2);
        std::copy(g.begin(), g.end(), image.begin() + static_cast<long>(c.game_at));
        std::vector<uint8_t> h = handler(c.v1, c.v2);
        std::copy(h.begin(), h.end(), image.begin() + static_cast<long>(c.handler_at));
        image[c.handler_at + 0x1fa] = 0x00; // NMI vector: $FE00
        image[c.handler_at + 0x1fb] = 0xfe;
        std::string path = dir.file("freezer.img");
        if (!c.crt) {
            test::write_file(path, std::string(image.begin(), image.end()));
            return path;
        }
        test::CrtHeader header;
        header.hardware_type = c.type;
        std::vector<test::CrtChip> chips;
        size_t chip = c.type == CARTRIDGE_KCS_POWER ? 0x2000 : 0x4000;
        slices.assign(c.size / chip, {});
        for (size_t i = 0; i < slices.size(); i++) {
            slices[i].assign(image.begin() + static_cast<long>(i * chip), image.begin() + static_cast<long>((i + 1) * chip));
            bool kcs_high = c.type == CARTRIDGE_KCS_POWER && i == 1;
            chips.push_back({.bank = c.type == CARTRIDGE_KCS_POWER ? 0 : static_cast<int>(i),
                             .load = static_cast<uint16_t>(kcs_high ? 0xa000 : 0x8000),
                             .size = static_cast<uint16_t>(chip),
                             .data = &slices[i]});
        }
        test::write_file(path, test::crt_file(header, chips));
        return path;
    }

    static void run_until(bool (*done)(void), uint32_t bound = 3000000)
    {
        for (uint32_t n = 0; n < bound && !done(); n += 10) {
            maincpu_run_passes(10);
        }
    }

    std::vector<std::vector<uint8_t>> slices;
    test::TempDir dir;
};

bool counting(void) { return c128mem_ram[COUNT_HI] >= 4 || jams > 0; }
bool jammed(void) { return jams > 0; }

TEST_F(FreezerRun, FreezeRunsTheHandlerAndTheGameGoesOnInTheModeAfterRti)
{
    for (const RunCase &c : run_cases) {
        SCOPED_TRACE(c.what);
        std::string file = image_file(c);
        ASSERT_EQ(cartridge_attach_file(c.crt ? CARTRIDGE_CRT : c.type, file.c_str()), 0);
        jams = 0;
        memset(c128mem_ram + 0x0400, 0x00, 0x100);
        machine_trigger_reset(MACHINE_RESET_SOFT);
        run_until(counting);
        ASSERT_EQ(jams, 0) << "the game runs, at $" << std::hex << maincpu_regs.pc;
        ASSERT_EQ(c128mem_ram[FROZEN], 0);

        cartridge_press_freeze();
        EXPECT_EQ(main_interrupt_status->nnmi, 1) << "the NMI at once";
        run_until(jammed);
        EXPECT_EQ(c128mem_ram[FROZEN], 1) << "the handler ran once";
        EXPECT_EQ(c128mem_ram[COUNT_HI], 0x10) << "the game counted to its end";
        EXPECT_EQ(export_game, c.game_line);
        EXPECT_EQ(export_exrom, c.exrom_line);
        EXPECT_EQ(export_ram_enabled, c.ram);
        EXPECT_EQ(main_interrupt_status->nnmi, c.nmi_held);
        cartridge_detach();
    }
}

// A C128 program at $2000 that writes the Action Replay's register and
// keeps the cartridge lines it reads back at $D505, 8192 times (the count at
// $0411/$0412, the lines of the last 256 at $0500 + count); at count $0400 it locks the register in
// 16 KB mode, so what follows depends on the cartridge's own lock flag.
// (The machine snapshot keeps C128 mode: the MMU's mode register is saved as
// it reads, without its C64 bit.) The freeze button's NMI ends it on the
// C128 KERNAL's NMI JAM. It first sets the stack page register to page 1,
// as the real KERNAL does (the test KERNAL leaves the MMU's reset value 0,
// which the snapshot would restore).
//   LDA #1; STA $D509
//   LDA #0; STA $0410; STA $0411; STA $0412
//   loop: LDA $0412; CMP #4; BNE w; LDA #5; BNE s; w: LDA $0411; AND #1
//   s: STA $DE00; LDA $D505; AND #$30; LDX $0411; STA $0500,X; NOP
//   INC $0411; BNE +3; INC $0412; LDA $0412; CMP #$20; BNE loop; JMP $FE00
const std::vector<uint8_t> register_summer = {
    0xa9, 0x01, 0x8d, 0x09, 0xd5,
    0xa9, 0x00, 0x8d, 0x10, 0x04, 0x8d, 0x11, 0x04, 0x8d, 0x12, 0x04, 0xad, 0x12, 0x04, 0xc9, 0x04,
    0xd0, 0x04, 0xa9, 0x05, 0xd0, 0x05, 0xad, 0x11, 0x04, 0x29, 0x01, 0x8d, 0x00, 0xde, 0xad, 0x05,
    0xd5, 0x29, 0x30, 0xae, 0x11, 0x04, 0x9d, 0x00, 0x05, 0xea, 0xee, 0x11, 0x04, 0xd0, 0x03, 0xee,
    0x12, 0x04, 0xad, 0x12, 0x04, 0xc9, 0x20, 0xd0, 0xd2, 0x4c, 0x00, 0xfe};

bool started(void) { return c128mem_ram[0x0412] >= 0x01 || jams > 0; }
bool locked_a_while(void) { return c128mem_ram[0x0412] >= 0x08 || jams > 0; }
bool later(void) { return c128mem_ram[0x0412] >= 0x10 || jams > 0; }

// Saved while the register is locked, and again with the freeze under way
// (NMI asserted, its alarm due): the restored machine, into a freshly
// attached cartridge, ends on the same cycle with the same RAM.
TEST_F(FreezerRun, SnapshotOfARunningFreezerContinuesIdentically)
{
    std::vector<uint8_t> rom(0x8000, 0x11);
    std::string file = dir.file("ar.bin");
    test::write_file(file, std::string(rom.begin(), rom.end()));
    std::copy(register_summer.begin(), register_summer.end(), c128mem_ram + 0x2000);
    const uint8_t magic[] = {'N', 'T', 'P', 'G', 0x00, 0x20};
    memcpy(&c128mem_ram[0x0380], magic, sizeof magic);
    machine_trigger_reset(MACHINE_RESET_SOFT);
    run_until(started);
    ASSERT_EQ(jams, 0);
    // plugged in while the program runs, without a reset
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_ACTION_REPLAY, file.c_str()), 0);
    run_until(locked_a_while);
    ASSERT_EQ(jams, 0);
    std::string running = dir.file("running.vsf");
    ASSERT_EQ(machine_write_snapshot(running.c_str(), 0, 0, 0), 0);
    run_until(later);
    cartridge_press_freeze();
    maincpu_run_passes(1);
    std::string freezing = dir.file("freezing.vsf");
    ASSERT_EQ(machine_write_snapshot(freezing.c_str(), 0, 0, 0), 0);
    run_until(jammed);
    const uint16_t end_pc = jam_at;
    const uint32_t end_clk = maincpu_clk;
    const std::vector<uint8_t> end_ram(c128mem_ram, c128mem_ram + 0x10000);
    ASSERT_EQ(export_ram_enabled, 1) << "the freeze configuration $23";
    ASSERT_LT(c128mem_ram[0x0412], 0x20) << "the NMI stopped the program";

    for (const std::string &snap : {running, freezing}) {
        SCOPED_TRACE(snap);
        // a fresh cartridge: its register unlocked until the snapshot says
        ASSERT_EQ(cartridge_attach_file(CARTRIDGE_ACTION_REPLAY, file.c_str()), 0);
        jams = 0;
        ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
        if (snap == running) {
            run_until(later);
            cartridge_press_freeze();
            maincpu_run_passes(1);
        }
        run_until(jammed);
        EXPECT_EQ(jam_at, end_pc);
        EXPECT_EQ(maincpu_clk, end_clk);
        auto differs = std::mismatch(end_ram.begin(), end_ram.end(), c128mem_ram);
        EXPECT_TRUE(differs.first == end_ram.end())
            << "RAM at the end differs at $" << std::hex << (differs.first - end_ram.begin()) << ": "
            << int(*differs.first) << " against " << int(*differs.second);
        EXPECT_EQ(export_ram_enabled, 1);
    }
}

} // namespace
