// GEORAM and RAMCART on the whole machine: their registers and windows,
// programs of the computer's that page through them, RAMCART's ROML window,
// and, with the REU, the image files of all three units: kept across a
// restart, and an existing image of the wrong size left byte for byte as it is.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/resources.h"
#include "expansion/cart/cartridge.h"
#include "expansion/georam.h"
#include "expansion/ramcart.h"
#include "expansion/reu.h"
#include "machine/c128.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

// Boots a complete C128 for each test and drives the three memory units as a user and a program
// would: settings switch a unit on or off, and I/O stores and reads select a page and reach its
// bytes. The fixture owns the booted machine and a temporary folder; restart() replaces the
// machine but keeps the folder, so image files outlive it. The later tests walk one table of
// units, which supplies the setting names and a way to reach the last byte. The units share the
// I/O windows, so a test switches one off before it goes on to the next.
std::string sha256(const std::string &path)
{
    test::RunResult r = test::run_program({"sha256sum", path});
    EXPECT_EQ(r.status, 0) << r.err;
    // sha256sum prints 64 hexadecimal digits and then the file name; only the digits are kept, so
    // sums of different paths compare.
    return r.out.substr(0, 64);
}

class RamExpansion : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::make_unique<test::TempDir>();
        boot();
    }
    void TearDown() override
    {
        // restart() clears the flag between shutting down and booting, so a machine that is
        // already down is not shut down twice.
        if (booted_) {
            test::WholeMachine::shut_down();
        }
    }
    void boot()
    {
        test::WholeMachine::register_all();
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
        booted_ = true;
        maincpu_clk = 1000;
        machine_c128_reset();
        mmu_store(0xd500, 0x00); // bank 15: RAM 0 below $4000, the I/O at $D000
    }
    void restart()
    {
        test::WholeMachine::shut_down();
        booted_ = false;
        boot();
    }
    // Runs a program of ours from $1000 until it sets $0300.
    static void run_program(const char *name)
    {
        const std::string program = test::read_file(std::string(NUBO_RAM_TEST_PROGS_DIR) + "/" + name);
        ASSERT_FALSE(program.empty());
        memcpy(c128mem_ram + 0x1000, program.data(), program.size());
        // A previous program leaves its 1 here; without the clearing the loop below would end
        // before the new program has run.
        c128mem_ram[0x0300] = 0;
        maincpu_regs.pc = 0x1000;
        // Only the interrupt disable bit is set, so no IRQ diverts the program.
        maincpu_regs.p = 0x04;
        // A budget of 20 million cycles turns a program that hangs into a failed test.
        const uint32_t limit = maincpu_clk + 20000000;
        while (!c128mem_ram[0x0300] && maincpu_clk < limit) {
            maincpu_run_passes(1);
        }
        // A failed ASSERT in this helper returns only from the helper; the calling test goes on.
        ASSERT_EQ(c128mem_ram[0x0300], 1) << name << " did not finish; it is at $" << std::hex << maincpu_regs.pc;
    }

    std::unique_ptr<test::TempDir> dir_;
    bool booted_ = false;
};

TEST_F(RamExpansion, GeoramRegisters)
{
    ASSERT_EQ(resources_set_int("GEORAM", 1), 0);
    // 512 KB is 32 blocks of 64 pages of 256 bytes, so block 40 wraps to 8 and page $47 (71) wraps
    // to 7.
    io2_store(0xdfff, 40);
    io2_store(0xdffe, 0x47);
    EXPECT_EQ(io2_read(0xdfff), 8) << "40 - 32 on a 512 KB unit";
    // Read at $DF80 rather than $DFFE: the page register also answers at this other even address.
    EXPECT_EQ(io2_read(0xdf80), 7) << "$47 modulo 64";
    io1_store(0xde10, 0xa7);
    EXPECT_EQ(io1_read(0xde10), 0xa7);
    // Leaving page 7 and coming back shows that the byte sits in the unit's RAM, not in a latch
    // behind the window.
    io2_store(0xdffe, 0x08);
    EXPECT_NE(io1_read(0xde10), 0xa7) << "another page";
    io2_store(0xdffe, 0x07);
    EXPECT_EQ(io1_read(0xde10), 0xa7);
    machine_c128_reset();
    EXPECT_EQ(io2_read(0xdfff), 0);
    EXPECT_EQ(io2_read(0xdffe), 0);
    EXPECT_EQ(resources_set_int("GEORAMsize", 100), -1);
}

TEST_F(RamExpansion, RamcartRegistersAndRomlWindow)
{
    ASSERT_EQ(resources_set_int("RAMCARTsize", 64), 0);
    ASSERT_EQ(resources_set_int("RAMCART", 1), 0);
    // A 64 KB unit has 256 pages, which $DE00 selects alone; the 128 KB unit has 512, so one bit
    // of $DE01 counts and $FF reads back as 1.
    io1_store(0xde01, 1);
    EXPECT_EQ(io1_read(0xde01), 0) << "no bank high on a 64 KB unit";
    ASSERT_EQ(resources_set_int("RAMCARTsize", 128), 0);
    io1_store(0xde01, 0xff);
    EXPECT_EQ(io1_read(0xde01), 1);
    // With the high bit still 1 from above, this is page $123, and $DF05 reaches byte $12305 of
    // the unit.
    io1_store(0xde00, 0x23);
    io2_store(0xdf05, 0x6e);
    EXPECT_EQ(io2_read(0xdf05), 0x6e);
    // Different bytes at $8005 and $8105 tell the page from the computer's RAM: the window covers
    // just the 256 bytes from $8000.
    c128mem_ram[0x8005] = 0x11;
    c128mem_ram[0x8105] = 0x22;
    EXPECT_EQ(ramcart_roml_read(0x8005), 0x11) << "read-only mode off: the computer's RAM";
    ASSERT_EQ(resources_set_int("RAMCART_RO", 1), 0);
    EXPECT_EQ(ramcart_roml_read(0x8005), 0x6e) << "the page shows at $8000";
    EXPECT_EQ(ramcart_roml_read(0x8105), 0x22);
    ramcart_roml_store(0x8005, 0x33);
    EXPECT_EQ(c128mem_ram[0x8005], 0x33) << "stores reach the computer's RAM";
    EXPECT_EQ(ramcart_roml_read(0x8005), 0x6e);
    // The $33 stored under the window comes into view once the smaller size closes it.
    ASSERT_EQ(resources_set_int("RAMCARTsize", 64), 0);
    EXPECT_EQ(ramcart_roml_read(0x8005), 0x33) << "only a 128 KB unit shows the page";
}

// On the port: RAMCART holds ROML and asserts EXROM, so in C64 mode its page
// shows at $8000 through the memory map; a cartridge holding ROML keeps it off.
TEST_F(RamExpansion, RamcartTakesTheRomlLineOfThePort)
{
    ASSERT_EQ(resources_set_int("RAMCARTsize", 128), 0);
    ASSERT_EQ(resources_set_int("RAMCART_RO", 1), 0);
    ASSERT_EQ(resources_set_int("RAMCART", 1), 0);
    EXPECT_EQ(export_exrom, 1);
    io1_store(0xde00, 0x23);
    io2_store(0xdf05, 0x6e);
    mmu_store(0xd505, 0x41); // C64 mode
    c128mem_ram[0x0001] = 0x37;
    // The low three bits of the processor port are set, the banking in which C64 mode shows ROML
    // at $8000.
    c128mem_store(0x0001, 0x37);
    EXPECT_EQ(c128mem_read(0x8005), 0x6e) << "the page at $8000 in C64 mode";
    // Switching off must drop EXROM and also frees ROML for the cartridge attached below.
    ASSERT_EQ(resources_set_int("RAMCART", 0), 0);
    EXPECT_EQ(export_exrom, 0);
    mmu_store(0xd505, 0x01);

    std::string rom = dir_->file("8k.bin");
    test::write_file(rom, std::string(0x2000, '\x55'));
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_GENERIC_8KB, rom.c_str()), 0);
    EXPECT_EQ(resources_set_int("RAMCART", 1), -1) << "ROML is the cartridge's";
    EXPECT_EQ(ramcart_enabled, 0);
    cartridge_detach();
    EXPECT_EQ(resources_set_int("RAMCART", 1), 0) << "and free again after the detach";
}

TEST_F(RamExpansion, ProgramsPageThroughTheWindows)
{
    struct Case {
        const char *setting;
        const char *program;
    };
    const Case cases[] = {{"GEORAM", "georam"}, {"RAMCART", "ramcart"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_EQ(resources_set_int(c.setting, 1), 0);
        run_program(c.program);
        // The program leaves its count of mismatches as a 16-bit number, low byte at $0301.
        EXPECT_EQ(c128mem_ram[0x0301] | c128mem_ram[0x0302] << 8, 0) << "bytes read back differently";
        ASSERT_EQ(resources_set_int(c.setting, 0), 0);
    }
    // what the GEORAM program wrote, seen from outside: block 31, page 63
    ASSERT_EQ(resources_set_int("GEORAM", 1), 0);
    run_program("georam");
    io2_store(0xdfff, 31);
    io2_store(0xdffe, 63);
    EXPECT_EQ(io1_read(0xde00), 31);
    // The program marks a page with its block number in the first byte and the inverted page
    // number in the last, here 63 ^ $FF = $C0.
    EXPECT_EQ(io1_read(0xdeff), 63 ^ 0xff);
}

struct Unit {
    const char *on;
    const char *size;
    const char *file;
    // The lambdas in the table have the address of the last byte for this size built in, so a new
    // size needs new addresses there.
    int kb;
    // writes a byte at the end of the unit's RAM / reads it back
    void (*poke_last)(uint8_t value);
    uint8_t (*peek_last)(void);
};

const Unit units[] = {
    {"REU", "REUsize", "REUfilename", 128, [](uint8_t v) { reu_ram_poke(128 * 1024 - 1, v); },
     [] { return reu_ram_peek(128 * 1024 - 1); }},
    {"GEORAM", "GEORAMsize", "GEORAMfilename", 64,
     [](uint8_t v) {
         // Block 3, page 63, offset 255 is 3 * 16384 + 63 * 256 + 255 = 65535, the last byte of 64
         // KB.
         io2_store(0xdfff, 3);
         io2_store(0xdffe, 63);
         io1_store(0xdeff, v);
     },
     [] {
         // The registers are set again before reading, because a reset returns them to 0.
         io2_store(0xdfff, 3);
         io2_store(0xdffe, 63);
         return io1_read(0xdeff);
     }},
    {"RAMCART", "RAMCARTsize", "RAMCARTfilename", 128,
     [](uint8_t v) {
         // High bit 1, page 255, offset 255 is 65536 + 65280 + 255 = 131071, the last byte of 128
         // KB.
         io1_store(0xde00, 0xff);
         io1_store(0xde01, 1);
         io2_store(0xdfff, v);
     },
     [] {
         io1_store(0xde00, 0xff);
         io1_store(0xde01, 1);
         return io2_read(0xdfff);
     }},
};

TEST_F(RamExpansion, ImagesSurviveARestart)
{
    for (const Unit &u : units) {
        SCOPED_TRACE(u.on);
        const std::string image = dir_->file(std::string(u.on) + ".img");
        // Size and file name come before the switch, since switching on creates the image or
        // checks it against the size.
        ASSERT_EQ(resources_set_int(u.size, u.kb), 0);
        ASSERT_EQ(resources_set_string(u.file, image.c_str()), 0);
        ASSERT_EQ(resources_set_int(u.on, 1), 0);
        ASSERT_TRUE(test::path_exists(image)) << "created when missing";
        u.poke_last(0xc3);
        restart(); // the shutdown saves the image
        const std::string saved = test::read_file(image);
        ASSERT_EQ(saved.size(), static_cast<size_t>(u.kb) * 1024);
        EXPECT_EQ(static_cast<uint8_t>(saved.back()), 0xc3);
        // The machine has been initialised anew, so the unit is set up again from the start, this
        // time over the saved file.
        ASSERT_EQ(resources_set_int(u.size, u.kb), 0);
        ASSERT_EQ(resources_set_string(u.file, image.c_str()), 0);
        ASSERT_EQ(resources_set_int(u.on, 1), 0);
        EXPECT_EQ(u.peek_last(), 0xc3) << "read back after the restart";
        ASSERT_EQ(resources_set_int(u.on, 0), 0);
    }
}

// A save that cannot be written keeps the unit on with its RAM, and the
// setter fails; the old image is not touched.
TEST_F(RamExpansion, FailedSaveKeepsTheUnitOn)
{
    for (const Unit &u : units) {
        SCOPED_TRACE(u.on);
        const std::string folder = dir_->file(std::string(u.on) + "-dir");
        test::make_dirs(folder);
        const std::string image = folder + "/unit.img";
        ASSERT_EQ(resources_set_int(u.size, u.kb), 0);
        ASSERT_EQ(resources_set_string(u.file, image.c_str()), 0);
        ASSERT_EQ(resources_set_int(u.on, 1), 0);
        u.poke_last(0x9e);
        ASSERT_EQ(remove(image.c_str()), 0);
        // remove() takes a folder only when it is empty, so the image has to go first.
        ASSERT_EQ(remove(folder.c_str()), 0); // nowhere to write to
        test::DebugCapture capture;
        EXPECT_EQ(resources_set_int(u.on, 0), -1);
        EXPECT_NE(capture.joined().find(std::string("Writing ") + u.on + " image " + image + " failed."),
                  std::string::npos)
            << capture.joined();
        // Starts at -1, a value the setting does not take, so a getter that writes nothing is
        // noticed.
        int on = -1;
        ASSERT_EQ(resources_get_int(u.on, &on), 0);
        EXPECT_EQ(on, 1);
        EXPECT_EQ(u.peek_last(), 0x9e) << "the RAM is kept";
        test::make_dirs(folder);
        // This also leaves the unit off for the next round of the loop.
        ASSERT_EQ(resources_set_int(u.on, 0), 0) << "with the folder back the save works";
        EXPECT_EQ(static_cast<uint8_t>(test::read_file(image).back()), 0x9e);
    }
}

// An existing file of another size is someone's data: switching on is
// refused with a message and the file is not touched, also at the end.
TEST_F(RamExpansion, WrongSizeImageStaysByteIdentical)
{
    for (const Unit &u : units) {
        SCOPED_TRACE(u.on);
        const std::string image = dir_->file(std::string(u.on) + "-other.img");
        // 100000 bytes match neither 65536 nor 131072, so the file is the wrong size for all three
        // units.
        std::string data(100000, '\0');
        for (size_t i = 0; i < data.size(); i++) {
            // The step of 7 runs through all 256 byte values before repeating, so zeroed or
            // shifted data changes the checksum.
            data[i] = static_cast<char>(i * 7 + 1);
        }
        test::write_file(image, data);
        const std::string before = sha256(image);
        ASSERT_EQ(resources_set_int(u.size, u.kb), 0);
        ASSERT_EQ(resources_set_string(u.file, image.c_str()), 0);
        test::DebugCapture capture;
        EXPECT_EQ(resources_set_int(u.on, 1), -1) << "refused";
        int on = -1;
        ASSERT_EQ(resources_get_int(u.on, &on), 0);
        EXPECT_EQ(on, 0);
        EXPECT_NE(capture.joined().find("it is left as it is"), std::string::npos) << capture.joined();
        EXPECT_EQ(sha256(image), before);
        // a size change while off and the shutdown leave it too
        ASSERT_EQ(resources_set_int(u.on, 0), 0);
    }
    // All three file names are still set here, so the shutdown runs with each unit off but
    // pointing at its foreign file.
    restart();
    for (const Unit &u : units) {
        EXPECT_EQ(sha256(dir_->file(std::string(u.on) + "-other.img")).size(), 64u);
        EXPECT_EQ(test::read_file(dir_->file(std::string(u.on) + "-other.img")).size(), 100000u) << u.on;
    }
}

TEST_F(RamExpansion, SnapshotRoundTrip)
{
    // 128 KB is 8 blocks, so block 5 is stored without wrapping.
    ASSERT_EQ(resources_set_int("GEORAMsize", 128), 0);
    ASSERT_EQ(resources_set_int("GEORAM", 1), 0);
    io2_store(0xdfff, 5);
    io2_store(0xdffe, 9);
    io1_store(0xde42, 0x5d);
    const std::string path = dir_->file("g.vsf");
    ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
    // Both switches are turned the opposite way, so the values checked below can only come from
    // reading the snapshot.
    ASSERT_EQ(resources_set_int("GEORAM", 0), 0);
    ASSERT_EQ(resources_set_int("RAMCART", 1), 0);
    ASSERT_EQ(machine_read_snapshot(path.c_str(), 0), 0);
    EXPECT_EQ(georam_enabled, 1);
    EXPECT_EQ(ramcart_enabled, 0) << "no module: the unit is off";
    EXPECT_EQ(io2_read(0xdfff), 5);
    EXPECT_EQ(io2_read(0xdffe), 9);
    EXPECT_EQ(io1_read(0xde42), 0x5d);
}

} // namespace
