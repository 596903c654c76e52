/* Placeholders of the sound subsystem until the sound core exists. */
#include "core/log.h"
#include "sound/sid.h"
#include "sound/sound.h"

// Answers the calls of the sound core and the SID chips with fixed results, so the rest of the
// program can run without them. Set-up and snapshot functions report success without doing work.
// Flushes, speed and warp changes and suspends are noted in one shared record that a caller can
// inspect, and the flush hands back a delay chosen beforehand. Accesses to the second SID are
// passed on to hooks when these are set.
static LogChannel sound_log = LOG_CHANNEL_NONE;

int sound_resources_init(void) { return 0; }
void sound_resources_shutdown(void) {}
int sound_cmdline_options_init(void) { return 0; }

void sound_init(unsigned int cycles_per_second, unsigned int cycles_per_frame)
{
    (void)cycles_per_second;
    (void)cycles_per_frame;
    sound_log = log_open("Sound");
}

void sound_set_machine_parameter(int cycles_per_second, int cycles_per_frame)
{
    (void)cycles_per_second;
    (void)cycles_per_frame;
}

void sid_set_machine_clock(int cycles_per_second) { (void)cycles_per_second; }

// No SID state to keep until the engines exist.
void sound_snapshot_prepare(void) {}
void sound_snapshot_finish(void) {}
int sid_snapshot_write(Snapshot *s)
{
    (void)s;
    // Nothing is written here and the matching read consumes nothing, so the two agree; data added
    // on one side needs its counterpart on the other.
    return 0;
}
int sid_snapshot_read(Snapshot *s)
{
    (void)s;
    return 0;
}

void sound_close(void) {}

// The speeds and the warp flag hold the latest value, while flushes and suspends are running
// totals. No function here resets them; the accessor returns a writable pointer to this live
// record, so a caller can.
static SoundPlaceholderCalls placeholder_calls;
static double placeholder_delay;

double sound_flush(int relative_speed)
{
    placeholder_calls.flush_speed = relative_speed;
    placeholder_calls.flushes++;
    return placeholder_delay;
}
void sound_set_relative_speed(int percent) { placeholder_calls.relative_speed = percent; }
void sound_set_warp_mode(int flag) { placeholder_calls.warp_mode = flag; }
void sound_suspend(void) { placeholder_calls.suspends++; }
SoundPlaceholderCalls *sound_placeholder_calls(void) { return &placeholder_calls; }
void sound_placeholder_set_delay(double seconds) { placeholder_delay = seconds; }

int sid_resources_init(void) { return 0; }
int sid_cmdline_options_init(void) { return 0; }
void sid_reset(void) {}

// --- SID registers: no chip yet; the bus floats high and stores vanish.

uint8_t sid_read(uint16_t address)
{
    (void)address;
    return 0xff;
}

void sid_store(uint16_t address, uint8_t value)
{
    (void)address;
    (void)value;
}

// --- the second SID: off until the SID front end exists

#include "sound/sid.h"

int sid_stereo = 0;
int sid_stereo_address_start = 0xde00;
// Exclusive end: the window covers 32 addresses, 0xde00 to 0xde1f.
int sid_stereo_address_end = 0xde20;

static SidPlaceholderRead sid2_read_hook;
static SidPlaceholderStore sid2_store_hook;

void sid_placeholder_set_io_hooks(SidPlaceholderRead read, SidPlaceholderStore store)
{
    // Both hooks are replaced together; passing null for one detaches just that direction.
    sid2_read_hook = read;
    sid2_store_hook = store;
}

// Without a hook the result is 0, unlike the 0xff of the first SID.
uint8_t sid2_read(uint16_t address) { return sid2_read_hook ? sid2_read_hook(address) : 0; }

void sid2_store(uint16_t address, uint8_t value)
{
    if (sid2_store_hook) {
        sid2_store_hook(address, value);
    }
}
