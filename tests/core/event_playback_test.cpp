// Event history over the whole machine with the default replay hooks: a
// recording of a disk attach, a tape attach and the datasette's PLAY key is
// played back, and the attach layer, the tape unit and the datasette carry
// the changes out although their public roads refuse them during playback.
// Only the machine snapshot is a stub that keeps the clock and the list.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/alarm.h"
#include "core/event.h"
#include "core/interrupt.h"
#include "core/resources.h"
#include "machine/maincpu.h"
#include "serial/attach.h"
#include "serial/datasette.h"
#include "serial/diskimage.h"
#include "serial/fliplist.h"
#include "serial/fsdevice.h"
#include "serial/serial.h"
#include "serial/tape.h"
#include "serial/tape/tap.h"
#include "serial/vdrive.h"
#include "tests/core/clocksnapshot.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

using eventtest::read_clock_snapshot;
using eventtest::write_clock_snapshot;

// Settings are registered before the machine starts, and the serial, disk, tape and attach layers
// are real. The hooks are set after event_init, and the two snapshot functions are the only ones
// replaced.
class EventPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        ASSERT_EQ(attach_resources_init(), 0);
        ASSERT_EQ(fsdevice_resources_init(), 0);
        ASSERT_EQ(event_resources_init(), 0);
        main_interrupt_status->pending &= ~static_cast<unsigned int>(IK_RESET);
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
        // Start and end snapshots land in the test's own folder, where the disk and tape images
        // are made too.
        ASSERT_EQ(resources_set_string("EventSnapshotDir", dir.path().c_str()), 0);
        ASSERT_EQ(resources_set_string("EventStartSnapshot", "start.ysf"), 0);
        ASSERT_EQ(resources_set_string("EventEndSnapshot", "end.ysf"), 0);
        ASSERT_EQ(resources_set_int("EventStartMode", EVENT_START_MODE_FILE_SAVE), 0);
        serial_device_table_init();
        diskimage_init();
        vdrive_init();
        fsdevice_init();
        attach_init();
        event_init();
        EventHooks h = {};
        h.write_snapshot = write_clock_snapshot;
        h.read_snapshot = read_clock_snapshot;
        event_set_hooks(&h); // everything else stays the default
        maincpu_clk = 5000;
    }

    void TearDown() override
    {
        // The hooks go first. Both kinds of image are then detached while the attach and serial
        // layers still exist to do it.
        event_set_hooks(nullptr);
        tape_image_detach_internal(1);
        attach_detach_all_at_shutdown();
        attach_shutdown();
        fliplist_shutdown();
        serial_shutdown();
        event_shutdown();
        test::WholeMachine::shut_down();
    }

    // Starting and stopping a recording or a playback is only requested by the call and takes
    // effect in a CPU trap, so tests call this before they look at the state. The limit of 100
    // ends the loop should the traps keep coming.
    static void serve_traps()
    {
        for (int guard = 0; guard < 100 && (main_interrupt_status->pending & IK_TRAP); guard++) {
            interrupt_ack_trap(main_interrupt_status, 0);
        }
    }

    // The alarms of the machine in turn, without the CPU, until playback ends.
    static void play_to_end()
    {
        for (int guard = 0; guard < 1000000 && event_playback_active(); guard++) {
            uint32_t next = alarm_context_next_pending_clk(main_alarm_context);
            // An alarm that is already due leaves the clock where it is, so time does not run
            // backwards. Otherwise the clock jumps straight to the alarm, as there is no CPU to
            // use up the cycles between.
            if (next > maincpu_clk) {
                maincpu_clk = next;
            }
            alarm_context_run_due(main_alarm_context, &maincpu_clk);
            // Traps raised by the alarms are served before the next jump. If the guard runs out,
            // playback is still active and the caller's check reports it.
            serve_traps();
        }
    }

    // The object is a TapImage only when the kind says so, hence the test before the cast. Null
    // also stands for an empty unit.
    static TapImage *attached_tap()
    {
        if (!tape_image_dev1 || !tape_image_dev1->name || tape_image_dev1->kind != TAPE_TYPE_TAP) {
            return nullptr;
        }
        return static_cast<TapImage *>(tape_image_dev1->object);
    }

    test::TempDir dir;
};

TEST_F(EventPlayback, ReplayedAttachesAndDatasetteKeysReachTheMachine)
{
    std::string disk = dir.file("disk.d64");
    ASSERT_EQ(diskimage_create_image(disk.c_str(), DISK_IMAGE_TYPE_D64), 0);
    std::string tape = dir.file("tape.tap");
    ASSERT_EQ(tape_image_create_tap(tape.c_str()), 0);

    ASSERT_EQ(event_record_start(), 0);
    serve_traps();
    ASSERT_EQ(event_record_active(), 1);
    // The steps of 1000 cycles give the disk attach, the tape attach, the PLAY key and the stop a
    // clock of their own, so the replay has to wait for each in turn.
    maincpu_clk += 1000;
    ASSERT_EQ(attach_disk_image(8, disk.c_str()), 0);
    maincpu_clk += 1000;
    ASSERT_EQ(tape_image_attach(1, tape.c_str()), 0);
    maincpu_clk += 1000;
    ASSERT_EQ(datasette_control(DATASETTE_CONTROL_START), 0);
    maincpu_clk += 1000;
    ASSERT_EQ(event_record_stop(), 0);
    serve_traps();
    ASSERT_EQ(event_record_active(), 0);

    // the machine as it was before the recording
    datasette_control(DATASETTE_CONTROL_STOP);
    tape_image_detach_internal(1);
    attach_detach_disk_image(8);
    // With both units shown to be empty here, whatever is attached after playback can only have
    // come from the replayed events.
    ASSERT_EQ(attach_get_disk_image_name(8), nullptr);
    ASSERT_EQ(attached_tap(), nullptr);

    ASSERT_EQ(event_playback_start(), 0);
    serve_traps();
    ASSERT_EQ(event_playback_active(), 1);
    play_to_end();
    EXPECT_EQ(event_playback_active(), 0) << "the end event stops playback";

    const char *replayed_disk = attach_get_disk_image_name(8);
    ASSERT_NE(replayed_disk, nullptr) << "the disk attach was carried out";
    // The replayed image may have another path than the recorded one, so the contents are
    // compared, not the names.
    EXPECT_EQ(test::read_file(replayed_disk), test::read_file(disk)) << "the embedded copy";
    TapImage *tap = attached_tap();
    ASSERT_NE(tap, nullptr) << "the tape attach was carried out";
    EXPECT_EQ(test::read_file(tape_image_dev1->name), test::read_file(tape));
    EXPECT_EQ(tap->mode, DATASETTE_CONTROL_START) << "PLAY was pressed again";
}

// A detach of every unit is recorded with the unit byte $FF and replayed as one.
TEST_F(EventPlayback, ReplayedDetachOfAllUnitsDetachesEachUnit)
{
    std::string disk8 = dir.file("eight.d64");
    std::string disk9 = dir.file("nine.d64");
    ASSERT_EQ(diskimage_create_image(disk8.c_str(), DISK_IMAGE_TYPE_D64), 0);
    ASSERT_EQ(diskimage_create_image(disk9.c_str(), DISK_IMAGE_TYPE_D64), 0);

    ASSERT_EQ(event_record_start(), 0);
    serve_traps();
    maincpu_clk += 1000;
    ASSERT_EQ(attach_disk_image(8, disk8.c_str()), 0);
    ASSERT_EQ(attach_disk_image(9, disk9.c_str()), 0);
    maincpu_clk += 1000;
    // Unit -1 stands for all units; the public call and the recorded event write this differently,
    // as the payload check below shows.
    ASSERT_EQ(attach_detach_disk_image(-1), 0);
    ASSERT_EQ(attach_get_disk_image_name(8), nullptr);
    maincpu_clk += 1000;
    ASSERT_EQ(event_record_stop(), 0);
    serve_traps();

    // The unit byte is followed by an empty name, which is its zero byte alone. That makes two
    // bytes, and with any name in between the payload is refused.
    const uint8_t detach_all[2] = {0xff, 0};
    EXPECT_EQ(event_payload_check(EV_ATTACH_DISK, detach_all, 2), 0);
    const uint8_t named_all[3] = {0xff, 'A', 0};
    EXPECT_LT(event_payload_check(EV_ATTACH_DISK, named_all, 3), 0) << "$FF only without a name";

    ASSERT_EQ(event_playback_start(), 0);
    serve_traps();
    ASSERT_EQ(event_playback_active(), 1);
    // The two attaches are replayed first and the detach of all units 1000 cycles later, so both
    // units are filled again before they are emptied.
    play_to_end();
    EXPECT_EQ(event_playback_active(), 0);
    EXPECT_EQ(attach_get_disk_image_name(8), nullptr) << "unit 8 detached again";
    EXPECT_EQ(attach_get_disk_image_name(9), nullptr) << "unit 9 detached again";
}

} // namespace
