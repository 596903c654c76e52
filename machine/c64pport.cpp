/*
 * The processor port at $00/$01: latch, line values and the datasette.
 */
#include "machine/c64pport.h"

#include "core/log.h"
#include "core/snapshot.h"
#include "serial/datasette.h"

// The two 0xff edge detectors match no value the update can compute (0 or 0x20, 0 or 0x08), so the
// first update reports both lines to the datasette.
C64PortState c64pport = {0x00, 0x3f, 0x3f, 0x3f, 0x00, 0xff, 0xff};

void c64pport_update(int tape_sense, int caps_state, uint8_t pullup_mask)
{
    C64PortState &p = c64pport;
    // Output lines take the data bit, input lines keep their old latch bit: with direction 0x2f,
    // data 0x37 and latch 0x3f the latch becomes 0x37, and with mask 0x57 the lines start out as
    // 0x77.
    p.data_out = static_cast<uint8_t>((p.data_out & ~p.direction) | (p.data & p.direction));
    uint8_t lines = static_cast<uint8_t>((~p.direction | p.data) & (p.data_out | pullup_mask));
    if ((pullup_mask & 0x40) && caps_state == 0) {
        lines &= static_cast<uint8_t>(~0x40);
    }
    // the motor line reads low while nothing drives it
    if (!(p.direction & 0x20)) {
        lines &= static_cast<uint8_t>(~0x20);
    }
    if (tape_sense && !(p.direction & 0x10)) {
        lines &= static_cast<uint8_t>(~0x10);
    }
    p.data_read = lines;

    // the motor runs while line 5 is driven low, and while it floats
    uint8_t motor = p.data & p.direction & 0x20;
    if (motor != p.last_motor) {
        p.last_motor = motor;
        datasette_set_motor(motor == 0 ? 1 : 0);
    }
    // An input line counts as high here, while for the motor above it counts as low.
    uint8_t write = (~p.direction | p.data) & 0x08;
    if (write != p.last_write) {
        p.last_write = write;
        datasette_toggle_write_bit(write);
    }
    p.dir_read = p.direction;
}

// Calls no datasette function: the next update compares the reset lines with the kept detectors,
// so a motor that was driven off is switched on only then.
void c64pport_reset(void)
{
    C64PortState &p = c64pport;
    p.direction = 0x00;
    p.data = 0x3f;
    p.data_out = 0x3f;
    p.data_read = 0x3f;
    p.dir_read = 0x00;
}

// --- snapshot

static const char SNAP_MODULE_NAME[] = "C64PPORT";
static constexpr uint8_t SNAP_MAJOR = 0;
static constexpr uint8_t SNAP_MINOR = 0;

int c64pport_snapshot_write_module(Snapshot *s)
{
    SnapshotModule *m = snapshot_module_create(s, SNAP_MODULE_NAME, SNAP_MAJOR, SNAP_MINOR);
    if (!m) {
        return -1;
    }
    const C64PortState &p = c64pport;
    if (snapshot_module_write_byte(m, p.direction) < 0 || snapshot_module_write_byte(m, p.data) < 0
        || snapshot_module_write_byte(m, p.data_out) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

// The edge detectors take the restored lines, so the update that follows
// leaves the datasette as its own module left it.
static void sync_edge_detectors(void)
{
    C64PortState &p = c64pport;
    p.last_motor = static_cast<uint8_t>(p.data & p.direction & 0x20);
    p.last_write = static_cast<uint8_t>((~p.direction | p.data) & 0x08);
}

int c64pport_snapshot_read_module(Snapshot *s)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = snapshot_module_open(s, SNAP_MODULE_NAME, &major, &minor);
    if (!m) {
        c64pport_reset();
        sync_edge_detectors();
        return 1;
    }
    if (major != SNAP_MAJOR || minor > SNAP_MINOR) {
        log_error(LOG_CHANNEL_DEFAULT, "C64PPORT: Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                  SNAP_MAJOR, SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }
    uint8_t regs[3];
    // Read into a local array first, so a module that ends early leaves the port untouched.
    if (snapshot_module_read_byte_array(m, regs, sizeof regs) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);
    C64PortState &p = c64pport;
    p.direction = regs[0];
    p.data = regs[1];
    p.data_out = regs[2];
    // Must follow the three assignments, since it derives both detectors from them; data_read and
    // dir_read keep their previous values until the next update.
    sync_edge_detectors();
    return 0;
}
