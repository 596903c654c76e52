/*
 * The turning disk.
 *
 * --- tables     bits per drive cycle count by zone and clock
 * --- rotation   committing bits, read and write mode, byte-ready
 * --- SYNC       ten 1 bits across byte edges
 * --- state      reset, zone, overflow, snapshot copies
 */
#include "drive/rotation.h"

#include <bit>

#include "drive/drive.h"

namespace {

constexpr unsigned int ROT_ENTRIES = 4096;

struct RotationState {
    unsigned int zone;
    RotationEntry tables[4][ROT_ENTRIES];
    // the same as bits << 16 | fraction: a sum with the fraction carried
    // makes the bits and the new fraction in one add
    uint32_t fixed[4][ROT_ENTRIES];
    uint32_t fewest_cycles[4][9]; // for n bits, with the fraction's carry at best
    // for n bits from a fraction in sixteenths: the fewest cycles for the
    // highest fraction of that sixteenth, where the search for the byte starts
    uint32_t first_cycles[4][9][16];
    // the zone's rows of fixed and first_cycles, for the read commit
    const uint32_t *zone_fixed;
    const uint32_t (*zone_first)[16];
    uint32_t gen;                 // counts the changes of the committed state
    // SYNC within the byte under the head, as found for that state and head
    uint32_t sync_gen;
    const uint8_t *sync_track;
    uint32_t sync_offset;
    uint32_t sync_size;
    uint32_t sync_attach;
    uint32_t sync_at;
    // the fields a read commit stores lie apart: stored side by side they
    // are packed into vector registers first
    uint32_t accum_bits;
    uint32_t mode_change;
    uint32_t fraction_accum;
    uint32_t rotation_mode;
    uint32_t bit_count;
    int tables_for; // 1 + the clock index the tables hold, 0 before the first
    uint32_t last_clk;
};

} // namespace

static RotationState rotation[DRIVE_NUM];

static void select_zone(RotationState &rot, unsigned int zone)
{
    rot.zone = zone;
    rot.zone_fixed = rot.fixed[zone];
    rot.zone_first = rot.first_cycles[zone];
}

[[maybe_unused]] static const bool zones_selected = [] {
    for (RotationState &rot : rotation) {
        select_zone(rot, 0);
    }
    return true;
}();

static void settle_poll(RotationState &rot, DriveState *drive);
static void update_due(RotationState &rot, DriveState *drive);
static DriveState *drive_of_unit(unsigned int unit);

// Before the rotation state changes: the pending bit count is made with
// the old one; after: the next commit is found for the new one.
static void state_changing(unsigned int unit)
{
    DriveState *drive = drive_of_unit(unit);
    if (drive) {
        settle_poll(rotation[unit & 3], drive);
    }
}

static void state_changed(unsigned int unit)
{
    DriveState *drive = drive_of_unit(unit);
    if (drive) {
        update_due(rotation[unit & 3], drive);
    }
}

static const uint32_t rotation_bit_rates[2][4] = {
    {250000, 266667, 285714, 307692},
    {125000, 133333, 142857, 153846},
};

// --- tables

void rotation_init_table(int freq_index, unsigned int unit)
{
    RotationState &rot = rotation[unit & 3];
    const int index = freq_index ? 1 : 0;
    if (rot.tables_for == index + 1) {
        return; // they depend on the clock alone
    }
    state_changing(unit);
    rot.tables_for = index + 1;
    for (unsigned int z = 0; z < 4; z++) {
        const double rate = rotation_bit_rates[index][z];
        for (unsigned int j = 0; j < ROT_ENTRIES; j++) {
            double x = j * rate / 1000000.0;
            uint32_t bits = static_cast<uint32_t>(x);
            rot.tables[z][j].bits = bits;
            rot.tables[z][j].fraction = static_cast<uint32_t>((x - bits) * 65536.0);
            rot.fixed[z][j] = bits << 16 | rot.tables[z][j].fraction;
        }
        uint32_t j = 0;
        for (uint32_t n = 0; n <= 8; n++) {
            while (j < ROT_ENTRIES - 1 && rot.tables[z][j].bits + 1 < n) {
                j++;
            }
            rot.fewest_cycles[z][n] = j;
        }
        for (uint32_t n = 0; n <= 8; n++) {
            for (uint32_t b = 0; b < 16; b++) {
                const uint32_t fraction = b << 12 | 0xfff;
                uint32_t cycles = rot.fewest_cycles[z][n];
                while (cycles < ROT_ENTRIES - 1 && rot.fixed[z][cycles] + fraction < n << 16) {
                    cycles++;
                }
                rot.first_cycles[z][n][b] = cycles;
            }
        }
    }
    state_changed(unit);
}

void rotation_init(int freq_index, unsigned int unit)
{
    rotation_init_table(freq_index, unit);
    state_changing(unit);
    rotation[unit & 3].accum_bits = 0;
    rotation[unit & 3].fraction_accum = 0;
    rotation[unit & 3].bit_count = 0;
    state_changed(unit);
}

const RotationEntry *rotation_zone_entry(unsigned int unit, unsigned int zone, unsigned int cycles)
{
    return &rotation[unit & 3].tables[zone & 3][cycles < ROT_ENTRIES ? cycles : ROT_ENTRIES - 1];
}

unsigned int rotation_zone(unsigned int unit) { return rotation[unit & 3].zone; }
uint32_t rotation_accum_bits(unsigned int unit) { return rotation[unit & 3].accum_bits; }

// --- SYNC

static inline unsigned int low_ones(uint8_t b) { return static_cast<unsigned int>(std::countr_one(b)); }

static inline unsigned int high_ones(uint8_t b) { return static_cast<unsigned int>(std::countl_one(b)); }

constexpr uint32_t SYNC_NEVER = 0xffffffffu;

// The bits of the byte at offset of a sized track, read with no disk change
// pending, that must have passed for the SYNC to be seen: 0 when it is seen
// already, SYNC_NEVER when not in this byte.
[[gnu::always_inline]] static inline uint32_t sync_threshold_at(const uint8_t *track, uint32_t size, uint32_t offset)
{
    uint8_t cur = track[offset];
    // ten ones need two at the edge of the byte under the head
    if ((cur & 0x03) != 0x03 && (cur & 0xc0) != 0xc0) {
        return SYNC_NEVER;
    }
    uint8_t prev = track[offset ? offset - 1 : size - 1];
    uint8_t next = track[offset + 1 < size ? offset + 1 : 0];
    unsigned int n = low_ones(prev) + high_ones(cur);
    if (n >= 10) {
        return 0;
    }
    if (cur != 0xff) {
        n = low_ones(cur);
    }
    // the ones of the next byte count as far as its bits have passed
    return n + high_ones(next) >= 10 ? 10 - n : SYNC_NEVER;
}

// The same for the byte under the head: never outside read mode, on a track
// no image has sized or in the window after a new disk.
[[gnu::always_inline]] static inline uint32_t sync_threshold(const RotationState &rot, const DriveState *drive)
{
    if (rot.rotation_mode == 0 || drive->attach_clk != 0 || drive->track_size == 0) {
        return SYNC_NEVER;
    }
    const uint32_t size = drive->track_size;
    return sync_threshold_at(drive->track_data, size, drive->head_offset < size ? drive->head_offset : 0);
}

// The cycles after the last commit at which the bits reach that threshold,
// for a look before the next byte is due; found once per byte and head.
static uint32_t sync_cycles(RotationState &rot, const DriveState *drive)
{
    if (rot.sync_gen == rot.gen && rot.sync_track == drive->track_data && rot.sync_offset == drive->head_offset
        && rot.sync_size == drive->track_size && rot.sync_attach == drive->attach_clk) {
        return rot.sync_at;
    }
    rot.sync_gen = rot.gen;
    rot.sync_track = drive->track_data;
    rot.sync_offset = drive->head_offset;
    rot.sync_size = drive->track_size;
    rot.sync_attach = drive->attach_clk;
    const uint32_t bits = sync_threshold(rot, drive);
    if (bits == SYNC_NEVER) {
        rot.sync_at = SYNC_NEVER;
    } else if (rot.accum_bits >= bits) {
        rot.sync_at = 0;
    } else {
        const uint32_t need = bits - rot.accum_bits;
        const uint32_t *fixed = rot.fixed[rot.zone];
        uint32_t cycles = rot.fewest_cycles[rot.zone][need];
        while (cycles < ROT_ENTRIES && fixed[cycles] + rot.fraction_accum < need << 16) {
            cycles++;
        }
        rot.sync_at = cycles < ROT_ENTRIES ? cycles : SYNC_NEVER;
    }
    return rot.sync_at;
}

// The SYNC at the bit count, with no look pending.
static inline bool sync_at_bit_count(const RotationState &rot, const DriveState *drive)
{
    const uint32_t bits = sync_threshold(rot, drive);
    return bits != SYNC_NEVER && rot.bit_count >= bits;
}

uint8_t rotation_sync_bit(DriveState *drive)
{
    RotationState &rot = rotation[drive->unit & 3];
    if (drive->rotation_polled) {
        // the bits passed by the look, against the cycles they need
        return drive->rotation_poll_clk - rot.last_clk >= sync_cycles(rot, drive) ? 0 : 0x80;
    }
    return sync_at_bit_count(rot, drive) ? 0 : 0x80;
}

// --- rotation

// The bits and the bit fraction that delta cycles add to the committed ones,
// in table steps of at most ROT_ENTRIES - 1 cycles.
static inline uint32_t bits_after(const RotationState &rot, uint32_t delta, uint32_t *fraction)
{
    const uint32_t *fixed = rot.fixed[rot.zone];
    uint32_t new_bits = 0;
    uint32_t f = rot.fraction_accum;
    while (delta > 0) {
        uint32_t step;
        if (delta >= ROT_ENTRIES) {
            step = fixed[ROT_ENTRIES - 1];
            delta -= ROT_ENTRIES - 1;
        } else {
            step = fixed[delta];
            delta = 0;
        }
        const uint32_t sum = step + f; // the fraction's carry goes into the bits
        new_bits += sum >> 16;
        f = sum & 0xffff;
    }
    *fraction = f;
    return new_bits;
}

// The bit count of the last look at the disk that committed nothing, made
// now with the clock of that look.
static void settle_poll(RotationState &rot, DriveState *drive)
{
    if (drive->rotation_polled) {
        uint32_t fraction;
        rot.bit_count = rot.accum_bits + bits_after(rot, drive->rotation_poll_clk - rot.last_clk, &fraction);
        drive->rotation_polled = 0;
    }
}

// The first clock at which a whole byte has passed since the last commit:
// fewer cycles than the zone's fewest cannot give the bits even with the
// fraction's carry, and a byte is then at most a few cycles on.
static void update_due(RotationState &rot, DriveState *drive)
{
    if (++rot.gen == 0) {
        rot.gen = 1; // 0 is the SYNC cache's "none"
    }
    drive->rotation_from = rot.last_clk;
    if (rot.accum_bits >= 8) {
        drive->rotation_due = 0;
        return;
    }
    const uint32_t need = 8 - rot.accum_bits;
    const uint32_t *fixed = rot.fixed[rot.zone];
    const uint32_t fraction = rot.fraction_accum;
    // fewer bits never come from a lower fraction
    uint32_t cycles = rot.first_cycles[rot.zone][need][fraction >> 12];
    // the bits with the fraction's carry reach need
    while (cycles < ROT_ENTRIES - 1 && fixed[cycles] + fraction < need << 16) {
        cycles++;
    }
    drive->rotation_due = cycles; // at the table's end the full step finds the byte
}

static DriveState *drive_of_unit(unsigned int unit)
{
    DriveContext *context = drive_context[unit & 3];
    return context ? context->drive : nullptr;
}

[[gnu::noinline]] static void rotate_disk_general(RotationState &rot, DriveState *drive);

// A read commit within one table step, the head on a sized track: the bits
// in one add, the head one byte on, the next byte's due clock and the SYNC
// across the new byte's edges, all from locals (a byte store to the drive
// state would reload the rotation state after it).
void rotation_rotate_disk(DriveState *drive)
{
    RotationState &rot = rotation[drive->unit & 3];
    drive->rotation_polled = 0;
    const uint32_t clk = *drive->clk;
    const uint32_t delta = clk - rot.last_clk;
    const uint32_t size = drive->track_size;
    const uint32_t offset = drive->head_offset;
    if (delta >= ROT_ENTRIES || rot.rotation_mode == 0 || rot.mode_change != 0 || offset >= size) [[unlikely]] {
        rotate_disk_general(rot, drive);
        return;
    }
    const uint32_t *fixed = rot.zone_fixed;
    const uint32_t sum = fixed[delta] + rot.fraction_accum;
    uint32_t bits = rot.accum_bits + (sum >> 16);
    if (bits < 8) {
        // nothing is committed: the next call counts these cycles again
        rot.bit_count = bits;
        return;
    }
    const uint32_t fraction = sum & 0xffff;
    uint32_t head = offset + (bits >> 3);
    if (head >= size) {
        head -= size;
        if (head >= size) {
            head %= size;
        }
    }
    bits &= 7;
    const uint32_t need = 8 - bits;
    uint32_t cycles = rot.zone_first[need][fraction >> 12];
    while (cycles < ROT_ENTRIES - 1 && fixed[cycles] + fraction < need << 16) {
        cycles++;
    }
    uint32_t gen = rot.gen + 1;
    if (gen == 0) {
        gen = 1; // 0 is the SYNC cache's "none"
    }
    const uint8_t *track = drive->track_data;
    const uint32_t sync = drive->attach_clk != 0 ? SYNC_NEVER : sync_threshold_at(track, size, head);
    rot.gen = gen;
    rot.fraction_accum = fraction;
    rot.accum_bits = bits;
    rot.bit_count = bits;
    rot.last_clk = clk;
    drive->head_offset = head;
    drive->rotation_from = clk;
    drive->rotation_due = cycles;
    drive->gcr_read = track[head];
    // no look is pending here
    if (sync == SYNC_NEVER || bits < sync) {
        drive->byte_ready_edge = 1;
        drive->byte_ready_level = 1;
    }
}

// Any commit: several table steps, write mode, a change of mode, a track
// no image has sized.
static void rotate_disk_general(RotationState &rot, DriveState *drive)
{
    uint32_t fraction;
    const uint32_t new_bits = bits_after(rot, *drive->clk - rot.last_clk, &fraction);
    rot.bit_count = rot.accum_bits + new_bits;
    if (rot.bit_count < 8) {
        // nothing is committed: the next call counts these cycles again
        return;
    }
    rot.fraction_accum = fraction;
    rot.accum_bits = rot.bit_count;
    rot.last_clk = *drive->clk;

    const uint32_t size = drive->track_size;
    if (size == 0) {
        // a track no image has sized: nothing to read or write
        rot.accum_bits &= 7;
        rot.mode_change = 0;
        rot.rotation_mode = drive->read_write_mode ? 1 : 0;
        rot.bit_count = rot.accum_bits;
        update_due(rot, drive);
        return;
    }
    uint8_t *track = drive->track_data;
    if (drive->head_offset >= size) {
        drive->head_offset %= size;
    }

    if (rot.mode_change) {
        if (rot.rotation_mode == 0) {
            drive->track_dirty = 1;
            track[drive->head_offset] = drive->write_latch;
            drive->head_offset = (drive->head_offset + 1) % size;
        } else {
            drive->head_offset = (drive->head_offset + 1) % size;
            drive->gcr_read = track[drive->head_offset];
        }
        rot.accum_bits -= 8;
        rot.mode_change = 0;
        rot.rotation_mode = drive->read_write_mode ? 1 : 0;
    }

    if (rot.rotation_mode == 0) {
        drive->track_dirty = 1;
        while (rot.accum_bits >= 8) {
            track[drive->head_offset] = drive->write_latch;
            drive->head_offset = (drive->head_offset + 1) % size;
            rot.accum_bits -= 8;
        }
    } else {
        drive->head_offset += rot.accum_bits / 8;
        if (drive->head_offset >= size) {
            drive->head_offset %= size;
        }
        drive->gcr_read = track[drive->head_offset];
        rot.accum_bits &= 7;
    }
    rot.bit_count = rot.accum_bits;
    update_due(rot, drive);
    // no look is pending here
    if (!sync_at_bit_count(rot, drive)) {
        drive->byte_ready_edge = 1;
        drive->byte_ready_level = 1;
    }
}

void rotation_read_byte_changed(DriveState *drive)
{
    const uint32_t clk = *drive->clk;
    if (drive->attach_clk != 0) {
        if (clk - drive->attach_clk < 1800000) {
            drive->gcr_read = 0;
        } else {
            drive->attach_clk = 0;
        }
        return;
    }
    if (drive->attach_detach_clk != 0) {
        if (clk - drive->attach_detach_clk < 1200000) {
            drive->gcr_read = 0;
        } else {
            drive->attach_detach_clk = 0;
        }
        return;
    }
    if (drive->byte_ready_active == DRIVE_BYTE_READY_ROTATING) {
        rotation_rotate_if_due(drive);
    }
}

// --- state

void rotation_reset(DriveState *drive)
{
    RotationState &rot = rotation[drive->unit & 3];
    settle_poll(rot, drive);
    select_zone(rot, 0);
    rot.fraction_accum = 0;
    rot.accum_bits = 0;
    rot.bit_count = 0; // the SYNC of the bits before goes with them
    rot.mode_change = 0;
    rot.rotation_mode = 1;
    rot.last_clk = *drive->clk;
    update_due(rot, drive);
}

void rotation_speed_zone_set(unsigned int zone, unsigned int unit)
{
    state_changing(unit);
    select_zone(rotation[unit & 3], zone & 3);
    state_changed(unit);
}

void rotation_rotate_disk_mode(unsigned int unit) { rotation[unit & 3].mode_change = 1; }

void rotation_overflow_callback(uint32_t amount, unsigned int unit)
{
    rotation[unit & 3].last_clk -= amount;
    DriveState *drive = drive_of_unit(unit);
    if (drive) {
        drive->rotation_from -= amount;
        drive->rotation_poll_clk -= amount;
    }
}

void rotation_table_get(uint32_t *zone_index)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        zone_index[i] = rotation[i].zone * ROT_ENTRIES;
        DriveContext *context = drive_context[i];
        if (context && context->drive) {
            DriveState *d = context->drive;
            d->snap_fraction_accum = rotation[i].fraction_accum;
            d->snap_accum_bits = rotation[i].accum_bits;
            d->snap_mode_change = rotation[i].mode_change;
            d->snap_rotation_mode = rotation[i].rotation_mode;
            d->snap_last_clk = rotation[i].last_clk;
        }
    }
}

void rotation_table_set(const uint32_t *zone_index)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        select_zone(rotation[i], (zone_index[i] / ROT_ENTRIES) & 3);
        DriveContext *context = drive_context[i];
        if (context && context->drive) {
            DriveState *d = context->drive;
            d->rotation_polled = 0;
            rotation[i].fraction_accum = d->snap_fraction_accum & 0xffff;
            rotation[i].accum_bits = d->snap_accum_bits;
            rotation[i].mode_change = d->snap_mode_change;
            rotation[i].rotation_mode = d->snap_rotation_mode;
            rotation[i].last_clk = d->snap_last_clk;
            rotation[i].bit_count = rotation[i].accum_bits;
            update_due(rotation[i], d);
        }
    }
}
