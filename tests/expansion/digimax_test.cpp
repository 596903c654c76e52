// The Digimax: its settings, and the whole machine booted from the test ROM
// set running a program of ours that writes the four DACs at a cartridge
// base or through the user port; the sound core records a WAV file, which
// sox reads back: every late sample is the same recording without the
// Digimax plus 64 x the sum of the DACs, saturated at the 16-bit limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/resources.h"
#include "expansion/digimax.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "sound/sid/resid.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

// Boots the emulated machine with small 6502 programs, records its sound and checks the Digimax by
// comparing two recordings of the same program, one with the device off and one with it on.
// put_store and put_loop assemble the program, and the fixture's record places it in RAM, resets
// the machine, runs it and turns the WAV file into samples. Other tests skip the CPU and call the
// I/O and mixing functions directly. Settings are global, so the order in which engine, base and
// enable are set matters throughout.
constexpr uint32_t PAL_FRAME = 19656;
// A run of a fifth of a second gives about 4410 samples.
constexpr int RATE = 22050;
constexpr uint16_t MAGIC = 0x0380; // the test KERNAL jumps to the program found here
constexpr uint16_t PROGRAM = 0x2000;

class DigimaxMachine : public ::testing::Test {
protected:
    // Resources have to be registered before one can be set, and the setting is made before the
    // machine is initialised.
    void SetUp() override
    {
        test::WholeMachine::register_all();
        ASSERT_EQ(resources_set_int("WarpMode", 1), 0);
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
    }
    // Also runs after a failed ASSERT, so a recording left open is closed before the machine goes
    // away. After a normal record call this is a second close.
    void TearDown() override
    {
        sound_close();
        test::WholeMachine::shut_down();
    }

    // Runs the program from a reset for a fifth of a second, recorded.
    std::vector<int16_t> record(const std::vector<uint8_t> &program, const std::string &file)
    {
        EXPECT_EQ(resources_set_int("SoundSampleRate", RATE), 0);
        EXPECT_EQ(resources_set_int("SidEngine", SID_ENGINE_FASTSID), 0);
        EXPECT_EQ(resources_set_string("SoundRecordDeviceName", "wav"), 0);
        EXPECT_EQ(resources_set_string("SoundRecordDeviceArg", file.c_str()), 0);
        // Program and start vector are written straight into RAM before the reset, so they must
        // survive it. The vector is the text NTPG followed by the address, low byte first: 0x00,
        // 0x20.
        memcpy(c128mem_ram + PROGRAM, program.data(), program.size());
        memcpy(c128mem_ram + MAGIC, "NTPG", 4);
        c128mem_ram[MAGIC + 4] = PROGRAM & 0xff;
        c128mem_ram[MAGIC + 5] = PROGRAM >> 8;
        interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
        uint64_t done = 0;
        // Ten frames of 19656 cycles are 196560 cycles, a fifth of a second at the PAL clock of
        // just under 1 MHz.
        while (done < 10 * PAL_FRAME) {
            const uint32_t at = maincpu_clk;
            maincpu_run_passes(100);
            uint32_t now = maincpu_clk;
            // The clock can be set back by whole frames during a run. Adding the smallest number
            // of frames that brings it past its old value recovers the time: from 100000 to 1000,
            // (99000 / 19656 + 1) = 6 frames give 118936, so 18936 cycles passed.
            if (now < at) {
                now += ((at - now) / PAL_FRAME + 1) * PAL_FRAME;
            }
            done += now - at;
        }
        // Must come before sox runs, so that the file is complete when it is read.
        sound_close();
        EXPECT_TRUE(static_cast<uint16_t>(maincpu_regs.pc) >= PROGRAM) << "the program runs";
        // Asks for headerless signed 16-bit little-endian samples on standard output; the bytes
        // are then copied unchanged into int16_t, which fits a little-endian host.
        test::RunResult r =
            test::run_program({"sox", file, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-"});
        EXPECT_EQ(r.status, 0) << "sox cannot read " << file << ": " << r.err;
        std::vector<int16_t> samples(r.out.size() / 2);
        memcpy(samples.data(), r.out.data(), samples.size() * 2);
        return samples;
    }

    test::TempDir dir_;
};

// LDA #value, STA address
void put_store(std::vector<uint8_t> &p, uint16_t address, uint8_t value)
{
    // For 0xdd02 and 0x3f this gives a9 3f 8d 02 dd, five bytes for each store.
    const uint8_t code[] = {0xa9, value, 0x8d, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
    p.insert(p.end(), code, code + sizeof code);
}

// Keeps the CPU in place once the stores are done. It must be added last, because nothing after it
// is reached.
void put_loop(std::vector<uint8_t> &p)
{
    // The jump's own address, taken before it is appended. After four stores of five bytes it is
    // 0x2014, giving 4c 14 20.
    uint16_t at = static_cast<uint16_t>(PROGRAM + p.size());
    const uint8_t code[] = {0x4c, static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8)}; // JMP *
    p.insert(p.end(), code, code + sizeof code);
}

TEST_F(DigimaxMachine, DacsReachTheRecordedSamplesSaturated)
{
    if (!test::program_on_path("sox")) {
        GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh installs it)";
    }
    struct Case {
        const char *name;
        int base;
        uint8_t dac[4];     // by register, or by user-port channel
        int user_port;
    };
    // The values 1, 2, 4 and 8 at $DF40 give every subset of DACs its own sum, so a missing one
    // can be recognised. The last case adds 1020 * 64 = 65280, more than 16 bits can hold.
    const Case cases[] = {
        {"four DACs at $DE00", 0xde00, {0x10, 0x20, 0x30, 0x40}, 0},
        {"one DAC at $DFE1", 0xdfe0, {0x00, 0x80, 0x00, 0x00}, 0},
        {"four DACs at $DF40", 0xdf40, {0x01, 0x02, 0x04, 0x08}, 0},
        {"the user port's four channels", 0xdd00, {0x11, 0x22, 0x33, 0x44}, 1},
        {"saturated", 0xde20, {0xff, 0xff, 0xff, 0xff}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> program;
        if (c.user_port) {
            put_store(program, 0xdd02, 0x3f); // PA0-PA5 out
            put_store(program, 0xdd03, 0xff); // port B out
            // PA2-PA3 = 8, 12, 0, 4 select the channels 0, 1, 2, 3; the VIC bank stays
            static const uint8_t select[4] = {0x0b, 0x0f, 0x03, 0x07};
            // The channel is chosen on port A before its value goes out on port B; in the other
            // order each value would reach the previously selected channel.
            for (int ch = 0; ch < 4; ch++) {
                put_store(program, 0xdd00, select[ch]);
                put_store(program, 0xdd01, c.dac[ch]);
            }
        } else {
            for (int r = 0; r < 4; r++) {
                put_store(program, static_cast<uint16_t>(c.base + r), c.dac[r]);
            }
        }
        put_loop(program);

        // The reference run uses the same program with the device off, so the stores themselves
        // cannot account for a difference.
        ASSERT_EQ(resources_set_int("DIGIMAX", 0), 0);
        const std::vector<int16_t> without = record(program, dir_.file("without.wav"));
        ASSERT_EQ(resources_set_int("DIGIMAXbase", c.base), 0);
        ASSERT_EQ(resources_set_int("DIGIMAX", 1), 0);
        const std::vector<int16_t> with = record(program, dir_.file("with.wav"));
        ASSERT_EQ(resources_set_int("DIGIMAX", 0), 0);

        // Half the expected length is enough, and it also guards the call to back() below against
        // an empty recording.
        ASSERT_GE(without.size(), static_cast<size_t>(RATE / 10));
        ASSERT_GE(with.size(), static_cast<size_t>(RATE / 10));
        // the SID is silent (volume 0): a steady level once it settled
        const int level = without.back();
        for (size_t i = without.size() / 2; i < without.size(); i++) {
            ASSERT_EQ(without[i], level) << "sample " << i << " of the recording without the Digimax";
        }
        const int add = 64 * (c.dac[0] + c.dac[1] + c.dac[2] + c.dac[3]);
        // The sum is made in int, so it can pass 32767 before it is limited. Only the upper limit
        // is needed, as the DACs never subtract.
        const int expected = level + add > INT16_MAX ? INT16_MAX : level + add;
        // the last half: long after the program's stores
        int wrong = 0;
        for (size_t i = with.size() / 2; i < with.size(); i++) {
            // Counts every wrong sample but reports only the first three, so a bad recording does
            // not flood the output.
            if (with[i] != expected && wrong++ < 3) {
                ADD_FAILURE() << "sample " << i << ": " << with[i] << ", expected " << expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(DigimaxMachine, RegistersReadBackAndAnswerAsTheDigimax)
{
    // FastSID has to be chosen first, because switching the Digimax on is refused while reSID is
    // selected.
    ASSERT_EQ(resources_set_int("SidEngine", SID_ENGINE_FASTSID), 0);
    ASSERT_EQ(resources_set_int("DIGIMAXbase", 0xde40), 0);
    ASSERT_EQ(resources_set_int("DIGIMAX", 1), 0);
    // Other registers are written after this one, so reading 0x5a back shows that each keeps its
    // own value.
    io1_store(0xde42, 0x5a);
    io1_store(0xde41, 0x11);
    io1_store(0xde43, 0x22);
    EXPECT_EQ(io1_read(0xde42), 0x5a) << "the last value written there";
    EXPECT_EQ(io1_read(0xde41), 0x11);
    ASSERT_EQ(resources_set_int("DIGIMAXbase", 0xdd00), 0);
    EXPECT_NE(io1_read(0xde42), 0x5a) << "with the user-port base nothing answers in I/O1";
    ASSERT_EQ(resources_set_int("DIGIMAX", 0), 0);
}

TEST_F(DigimaxMachine, BaseAddressList)
{
    struct Case {
        int base;
        int accepted;
    };
    const Case cases[] = {
        {0xdd00, 1}, {0xde00, 1}, {0xde20, 1}, {0xdee0, 1}, {0xdf00, 1}, {0xdfe0, 1},
        {0xde10, 0}, {0xde01, 0}, {0xdd20, 0}, {0xdc00, 0}, {0xe000, 0}, {0xdfff, 0},
    };
    for (const Case &c : cases) {
        // Starts from a valid base that is not in the table, so a refused address must leave
        // 0xdf20 in place and an accepted one must visibly replace it.
        ASSERT_EQ(resources_set_int("DIGIMAXbase", 0xdf20), 0);
        EXPECT_EQ(resources_set_int("DIGIMAXbase", c.base), c.accepted ? 0 : -1) << std::hex << c.base;
        int value = 0;
        ASSERT_EQ(resources_get_int("DIGIMAXbase", &value), 0);
        EXPECT_EQ(value, c.accepted ? c.base : 0xdf20) << std::hex << c.base;
    }
}

TEST_F(DigimaxMachine, RefusedWhileReSidRunsAndSilentWhenReSidCameLater)
{
    if (!resid_engine_available()) {
        GTEST_SKIP() << "built without reSID";
    }
    ASSERT_EQ(resources_set_int("SidEngine", SID_ENGINE_RESID), 0);
    {
        // Captures the log only for the refused attempt, which must both return -1 and explain
        // itself.
        test::DebugCapture capture;
        EXPECT_EQ(resources_set_int("DIGIMAX", 1), -1);
        EXPECT_NE(capture.joined().find("Digimax cannot be used with ReSID"), std::string::npos) << capture.joined();
    }
    EXPECT_EQ(digimax_enabled, 0);

    // switched on under FastSID, then reSID opens: nothing is added
    ASSERT_EQ(resources_set_int("SidEngine", SID_ENGINE_FASTSID), 0);
    ASSERT_EQ(resources_set_int("DIGIMAX", 1), 0);
    ASSERT_EQ(resources_set_int("SidEngine", SID_ENGINE_RESID), 0);
    ASSERT_EQ(sound_open(), 0);
    // Calls the sound chip functions directly, without the CPU. Under reSID the stored 0x80 must
    // leave the samples at 100.
    digimax_sound_chip_store(nullptr, 1, 0x80);
    int16_t samples[4] = {100, 100, 100, 100};
    digimax_sound_mix(nullptr, samples, 4, 1, nullptr);
    EXPECT_EQ(samples[3], 100);
    sound_close();
    ASSERT_EQ(resources_set_int("SidEngine", SID_ENGINE_FASTSID), 0);
    ASSERT_EQ(sound_open(), 0);
    digimax_sound_chip_store(nullptr, 1, 0x80);
    // The same array is mixed again under FastSID, still holding 100 from the first pass, so the
    // result is 100 + 128 * 64 = 8292.
    digimax_sound_mix(nullptr, samples, 4, 1, nullptr);
    EXPECT_EQ(samples[3], 100 + 0x80 * 64);
    sound_close();
    digimax_sound_chip_reset(nullptr);
    ASSERT_EQ(resources_set_int("DIGIMAX", 0), 0);
}

} // namespace
