// A C64 game cartridge of our own (cartprog.s, assembled at build time) in a
// CRT file: plugged into the machine over the test ROM set, the C128 KERNAL
// sees GAME/EXROM and hands over to C64 mode, the C64 KERNAL finds "CBM80"
// and starts the cartridge, which reports in the mailbox; and the same with
// `nubo -cartcrt game.crt` as a process.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expansion/cart/cartridge.h"
#include "machine/c128mem.h"
#include "machine/mmu.h"
#include "tests/expansion/crtwriter.h"
#include "tests/support/testroms.h"
#include "tests/support/testsupport.h"

namespace {

// Boots the emulated machine with self-made cartridges and judges the result by where the CPU jams
// and what the program left in RAM from $0400. The fixture tests share one pattern: load the ROMs,
// attach a CRT file, call boot(), then check jam_pc, the mailbox bytes and c128mem_config. The
// ROMs and the cartridge have to be in place before boot(), and jam_pc means something only once
// jam_asked has counted a jam. The last two tests start the real binary on a private data folder
// and read its error output and log instead.
constexpr uint16_t MB = 0x0400;
constexpr uint16_t PASS = 0x9f00;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Returns the path of a file inside dir, so the caller's TempDir has to outlive its use. The size
// check is an EXPECT because ASSERT macros need a function that returns void.
std::string game_crt(const test::TempDir &dir)
{
    std::string rom = test::read_file(NUBO_CARTPROG);
    std::vector<uint8_t> bytes(rom.begin(), rom.end());
    EXPECT_EQ(bytes.size(), 8192u);
    test::CrtHeader h;
    // The port lines are active low: EXROM 0 with GAME 1 asks for the 8 KB layout, ROML at $8000
    // and BASIC still at $A000.
    h.exrom = 0;
    h.game = 1;
    std::string path = dir.file("game.crt");
    test::write_file(path, test::crt_file(h, {{.bank = 0, .load = 0x8000, .size = 0x2000, .data = &bytes}}));
    return path;
}

class CartridgeBoot : public test::TestRomMachine {
protected:
    void SetUp() override
    {
        test::TestRomMachine::SetUp();
        // Claims left by an earlier test in the same process would block ROML or ROMH, so they go
        // before anything registers or attaches.
        ASSERT_EQ(cartridge_port_reset_claims(), 0);
        ASSERT_EQ(cartridge_resources_init(), 0);
        ASSERT_EQ(resources_set_int("CartridgeReset", 0), 0);
        cartridge_init();
    }

    void TearDown() override
    {
        // The cartridge leaves while its settings still exist; the base machine goes last, in
        // reverse order of SetUp.
        cartridge_detach();
        cartridge_resources_shutdown();
        test::TestRomMachine::TearDown();
    }

    test::TempDir dir;
};

TEST_F(CartridgeBoot, GameCartridgeStartsInC64Mode)
{
    ASSERT_EQ(c128mem_load(), 0);
    std::string crt = game_crt(dir);
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, crt.c_str()), 0);
    boot();
    // Without a jam there is no stop address to judge, so the test ends here and prints where the
    // CPU was.
    ASSERT_GE(jam_asked, 1) << "PC $" << std::hex << maincpu_regs.pc;
    EXPECT_EQ(jam_pc, PASS) << "stopped at $" << std::hex << jam_pc;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&c128mem_ram[MB]), 4), "CART");
    // The program copies the byte it sees at $A010 to this cell: $1A comes from the test BASIC,
    // while the 16 KB test below expects its ROMH byte $5C here.
    EXPECT_EQ(c128mem_ram[MB + 4], 0x1a) << "C64 BASIC beside the cartridge";
    EXPECT_EQ(c128mem_ram[MB + 5], 0x19) << "the C64 KERNAL";
    EXPECT_EQ(c128mem_ram[MB + 6], 0xc7) << "the cartridge's own last byte";
    EXPECT_EQ(c128mem_ram[MB + 7], 0xa5);
    // The offset is the port's low three bits plus 8 for EXROM and 16 for GAME: $37 gives 7, and 7
    // + 8 = 15.
    EXPECT_EQ(c128mem_config, C128MEM_C64_FIRST_CONFIG + 15) << "C64 mode, EXROM, port $37";
}

// A bank-switching game (type 19: the bank by the value at $DE00, bit 7
// off): bank 0 is our program, banks 1-3 are data it reads from RAM.
TEST_F(CartridgeBoot, BankSwitchingGameReadsItsBanksAndSwitchesItselfOff)
{
    ASSERT_EQ(c128mem_load(), 0);
    std::string rom = test::read_file(NUBO_BANKPROG);
    std::vector<uint8_t> bytes(rom.begin(), rom.end());
    ASSERT_EQ(bytes.size(), 8192u);
    test::CrtHeader h;
    h.hardware_type = 19;
    std::string crt = dir.file("banks.crt");
    // Banks 1 to 3 get no data of their own; the checks below expect them to hold crt_pattern for
    // their bank number.
    test::write_file(crt, test::crt_file(h, {{.bank = 0, .data = &bytes}, {.bank = 1}, {.bank = 2}, {.bank = 3}}));
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, crt.c_str()), 0);
    boot();
    ASSERT_GE(jam_asked, 1) << "PC $" << std::hex << maincpu_regs.pc;
    // The stop lies in RAM, $C000 to $C0FF: code that switches the ROM at $8000 away has to run
    // from somewhere else.
    EXPECT_GE(jam_pc, 0xc000) << "stopped at $" << std::hex << jam_pc;
    EXPECT_LT(jam_pc, 0xc100) << "stopped at $" << std::hex << jam_pc;
    EXPECT_EQ(c128mem_ram[MB], 'B');
    for (int bank = 1; bank <= 3; bank++) {
        // Cell $0401 holds offset $123 of bank 1, $0402 that of bank 2 and $0403 that of bank 3,
        // so a switch that fails shows which bank it was.
        EXPECT_EQ(c128mem_ram[MB + bank], test::crt_pattern(bank, 0x123)) << "bank " << bank;
    }
    EXPECT_EQ(c128mem_ram[MB + 4], c128mem_ram[0x8123]) << "switched off: RAM at $8123";
    // Bank 3 was the last one read; its byte here would mean that the ROM still answered after the
    // switch-off.
    EXPECT_NE(c128mem_ram[MB + 4], test::crt_pattern(3, 0x123));
    EXPECT_EQ(c128mem_config, C128MEM_C64_FIRST_CONFIG + 7) << "C64 mode without the cartridge, port $37";
}

// A 16 KB game: our program at ROML, ROMH data at $A000 that it reads in
// place of BASIC's id (so it takes its FAIL stop). One 16 KB packet and two
// 8 KB packets are the same cartridge.
TEST_F(CartridgeBoot, SixteenKilobyteGameRunsTheSameFromOneOrTwoPackets)
{
    std::string rom = test::read_file(NUBO_CARTPROG);
    std::vector<uint8_t> roml(rom.begin(), rom.end());
    ASSERT_EQ(roml.size(), 8192u);
    std::vector<uint8_t> romh(0x2000);
    for (size_t i = 0; i < romh.size(); i++) {
        romh[i] = test::crt_pattern(1, static_cast<uint32_t>(i));
    }
    // This is $A010 once mapped. It differs from the $1A of the test BASIC, which sends the
    // program to its other stop at $9F10.
    romh[0x10] = 0x5c;
    std::vector<uint8_t> whole = roml;
    // In the single packet ROMH begins at offset $2000, which lands at $A000 when the packet loads
    // at $8000.
    whole.insert(whole.end(), romh.begin(), romh.end());
    const std::string one = test::crt_file({}, {{.load = 0x8000, .size = 0x4000, .data = &whole}});
    const std::string two = test::crt_file({}, {{.load = 0x8000, .size = 0x2000, .data = &roml},
                                                {.load = 0xa000, .size = 0x2000, .data = &romh}});
    struct Run {
        uint16_t pc;
        std::string mailbox;
        int config;
    };
    std::vector<Run> runs;
    for (const std::string *file : {&one, &two}) {
        SCOPED_TRACE(file == &one ? "one packet" : "two packets");
        // The second file needs a machine with nothing left over from the first. The framework's
        // own SetUp and TearDown enclose the test body, so this inner pair keeps the calls
        // balanced.
        if (file == &two) {
            TearDown();
            SetUp();
        }
        ASSERT_EQ(c128mem_load(), 0);
        std::string crt = dir.file("game16.crt");
        test::write_file(crt, *file);
        ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, crt.c_str()), 0);
        EXPECT_EQ(crt_hardware_type, CARTRIDGE_GENERIC_16KB);
        EXPECT_STREQ(cartridge_port_romh_owner(), "Generic 16KB");
        boot();
        ASSERT_GE(jam_asked, 1) << "PC $" << std::hex << maincpu_regs.pc;
        // PASS + $10 is $9F10, the stop for an unexpected byte at $A010.
        EXPECT_EQ(jam_pc, PASS + 0x10) << "stopped at $" << std::hex << jam_pc;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&c128mem_ram[MB]), 4), "CART");
        EXPECT_EQ(c128mem_ram[MB + 4], 0x5c) << "ROMH at $A010";
        EXPECT_EQ(c128mem_ram[MB + 6], 0xc7);
        // Both lines are active here: 7 for the port, 8 for EXROM and 16 for GAME make 31.
        EXPECT_EQ(c128mem_config, C128MEM_C64_FIRST_CONFIG + 31) << "C64 mode, EXROM and GAME, port $37";
        // Eleven bytes, $0400 to $040A, are kept, more than the checks above look at, so the
        // comparison after the loop covers the whole report.
        runs.push_back({jam_pc, std::string(reinterpret_cast<const char *>(&c128mem_ram[MB]), 11), c128mem_config});
    }
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].pc, runs[1].pc);
    EXPECT_EQ(runs[0].mailbox, runs[1].mailbox) << "the same sum over the same ROM";
    EXPECT_EQ(runs[0].config, runs[1].config);
}

TEST_F(CartridgeBoot, WithoutTheCartridgeTheMachineStaysInC128Mode)
{
    ASSERT_EQ(c128mem_load(), 0);
    c128mem_ram[0x0380] = 0; // no test program
    boot();
    ASSERT_GE(jam_asked, 1);
    EXPECT_EQ(jam_pc, 0xfe00) << "the C128 KERNAL's self test ran to its end";
    // The C128 ROM writes its own mark to the same cells where a cartridge would have put "CART".
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&c128mem_ram[MB]), 4), "NUBO");
}

TEST(CartridgeProgram, CartcrtOptionRunsTheGame)
{
    test::TempDir dir;
    // The folder matches XDG_DATA_HOME below, so the process finds these ROMs and no installed
    // ones.
    test::copy_folder_files(NUBO_TEST_IDLE_ROMS_DIR, dir.path() + "/data/nubo/C128");
    std::string crt = game_crt(dir);
    std::string log = dir.file("nubo.log");
    std::vector<std::string> argv = {NUBO_BINARY, "-logfile", log, "-console", "-cartcrt", crt};
    // Config, data and home all point into the temporary folder, which keeps the user's own
    // settings out of the run.
    std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + dir.path() + "/config",
                                            "XDG_DATA_HOME=" + dir.path() + "/data", "HOME=" + dir.path()};
    test::RunResult r = test::run_program(argv, environment, 60, 3000);
    std::string text = test::read_file(log);
    EXPECT_EQ(r.status, 0) << r.err;
    // the JAM question goes to the terminal in console mode
    EXPECT_TRUE(has(r.err, "Main CPU: JAM at $9F00")) << r.err.substr(0, 2000);
    // $9F10 is the program's stop for a wrong byte at $A010.
    EXPECT_FALSE(has(r.err, "JAM at $9F10")) << r.err.substr(0, 2000);
    EXPECT_FALSE(has(text, "Cannot attach cartridge image")) << text;
    EXPECT_FALSE(has(r.err, "Sanitizer")) << r.err;
}

TEST(CartridgeProgram, RefusedCartridgeIsReported)
{
    test::TempDir dir;
    test::copy_folder_files(NUBO_TEST_IDLE_ROMS_DIR, dir.path() + "/data/nubo/C128");
    std::string junk = dir.file("junk.crt");
    // The 16-byte signature is right, but the file ends after 32 bytes, half of the 64-byte
    // header.
    test::write_file(junk, "C64 CARTRIDGE   but nothing more");
    std::string log = dir.file("nubo.log");
    std::vector<std::string> argv = {NUBO_BINARY, "-logfile", log, "-console", "-cartcrt", junk};
    std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + dir.path() + "/config",
                                            "XDG_DATA_HOME=" + dir.path() + "/data", "HOME=" + dir.path()};
    test::RunResult r = test::run_program(argv, environment, 60, 2000);
    std::string text = test::read_file(log);
    // A refused cartridge is no reason to fail: the machine still runs and exits with 0, and the
    // refusal shows in the log.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(text, "Cannot attach cartridge image `" + junk + "'.")) << text;
}

} // namespace
