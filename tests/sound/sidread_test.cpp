// The SID's voice 3 as a program reads it (sidread.s) on the whole machine,
// booted from the test ROM set: the oscillator ($D41B) and the envelope
// ($D41C) read twice, 256 cycles apart, whatever the host's sound does.
// With sound on reSID's sawtooth at $4000 moves by exactly $40; FastSID,
// which computes the oscillator per sample, by the samples in 256 cycles (5
// or 6 at the factory 22050 Hz, $37 or $43). With sound off, or a playback
// device that fails to open, each engine still runs silently and reads the
// same.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/resources.h"
#include "machine/c128mem.h"
#include "sound/sid/resid.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"
#include "tests/support/testmachine.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

namespace {

constexpr uint32_t PAL_FRAME = 19656;

enum class Host { ON, OFF, NO_DEVICE, DEVICE_FAILS };

struct Reads {
    uint8_t osc3[2];
    uint8_t env3[2];
    bool done;
};

class SidReadback : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        ASSERT_EQ(resources_set_int("WarpMode", 1), 0);
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
    }

    void TearDown() override
    {
        sound_close();
        test::WholeMachine::shut_down();
    }

    // The program's reads on a machine set up for the engine and the host.
    static Reads run(int engine, Host host)
    {
        EXPECT_EQ(resources_set_int("SidEngine", engine), 0);
        EXPECT_EQ(resources_set_int("SidModel", 0), 0);
        switch (host) {
        case Host::ON:
            EXPECT_EQ(resources_set_string("SoundDeviceName", "dummy"), 0);
            break;
        case Host::OFF:
            EXPECT_EQ(resources_set_int("Sound", 0), 0);
            break;
        case Host::NO_DEVICE:
            EXPECT_EQ(resources_set_string("SoundDeviceName", "nosuch"), 0);
            break;
        case Host::DEVICE_FAILS:
            EXPECT_EQ(resources_set_string("SoundDeviceName", "sdl"), 0);
            break;
        }
        Reads r{};
        if (!test::load_test_program("sidread")) {
            return r;
        }
        test::run_from_reset(3 * PAL_FRAME, PAL_FRAME);
        const uint8_t *res = c128mem_ram + 0x3000;
        r = {{res[0], res[1]}, {res[2], res[3]}, res[4] == 0xff};
        return r;
    }
};

TEST_F(SidReadback, VoiceThreeReadsTheSameWithSoundOnOffAndWithAFailingDevice)
{
    struct Row {
        const char *name;
        int engine;
        int osc3_step; // in 256 cycles
        int tolerance; // FastSID: one sample's step, $4000 x 985248 / 22050 / 2^16
    };
    const Row rows[] = {
        {"reSID", SID_ENGINE_RESID, 0x40, 0},
        {"FastSID", SID_ENGINE_FASTSID, 0x40, 0x0c},
    };
    const struct {
        Host host;
        const char *name;
    } hosts[] = {
        {Host::OFF, "sound off"},
        {Host::NO_DEVICE, "a device that does not exist"},
        {Host::DEVICE_FAILS, "SDL without a driver"},
    };
    test::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    for (const Row &row : rows) {
        if (row.engine == SID_ENGINE_RESID && !resid_engine_available()) {
            std::printf("built without reSID: its rows are left out\n");
            continue;
        }
        SCOPED_TRACE(row.name);
        const Reads on = run(row.engine, Host::ON);
        ASSERT_TRUE(on.done) << "the program ran to its end";
        EXPECT_NEAR(static_cast<uint8_t>(on.osc3[1] - on.osc3[0]), row.osc3_step, row.tolerance) << "sound on";
        const int env_step = on.env3[1] - on.env3[0];
        EXPECT_GT(env_step, 0) << "the attack goes on";
        for (const auto &h : hosts) {
            SCOPED_TRACE(h.name);
            TearDown();
            SetUp();
            const Reads r = run(row.engine, h.host);
            ASSERT_TRUE(r.done) << "the program ran to its end";
            EXPECT_NEAR(static_cast<uint8_t>(r.osc3[1] - r.osc3[0]), row.osc3_step, row.tolerance)
                << "OSC3 " << int(r.osc3[0]) << ", then " << int(r.osc3[1]);
            EXPECT_NEAR(r.env3[1] - r.env3[0], env_step, 1)
                << "ENV3 " << int(r.env3[0]) << ", then " << int(r.env3[1]);
            EXPECT_GT(r.env3[1], r.env3[0]);
        }
        TearDown();
        SetUp();
    }
}

} // namespace
