// The tape's snapshot modules: "TAPE", "TAPIMAGE" and "DATASETTE" written
// and read back on the whole machine; the TAP restored from the snapshot
// lives in a temporary file that goes when the tape goes.

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/snapshot.h"
#include "machine/maincpu.h"
#include "serial/datasette.h"
#include "serial/tape.h"
#include "serial/tape/tap.h"
#include "tests/serial/tape/tapwriter.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

using tapetest::TapWriter;

// Drives the tape snapshot code on a started C128 machine: a tape is attached, its modules are
// written to a snapshot file, and the file is read back and compared with the live state. The
// fixture points TMPDIR at a subdirectory of its own, so listing that directory shows how many
// temporary copies a restore has left behind. The state under test is shared through
// tape_image_dev1 and the datasette, so the tests detach or replace the tape between writing and
// reading. The last test patches fields in the bytes of a written file and checks which values are
// refused.
std::vector<std::string> entries(const std::string &path)
{
    std::vector<std::string> names;
    DIR *d = opendir(path.c_str());
    // A directory that can't be opened gives the same empty list as an empty one, so an emptiness
    // check means little unless an earlier check has found a file there.
    if (!d) {
        return names;
    }
    while (dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    return names;
}

// Starts the machine for a test and takes it down afterwards. The helpers return plain results, so
// a test decides for itself which failures are fatal.
class TapeSnapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::make_dirs(temp.path() + "/t");
        // The restored TAP is expected in this directory. It is kept apart from the snapshots and
        // tapes that the tests write one level up, which would otherwise be counted too.
        tmpdir = std::make_unique<test::ScopedEnv>("TMPDIR", (temp.path() + "/t").c_str());
        test::WholeMachine::register_all();
        // Clears the reset bit alone and leaves the other pending interrupts as they are.
        main_interrupt_status->pending &= ~static_cast<unsigned int>(IK_RESET);
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
    }
    void TearDown() override
    {
        // The tape goes first, while the machine still exists and TMPDIR still names the test
        // directory; the environment is put back last.
        tape_image_detach_internal(1);
        test::WholeMachine::shut_down();
        tmpdir.reset();
    }
    bool write_snapshot(const std::string &name, int save_images)
    {
        Snapshot *s = snapshot_create(name.c_str(), 1, 0, "C128");
        if (!s) {
            return false;
        }
        // A negative result means that the half-written snapshot is abandoned with snapshot_abort.
        // The handle is then finished with, so snapshot_close must not follow.
        if (tape_snapshot_write_module(s, save_images) < 0) {
            snapshot_abort(s);
            return false;
        }
        return snapshot_close(s) == 0;
    }
    // Returns -2 when the snapshot itself can't be opened, which keeps that case apart from the -1
    // of a tape module that refuses its data.
    int read_snapshot(const std::string &name)
    {
        uint8_t major, minor;
        Snapshot *s = snapshot_open(name.c_str(), &major, &minor, "C128");
        if (!s) {
            return -2;
        }
        int r = tape_snapshot_read_module(s);
        snapshot_close(s);
        return r;
    }
    // Also false when the file can't be opened, so a check for an absent module relies on
    // write_snapshot having succeeded before it.
    bool has_module(const std::string &name, const char *module)
    {
        uint8_t major, minor;
        Snapshot *s = snapshot_open(name.c_str(), &major, &minor, "C128");
        if (!s) {
            return false;
        }
        // Reuses major and minor for the module's version; the snapshot's own version is not
        // needed here.
        SnapshotModule *m = snapshot_module_open(s, module, &major, &minor);
        bool found = m != nullptr;
        if (m) {
            snapshot_module_close(m);
        }
        snapshot_close(s);
        return found;
    }
    // Declared before tmpdir so that it is destroyed after it: the directory outlives the variable
    // that points into it.
    test::TempDir temp;
    std::unique_ptr<test::ScopedEnv> tmpdir;
};

TEST_F(TapeSnapshot, TapRoundTripLeavesNoTemporaryFile)
{
    TapWriter w;
    for (int i = 0; i < 300; i++) {
        // The pulse bytes run from 0x30 to 0x36 and then repeat, none of them zero, so the 300
        // pulses take one byte apiece.
        w.pulse(static_cast<uint8_t>(0x30 + (i % 7)));
    }
    std::string tap_path = temp.file("game.tap");
    std::string image = w.image();
    test::write_file(tap_path, image);
    ASSERT_EQ(tape_image_attach(1, tap_path.c_str()), 0);
    TapImage *tap = static_cast<TapImage *>(tape_image_dev1->object);
    datasette_set_motor(1);
    datasette_control(DATASETTE_CONTROL_START);
    // Recognisable values are put straight into the image state. A restore that merely reopened
    // the tape at its start would not reproduce 123 and 4567.
    tap->current_file_seek_position = 123;
    tap->cycle_counter = 4567;
    tap->counter = 12;
    int total = tap->cycle_counter_total;
    // A copy, not a reference: the live state changes with the detach and the restore below.
    const DatasetteState saved = *datasette_state();
    uint32_t alarm_clk = datasette_alarm_clk();

    std::string snap = temp.file("s.ysf");
    ASSERT_TRUE(write_snapshot(snap, 1));
    EXPECT_TRUE(has_module(snap, "TAPIMAGE"));
    EXPECT_TRUE(has_module(snap, "TAPE"));
    EXPECT_TRUE(has_module(snap, "DATASETTE"));

    // With the tape detached, what is found after the read can only have come from the snapshot.
    ASSERT_EQ(tape_image_detach_internal(1), 0);
    ASSERT_EQ(read_snapshot(snap), 0);
    ASSERT_NE(tape_image_dev1->name, nullptr);
    // The name must differ while the contents match: the tape is now the copy unpacked from the
    // snapshot, not the user's file.
    EXPECT_NE(std::string(tape_image_dev1->name), tap_path);
    EXPECT_EQ(test::read_file(tape_image_dev1->name), image);
    EXPECT_EQ(entries(temp.path() + "/t").size(), 1u);
    // The earlier pointer belonged to the image that was detached, so it has to be fetched again.
    tap = static_cast<TapImage *>(tape_image_dev1->object);
    EXPECT_EQ(tap->current_file_seek_position, 123);
    EXPECT_EQ(tap->cycle_counter, 4567);
    EXPECT_EQ(tap->cycle_counter_total, total);
    EXPECT_EQ(tap->mode, DATASETTE_CONTROL_START);
    EXPECT_EQ(datasette_state()->motor, saved.motor);
    EXPECT_EQ(datasette_state()->alarm_pending, saved.alarm_pending);
    EXPECT_EQ(datasette_alarm_clk(), alarm_clk);
    EXPECT_EQ(datasette_state()->last_direction, saved.last_direction);

    ASSERT_EQ(tape_image_detach_internal(1), 0);
    EXPECT_TRUE(entries(temp.path() + "/t").empty());

    // a second restore over an attached copy leaves one copy, then none
    ASSERT_EQ(read_snapshot(snap), 0);
    ASSERT_EQ(read_snapshot(snap), 0);
    EXPECT_EQ(entries(temp.path() + "/t").size(), 1u);
    tape_shutdown();
    EXPECT_TRUE(entries(temp.path() + "/t").empty());
    // TearDown still calls the detach and the machine's shutdown after this test, by then with no
    // tape unit behind the pointer.
    tape_image_dev1 = nullptr;
}

TEST_F(TapeSnapshot, NoTapeWritesNothingAndReadingDetaches)
{
    std::string snap = temp.file("empty.ysf");
    // Having no tape is not an error: the write succeeds and simply leaves the modules out.
    ASSERT_TRUE(write_snapshot(snap, 1));
    EXPECT_FALSE(has_module(snap, "TAPE"));
    EXPECT_FALSE(has_module(snap, "DATASETTE"));

    TapWriter w;
    w.pilot(10);
    std::string tap_path = temp.file("x.tap");
    test::write_file(tap_path, w.image());
    // Attached so that the read has something to remove. A snapshot without a tape must end with
    // no tape, not with the one that happened to be there.
    ASSERT_EQ(tape_image_attach(1, tap_path.c_str()), 0);
    ASSERT_EQ(read_snapshot(snap), 0);
    EXPECT_EQ(tape_image_dev1->name, nullptr);
}

TEST_F(TapeSnapshot, T64StateAndKindMismatch)
{
    // 96 bytes are the 64-byte header and one 32-byte directory slot. Byte 34 is the low byte of
    // the slot count; the count of used slots stays 0.
    std::string t64(96, '\0');
    memcpy(&t64[0], "C64 tape image file", 19);
    t64[34] = 1;
    std::string t64_path = temp.file("a.t64");
    test::write_file(t64_path, t64);
    ASSERT_EQ(tape_image_attach(1, t64_path.c_str()), 0);
    std::string snap = temp.file("t.ysf");
    ASSERT_TRUE(write_snapshot(snap, 1));
    // Images were asked for, yet a T64 gets no TAPIMAGE module; its state is in TAPE alone.
    EXPECT_FALSE(has_module(snap, "TAPIMAGE"));
    EXPECT_TRUE(has_module(snap, "TAPE"));
    EXPECT_EQ(read_snapshot(snap), 0);

    // a TAP attached where the snapshot had a T64
    TapWriter w;
    w.pilot(10);
    std::string tap_path = temp.file("y.tap");
    test::write_file(tap_path, w.image());
    ASSERT_EQ(tape_image_attach(1, tap_path.c_str()), 0);
    // The result is -1 and not -2: the snapshot opens, and it is the tape module that rejects the
    // other kind of image.
    EXPECT_EQ(read_snapshot(snap), -1);
}

} // namespace

namespace {

// Little-endian dword at the data offset of a module's field.
void put_dword(std::string *bytes, size_t at, uint32_t value)
{
    // The lowest byte goes first, so 0x7ffffff0 is stored as f0 ff ff 7f. The string must already
    // reach to at + 3, since the index is not checked.
    for (int i = 0; i < 4; i++) {
        (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// The data of the named module in a snapshot file (behind its 22-byte header).
size_t module_data(const std::string &bytes, const char *name)
{
    size_t at = bytes.find(name);
    // The not-found value is passed on unchanged. Adding 22 to it would wrap round to 21, which
    // looks like a real offset and would slip past the caller's check.
    return at == std::string::npos ? at : at + 22;
}

// Counts and gaps near the int limit in a snapshot would overflow as the
// tape plays: the tape's are refused, the deck's taken as none.
TEST_F(TapeSnapshot, CountsAndGapsNearTheIntLimitAreNotTaken)
{
    TapWriter w;
    w.pilot(100);
    std::string tap_path = temp.file("n.tap");
    test::write_file(tap_path, w.image());
    ASSERT_EQ(tape_image_attach(1, tap_path.c_str()), 0);
    std::string snap = temp.file("n.ysf");
    ASSERT_TRUE(write_snapshot(snap, 0));
    const std::string good = test::read_file(snap);
    size_t tape = module_data(good, "TAPE");
    size_t deck = module_data(good, "DATASETTE");
    ASSERT_NE(tape, std::string::npos);
    ASSERT_NE(deck, std::string::npos);

    // The offset counts from the start of the file. A result of -1 means the read is refused, 0
    // that it succeeds with the gap dropped.
    struct Case {
        const char *what;
        size_t at;
        int result;
    };
    const Case cases[] = {
        {"counter position", tape + 16, -1},
        {"tape length", tape + 20, -1},
        {"gap still to play", deck + 14, 0},
        {"gap played", deck + 18, 0},
        {"kept half wave", deck + 37, 0},
    };
    for (const Case &c : cases) {
        // Starts again from the good bytes, so one field at a time is wrong.
        std::string bad = good;
        // 0x7ffffff0 is 15 below the largest int, so adding 16 to it would already overflow.
        put_dword(&bad, c.at, 0x7ffffff0);
        test::write_file(snap, bad);
        EXPECT_EQ(read_snapshot(snap), c.result) << c.what;
        EXPECT_EQ(datasette_state()->long_gap_pending, 0) << c.what;
        EXPECT_EQ(datasette_state()->long_gap_elapsed, 0) << c.what;
    }
    // the bound itself is still a length the tape may have
    std::string edge = good;
    // 0x3fffffff doubled is still one below the largest int. It must be accepted and kept exactly,
    // not cut down.
    put_dword(&edge, tape + 20, 0x3fffffff);
    test::write_file(snap, edge);
    EXPECT_EQ(read_snapshot(snap), 0);
    EXPECT_EQ(static_cast<TapImage *>(tape_image_dev1->object)->cycle_counter_total, 0x3fffffff);
}

} // namespace
