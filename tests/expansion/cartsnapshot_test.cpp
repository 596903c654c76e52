// The cartridge in the machine snapshot: a cartridge plugged in while a
// program reads its lines, saved in the middle of the run and restored into
// a machine without it, continues to the same end, cycle for cycle.
// (A snapshot taken in C64 mode comes back in C128 mode: the memory
// module keeps the mode register as it reads.) Hostile "CARTRIDGE" modules
// are refused.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "expansion/cart/cartridge.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "tests/expansion/crtwriter.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

// Runs a whole emulated C128 and uses a CPU jam as the end signal of a program, with the first jam
// address, the clock and the RAM as its result. One test takes that result from an uninterrupted
// run and compares it with runs resumed from a snapshot; the others check what a restore does to a
// cartridge that is already attached. The jam counter and address are shared by the callback, the
// wait conditions and the tests, so they must be cleared before each new run.
constexpr uint16_t MB = 0x0400;

int jams;
uint16_t jam_at;
int note_jam(const char *format, ...)
{
    (void)format;
    // Only the first jam sets the address; later calls just raise the count, so the place where
    // the program ended is kept until a test sets the count back to 0.
    if (jams++ == 0) {
        jam_at = static_cast<uint16_t>(maincpu_regs.pc);
    }
    return JAM_NONE;
}

class CartridgeSnapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
        // With this at 0, attaching a cartridge does not restart the program that is already
        // running.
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

    std::string game_crt()
    {
        std::string rom = test::read_file(NUBO_CARTPROG);
        // The CRT writer gets a pointer to these bytes, and the last test compares them with the
        // mapped ROM, so they are kept in the fixture.
        rom_bytes.assign(rom.begin(), rom.end());
        std::string path = dir.file("game.crt");
        test::write_file(path, test::crt_file({}, {{.bank = 0, .load = 0x8000, .size = 0x2000, .data = &rom_bytes}}));
        return path;
    }

    static void run_until(bool (*done)(void), uint32_t bound = 3000000)
    {
        // The condition is tested once per 100 passes, so a run can go somewhat past the point
        // where it became true. Reaching the bound returns without an error, which is why callers
        // check the jam state afterwards.
        for (uint32_t n = 0; n < bound && !done(); n += 100) {
            maincpu_run_passes(100);
        }
    }

    std::vector<uint8_t> rom_bytes;
    test::TempDir dir;
};

bool jammed(void) { return jams > 0; }

// A C128 program at $2000 that sums what it reads of the cartridge lines
// ($D505 bits 4-5) 8192 times: the count at $0411/$0412, the sum at $0410.
//   LDA #0; STA $0410; STA $0411; STA $0412
//   loop: LDA $D505; AND #$30; CLC; ADC $0410; STA $0410
//   INC $0411; BNE +3; INC $0412; LDA $0412; CMP #$20; BNE loop; JMP $FE00
const std::vector<uint8_t> line_summer = {
    0xa9, 0x00, 0x8d, 0x10, 0x04, 0x8d, 0x11, 0x04, 0x8d, 0x12, 0x04, 0xad, 0x05, 0xd5, 0x29, 0x30,
    0x18, 0x6d, 0x10, 0x04, 0x8d, 0x10, 0x04, 0xee, 0x11, 0x04, 0xd0, 0x03, 0xee, 0x12, 0x04, 0xad,
    0x12, 0x04, 0xc9, 0x20, 0xd0, 0xe5, 0x4c, 0x00, 0xfe};

uint8_t count_high(void) { return c128mem_ram[0x0412]; }
// The high byte of the count reaches $08 after 8 * 256 = 2048 of the 8192 reads, and $10 after
// 4096. A jam also ends the wait, so a program that fails early does not use up the whole bound.
bool quarter(void) { return count_high() >= 0x08 || jams > 0; }
bool half(void) { return count_high() >= 0x10 || jams > 0; }

TEST_F(CartridgeSnapshot, RestoredCartridgeContinuesIdentically)
{
    for (size_t i = 0; i < line_summer.size(); i++) {
        c128mem_ram[0x2000 + i] = line_summer[i];
    }
    // Four letters, then the program's address $2000 with the low byte first. Both this and the
    // program have to be in RAM before the reset that starts the run.
    const uint8_t magic[] = {'N', 'T', 'P', 'G', 0x00, 0x20};
    memcpy(&c128mem_ram[0x0380], magic, sizeof magic);
    machine_trigger_reset(MACHINE_RESET_SOFT);
    run_until(quarter);
    ASSERT_EQ(jams, 0);
    // plugged in while the program runs, without a reset
    std::string crt = game_crt();
    // Plugging in partway matters: the sum is one byte, and 8192 equal readings add up to a
    // multiple of 256, so lines that stayed the same throughout would give 0 whatever their state.
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, crt.c_str()), 0);
    run_until(half);
    ASSERT_EQ(jams, 0) << "the program is still running";
    std::string snap = dir.file("running.vsf");
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);

    // The first run goes on past the snapshot to its end and supplies the reference values for the
    // restored runs.
    run_until(jammed);
    ASSERT_EQ(jam_at, 0xfe00) << std::hex << jam_at;
    const uint32_t end_clk = maincpu_clk;
    const uint8_t end_sum = c128mem_ram[0x0410];
    const std::vector<uint8_t> end_ram(c128mem_ram, c128mem_ram + 0x10000);

    // the snapshot into a machine without the cartridge
    for (int unplugged = 0; unplugged < 2; unplugged++) {
        SCOPED_TRACE(unplugged ? "cartridge pulled after the restore" : "restored");
        cartridge_detach();
        // Overwrites the count and sum left by the previous run, so the values checked later must
        // come from the snapshot and the continued program.
        memset(c128mem_ram + 0x0400, 0x55, 0x100);
        // Clearing the count lets the callback record a new jam address.
        jams = 0;
        ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
        EXPECT_EQ(cartridge_type, CARTRIDGE_CRT);
        EXPECT_EQ(cartridge_active_type, CARTRIDGE_GENERIC_8KB);
        EXPECT_STREQ(cartridge_get_file_name(), crt.c_str());
        EXPECT_STREQ(cartridge_port_roml_owner(), "Generic 8KB");
        EXPECT_EQ(export_exrom, 1);
        if (unplugged) {
            cartridge_detach(); // the control: without it the lines read otherwise
        }
        run_until(jammed);
        EXPECT_EQ(jam_at, 0xfe00) << std::hex << jam_at;
        if (unplugged) {
            EXPECT_NE(c128mem_ram[0x0410], end_sum);
        } else {
            // An equal clock shows that the continuation took the same number of cycles, which
            // equal RAM alone would not prove.
            EXPECT_EQ(maincpu_clk, end_clk);
            EXPECT_EQ(c128mem_ram[0x0410], end_sum);
            EXPECT_TRUE(std::equal(end_ram.begin(), end_ram.end(), c128mem_ram)) << "RAM at the end differs";
        }
    }
}

TEST_F(CartridgeSnapshot, WithoutTheModuleTheCartridgeGoes)
{
    std::string snap = dir.file("bare.vsf");
    // Saved with no cartridge attached, so restoring it has to remove the one plugged in
    // afterwards and release its ROML claim.
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
    std::string crt = game_crt();
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, crt.c_str()), 0);
    ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
    EXPECT_EQ(cartridge_type, CARTRIDGE_NONE);
    EXPECT_EQ(cartridge_port_roml_owner(), nullptr);
}

// A "CARTRIDGE" module of its own in a snapshot file of one module.
std::string module_file(const std::string &path, int type, int hardware, int active, uint16_t roml, uint8_t game,
                        uint8_t claim_roml, uint32_t name_length, size_t memory)
{
    // The order and width of these writes form the module layout the reader expects. If they drift
    // apart, the cases below could be refused for the wrong reason.
    Snapshot *s = snapshot_create(path.c_str(), 0, 0, "C128");
    SnapshotModule *m = snapshot_module_create(s, "CARTRIDGE", 1, 0);
    snapshot_module_write_dword(m, static_cast<uint32_t>(type));
    snapshot_module_write_dword(m, static_cast<uint32_t>(hardware));
    snapshot_module_write_dword(m, static_cast<uint32_t>(active));
    snapshot_module_write_word(m, roml);
    snapshot_module_write_word(m, 0);
    for (uint8_t b : {uint8_t(0), game, uint8_t(1), uint8_t(0), uint8_t(0), claim_roml, uint8_t(0), uint8_t(0)}) {
        snapshot_module_write_byte(m, b);
    }
    snapshot_module_write_dword(m, 0);
    snapshot_module_write_word(m, static_cast<uint16_t>(name_length));
    // Name and memory share one block of $41 bytes, so a name length of 5000 moves the start of
    // the memory by 5000 bytes.
    std::vector<uint8_t> bytes(name_length + memory, 0x41);
    snapshot_module_write_byte_array(m, bytes.data(), bytes.size());
    snapshot_module_close(m);
    snapshot_close(s);
    return path;
}

TEST_F(CartridgeSnapshot, HostileModulesAreRefusedAndChangeNothing)
{
    // 512 KB + 128 KB + 32 KB = 688128 bytes of memory contents; the last case supplies only 1000.
    const size_t full = 0x80000 + 0x20000 + 0x8000;
    // Six of the rows change a single value of the pattern -3, -1, -3, 0, 0, 1, 0, full, which
    // ties the refusal to that value. A new row should do the same.
    struct Hostile {
        const char *what;
        int type, hardware, active;
        uint16_t roml;
        uint8_t game, claim_roml;
        uint32_t name_length;
        size_t memory;
    } cases[] = {
        {"a type that is not built", 29, -1, 29, 0, 0, 1, 0, full},
        {"a type -1", -1, -1, -1, 0, 0, 1, 0, full},
        {"active and chosen types apart", -3, -1, -2, 0, 0, 1, 0, full},
        {"a CRT whose hardware type is not the active one", 0, -2, -3, 0, 0, 1, 0, full},
        {"ROML bank 64", -3, -1, -3, 64, 0, 1, 0, full},
        {"GAME 2", -3, -1, -3, 0, 2, 1, 0, full},
        {"a claim the type does not make", -3, -1, -3, 0, 0, 0, 0, full},
        {"a name too long", -3, -1, -3, 0, 0, 1, 5000, full},
        {"the memory cut short", -3, -1, -3, 0, 0, 1, 0, 1000},
    };
    std::string crt = game_crt();
    // A working cartridge is attached first, so that a module applied in part before its refusal
    // would show in the checks after each case.
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, crt.c_str()), 0);
    for (const Hostile &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = module_file(dir.file("h.vsf"), c.type, c.hardware, c.active, c.roml, c.game, c.claim_roml,
                                       c.name_length, c.memory);
        Snapshot *s = snapshot_open(path.c_str(), nullptr, nullptr, "C128");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(cartridge_snapshot_read_module(s), -1);
        snapshot_close(s);
        EXPECT_EQ(cartridge_type, CARTRIDGE_CRT);
        EXPECT_EQ(cartridge_active_type, CARTRIDGE_GENERIC_8KB);
        EXPECT_STREQ(cartridge_get_file_name(), crt.c_str());
        // The module's memory is filled with $41, so this compares a mapped byte with the original
        // ROM to see that the contents were not replaced.
        EXPECT_EQ(roml_banks[0x10], rom_bytes[0x10]);
    }
}

} // namespace
