/*
 * The virtual drive: CBM DOS carried out directly on the sectors of a disk
 * image, without running drive code. One Vdrive per unit 8-11 (owned by the
 * attach layer), or a temporary one (unit 100) for tools.
 *
 * Layout of the disk the drive reads and writes: the BAM per format
 * (vdrive-bam.cpp), the directory chain with eight 32-byte entries per
 * block (vdrive-dir.cpp), file chains whose blocks carry a two-byte link,
 * and relative files with side sectors (vdrive-rel.cpp). Results inside the
 * drive are CBM DOS error numbers; the serial handlers return KERNAL status
 * bits.
 */
#pragma once

#include <cstdint>

struct DiskImage;
struct Snapshot;

enum VdriveFormat {
    VDRIVE_FORMAT_1541 = 0,
    VDRIVE_FORMAT_1571 = 1,
    VDRIVE_FORMAT_1581 = 2,
    VDRIVE_FORMAT_8050 = 3,
    VDRIVE_FORMAT_8250 = 4,
    VDRIVE_FORMAT_2040 = 5,
};

enum VdriveBufferMode {
    VDRIVE_BUFFER_FREE = 0,
    VDRIVE_BUFFER_DIRECTORY_READ = 1,
    VDRIVE_BUFFER_SEQUENTIAL = 2,
    VDRIVE_BUFFER_MEMORY = 3, // '#' direct-access buffer
    VDRIVE_BUFFER_RELATIVE = 4,
    VDRIVE_BUFFER_COMMAND = 5,
};

// DOS error numbers the drive sets.
enum {
    VDRIVE_OK = 0,
    VDRIVE_SCRATCHED = 1,
    VDRIVE_MEMORY_READ = 4, // the error channel delivers the M-R reply
    VDRIVE_WRITE_ERROR = 25,
    VDRIVE_WRITE_PROTECT = 26,
    VDRIVE_SYNTAX = 30,
    VDRIVE_SYNTAX_COMMAND = 31,
    VDRIVE_SYNTAX_LONG = 32,
    VDRIVE_SYNTAX_NO_NAME = 34,
    VDRIVE_RECORD_NOT_PRESENT = 50,
    VDRIVE_OVERFLOW_IN_RECORD = 51,
    VDRIVE_FILE_TOO_LARGE = 52,
    VDRIVE_WRITE_FILE_OPEN = 60,
    VDRIVE_FILE_NOT_OPEN = 61,
    VDRIVE_FILE_NOT_FOUND = 62,
    VDRIVE_FILE_EXISTS = 63,
    VDRIVE_NO_BLOCK = 65,
    VDRIVE_ILLEGAL_TRACK_SECTOR = 66,
    VDRIVE_NO_CHANNEL = 70,
    VDRIVE_DISK_FULL = 72,
    VDRIVE_DOS_VERSION = 73,
    VDRIVE_NOT_READY = 74,
};

constexpr unsigned int VDRIVE_CHANNELS = 16;
constexpr unsigned int VDRIVE_LISTING_SIZE = 10240;
constexpr unsigned int VDRIVE_LISTING_LIMIT = 10176;
constexpr unsigned int VDRIVE_TEMPORARY_UNIT = 100;

// Directory entry bytes.
enum {
    VDRIVE_DE_TYPE = 2,
    VDRIVE_DE_TRACK = 3,
    VDRIVE_DE_SECTOR = 4,
    VDRIVE_DE_NAME = 5,
    VDRIVE_DE_SS_TRACK = 21,
    VDRIVE_DE_SS_SECTOR = 22,
    VDRIVE_DE_RECORD_LENGTH = 23,
    VDRIVE_DE_REPLACE_TRACK = 28,
    VDRIVE_DE_REPLACE_SECTOR = 29,
    VDRIVE_DE_BLOCKS_LO = 30,
    VDRIVE_DE_BLOCKS_HI = 31,
};

struct VdriveBuffer {
    int mode;              // VdriveBufferMode
    int access;            // CbmdosAccessMode; command channel: 1 while collecting
    uint8_t *data;         // one block, or the listing
    uint8_t *entry;        // the channel's own copy of its directory entry, or null
    unsigned int pos;      // next byte in data
    unsigned int track, sector; // block held in data
    unsigned int end;      // listing/buffer/command: last valid; REL: last data byte of the record
    unsigned int record;   // REL: current record from 0
    uint8_t *ss_blocks;    // REL: side sectors, six blocks per group
    uint8_t *ss_tracks, *ss_sectors, *ss_changed;
    unsigned int ss_groups; // REL: groups held in ss_blocks
    int ss_valid;          // REL: side-sector tables complete
    uint8_t *sss_block;    // REL: super side sector
    uint8_t sss_track, sss_sector;
    uint8_t *next_data;    // REL: the block after data
    unsigned int next_track, next_sector;
    unsigned int record_count;
    unsigned int record_end;
    unsigned int record_length; // REL
    uint8_t flags;
    uint8_t sss_changed;
    uint8_t entry_track, entry_sector, entry_slot;
    uint8_t entry_copy[32]; // storage behind entry
    unsigned int chain_blocks; // sequential: blocks of the chain walked so far
    uint8_t chain_visited[1024]; // sequential read: the chain's blocks, by sector index
    unsigned int data_index;   // REL: number of the data block in data
    int data_valid;            // REL: data holds that block
    unsigned int data_blocks;  // REL: data blocks of the file
    unsigned int ss_count;     // REL: side sectors in use
    uint8_t *held;             // append: the old last block, linked on, written at the close
    unsigned int held_track, held_sector;
};

struct Vdrive {
    DiskImage *image;
    int format;
    int unit;
    int header_track, header_sector;
    int name_offset, id_offset;
    int directory_track, directory_sector;
    int track_count;
    uint8_t bam[5 * 256];
    VdriveBuffer channels[VDRIVE_CHANNELS];
    uint8_t dir_block[256];
    int search_slot;
    int search_length;
    uint8_t search_pattern[16];
    int search_type;
    int search_track, search_sector;
    int scratched_count;
    uint8_t mem_reply[256];
    int mem_reply_length;
    int pending_error; // this drive's error not yet cleared by an OK
    unsigned int pending_track, pending_sector;
    uint8_t last_found[32]; // the entry the last directory search found
    uint8_t dir_visited[1024]; // directory blocks of the current search, by sector index
};

// --- core (vdrive.cpp)
void vdrive_init(void);
int vdrive_device_setup(Vdrive *vdrive, unsigned int unit);
void vdrive_free_buffers(Vdrive *vdrive);
void vdrive_close_all_channels(Vdrive *vdrive);
int vdrive_attach_image(DiskImage *image, unsigned int unit, Vdrive *vdrive);
void vdrive_detach_image(DiskImage *image, unsigned int unit, Vdrive *vdrive);
void vdrive_set_geometry(Vdrive *vdrive);
int vdrive_disk_half(int format);
int vdrive_sectors_on_track(int format, unsigned int track);
void vdrive_set_last_read(unsigned int track, unsigned int sector, const uint8_t *block);
void vdrive_get_last_read(unsigned int *track, unsigned int *sector, uint8_t **block);
// Sectors of the image's tracks 1..track_count: the cap of every chain walk.
unsigned int vdrive_total_sectors(const Vdrive *vdrive);
// 1 when track/sector lie on the image.
int vdrive_sector_valid(const Vdrive *vdrive, unsigned int track, unsigned int sector);
int vdrive_read_sector(Vdrive *vdrive, uint8_t *buffer, unsigned int track, unsigned int sector);
int vdrive_write_sector(Vdrive *vdrive, const uint8_t *buffer, unsigned int track, unsigned int sector);

// --- BAM (vdrive-bam.cpp)
int vdrive_bam_read(Vdrive *vdrive);
int vdrive_bam_reread(unsigned int unit);
int vdrive_bam_write(Vdrive *vdrive);
int vdrive_bam_allocate(int format, uint8_t *bam, unsigned int track, unsigned int sector);
int vdrive_bam_free(int format, uint8_t *bam, unsigned int track, unsigned int sector);
uint8_t *vdrive_bam_track_entry(int format, uint8_t *bam, unsigned int track);
int vdrive_bam_alloc_first_free(Vdrive *vdrive, uint8_t *bam, unsigned int *track, unsigned int *sector);
int vdrive_bam_alloc_next_free(Vdrive *vdrive, uint8_t *bam, unsigned int *track, unsigned int *sector);
int vdrive_bam_claim_chain(Vdrive *vdrive, unsigned int track, unsigned int sector);
void vdrive_bam_clear_tracks(int format, uint8_t *bam);
void vdrive_bam_create(Vdrive *vdrive, const uint8_t *name, const uint8_t *id);
int vdrive_bam_free_blocks(Vdrive *vdrive);
int vdrive_bam_get_disk_id(unsigned int unit, uint8_t *id);
int vdrive_bam_set_disk_id(unsigned int unit, const uint8_t *id);
// 1 when the sector is free in the BAM copy, 0 used, -1 no entry.
int vdrive_bam_is_free(Vdrive *vdrive, unsigned int track, unsigned int sector);

// --- directory (vdrive-dir.cpp)
int vdrive_dir_find_first_slot(Vdrive *vdrive, const uint8_t *pattern, int length, int type);
uint8_t *vdrive_dir_find_next_slot(Vdrive *vdrive);
int vdrive_dir_entry_matches(const uint8_t *slot, const uint8_t *pattern, int length, int type);
uint8_t *vdrive_dir_new_sector(Vdrive *vdrive, unsigned int track, unsigned int sector);
void vdrive_dir_new_entry(VdriveBuffer *channel, const uint8_t *name, unsigned int length, int type);
void vdrive_dir_remove_entry(Vdrive *vdrive, const uint8_t *entry);
void vdrive_dir_free_chain(Vdrive *vdrive, unsigned int track, unsigned int sector);
int vdrive_dir_create_listing(Vdrive *vdrive, const uint8_t *pattern, int length, int type, uint8_t *buffer);
void vdrive_dir_a0_to_space(uint8_t *bytes, unsigned int count);

// --- serial interface (vdrive-iec.cpp)
int vdrive_iec_attach(unsigned int unit, const char *name);
int vdrive_iec_open(Vdrive *vdrive, const uint8_t *name, unsigned int length, unsigned int secondary);
int vdrive_iec_read(Vdrive *vdrive, uint8_t *data, unsigned int secondary);
int vdrive_iec_write(Vdrive *vdrive, uint8_t data, unsigned int secondary);
int vdrive_iec_close(Vdrive *vdrive, unsigned int secondary);
void vdrive_iec_flush(Vdrive *vdrive, unsigned int secondary);
void vdrive_iec_listen(Vdrive *vdrive, unsigned int secondary);
int vdrive_iec_update_dirent(Vdrive *vdrive, unsigned int secondary);
int vdrive_iec_write_block(Vdrive *vdrive, VdriveBuffer *channel, int amount);
constexpr int VDRIVE_WRITE_BLOCK_FULL = -1; // amount: full block, more follows

// --- command and error channel (vdrive-command.cpp)
int vdrive_command_execute(Vdrive *vdrive, const uint8_t *bytes, unsigned int length);
void vdrive_command_set_error(Vdrive *vdrive, int number, unsigned int track, unsigned int sector);
int vdrive_command_format(Vdrive *vdrive, const char *text);
int vdrive_command_validate(Vdrive *vdrive);
int vdrive_command_initialize(Vdrive *vdrive);
int vdrive_command_memory_read(Vdrive *vdrive, unsigned int address, unsigned int count);
int vdrive_command_block_parameters(const char *text, int *values);

// --- relative files (vdrive-rel.cpp)
int vdrive_rel_open(Vdrive *vdrive, unsigned int secondary, int record_length, const uint8_t *name,
                    unsigned int name_length, const uint8_t *found);
int vdrive_rel_read(Vdrive *vdrive, uint8_t *data, unsigned int secondary);
int vdrive_rel_write(Vdrive *vdrive, uint8_t data, unsigned int secondary);
int vdrive_rel_close(Vdrive *vdrive, unsigned int secondary);
void vdrive_rel_next_record(Vdrive *vdrive, unsigned int secondary);
int vdrive_rel_position(Vdrive *vdrive, unsigned int secondary, unsigned int low, unsigned int high,
                        unsigned int position);
int vdrive_rel_max_blocks(int format);

// --- tools and snapshots (vdrive-internal.cpp, vdrive-snapshot.cpp)
Vdrive *vdrive_internal_open_disk_image(const char *name, unsigned int unit, int read_only);
int vdrive_internal_close_disk_image(Vdrive *vdrive);
int vdrive_internal_create_format_disk_image(const char *name, const char *format, int type);
int vdrive_internal_format_disk_image(const char *name, const char *format);
int vdrive_snapshot_module_write(Snapshot *s, int first_unit);
int vdrive_snapshot_module_read(Snapshot *s, int first_unit);

// The log channels of the drive's parts.
extern int vdrive_log, vdrive_command_log, vdrive_dir_log, vdrive_iec_log, vdrive_internal_log,
    vdrive_rel_log, vdrive_snapshot_log;
