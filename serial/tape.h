/*
 * The tape unit (device 1): the attached tape image, a T64 archive or a TAP
 * pulse recording, behind one interface (open, select a file, read its
 * data, describe it), and the KERNAL traps that load T64 files directly
 * into RAM. The traps stay installed except while a TAP is attached: then
 * the datasette plays the pulses and the ROM's own tape routine reads them.
 */
#pragma once

#include <cstdint>

struct KernalTrap;
struct Snapshot;

// The KERNAL's tape locations, its trap rows and the pulse lengths in cycles.
struct TapeInitParams {
    uint16_t buffer_pointer_address;
    uint16_t status_address;
    uint16_t verify_flag_address;
    uint16_t irq_tmp_address; // a 16-bit location the traps set ...
    uint16_t irq_tmp_value;   // ... to this value
    uint16_t start_address_pointer;
    uint16_t end_address_pointer;
    uint16_t keyboard_buffer_address;
    uint16_t keyboard_buffer_count_address;
    const KernalTrap *traps; // ended by a row without a handler
    int pulse_short_min, pulse_short_max;
    int pulse_medium_min, pulse_medium_max;
    int pulse_long_min, pulse_long_max;
};

enum TapeImageKind { TAPE_TYPE_T64 = 0, TAPE_TYPE_TAP = 1 };

struct TapeImage {
    char *name; // null while no tape is attached
    int read_only;
    int kind;     // TapeImageKind
    void *object; // T64Image or TapImage
};

// The shared description of the selected file.
struct TapeFileRecord {
    uint8_t name[17];
    uint8_t type;     // T64: 1 used entry, else 0; TAP: header type 1, 3, 4 or 0
    uint8_t encoding; // 0 T64, 1 CBM TAP file, 2 turbo TAP file
    uint16_t start_addr;
    uint16_t end_addr;
};

// The attached tape of unit 1 (an empty record while none is attached).
extern TapeImage *tape_image_dev1;

// --- the tape image interface
TapeImage *tape_image_new(const char *name, int read_only);
void tape_image_free(TapeImage *image);
int tape_image_open(TapeImage *image);
int tape_image_close(TapeImage *image);
void tape_image_get_header(TapeImage *image, uint8_t *name);
TapeFileRecord *tape_image_get_current_file_record(TapeImage *image);
int tape_image_rewind(TapeImage *image);
int tape_image_seek_to_file(TapeImage *image, int n);
int tape_image_seek_to_next_file(TapeImage *image, int wrap);
int tape_image_read(TapeImage *image, uint8_t *buffer, int count);
int tape_image_create_tap(const char *name);

// --- unit 1
int tape_init(const TapeInitParams *params);
void tape_shutdown(void);
int tape_image_attach(int unit, const char *name);
int tape_image_detach(int unit);
int tape_image_attach_internal(int unit, const char *name);
int tape_image_detach_internal(int unit);
void tape_image_event_playback(int unit, const char *name);
int tape_tap_attached(void);
void tape_traps_install(void);
void tape_traps_remove(void);

// The handlers of the tape trap rows.
int tape_find_header_trap(void);
int tape_receive_trap(void);

// --- snapshot modules "TAPE", "TAPIMAGE" (with save_images) and "DATASETTE"
int tape_snapshot_write_module(Snapshot *s, int save_images);
int tape_snapshot_read_module(Snapshot *s);
int tape_snapshot_write_tapimage(Snapshot *s);
int tape_snapshot_read_tapimage(Snapshot *s);
