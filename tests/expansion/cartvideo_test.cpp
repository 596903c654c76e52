// A cartridge configuration change catches the VIC-IIe up first: from a CPU
// store to the cycle before it (two before on a read-modify-write, whose
// store comes a cycle late), otherwise to the current cycle, so that a bank
// switched in the middle of a line shows from where it does on the bus.

#include <gtest/gtest.h>

#include "expansion/cart/cartridge.h"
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

} // namespace
