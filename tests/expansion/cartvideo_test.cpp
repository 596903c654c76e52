// A cartridge configuration change catches the VIC-IIe up first: from a CPU
// store to the cycle before it (two before on a read-modify-write, whose
// store comes a cycle late), otherwise to the current cycle, so that a bank
// switched in the middle of a line shows from where it does on the bus.
//
// An Ultimax cartridge from a CRT file of our own: the chip's fetches of
// $3000-$3FFF of each 16 KB bank read the ROMH bytes the CPU sees at
// $F000-$FFFF, whether the ROM is 8 KB at $E000 or 4 KB at $F000.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/resources.h"
#include "expansion/cart/cartridge.h"
#include "tests/expansion/crtwriter.h"
#include "tests/support/testsupport.h"
#include "tests/video/vicii/vicii_fixture.h"

namespace {

class CartridgeVideo : public vicii_test::ViciiChip {};

TEST_F(CartridgeVideo, ConfigurationChangeCatchesTheChipUpToTheAccessCycle)
{
    struct Case {
        const char *what;
        int from_cpu;
        int rmw;
        uint32_t past_fetch; // the clock, cycles after the due fetch
        bool fetch_ran;
    } cases[] = {
        {"from the timing: due now", 0, 0, 0, true},
        {"a store: the fetch at the store's own cycle waits", 1, 0, 1, false},
        {"a store a cycle later", 1, 0, 2, true},
        {"a read-modify-write store", 1, 1, 2, false},
        {"a read-modify-write store a cycle later", 1, 1, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start();
        const uint32_t due = vicii.fetch_clk;
        maincpu_clk = due + c.past_fetch;
        maincpu_rmw_flag = c.rmw;
        cartridge_config_changed(2, 2, c.from_cpu);
        maincpu_rmw_flag = 0;
        EXPECT_EQ(vicii.fetch_clk != due, c.fetch_ran) << "fetch due at " << due << ", clock " << maincpu_clk;
        TearDown();
        SetUp();
    }
}

// --- Ultimax fetches

class UltimaxVideo : public vicii_test::ViciiChip {
protected:
    void SetUp() override
    {
        vicii_test::ViciiChip::SetUp();
        ASSERT_EQ(cartridge_port_reset_claims(), 0);
        ASSERT_EQ(cartridge_resources_init(), 0);
        ASSERT_EQ(resources_set_int("CartridgeReset", 0), 0);
        cartridge_init();
    }

    void TearDown() override
    {
        cartridge_detach();
        cartridge_port_reset_claims();
        cartridge_resources_shutdown();
        vicii_test::ViciiChip::TearDown();
    }

    test::TempDir dir;
};

enum UltimaxFetch { FETCH_CHARS, FETCH_MATRIX, FETCH_SPRITE, FETCH_BITMAP };

// Sprite 0 (data from RAM unless the fetch under test is its own) over
// graphics whose foreground depends only on what the chip read from
// $3000-$3FFF of the bank: with $FF there the two collide, with $00 not.
static void ultimax_scene(UltimaxFetch fetch, int bank)
{
    uint8_t *ram = c128mem_ram + bank * 0x4000;
    uint8_t d011 = 0x1b;
    uint8_t d018 = 0x18;   // matrix $0400, characters or bitmap at $2000
    uint8_t pointer = 0x20; // sprite data at $0800
    for (int i = 0; i < 64; i++) {
        ram[0x0800 + i] = 0xff;
        ram[0x0000 + i] = 0xff; // block 0, for a pointer of $00 read from ROMH
    }
    switch (fetch) {
    case FETCH_CHARS: // character 0 at $3000
        d018 = 0x1c;
        break;
    case FETCH_MATRIX: // the codes (and sprite pointers) at $3400; $FF solid, $00 empty
        d018 = 0xd8;
        for (int i = 0; i < 8; i++) {
            ram[0x27f8 + i] = 0xff;
        }
        break;
    case FETCH_SPRITE: // block $C0 at $3000, over solid character 0
        pointer = 0xc0;
        for (int i = 0; i < 8; i++) {
            ram[0x2000 + i] = 0xff;
        }
        break;
    case FETCH_BITMAP: // cells 512 and up at $3000
        d011 = 0x3b;
        break;
    }
    ram[0x07f8] = pointer;
    vicii_set_video_bank(bank);
    vicii_store(0xd011, d011);
    vicii_store(0xd018, d018);
    vicii_store(0xd000, 100); // X
    vicii_store(0xd001, 155); // Y: text rows 13-15, bitmap cells 520-639
    vicii_store(0xd027, 1);
    vicii_store(0xd015, 0x01);
}

TEST_F(UltimaxVideo, FetchesOfTheBanksTopFourKilobytesReadRomhAtF000)
{
    struct CartCase {
        const char *what;
        uint16_t load;
        uint16_t size;
        uint8_t e000, f000; // the fill of each half
        uint8_t hit;        // $D01F
    } carts[] = {
        {"8 KB at $E000, $F000 half solid", 0xe000, 0x2000, 0x00, 0xff, 0x01},
        {"8 KB at $E000, $E000 half solid", 0xe000, 0x2000, 0xff, 0x00, 0x00},
        {"4 KB at $F000, solid", 0xf000, 0x1000, 0x00, 0xff, 0x01},
    };
    struct FetchCase {
        const char *what;
        UltimaxFetch fetch;
    } fetches[] = {
        {"characters", FETCH_CHARS},
        {"video matrix", FETCH_MATRIX},
        {"sprite data", FETCH_SPRITE},
        {"bitmap", FETCH_BITMAP},
    };
    for (const CartCase &c : carts) {
        std::vector<uint8_t> rom(c.size, c.f000);
        if (c.size == 0x2000) {
            std::fill(rom.begin(), rom.begin() + 0x1000, c.e000);
        }
        std::string path = dir.file("ultimax.crt");
        test::write_file(path, test::crt_file({}, {{.load = c.load, .size = c.size, .data = &rom}}));
        for (const FetchCase &f : fetches) {
            for (int bank = 0; bank < 4; bank++) {
                SCOPED_TRACE(std::string(c.what) + ", " + f.what + ", bank " + std::to_string(bank));
                start();
                ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, path.c_str()), 0);
                ASSERT_EQ(crt_hardware_type, CARTRIDGE_ULTIMAX);
                spend_until(clock_at(0, 1, 20));
                ultimax_scene(f.fetch, bank);
                EXPECT_EQ(read_at(clock_at(1, 10, 5), 0x1f), c.hit);
                TearDown();
                SetUp();
            }
        }
    }
}

} // namespace
