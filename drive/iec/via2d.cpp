/*
 * VIA2 of the GCR drives: stepper, spindle motor, LED and bit-rate zone on
 * port B, SYNC and the write-protect sensor read back on it, the GCR byte
 * on port A, byte-ready enable on CA2 and read or write mode on CB2.
 */
#include "core/lib.h"
#include "core/snapshot.h"
#include "drive/chips/via.h"
#include "drive/drive-families.h"
#include "drive/drive-common.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/iec/iec.h"
#include "drive/rotation.h"

namespace {

// Reached through the ViaContext's prv pointer. The hooks keep no state of their own here: what
// they decode from the ports goes into the shared DriveState, where the rotation code and VIA1
// find it.
struct Via2Private {
    int number;
    DriveState *drive;
};

} // namespace

static DriveState *drive_of(ViaContext *via) { return static_cast<Via2Private *>(via->prv)->drive; }

static bool has_via2(int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571
           || type == DRIVE_TYPE_1573 || type == DRIVE_TYPE_2031;
}

// byte_ready_active joins two switches: bit 2 is the motor from PB2, bit 1 the byte-ready enable
// from the PCR. store_prb and store_pcr run this before they change a setting the rotation depends
// on, so elapsed time is counted under the old one.
static void rotate_if_turning(DriveState *drive)
{
    if (drive->byte_ready_active == DRIVE_BYTE_READY_ROTATING) {
        rotation_rotate_disk(drive);
    }
}

// a read or the write latch: the disk turns on only once a byte is due
static void look_if_turning(DriveState *drive)
{
    if (drive->byte_ready_active == DRIVE_BYTE_READY_ROTATING) {
        rotation_rotate_if_due(drive);
    }
}

// --- write protect and the disk-change windows

uint8_t drive_writeprotect_sense(DriveState *drive)
{
    // A disk change shows the DOS three phases: sensor covered as the old disk leaves, clear while
    // the slot is empty, covered again as the new one enters. A zero stamp means no such phase.
    // Clearing an expired stamp keeps it from matching again once the clock difference has
    // wrapped.
    const uint32_t clk = *drive->clk;
    if (drive->detach_clk) {
        if (clk - drive->detach_clk < 600000) {
            return 0;
        }
        drive->detach_clk = 0;
    }
    if (drive->attach_detach_clk) {
        if (clk - drive->attach_detach_clk < 1200000) {
            return 0x10;
        }
        drive->attach_detach_clk = 0;
    }
    if (drive->attach_clk) {
        if (clk - drive->attach_clk < 1800000) {
            return 0;
        }
        drive->attach_clk = 0;
    }
    // An empty drive lets the light through and so reads as not protected.
    if (!drive->gcr_image_loaded) {
        return 0x10;
    }
    return drive->read_only ? 0 : 0x10;
}

// --- ports

static void store_prb(ViaContext *via, uint8_t out, uint8_t previous, uint16_t address)
{
    (void)address;
    DriveState *drive = drive_of(via);
    const uint32_t clk = *drive->clk;
    drive->led_status = (out >> 3) & 1;
    if (drive->led_status) {
        drive->led_active_ticks += clk - drive->led_last_change_clk;
    }
    drive->led_last_change_clk = clk;
    // The head steps only with the motor bit set, and only to a neighbouring phase: 0 to 3 moves
    // it by -1, 3 to 0 by +1, while 0 to 2 matches neither test and moves nothing.
    if (((out ^ previous) & 0x03) && (out & 0x04)) {
        const unsigned int now = out & 3;
        const unsigned int before = previous & 3;
        if (now == ((before + 3) & 3)) {
            drive_move_head(-1, drive);
        } else if (now == ((before + 1) & 3)) {
            drive_move_head(1, drive);
        }
    }
    if ((out ^ previous) & 0x60) {
        rotate_if_turning(drive);
        rotation_speed_zone_set((out >> 5) & 3, static_cast<unsigned int>(drive->unit));
    }
    if ((out ^ previous) & 0x04) {
        rotate_if_turning(drive);
        drive->byte_ready_active = (drive->byte_ready_active & ~0x04) | (out & 0x04);
    }
    drive->byte_ready_edge = 0;
}

static void undump_prb(ViaContext *via, uint8_t out)
{
    DriveState *drive = drive_of(via);
    // Restores the outputs without stepping the head, as there is no previous phase to compare.
    drive->led_status = (out >> 3) & 1;
    rotation_speed_zone_set((out >> 5) & 3, static_cast<unsigned int>(drive->unit));
    drive->byte_ready_active = (drive->byte_ready_active & ~0x04) | (out & 0x04);
}

static void store_pra(ViaContext *via, uint8_t out, uint8_t previous, uint16_t address)
{
    (void)previous;
    (void)address;
    DriveState *drive = drive_of(via);
    // A byte already due must be dealt with under the old latch value before the new one replaces
    // it.
    look_if_turning(drive);
    drive->write_latch = out;
    drive->byte_ready_edge = 0;
}

static void apply_pcr(DriveState *drive, uint8_t m)
{
    drive->read_write_mode = m & 0x20;
    drive->byte_ready_active = (drive->byte_ready_active & ~0x02) | (m & 0x02);
}

static uint8_t store_pcr(ViaContext *via, uint8_t byte, uint16_t address)
{
    (void)address;
    DriveState *drive = drive_of(via);
    const uint8_t old = via->regs[VIA_PCR];
    if (byte == old) {
        return byte;
    }
    // The two line bits count only in manual output mode; in other modes the line is taken as
    // high. So 0x00 gives m 0x22, read mode with byte ready enabled, while 0xce leaves bit 5 clear
    // and selects writing.
    uint8_t m = byte;
    if ((byte & 0x0c) != 0x0c) {
        m |= 0x02;
    }
    if ((byte & 0xc0) != 0xc0) {
        m |= 0x20;
    }
    // the disk runs up to now in the old mode and rotation state
    rotate_if_turning(drive);
    apply_pcr(drive, m);
    if ((byte ^ old) & 0x20) {
        rotate_if_turning(drive);
        rotation_rotate_disk_mode(static_cast<unsigned int>(drive->unit));
    }
    return byte;
}

static void undump_pcr(ViaContext *via, uint8_t byte) { apply_pcr(drive_of(via), byte); }

// The GCR byte under the head on the input pins.
[[gnu::always_inline]] static inline uint8_t port_a_pins(ViaContext *via, DriveState *drive)
{
    // Fetching the byte also acknowledges it, so the edge is cleared after the rotation has been
    // brought up to date.
    rotation_read_byte(drive);
    const uint8_t ddr = via->regs[VIA_DDRA];
    uint8_t v = static_cast<uint8_t>((drive->gcr_read & ~ddr) | (via->regs[VIA_PRA] & ddr));
    drive->byte_ready_edge = 0;
    return v;
}

static uint8_t read_pra(ViaContext *via, uint16_t address)
{
    (void)address;
    return port_a_pins(via, drive_of(via));
}

// A direct entry for callers that hold the drive context. It shares port_a_pins with the read_pra
// hook, so both merge the pins and clear the edge alike.
uint8_t via2d_read_pra(DriveContext *drive)
{
    DriveState *ds = drive->drive;
    return via_read_pra_with(drive->via2, [ds](ViaContext *via) { return port_a_pins(via, ds); });
}

static uint8_t read_prb(ViaContext *via)
{
    DriveState *drive = drive_of(via);
    look_if_turning(drive);
    uint8_t v = rotation_sync_bit(drive);
    v |= drive_writeprotect_sense(drive);
    // Output pins return the latch: with DDRB 0x6f only bits 7 and 4, SYNC and write protect, come
    // from the disk side.
    const uint8_t ddr = via->regs[VIA_DDRB];
    drive->byte_ready_edge = 0;
    return static_cast<uint8_t>((v & ~ddr) | (via->regs[VIA_PRB] & ddr));
}

static void reset(ViaContext *via)
{
    drive_of(via)->led_status = 1;
    drive_update_ui_status();
}

// --- family hooks

void via2d_setup_context(DriveContext *drive)
{
    if (!drive || !drive->drive || !drive->cpu) {
        return;
    }
    Via2Private *p = static_cast<Via2Private *>(mem_alloc_zeroed(1, sizeof(Via2Private)));
    p->number = drive->unit;
    p->drive = drive->drive;
    ViaContext *via = drive_via_new(drive, p, "Drive%dVia2", "VIA2D%d");
    via->undump_prb = undump_prb;
    via->undump_pcr = undump_pcr;
    via->store_pra = store_pra;
    via->store_prb = store_prb;
    via->store_pcr = store_pcr;
    via->read_pra = read_pra;
    via->read_prb = read_prb;
    via->reset = reset;
    drive->via2 = via;
}

void via2d_init(DriveContext *drive)
{
    if (!drive || !drive->via2) {
        return;
    }
    drive_via_init(drive, drive->via2);
}

void via2d_shutdown(DriveContext *drive)
{
    if (!drive) {
        return;
    }
    via_shutdown(drive->via2);
    drive->via2 = nullptr;
}

void via2d_reset(DriveContext *drive)
{
    if (!drive || !drive->via2) {
        return;
    }
    // The set-up makes the chip whatever the drive type, so a type without VIA2 gets it disabled
    // here.
    if (has_via2(drive->type)) {
        via_reset(drive->via2);
    } else {
        via_disable(drive->via2);
    }
}

int via2d_snapshot_write(DriveContext *drive, Snapshot *s)
{
    // A drive without VIA2 writes no module and counts as success; via2d_snapshot_read skips on
    // the same test, so the two stay in step.
    if (!drive || !drive->via2 || !has_via2(drive->type)) {
        return 0;
    }
    return via_snapshot_write_module(drive->via2, s) < 0 ? -1 : 0;
}

int via2d_snapshot_read(DriveContext *drive, Snapshot *s)
{
    if (!drive || !drive->via2 || !has_via2(drive->type)) {
        return 0;
    }
    return via_snapshot_read_module(drive->via2, s) < 0 ? -1 : 0;
}
