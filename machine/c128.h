/*
 * The machine layer of the C128: the chip contexts, the machine's timing
 * (PAL or NTSC), the fixed orders in which the machine's modules register
 * settings and options, initialise, reset and shut down, the machine's own
 * settings, the machine snapshot, and the hooks that generic code asks of
 * "the machine".
 */
#pragma once

#include <cstdint>

struct CiaContext;
struct TpiContext;
struct VideoCanvas;
struct Snapshot;

// --- contexts and timing

struct MachineContext {
    CiaContext *cia1; // $DC00, IRQ
    CiaContext *cia2; // $DD00, NMI
    TpiContext *tpi;  // the IEEE-488 cartridge's
};
extern MachineContext machine_context;

enum { MACHINE_SYNC_PAL = -1, MACHINE_SYNC_NTSC = -2 };

struct MachineTiming {
    uint32_t cycles_per_line;
    int32_t cycles_per_frame;
    int32_t cycles_per_second;
    double frames_per_second;
    uint32_t screen_lines;
};
// Zero until the first timing change (the factory value of
// "MachineVideoStandard").
extern MachineTiming machine_timing;

// --- life cycle
void machine_c128_setup_context(void);
int machine_resources_register(void);
int machine_cmdline_options_register(void);
void machine_resources_free(void);

int machine_c128_init(void);
void machine_c128_reset(void);
void machine_c128_powerup(void);
void machine_c128_shutdown(void);
// Once per frame, from frame pacing.
void machine_c128_vsync_hook(void);

// -1 PAL, -2 NTSC; tells every module, then hard-resets.
void machine_change_timing(int timing);
int machine_get_cycles_per_second(void);
// The raster position of the main clock, for the monitor.
void machine_get_line_cycle(unsigned int *line, unsigned int *cycle, double *frame_position);

struct Screenshot;
struct VideoCanvas;
// The picture of one of the machine's two canvases; -1 for any other canvas.
int machine_screenshot(Screenshot *screenshot, VideoCanvas *canvas);

// -1: this machine plays no PSID files.
int machine_autodetect_psid(const char *name);

// Runs the VIC-IIe's alarms due at the main clock minus cycles, so the chip
// has caught up before a bus access.
void machine_handle_pending_alarms(int cycles);
// The VIC-IIe recomputes its memory pointers.
void machine_update_memory_ptrs(void);
void machine_set_restore_key(int pressed);
int machine_has_restore_key(void);
int machine_num_keyboard_mappings(void);
// The file type byte given to T64 program entries.
uint8_t machine_tape_type_default(void);

// --- the machine's own settings and options
int machine_settings_register(void);
void machine_settings_free(void);
int machine_options_register(void);

// --- snapshot "C128"
int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);

// --- hooks of generic code

// Registers the video render modes; runs before the rest of the machine init.
void machine_video_init(void);
// The colour and host video settings; a step of the machine's settings.
int machine_video_resources_register(void);

// --- drive hooks: each asks the drive families in a fixed order
struct DriveContext;
struct DiskImage;

// OR of every family's result: negative when any failed.
int machine_drive_resources_register(void);
void machine_drive_resources_free(void);
int machine_drive_cmdline_options_register(void);
void machine_drive_init(DriveContext *drive);
void machine_drive_shutdown(DriveContext *drive);
void machine_drive_reset(DriveContext *drive);
void machine_drive_mem_init(DriveContext *drive, int type);
void machine_drive_setup_context(DriveContext *drive);
void machine_drive_idling_method(unsigned int unit);
void machine_drive_vsync_hook(void);
void machine_drive_rom_load(void);
void machine_drive_rom_setup_image(unsigned int unit);
// 0 from the first family whose drive type it is, else -1.
int machine_drive_rom_read(int type, uint16_t address, uint8_t *data);
int machine_drive_rom_check_loaded(int type);
void machine_drive_rom_do_checksum(unsigned int unit);
// -1 at the first part that fails; the later ones are not touched.
int machine_drive_snapshot_read(DriveContext *drive, Snapshot *s);
int machine_drive_snapshot_write(DriveContext *drive, Snapshot *s);
// Both controllers are offered the image; 0 when either took it.
int machine_drive_image_attach(DiskImage *image, unsigned int unit);
int machine_drive_image_detach(DiskImage *image, unsigned int unit);
// The unit lets go of its bus lines.
void machine_drive_port_default(DriveContext *drive);
// Changed GCR tracks go back to the images.
void machine_drive_flush(void);

// "VirtualDevices" changed: tells the serial bus whether traps serve it.
void machine_bus_status_virtualdevices_set(unsigned int enable);
// The serial bus lines start released.
void machine_bus_init(void);
// For the serial traps and the IEEE-488 trap level together; null clears.
void machine_bus_attention_callback_set(void (*callback)(void));
void machine_bus_eof_callback_set(void (*callback)(void));
// True drive emulation, and a unit's drive, switched on or off.
void machine_bus_status_truedrive_set(unsigned int enable);
void machine_bus_status_drivetype_set(unsigned int unit, unsigned int enable);
// Units below 8 and units that are neither real nor raw devices.
int machine_bus_device_is_local(unsigned int unit);
int machine_bus_device_is_real(unsigned int unit);
// One 256-byte block of a unit through the bus; 0.
int machine_bus_read_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buffer);

// 0 when a second SID may sit at address, else -1.
int machine_sid2_check_range(unsigned int address);

// The datasette's read pulse and sense switch.
void machine_tape_trigger_flux_change(void);
void machine_tape_set_tape_sense(int sense);
// The user-port printer's busy line: a FLAG edge of CIA2.
void machine_printer_userport_busy(int value);
// The printer interfaces of this machine: serial units 4 and 5 and the
// user-port printer.
int machine_printer_resources_register(void);
int machine_printer_cmdline_options_register(void);
void machine_printer_init(void);
void machine_printer_serial_shutdown(void);

// The ROM settings a ROM set holds, in their order; ends with null.
extern const char *const machine_romset_resources_list[];
void machine_romset_init(void);
// The ROM-set file and archive operations over that list.
int machine_romset_file_load(const char *name);
int machine_romset_file_save(const char *name);
char *machine_romset_file_list(void);
int machine_romset_archive_item_create(const char *name);

// C64-mode ROM access; the traps patch only the trap copy.
uint8_t c64rom_trap_read(uint16_t address);
void c64rom_trap_store(uint16_t address, uint8_t value);

// The hooks of C64-only RAM expansions that the shared code calls.
void c128mem_c64_256k_io_store_stub(uint16_t address, uint8_t value);
uint8_t c128mem_c64_256k_io_read_stub(uint16_t address);
uint8_t c128mem_c64_256k_ram_read_stub(uint16_t address);
void c128mem_c64_256k_ram_store_stub(uint16_t address, uint8_t value);
uint8_t c128mem_ramexp2_ram_read_stub(uint16_t address);
void c128mem_ramexp2_ram_store_stub(uint16_t address, uint8_t value);
uint8_t c128mem_ramexp3_ram_read_stub(uint16_t address);
void c128mem_ramexp3_ram_store_stub(uint16_t address, uint8_t value);
void c128mem_c64_256k_vicbank_stub(int bank);

// --- test seam
// Forgets the timing, the video standard and the raster alarm, so a test
// starts like a fresh program.
void machine_c128_reset_state(void);
void machine_settings_reset_state(void);
