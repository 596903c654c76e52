// The SID front end and its snapshot modules, over a scripted engine that
// logs what reaches it, in the whole machine booted from the test ROM set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "machine/c128io.h"
#include "machine/maincpu.h"
#include "sound/sid/resid.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

// --- the scripted engine

struct ScriptedChip {
    int chip; // 0 or 1, found from the register copies it was opened with
};

// One access that reached the scripted engine. The clock is the value of maincpu_clk during the
// call, so a test can check on which cycle the front end hands over a read or a store.
struct EngineCall {
    int chip;
    uint16_t reg;
    int value; // -1 for a read
    uint32_t clk;
    // Lets a test compare a whole expected log with one EXPECT_EQ, so a missing, extra or
    // reordered call fails as well as a wrong value.
    bool operator==(const EngineCall &o) const
    {
        return chip == o.chip && reg == o.reg && value == o.value && clk == o.clk;
    }
};

// Without this gtest would print a differing call as raw bytes.
std::ostream &operator<<(std::ostream &os, const EngineCall &c)
{
    return os << "chip " << c.chip << " reg " << c.reg << " value " << c.value << " clk " << c.clk;
}

// One log for both chips, in call order. SetUp empties it after the boot; a test that cares only
// about later calls empties it again.
std::vector<EngineCall> engine_calls;
// The last record handed to scripted_state_write. It is not cleared between tests, so look at
// state_writes before trusting its contents.
SidSnapshotState written_state;
int state_writes;

// The engine state is opaque to the front end, so the scripted engine passes its own struct
// through that pointer; this undoes the cast made in scripted_open.
ScriptedChip *chip_of(SidEngineState *state) { return reinterpret_cast<ScriptedChip *>(state); }

SidEngineState *scripted_open(uint8_t *registers)
{
    auto *chip = new ScriptedChip;
    // The register pointer is the only thing that tells the chips apart here: the address of copy
    // 1 means chip 1, and any other address counts as chip 0.
    chip->chip = registers == sid_register_shadow(1) ? 1 : 0;
    return reinterpret_cast<SidEngineState *>(chip);
}
// Nonzero means the engine started; AbsentChipValues swaps in a version that returns 0 to act out
// a failed start.
int scripted_init(SidEngineState *, int, int) { return 1; }
void scripted_close(SidEngineState *state) { delete chip_of(state); }
// A read answers with the chip in bit 7 and the register below it.
uint8_t scripted_read(SidEngineState *state, uint16_t reg)
{
    engine_calls.push_back({chip_of(state)->chip, reg, -1, maincpu_clk});
    // Chip and register can both be told from the answer: register 0x1b gives 0x1b on chip 0 and
    // 0x9b on chip 1. Registers stay below 32, so bit 7 is free for the chip.
    return static_cast<uint8_t>((chip_of(state)->chip << 7) | reg);
}
void scripted_store(SidEngineState *state, uint16_t reg, uint8_t value)
{
    // A stored byte is 0 to 255 and so cannot be mistaken for the -1 that marks a read.
    engine_calls.push_back({chip_of(state)->chip, reg, value, maincpu_clk});
}
void scripted_reset(SidEngineState *, uint32_t) {}
int scripted_calculate(SidEngineState *, int16_t *buffer, int nr, int interleave, int *)
{
    // Writes silence only to its own channel: with an interleave of 2 it touches samples 0, 2, 4
    // and leaves the ones between. Returning nr reports that every requested sample was made.
    for (int i = 0; i < nr; i++) {
        buffer[i * interleave] = 0;
    }
    return nr;
}
// The scripted chip keeps no clock of its own, so there is nothing to shift.
void scripted_rebase(SidEngineState *, uint32_t) {}
char *scripted_dump(SidEngineState *) { return str_dup(""); }
void scripted_state_read(SidEngineState *, SidSnapshotState *record)
{
    auto *bytes = reinterpret_cast<uint8_t *>(record);
    // Gives nearly every byte a value unlike its neighbours (1, 8, 15 and so on, wrapping at 256:
    // byte 36 is 253, byte 37 is 4), so a field saved at the wrong place or length shows up. The
    // pattern depends on nothing else, which lets the round trip test call this again to get its
    // expected record.
    for (size_t i = 0; i < sizeof(*record); i++) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    // what the module narrows stays as it is
    record->bus_value_ttl = 0x12345678;
}
void scripted_state_write(SidEngineState *, SidSnapshotState *record)
{
    // Copies the record, since it belongs to the caller and may be gone when the test looks at it.
    written_state = *record;
    state_writes++;
}

const SidEngine scripted_engine = {
    .open = scripted_open,
    .init = scripted_init,
    .close = scripted_close,
    .read = scripted_read,
    .store = scripted_store,
    .reset = scripted_reset,
    .calculate_samples = scripted_calculate,
    .prevent_clk_overflow = scripted_rebase,
    .dump_state = scripted_dump,
    .state_read = scripted_state_read,
    .state_write = scripted_state_write,
    .run_cycles = nullptr,
};

// A non-real-time device that takes everything.
int sink_write(int16_t *, int) { return 0; }
const SoundDevice sink_device = {
    .name = "sidtestsink",
    .init = nullptr,
    .write = sink_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = nullptr,
    .close = nullptr,
    .suspend = nullptr,
    .resume = nullptr,
    .fade_on_pause = 0,
};

// A real-time one (a buffer half full) that takes everything: in warp mode
// the flush drops the samples.
int realtime_frames;
// Takes the proposed fragment size and count unchanged and keeps their product, which
// realtime_space needs later.
int realtime_init(const char *, int *, int *fragsize, int *fragnr, int *)
{
    realtime_frames = *fragsize * *fragnr;
    return 0;
}
// Reports half the buffer free at every call, whatever was written, so the device never looks full
// or empty.
int realtime_space(void) { return realtime_frames / 2; }
const SoundDevice realtime_sink_device = {
    .name = "sidtestrealtime",
    .init = realtime_init,
    .write = sink_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = realtime_space,
    .close = nullptr,
    .suspend = nullptr,
    .resume = nullptr,
    .fade_on_pause = 0,
};

// Boots the whole machine for each test, with the scripted engine in place of the real one and the
// clock at a known value. The engine is not open yet when a test starts: the first access that
// needs it opens it, so settings changed at the top of a test still count for that opening.
class SidFrontEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registering comes before everything else, because settings exist only from then on.
        test::WholeMachine::register_all();
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
        sound_register_device(&sink_device);
        sound_register_device(&realtime_sink_device);
        ASSERT_EQ(resources_set_string("SoundDeviceName", "sidtestsink"), 0);
        ASSERT_EQ(resources_set_int("SidEngine", SID_ENGINE_FASTSID), 0);
        // The override is set before sound is closed, so whatever opens next is the scripted
        // engine and nothing opened during the boot stays in use.
        sid_engine_set_override(&scripted_engine, 0);
        sound_close();
        // Cleared after the close, so calls made while booting or closing do not show up in a
        // test's log.
        engine_calls.clear();
        state_writes = 0;
        maincpu_rmw_flag = 0;
        maincpu_clk = 1000;
    }
    // Sound is closed while the override still stands, so chips made by scripted_open go back to
    // scripted_close and not to another engine.
    void TearDown() override
    {
        sound_close();
        sid_engine_set_override(nullptr, 0);
        maincpu_rmw_flag = 0;
        test::WholeMachine::shut_down();
    }

    static int setting(const char *name)
    {
        // A value no test expects, so a failed lookup cannot pass for a real setting.
        int value = -12345;
        EXPECT_EQ(resources_get_int(name, &value), 0) << name;
        return value;
    }

    // Only what reached the engine's registers (not the core's own calls).
    static std::vector<EngineCall> stores(void)
    {
        // Reads carry -1 and are dropped; what remains keeps its order, so back() is the latest
        // store.
        std::vector<EngineCall> out;
        for (const EngineCall &c : engine_calls) {
            if (c.value >= 0) {
                out.push_back(c);
            }
        }
        return out;
    }

    test::TempDir dir_;
};

// --- routing

TEST_F(SidFrontEnd, StereoWindowSelectsTheSecondChip)
{
    // Puts the second chip at 0xd420, one 32 byte block above the first, so both answer inside the
    // same I/O page.
    ASSERT_EQ(resources_set_int("SidStereo", 1), 0);
    ASSERT_EQ(resources_set_int("SidStereoAddressStart", 0xd420), 0);

    // The low five bits pick the register: 0xd420 is register 0 of chip 1. The two copies are
    // checked apart, because a store that went to both chips would otherwise pass.
    sid_store(0xd420, 0x5a);
    EXPECT_EQ(sid_register_shadow(1)[0], 0x5a);
    EXPECT_EQ(sid_register_shadow(0)[0], 0x00);
    ASSERT_FALSE(stores().empty());
    EXPECT_EQ(stores().back().chip, 1);

    // Both addresses have 0x1b in their low five bits; only the 32 byte block they lie in decides
    // which chip answers.
    EXPECT_EQ(sid_read(0xd41b), 0x1b) << "chip 0's OSC3";
    EXPECT_EQ(sid_read(0xd43b), 0x80 | 0x1b) << "chip 1's OSC3";
    // the chip is read at the end of the access cycle
    EXPECT_EQ(engine_calls.back().clk, maincpu_clk + 1);

    // C64 mode mirrors the page up to $D7FF: every 32 bytes is chip 0 again
    EXPECT_EQ(sid_read(0xd7fb), 0x1b);
}

// Uses the start address as it comes, 0xde00 according to FactoryValues, so 0xde05 is register 5
// and 0xde01 register 1 of chip 1.
TEST_F(SidFrontEnd, SecondChipOnTheExpansionPagesDrivesTheBus)
{
    ASSERT_EQ(resources_set_int("SidStereo", 1), 0);
    // Cleared first, so the source found afterwards must have been set by this read.
    io_read_source = 0;
    EXPECT_EQ(sid2_read(0xde05), 0x80 | 0x05);
    EXPECT_EQ(io_read_source, IO_SOURCE_STEREO_SID);
    sid2_store(0xde01, 0x33);
    EXPECT_EQ(sid_register_shadow(1)[1], 0x33);
}

TEST_F(SidFrontEnd, ReadModifyWriteStoresTheOldValueACycleEarlier)
{
    // Leaves 0x18 as the value last read, since the scripted engine answers with the register
    // number. The read-modify-write store below has to write that value back first.
    EXPECT_EQ(sid_read(0xd418), 0x18);
    engine_calls.clear();
    maincpu_clk = 2000;
    maincpu_rmw_flag = 1;
    sid_store(0xd418, 0x19);
    maincpu_rmw_flag = 0;
    // The fields are chip, register, value and clock. The old value 0x18 goes out at 1999, one
    // cycle before the new value 0x19 at 2000.
    const std::vector<EngineCall> expected = {{0, 0x18, 0x18, 1999}, {0, 0x18, 0x19, 2000}};
    EXPECT_EQ(stores(), expected);
    // The step back for the first store must be undone, or the processor would lose a cycle at
    // each such instruction.
    EXPECT_EQ(maincpu_clk, 2000u);
}

TEST_F(SidFrontEnd, AbsentChipValues)
{
    struct Case {
        const char *what;
        uint16_t address;
        bool clock; // the clock's low byte
        uint8_t value;
    };
    const Case cases[] = {
        {"POT X", 0xd419, false, 0xff}, {"POT Y", 0xd41a, false, 0xff}, {"OSC3", 0xd41b, true, 0},
        {"ENV3", 0xd41c, true, 0},      {"voice 1 frequency", 0xd400, false, 0}, {"no function", 0xd41f, false, 0},
    };

    // an engine that fails to start, with sound off (where it would run
    // silently) and on: the fallback after the cycle, the access cycle's clock
    SidEngine failing = scripted_engine;
    // Only init differs from the scripted engine: 0 says the start failed, while open still hands
    // out a chip.
    failing.init = [](SidEngineState *, int, int) { return 0; };
    sid_engine_set_override(&failing, 0);
    for (int sound : {0, 1}) {
        SCOPED_TRACE(sound ? "sound on" : "sound off");
        ASSERT_EQ(resources_set_int("Sound", sound), 0);
        // Closing makes the next read try to open the engine again, now under the new "Sound"
        // setting.
        sound_close();
        for (const Case &c : cases) {
            maincpu_clk = 0x1234;
            // The clock based values give 0x34, the low byte of 0x1234. An engine would be read
            // one cycle later, but the fallback uses the clock of the access itself, so 0x35 would
            // be wrong.
            EXPECT_EQ(sid_read(c.address), c.clock ? 0x34 : c.value) << c.what;
        }
        // After a failed init the chip must not be used, neither for a read nor for a store.
        EXPECT_TRUE(engine_calls.empty());
    }
}

TEST_F(SidFrontEnd, SoundOffRunsTheEngineSilentlyFromTheFirstRead)
{
    ASSERT_EQ(resources_set_int("Sound", 0), 0);
    sound_close();
    // before any read only the register copy takes a store
    maincpu_clk = 0x1000;
    sid_store(0xd40f, 0x40);
    EXPECT_TRUE(engine_calls.empty());
    // the first read opens the engine from the copies and reads it at the
    // end of the access cycle; stores from then on reach it at their clock
    maincpu_clk = 0x1234;
    EXPECT_EQ(sid_read(0xd41b), 0x1b);
    maincpu_clk = 0x1300;
    sid_store(0xd412, 0x21);
    maincpu_clk = 0x1400;
    EXPECT_EQ(sid_read(0xd41c), 0x1c);
    // The two reads are logged one cycle after their clock (0x1234 becomes 0x1235, 0x1400 becomes
    // 0x1401), the store at exactly 0x1300. The early store to 0xd40f is absent, because it went
    // to the register copy alone.
    const std::vector<EngineCall> expected = {
        {0, 0x1b, -1, 0x1235}, {0, 0x12, 0x21, 0x1300}, {0, 0x1c, -1, 0x1401}};
    EXPECT_EQ(engine_calls, expected);
    SoundStatus status{};
    sound_get_status(&status);
    EXPECT_EQ(status.is_open, 0) << "no device";
    EXPECT_EQ(status.buffer_fill, 0) << "no samples kept";
    // a frame end with sound off leaves the engine as it is
    EXPECT_EQ(sound_flush(100), 0.0);
    maincpu_clk = 0x1500;
    EXPECT_EQ(sid_read(0xd41b), 0x1b);
    // Just one more entry, the read itself: the flush caused no engine access of its own.
    EXPECT_EQ(engine_calls.size(), expected.size() + 1);
}

TEST_F(SidFrontEnd, MissingPlaybackDeviceStillRunsTheEngine)
{
    // "dummy" plays in its place
    ASSERT_EQ(resources_set_string("SoundDeviceName", "no such device"), 0);
    sound_close();
    maincpu_clk = 0x1234;
    EXPECT_EQ(sid_read(0xd41b), 0x1b);
    // Exactly one call, so falling back to another device neither loses the read nor repeats it.
    ASSERT_EQ(engine_calls.size(), 1u);
    EXPECT_EQ(engine_calls[0], (EngineCall{0, 0x1b, -1, 0x1235}));
}

TEST_F(SidFrontEnd, ResetClearsBothRegisterCopies)
{
    // One nonzero register in each copy, so the zeros found below come from the reset and not from
    // the boot.
    sid_store(0xd405, 0x11);
    ASSERT_EQ(resources_set_int("SidStereo", 1), 0);
    sid2_store(0xde06, 0x22);
    sid_reset();
    for (int chip = 0; chip < 2; chip++) {
        for (int reg = 0; reg < 32; reg++) {
            EXPECT_EQ(sid_register_shadow(chip)[reg], 0) << chip << "/" << reg;
        }
    }
}

// --- settings and options

TEST_F(SidFrontEnd, SettingsClampAndRefuse)
{
    // The result is what resources_set_int returns. A stored value of -1 means that the setting
    // must keep what it had, as no accepted case stores a negative number.
    struct Case {
        const char *name;
        int value;
        int result;
        int stored;
    };
    const Case cases[] = {
        {"SidResidPassband", 120, 0, 90}, {"SidResidPassband", -5, 0, 0}, {"SidResidGain", 50, 0, 90},
        {"SidResidGain", 101, 0, 100},    {"SidStereoAddressStart", 0xd400, -1, -1},
        {"SidStereoAddressStart", 0xdd00, -1, -1}, {"SidStereoAddressStart", 0xd7e0, 0, 0xd7e0},
        {"SidStereoAddressStart", 0xdfe0, 0, 0xdfe0}, {"SidEngine", 7, -1, -1}, {"SidEngine", -1, -1, -1},
    };
    for (const Case &c : cases) {
        // Read anew for every row, since earlier rows have changed some of these settings. For
        // example, passband 120 succeeds and stores 90, while address 0xdd00 fails and leaves the
        // address alone.
        int before = setting(c.name);
        EXPECT_EQ(resources_set_int(c.name, c.value), c.result) << c.name << " " << c.value;
        EXPECT_EQ(setting(c.name), c.stored < 0 ? before : c.stored) << c.name << " " << c.value;
    }
    // The last accepted address was 0xdfe0, so the end is 0xe000: it is exclusive, one past the
    // chip's last register.
    EXPECT_EQ(sid_stereo_address_end, 0xdfe0 + 32);
}

TEST_F(SidFrontEnd, HardwareEngineWithoutHardwareIsRefused)
{
    for (int engine : {SID_ENGINE_CATWEASELMKIII, SID_ENGINE_HARDSID, SID_ENGINE_PARSID_PORT2}) {
        EXPECT_EQ(resources_set_int("SidEngine", engine), -1) << engine;
        // A refused engine must leave the old choice standing, or the machine would be left with
        // an engine it cannot open.
        EXPECT_EQ(setting("SidEngine"), SID_ENGINE_FASTSID) << engine;
    }
    // stores still reach the emulated engine
    sid_store(0xd401, 0x44);
    ASSERT_FALSE(stores().empty());
    EXPECT_EQ(stores().back().value, 0x44);
    // without a ParSID engine the port is only stored
    EXPECT_EQ(resources_set_int("SidParSIDport", 3), 0);
    EXPECT_EQ(setting("SidParSIDport"), 3);
    EXPECT_EQ(setting("SidEngine"), SID_ENGINE_FASTSID);
}

TEST_F(SidFrontEnd, FactoryValues)
{
    const std::pair<const char *, int> factory[] = {
        {"SidResidSampling", 0}, {"SidResidPassband", 90},  {"SidResidGain", 97},  {"SidFilters", 1},
        {"SidModel", 0},         {"SidStereo", 0},          {"SidHardSIDMain", 0}, {"SidHardSIDRight", 1},
        {"SidParSIDport", 1},    {"SidStereoAddressStart", 0xde00},
    };
    // SetUp has already changed settings such as "SidEngine", so the machine is taken down and
    // only registered again, which brings the factory values back.
    test::WholeMachine::shut_down();
    test::WholeMachine::register_all();
    for (const auto &[name, value] : factory) {
        EXPECT_EQ(setting(name), value) << name;
    }
    // without reSID in the build the factory engine is FastSID
    EXPECT_EQ(setting("SidEngine"), resid_engine_available() ? SID_ENGINE_RESID : SID_ENGINE_FASTSID);
    // TearDown shuts down a running machine, so the one taken down above is started again.
    test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
}

TEST_F(SidFrontEnd, OptionsSetTheirSettings)
{
    struct Case {
        std::vector<std::string> args;
        const char *name;
        int value;
    };
    const Case cases[] = {
        {{"-sidengine", "0"}, "SidEngine", 0},     {{"-residsamp", "2"}, "SidResidSampling", 2},
        {{"-residpass", "50"}, "SidResidPassband", 50}, {{"-residgain", "95"}, "SidResidGain", 95},
        {{"-sidstereo"}, "SidStereo", 1},          {{"-sidstereoaddress", "57088"}, "SidStereoAddressStart", 0xdf00},
        {{"-sidmodel", "1"}, "SidModel", 1},       {{"+sidfilters"}, "SidFilters", 0},
        {{"-sidfilters"}, "SidFilters", 1},
    };
    // The settings carry over from one case to the next. That is why "+sidfilters" stands before
    // "-sidfilters": the factory value is 1, and the second option proves something only once the
    // first has made it 0.
    for (const Case &c : cases) {
        std::vector<std::string> words = {"nubo"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        for (std::string &w : words) {
            // The pointers lead into the strings of words, so words must not grow or change after
            // this loop.
            argv.push_back(w.data());
        }
        // Ends the list with a null pointer as in main; argc does not count it.
        argv.push_back(nullptr);
        int argc = static_cast<int>(words.size());
        EXPECT_EQ(cmdline_parse(&argc, argv.data()), 0) << c.args[0];
        EXPECT_EQ(setting(c.name), c.value) << c.args[0];
    }
}

// --- snapshot modules

std::vector<std::string> module_list(const std::string &path)
{
    // Walks the file without the snapshot reader, so the tests can check what was written
    // independently of the code that loads it. After the file header each module starts with its
    // own header, and its size, which includes that header, leads to the next one.
    std::vector<std::string> names;
    std::string data = test::read_file(path);
    size_t offset = SNAPSHOT_HEADER_SIZE;
    while (offset + SNAPSHOT_MODULE_HEADER_SIZE <= data.size()) {
        // A name that fills its whole field has no terminating zero, so the length is bounded.
        names.emplace_back(data.c_str() + offset, strnlen(data.c_str() + offset, SNAPSHOT_MODULE_NAME_LEN));
        uint32_t size = 0;
        memcpy(&size, data.data() + offset + 18, 4);
        // A size below that of the header cannot be right, and a size of 0 would keep the loop at
        // the same offset forever.
        if (size < SNAPSHOT_MODULE_HEADER_SIZE) {
            break;
        }
        offset += size;
    }
    return names;
}

// Writes one module with the given bytes.
void write_module(const std::string &path, const char *name, uint8_t major, uint8_t minor,
                  const std::vector<uint8_t> &bytes)
{
    // Creating the snapshot replaces what is at the path, so one file name can serve several cases
    // in a row. The ASSERT lines leave only this helper, not the calling test.
    Snapshot *s = snapshot_create(path.c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    SnapshotModule *m = snapshot_module_create(s, name, major, minor);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(snapshot_module_write_byte_array(m, bytes.data(), bytes.size()), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(s), 0);
}

int read_sid_snapshot(const std::string &path)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *s = snapshot_open(path.c_str(), &major, &minor, "C128");
    EXPECT_NE(s, nullptr);
    if (s == nullptr) {
        // An ASSERT cannot be used in a function that returns a value, so the failure is returned
        // as -2, which the tests can tell from the -1 of sid_snapshot_read.
        return -2;
    }
    int result = sid_snapshot_read(s);
    snapshot_close(s);
    return result;
}

TEST_F(SidFrontEnd, SnapshotRoundTripOfBothModules)
{
    // Registers 0 to 24 get the values 0, 3, 6 up to 72, all different, so a shifted or swapped
    // register is noticed.
    for (int reg = 0; reg < 25; reg++) {
        sid_store(static_cast<uint16_t>(0xd400 + reg), static_cast<uint8_t>(reg * 3));
    }
    std::string path = dir_.file("sid.ysf");
    Snapshot *s = snapshot_create(path.c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(sid_snapshot_write(s), 0);
    ASSERT_EQ(snapshot_close(s), 0);
    EXPECT_EQ(module_list(path), (std::vector<std::string>{"SID", "SIDEXTENDED"}));
    // "SID": sound, engine, 32 registers; "SIDEXTENDED": the twelve fields
    std::string data = test::read_file(path);
    // The first module holds 34 bytes, the second 94, in the order of the fields. The file length
    // is exact, so a field written too wide or left out fails here even if the reader makes the
    // same mistake.
    ASSERT_EQ(data.size(), SNAPSHOT_HEADER_SIZE + 2 * SNAPSHOT_MODULE_HEADER_SIZE + 34 + 32 + 1 + 4 + 12 + 12 + 6
                               + 6 + 3 + 3 + 3 + 6 + 6);

    SidSnapshotState expected;
    // The scripted state_read ignores its state argument, so null will do, and it fills the whole
    // record.
    scripted_state_read(nullptr, &expected);
    // Wipes the registers, so the values checked below can only come from the file.
    sid_reset();
    ASSERT_EQ(read_sid_snapshot(path), 0);
    for (int reg = 0; reg < 25; reg++) {
        EXPECT_EQ(sid_register_shadow(0)[reg], reg * 3) << reg;
    }
    // Must hold before written_state is compared, since otherwise the record could be left over
    // from another test.
    ASSERT_EQ(state_writes, 1);
    EXPECT_EQ(memcmp(written_state.sid_register, expected.sid_register, 32), 0);
    EXPECT_EQ(written_state.bus_value, expected.bus_value);
    EXPECT_EQ(written_state.bus_value_ttl, expected.bus_value_ttl);
    EXPECT_EQ(memcmp(written_state.accumulator, expected.accumulator, sizeof(expected.accumulator)), 0);
    EXPECT_EQ(memcmp(written_state.shift_register, expected.shift_register, sizeof(expected.shift_register)), 0);
    EXPECT_EQ(memcmp(written_state.rate_counter, expected.rate_counter, sizeof(expected.rate_counter)), 0);
    EXPECT_EQ(memcmp(written_state.exponential_counter_period, expected.exponential_counter_period,
                     sizeof(expected.exponential_counter_period)),
              0);
    EXPECT_EQ(memcmp(written_state.hold_zero, expected.hold_zero, 3), 0);
}

TEST_F(SidFrontEnd, SnapshotWithSoundOffHoldsOneByte)
{
    ASSERT_EQ(resources_set_int("Sound", 0), 0);
    std::string path = dir_.file("off.ysf");
    Snapshot *s = snapshot_create(path.c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(sid_snapshot_write(s), 0);
    ASSERT_EQ(snapshot_close(s), 0);
    EXPECT_EQ(module_list(path), std::vector<std::string>{"SID"});
    // With sound off the module ends after the sound flag: no engine number, no registers and no
    // extended module.
    EXPECT_EQ(test::read_file(path).size(), SNAPSHOT_HEADER_SIZE + SNAPSHOT_MODULE_HEADER_SIZE + 1);

    // loading it with sound on closes sound and keeps "Sound"
    ASSERT_EQ(resources_set_int("Sound", 1), 0);
    sid_read(0xd400); // opens sound
    ASSERT_NE(sound_get_chip_state(0), nullptr);
    ASSERT_EQ(read_sid_snapshot(path), 0);
    EXPECT_EQ(sound_get_chip_state(0), nullptr) << "sound closed";
    EXPECT_EQ(setting("Sound"), 1);
}

TEST_F(SidFrontEnd, SnapshotModuleVersionsAndLengths)
{
    std::string path = dir_.file("v.ysf");
    {
        // The length is valid here, so the refusal can come only from the version; a newer minor
        // number is enough. The capture lives in this block alone, so its messages cannot satisfy
        // the checks of a later one.
        write_module(path, "SID", 1, 1, std::vector<uint8_t>(34, 0));
        test::DebugCapture capture;
        EXPECT_EQ(read_sid_snapshot(path), -1);
        EXPECT_NE(capture.joined().find("SID: Snapshot module version (1.1) newer than 1.0."), std::string::npos)
            << capture.joined();
        EXPECT_NE(capture.joined().find("Failed reading SID snapshot"), std::string::npos);
    }
    {
        // the older module: 32 registers and nothing else
        std::vector<uint8_t> registers(32);
        for (int i = 0; i < 32; i++) {
            registers[i] = static_cast<uint8_t>(0xa0 + i);
        }
        write_module(path, "SID", 1, 0, registers);
        ASSERT_EQ(read_sid_snapshot(path), 0);
        // The bytes run from 0xa0 to 0xbf. Were the first two taken for a sound flag and an
        // engine, as in the 34 byte form, every register would be off by two.
        EXPECT_EQ(memcmp(sid_register_shadow(0), registers.data(), 32), 0);
        EXPECT_EQ(setting("Sound"), 1);
    }
    {
        // The version is accepted, but an empty module fits none of the known forms.
        write_module(path, "SID", 1, 0, {});
        test::DebugCapture capture;
        EXPECT_EQ(read_sid_snapshot(path), -1);
        EXPECT_NE(capture.joined().find("Failed reading SID snapshot"), std::string::npos);
    }
    {
        write_module(path, "OTHER", 1, 0, {1});
        EXPECT_EQ(read_sid_snapshot(path), -1) << "no SID module";
    }
}

TEST_F(SidFrontEnd, ExtendedModuleWithoutPeriodsKeepsThemZero)
{
    std::string path = dir_.file("x.ysf");
    Snapshot *s = snapshot_create(path.c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    SnapshotModule *m = snapshot_module_create(s, "SID", 1, 0);
    ASSERT_NE(m, nullptr);
    std::vector<uint8_t> sid(34, 0);
    // The first byte says that sound was on, the second names the engine; the 32 registers after
    // them stay zero.
    sid[0] = 1;
    sid[1] = SID_ENGINE_FASTSID;
    ASSERT_EQ(snapshot_module_write_byte_array(m, sid.data(), sid.size()), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    m = snapshot_module_create(s, "SIDEXTENDED", 1, 0);
    ASSERT_NE(m, nullptr);
    // fields 1-10 only: 32 + 1 + 4 + 12 + 12 + 6 + 6 + 3 + 3 + 3 bytes
    std::vector<uint8_t> extended(82, 0x01);
    ASSERT_EQ(snapshot_module_write_byte_array(m, extended.data(), extended.size()), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    ASSERT_EQ(read_sid_snapshot(path), 0);
    ASSERT_EQ(state_writes, 1);
    // All bytes are 1, so a four byte field reads 0x01010101 in either byte order.
    EXPECT_EQ(written_state.accumulator[0], 0x01010101u);
    EXPECT_EQ(written_state.hold_zero[2], 1);
    for (int v = 0; v < 3; v++) {
        // The file ends before the two period fields. They must be zero, and not whatever the
        // record happened to hold.
        EXPECT_EQ(written_state.rate_counter_period[v], 0);
        EXPECT_EQ(written_state.exponential_counter_period[v], 0);
    }

    // a newer extended module is refused, the snapshot still loads
    write_module(path, "SID", 1, 0, sid);
    s = snapshot_create(path.c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    m = snapshot_module_create(s, "SID", 1, 0);
    ASSERT_EQ(snapshot_module_write_byte_array(m, sid.data(), sid.size()), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    m = snapshot_module_create(s, "SIDEXTENDED", 2, 0);
    ASSERT_EQ(snapshot_module_write_byte_array(m, extended.data(), extended.size()), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(s), 0);
    // Counts afresh, because the load above has already written one state.
    state_writes = 0;
    test::DebugCapture capture;
    EXPECT_EQ(read_sid_snapshot(path), 0);
    EXPECT_EQ(state_writes, 0);
    EXPECT_NE(capture.joined().find("newer than 1.0"), std::string::npos);
}

} // namespace

// reSID's own state through the "SIDEXTENDED" module: a snapshot written,
// loaded into fresh chips and written again holds the same bytes.
TEST_F(SidFrontEnd, ResidStateRoundTripsThroughTheExtendedModule)
{
    if (!resid_engine_available()) {
        GTEST_SKIP() << "this build has no reSID engine";
    }
    // Drops the scripted engine, so that "SidEngine" decides again. Sound is closed further down
    // for the same reason as in SetUp: the next access must open the newly chosen engine.
    sid_engine_set_override(nullptr, 0);
    ASSERT_EQ(resources_set_int("SidEngine", SID_ENGINE_RESID), 0);
    sound_close();
    // a voice in its decay with noise, another with a pulse, the filter on
    const uint8_t writes[][2] = {
        {0x00, 0x31}, {0x01, 0x1c}, {0x05, 0x29}, {0x06, 0xa7}, {0x04, 0x81}, {0x07, 0x00}, {0x08, 0x08},
        {0x09, 0x00}, {0x0a, 0x08}, {0x0c, 0x11}, {0x0d, 0xf2}, {0x0b, 0x41}, {0x15, 0x03}, {0x16, 0x40},
        {0x17, 0xf3}, {0x18, 0x1f},
    };
    for (const auto &w : writes) {
        // Each pair is a register number and a value. The 16 stores lie 1500 cycles apart, which
        // with the 30000 cycles after them lets oscillators and envelopes run well away from their
        // reset state.
        sid_store(static_cast<uint16_t>(0xd400 + w[0]), w[1]);
        maincpu_clk += 1500;
    }
    maincpu_clk += 30000;
    sid_read(0xd41b);

    auto write_snapshot = [](const std::string &path) {
        Snapshot *s = snapshot_create(path.c_str(), 1, 0, "C128");
        ASSERT_NE(s, nullptr);
        // Called before the module is written, while sound is open; the matching
        // sound_snapshot_finish follows the load further down.
        sound_snapshot_prepare();
        ASSERT_EQ(sid_snapshot_write(s), 0);
        ASSERT_EQ(snapshot_close(s), 0);
    };
    std::string first = dir_.file("first.ysf");
    std::string second = dir_.file("second.ysf");
    write_snapshot(first);
    SidSnapshotState before;
    // The records are compared as raw bytes, so padding and any field the engine does not fill
    // must be the same in both.
    memset(&before, 0, sizeof(before));
    sid_engine_state_read(0, &before);
    // Guards the comparison below: two chips that never ran would match as well.
    ASSERT_NE(before.accumulator[0] | before.accumulator[1], 0u) << "the oscillators ran";

    ASSERT_EQ(read_sid_snapshot(first), 0);
    sound_snapshot_finish();
    SidSnapshotState after;
    memset(&after, 0, sizeof(after));
    sid_engine_state_read(0, &after);
    EXPECT_EQ(memcmp(&before, &after, sizeof(before)), 0);
    write_snapshot(second);
    // Compares the files whole, so state that is lost in loading and not visible in the record
    // would still show.
    EXPECT_EQ(test::read_file(first), test::read_file(second));
    EXPECT_EQ(module_list(second), (std::vector<std::string>{"SID", "SIDEXTENDED"}));
}

// The record's fields as text, for a readable difference.
std::string record_bytes(const SidSnapshotState &r)
{
    std::string text = "bus " + std::to_string(r.bus_value) + " ttl " + std::to_string(r.bus_value_ttl);
    for (int i = 0; i < 3; i++) {
        // Widens all fields to one type, so that a single loop can print them and byte sized ones
        // come out as numbers, not characters.
        const unsigned long fields[] = {r.accumulator[i],         r.shift_register[i],  r.rate_counter[i],
                                        r.exponential_counter[i], r.envelope_counter[i], r.envelope_state[i],
                                        r.hold_zero[i],           r.rate_counter_period[i],
                                        r.exponential_counter_period[i]};
        text += "; voice " + std::to_string(i + 1) + ":";
        for (unsigned long f : fields) {
            text += " " + std::to_string(f);
        }
    }
    for (uint8_t reg : r.sid_register) {
        text += " " + std::to_string(reg);
    }
    return text;
}

// reSID made to run with samples (into a sink), and without (warp to a
// real-time device, "dummy", sound off): the same stores at odd cycles, with
// noise, hard sync and ring modulation, give the same OSC3, ENV3 and bus
// reads, the same chip record and the same snapshot bytes.
TEST_F(SidFrontEnd, ResidRunWithoutSamplesReadsAndSnapshotsAsWithThem)
{
    if (!resid_engine_available()) {
        GTEST_SKIP() << "this build has no reSID engine";
    }
    struct Route {
        const char *name;
        const char *device;
        int warp;
        int sound;
    } routes[] = {
        {"samples into the sink", "sidtestsink", 0, 1},
        {"warp to a real-time device", "sidtestrealtime", 1, 1},
        {"dummy", "dummy", 0, 1},
        {"sound off", "sidtestsink", 0, 0},
    };
    // noise on voice 3 ring-modulating nothing, voice 1 synced by voice 3,
    // voice 2 ring-modulated by voice 1, gates toggling
    const struct {
        // Cycles to let pass before this store, counted from the last reads and not from the
        // start.
        uint32_t cycles;
        uint8_t reg;
        uint8_t value;
    } steps[] = {
        {0, 0x18, 0x1f},    {3, 0x0e, 0x31},     {5, 0x0f, 0x4a},    {7, 0x13, 0x25},     {1, 0x14, 0x89},
        {11, 0x12, 0x81},   {1237, 0x00, 0x45},  {3, 0x01, 0x1d},    {9, 0x06, 0xf0},     {13, 0x04, 0x23},
        {2049, 0x07, 0x00}, {17, 0x08, 0x21},    {19, 0x0d, 0xf0},   {23, 0x0b, 0x15},    {40001, 0x12, 0x80},
        {19655, 0x04, 0x22}, {333, 0x0b, 0x14},  {99999, 0x12, 0x81}, {20001, 0x17, 0xf3}, {7777, 0x0f, 0x08},
    };
    // One slot for each route, filled in the first loop and compared in the second. Route 0, the
    // one with samples, is the reference.
    std::vector<std::vector<int>> reads(std::size(routes));
    std::vector<SidSnapshotState> records(std::size(routes));
    std::vector<std::string> snapshots(std::size(routes));
    sid_engine_set_override(nullptr, 0);
    for (size_t r = 0; r < std::size(routes); r++) {
        const Route &route = routes[r];
        SCOPED_TRACE(route.name);
        // Drops the chip of the route before; each route must start with a fresh one.
        sound_close();
        ASSERT_EQ(resources_set_int("SidEngine", SID_ENGINE_RESID), 0);
        ASSERT_EQ(resources_set_int("SidResidSampling", 0), 0);
        ASSERT_EQ(resources_set_int("Sound", route.sound), 0);
        ASSERT_EQ(resources_set_string("SoundDeviceName", route.device), 0);
        sound_set_warp_mode(route.warp);
        // Every route starts at the same clock, so equal steps fall on equal cycles and the reads
        // can be compared one by one.
        maincpu_clk = 1000;
        // the chip opens at the first read, from cleared register copies
        memset(sid_register_shadow(0), 0, 32);
        reads[r].push_back(sid_read(0xd41b));
        for (const auto &step : steps) {
            maincpu_clk += step.cycles;
            sid_store(static_cast<uint16_t>(0xd400 + step.reg), step.value);
            // Puts the reads 1 to 5 cycles after the store: 1237 leaves a remainder of 2, so they
            // come 3 cycles later. A chip that is slightly out of step would then give other
            // values.
            maincpu_clk += 1 + step.cycles % 5;
            // OSC3 and ENV3 show voice 3 at work; 0xd400 can only be written, so reading it gives
            // what is left on the chip's bus.
            for (uint16_t reg : {0xd41b, 0xd41c, 0xd400}) {
                reads[r].push_back(sid_read(reg));
            }
            // Only the steps of 40001, 99999 and 20001 cycles are long enough; 19655 falls just
            // short.
            if (step.cycles > 19656) {
                // the per-frame flush in between
                sound_flush(route.warp ? 0 : 100);
            }
        }
        SoundStatus status;
        sound_get_status(&status);
        // Makes sure the route is the one meant: an output is open in the first three and none
        // with sound off.
        EXPECT_EQ(status.is_open, route.sound) << "the engine ran with sound";
        memset(&records[r], 0, sizeof(records[r]));
        sid_engine_state_read(0, &records[r]);
        // Its snapshot slot stays empty, and the last loop leaves it out; reads and chip record
        // are still compared.
        if (!route.sound) {
            // without sound the module holds the registers alone
            continue;
        }
        const std::string path = dir_.file(std::string("route") + std::to_string(r) + ".ysf");
        Snapshot *snap = snapshot_create(path.c_str(), 1, 0, "C128");
        ASSERT_NE(snap, nullptr);
        sound_snapshot_prepare();
        ASSERT_EQ(sid_snapshot_write(snap), 0);
        ASSERT_EQ(snapshot_close(snap), 0);
        snapshots[r] = test::read_file(path);
        sound_set_warp_mode(0);
    }
    // If voice 3 had never moved, all routes would agree without proving anything.
    ASSERT_NE(records[0].accumulator[2], 0u) << "the oscillators ran";
    for (size_t r = 1; r < std::size(routes); r++) {
        EXPECT_EQ(reads[r], reads[0]) << routes[r].name;
        // Compared as text, so a failure names the voice and shows the numbers that differ.
        EXPECT_EQ(record_bytes(records[r]), record_bytes(records[0])) << routes[r].name;
        if (routes[r].sound) {
            EXPECT_EQ(snapshots[r], snapshots[0]) << routes[r].name;
        }
    }
}
