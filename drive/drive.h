/*
 * True drive emulation: the four drive units 8 to 11 (unit index 0 to 3).
 *
 * Every unit is a whole drive: its own 6502 on its own clock, its memory
 * map and ROM copy, its chips and, for the GCR drives, a turning disk. A
 * unit runs only when the computer asks it to catch up with the main clock
 * (when it touches the bus, and once per frame).
 */
#pragma once

#include <cstdint>

struct CiaContext;
struct ViaContext;
struct RiotContext;
struct IeeeDriveBusOps;
struct DriveCpuContext;
struct DriveCpuMemory;
struct DriveState;
struct DiskImage;
struct GcrImage;
struct MonitorInterface;
struct Snapshot;
struct InterruptStatus;

enum {
    DRIVE_TYPE_NONE = 0,
    DRIVE_TYPE_1001 = 1001,
    DRIVE_TYPE_1541 = 1541,
    DRIVE_TYPE_1541II = 1542,
    DRIVE_TYPE_1551 = 1551,
    DRIVE_TYPE_1570 = 1570,
    DRIVE_TYPE_1571 = 1571,
    DRIVE_TYPE_1573 = 1573,
    DRIVE_TYPE_1581 = 1581,
    DRIVE_TYPE_2031 = 2031,
    DRIVE_TYPE_2040 = 2040,
    DRIVE_TYPE_3040 = 3040,
    DRIVE_TYPE_4040 = 4040,
    DRIVE_TYPE_8050 = 8050,
    DRIVE_TYPE_8250 = 8250,
};

constexpr int DRIVE_NUM = 4;
// The disk rotates while motor (4) and byte-ready (2) are both on.
constexpr int DRIVE_BYTE_READY_ROTATING = 6;

// One per unit, zeroed at start-up and never moved. The computer's side
// reads enabled and type; every chip context exists whatever the type.
struct DriveContext {
    int enabled;         // the unit's true drive emulation runs
    int type;            // DRIVE_TYPE_*; the setting "Drive%iType"
    CiaContext *cia1571; // the 1570/1571/1573's CIA, else null
    CiaContext *cia1581; // the 1581's CIA, else null
    int unit;            // 0 to 3
    uint32_t *clk;       // drive_clk[unit]
    DriveState *drive;
    DriveCpuContext *cpu;
    DriveCpuMemory *cpu_memory;
    ViaContext *via1d1541; // VIA1 of the 1541 family
    ViaContext *via2;      // the mechanics VIA of the GCR drives
    ViaContext *via1d2031; // the 2031's VIA1 on the IEEE-488 bus
    RiotContext *riot1;    // the IEEE drives' data lines
    RiotContext *riot2;    // the IEEE drives' handshake lines, ATN, LEDs
    const IeeeDriveBusOps *func; // how the unit drives the IEEE-488 bus
};

// Mechanics, settings and ROM copy of one unit. Clocks are drive clocks;
// 0 in a clock field means none.
struct DriveState {
    int unit;
    uint32_t *clk;
    DriveContext *context; // the owner; its enabled and type are the unit's
    int led_status;        // bit 0 the LED, bit 1 the second LED of a dual drive
    uint32_t led_last_change_clk;
    uint32_t led_last_uiupdate_clk;
    uint32_t led_active_ticks;
    uint32_t led_last_pwm;
    int current_half_track; // track t is half-track 2t
    int side;
    int idling_method; // 0 none, 1 skip cycles, 2 trap idle
    uint8_t rom_idle_save[8];
    int byte_ready_edge;  // as the chips see it
    int byte_ready_level; // as the CPU's V flag sees it
    uint8_t disk_id[2];
    int track_dirty;
    uint8_t write_latch;
    uint8_t *track_data;
    uint32_t track_size;
    uint32_t head_offset;
    int read_write_mode;   // 0 write, non-zero read
    int byte_ready_active; // bit 1 byte-ready enable, bit 2 motor
    int clock_frequency;   // 1 or 2 MHz
    uint32_t attach_clk;
    uint32_t detach_clk;
    uint32_t attach_detach_clk;
    uint8_t gcr_read;
    uint32_t snap_accum_bits;
    uint32_t snap_fraction_accum;
    uint32_t snap_mode_change;
    uint32_t snap_rotation_mode;
    uint32_t snap_last_clk;
    // the disk's next byte: it completes rotation_due cycles after
    // rotation_from; a look before that only counts bits towards SYNC,
    // made when SYNC is read, with the clock of the last such look (from
    // and due apart: a commit stores both, and side by side they would be
    // packed into a vector register first)
    uint32_t rotation_from;
    uint32_t rotation_poll_clk;
    uint32_t rotation_due;
    int rotation_polled;
    int old_led_status;
    int old_half_track;
    int gcr_image_loaded;
    // a sector image attached while the true drive is off: its GCR tracks are
    // encoded when the drive first needs them
    int gcr_pending;
    int read_only;
    int extend_image_policy; // 0 never, 1 ask, 2 on access
    int parallel_cable;
    int ask_extend_disk_image;
    int log;
    DiskImage *image;
    GcrImage *gcr;
    uint8_t *drive_ram2;
    uint8_t *drive_ram4;
    uint8_t *drive_ram6;
    uint8_t *drive_ram8;
    uint8_t *drive_ramA;
    int drive_ram2_enabled;
    int drive_ram4_enabled;
    int drive_ram6_enabled;
    int drive_ram8_enabled;
    int drive_ramA_enabled;
    int profdos;
    uint16_t rom_start; // lowest address fetched straight from rom
    uint8_t rom[0x8000]; // $8000-$FFFF as the drive sees it
};

// --- units

// Null while a unit has no context.
extern DriveContext *drive_context[DRIVE_NUM];
extern uint32_t drive_clk[DRIVE_NUM];
extern InterruptStatus *drive_int_status[DRIVE_NUM];
extern int drive_true_emulation;
extern int drive_init_was_called;
extern int drive_led_colour[DRIVE_NUM];
// Set when drive init found no DOS ROM at all: the bus stays with the
// virtual drives whatever "DriveTrueEmulation" says.
extern int drive_rom_none_loaded;

// Allocates the four drive contexts; runs before the settings are registered.
void drive_setup_contexts(void);
void drivecpu_early_init_all(void);
void drive_shutdown(void);
// 0, or -1 when no drive ROM could be loaded.
int drive_init(void);
void drive_reset(void);
int drive_enable(DriveContext *drive);
void drive_disable(DriveContext *drive);
int drive_change_type(int type, DriveContext *drive);
void drive_set_led_colour(int type, int unit);
uint32_t drive_set_half_track(int half_track, DriveState *drive);
void drive_move_head(int step, DriveState *drive);
uint32_t drive_update_track_size(DriveState *drive);
void drive_gcr_data_writeback(DriveState *drive);
void drive_update_ui_status(void);
// Once per frame.
void drive_vsync_hook(void);
void drive_register_clk_overflow_callbacks(void);
void drive_put_disk_id(const uint8_t *id, unsigned int track, unsigned int sector, DriveContext *drive);
void drive_put_last_read(unsigned int track, unsigned int sector, const uint8_t *buffer, DriveContext *drive);
// The question "Extend image to 40-track format?": 1 yes, 0 no. Null puts
// the user interface's box back.
void drive_set_extend_image_query(int (*query)(void));

// --- drive CPUs

// Run one drive's CPU (every enabled drive's) up to the main clock value.
void drivecpu_execute(DriveContext *drive, uint32_t clock);
void drivecpu_execute_all(uint32_t clock);
// The main clock was moved back by amount: the drives' sync clocks follow.
void drivecpu_prevent_clk_overflow_all(uint32_t amount);
MonitorInterface *drivecpu_monitor_interface_get(int drive);

// --- settings and type rules

int drive_resources_init(void);
void drive_resources_shutdown(void);
int drive_cmdline_options_init(void);
void drive_set_machine_parameter(int cycles_per_second);
int drive_check_bus_iec(int type);
int drive_check_bus_ieee(int type);
int drive_check_bus_tcbm(int type);
int drive_check_ieee_controller(int type);
int drive_check_dual(int type);
int drive_check_expansion2000(int type);
int drive_check_expansion4000(int type);
int drive_check_expansion6000(int type);
int drive_check_expansion8000(int type);
int drive_check_expansionA000(int type);
int drive_check_parallel_cable(int type);
int drive_check_extend_policy(int type);
int drive_check_idle_method(int type);
int drive_check_bus(int type, int unit, int bus_mask);
int drive_check_type(int type, int unit);

// --- images and ROMs

int drive_image_attach(DiskImage *image, unsigned int unit);
int drive_image_detach(DiskImage *image, unsigned int unit);

// --- the parallel cable on CIA2's port B and its PC handshake line

void parallel_cable_cpu_write(uint8_t value);
uint8_t parallel_cable_cpu_read(void);
void parallel_cable_cpu_pulse(void);
void parallel_cable_cpu_undump(uint8_t value);
void parallel_cable_cpu_execute(void);

// --- snapshot: "DRIVE" and the per-unit modules

int drive_snapshot_write_module(Snapshot *s, int save_disks, int save_roms);
int drive_snapshot_read_module(Snapshot *s);
