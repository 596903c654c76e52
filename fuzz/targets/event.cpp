/*
 * Event history playback: the input is the end snapshot whose "EVENT"
 * module holds the history. Playback starts as the program starts it, then
 * the "Event" alarm replays every event on its clock, as far as the list
 * goes (at most a bounded number of steps). The machine's snapshot and
 * reset are stubs here; attaches go nowhere.
 */
#include <cstdlib>

#include "core/alarm.h"
#include "core/event.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "core/resources.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "machine/maincpu.h"

static int reset_requests;

static int stub_read(const char *name, int event_mode)
{
    (void)name;
    (void)event_mode;
    return 0; // the start state is wherever the machine is
}
static void stub_reset(unsigned int mode)
{
    (void)mode;
    reset_requests++;
}
static void stub_reset_playback(const void *data, unsigned int size)
{
    (void)data;
    (void)size;
    reset_requests++;
}
static void stub_attach_disk(unsigned int unit, const char *name)
{
    (void)unit;
    (void)name;
}
static void stub_attach_tape(const char *name) { (void)name; }

// Traps and resets between "instructions", as the CPU loop serves them.
static void serve(void)
{
    for (int guard = 0; guard < 64; guard++) {
        if (main_interrupt_status->pending & IK_TRAP) {
            interrupt_ack_trap(main_interrupt_status, 0);
        } else if (reset_requests > 0) {
            reset_requests = 0;
            maincpu_clk = 6;
            event_reset_hook();
        } else {
            return;
        }
    }
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_register();
    if (event_resources_init() < 0) {
        abort();
    }
    event_init();
    EventHooks h = {};
    h.read_snapshot = stub_read;
    h.trigger_reset = stub_reset;
    h.reset_playback = stub_reset_playback;
    h.attach_disk = stub_attach_disk;
    h.attach_tape = stub_attach_tape;
    event_set_hooks(&h);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::machine_register(); // the factory values again
    resources_set_string("EventSnapshotDir", fuzz::folder().c_str());
    resources_set_string("EventEndSnapshot", "end.ysf");
    fuzz::write_input("end.ysf", data, size);
    reset_requests = 0;
    maincpu_clk = 1000;
    event_image_registry_clear();
    if (event_playback_start() == 0) {
        serve();
        for (int step = 0; step < 4096 && event_playback_active(); step++) {
            uint32_t next = alarm_context_next_pending_clk(main_alarm_context);
            if (next == 0xffffffffu) { // nothing pending
                break;
            }
            if (next > maincpu_clk) {
                maincpu_clk = next;
            }
            alarm_context_run_due(main_alarm_context, &maincpu_clk);
            serve();
        }
        event_playback_stop();
    }
    serve();
    maincpu_clk = 1000;
    return 0;
}
