/*
 * G64 images.
 *
 * Every offset taken from the file is checked before it is used: track
 * blocks and speed maps lie behind the two tables, a track is written only
 * into the room its block has up to the next block, and track numbers
 * outside the file's table are refused before any entry is read.
 *
 * --- tables
 * --- whole image
 * --- tracks
 * --- sectors
 * --- creation
 */
#include "serial/diskimage/fsimage-gcr.h"

#include <unistd.h>

#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "drive/gcr.h"
#include "serial/diskimage.h"
#include "serial/diskimage/fsimage.h"

// Reads, writes and creates G64 files, in which each track is a block of raw GCR bytes found
// through a table of offsets. A sector read fetches its whole track, from the loaded GcrImage or
// from the file, and searches it; a sector write changes the bytes in that track and writes the
// whole track back. The tables and the last track read stay in a cache hung on the FsImage, which
// the track writer keeps in step with the file. That cache must be dropped with fsimage_gcr_forget
// when the file behind the medium changes. Messages use the channel that fsimage_gcr_init opens.
static LogChannel gcr_log = LOG_CHANNEL_NONE;

// Two entries for each of 42 tracks: the even ones are whole tracks, and the odd ones between them
// are used here only to find where blocks end.
static constexpr unsigned int G64_MAX_ENTRIES = 84;
// The length reported for a track that has no block in the file.
static constexpr unsigned int EMPTY_TRACK_SIZE = 6250;

// --- tables

struct G64Tables {
    unsigned int entries;  // from the header, 70..84
    // 0 marks a track with no block.
    uint32_t offsets[G64_MAX_ENTRIES];
    // A value below 4 is the zone of the whole track; anything else is the file offset of a packed
    // speed map.
    uint32_t speeds[G64_MAX_ENTRIES];
    long tables_end;       // first byte behind the speed table
};

static uint32_t get_le32(const uint8_t *p)
{
    // The top byte is widened before the shift, as a value of 0x80 or more moved up 24 bits would
    // not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

static void put_le32(uint8_t *p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

static int read_tables(FILE *f, G64Tables *tables)
{
    uint8_t header[G64_HEADER_LENGTH];
    // The entry count is checked before use, because it sets how much is read into raw and where
    // the speed table starts.
    if (fsimage_read_at(f, 0, header, sizeof header) < 0 || header[9] < 70 || header[9] > G64_MAX_ENTRIES) {
        return -1;
    }
    tables->entries = header[9];
    uint8_t raw[8 * G64_MAX_ENTRIES];
    if (fsimage_read_at(f, G64_HEADER_LENGTH, raw, 8 * tables->entries) < 0) {
        return -1;
    }
    for (unsigned int i = 0; i < tables->entries; i++) {
        tables->offsets[i] = get_le32(raw + 4 * i);
        // The speed table follows the offsets that are really there, so its place depends on the
        // count in the file and not on the maximum.
        tables->speeds[i] = get_le32(raw + 4 * (tables->entries + i));
    }
    // With 84 entries the tables take 8 * 84 = 672 bytes behind the header.
    tables->tables_end = G64_HEADER_LENGTH + 8L * tables->entries;
    return 0;
}

// What is kept of the open file: its tables, read at the first use after
// the open and kept current by the track writer (the only writer of the
// tables), and the last track read from it, for the sectors read one by one.
struct G64Cache {
    G64Tables tables;
    unsigned int track; // 0: none
    unsigned int size;
    uint8_t data[GCR_MAX_TRACK_SIZE];
};

static G64Cache *cache_of(FsImage *media)
{
    // The caller must have made sure that media->fd is open. The tables are read into a local
    // first, so a failed read leaves no cache behind and the next call tries again.
    if (media->gcr_cache == nullptr) {
        G64Tables tables;
        if (read_tables(media->fd, &tables) < 0) {
            return nullptr;
        }
        media->gcr_cache = static_cast<G64Cache *>(mem_alloc(sizeof(G64Cache)));
        media->gcr_cache->tables = tables;
        // Marks the track data as empty; without it leftover memory could pass for a track that
        // was read.
        media->gcr_cache->track = 0;
    }
    return media->gcr_cache;
}

void fsimage_gcr_forget(FsImage *media)
{
    // The pointer is cleared as well, so the next cache_of reads the tables afresh. Any G64Cache
    // pointer a caller still holds is dead after this.
    mem_free(media->gcr_cache);
    media->gcr_cache = nullptr;
}

// Whole track t is entry 2 * (t - 1); tracks outside the file's table are refused.
static bool track_in_table(const DiskImage *image, unsigned int track)
{
    // Track 42 gives entry 82, inside the arrays of 84. Callers still compare the entry with the
    // count in the tables, as image->tracks is a separate value.
    return track >= 1 && track <= static_cast<unsigned int>(image->tracks > 0 ? image->tracks : 0)
           && track <= G64_MAX_ENTRIES / 2;
}

// A block or speed map must lie behind the tables.
static bool offset_valid(const G64Tables &tables, uint32_t offset)
{
    // An offset of 0 fails this test too, so callers sort out absent tracks first.
    return static_cast<long>(offset) >= tables.tables_end;
}

static void unpack_speed_map(const uint8_t *packed, uint8_t *zones, unsigned int length)
{
    for (unsigned int i = 0; i < length; i++) {
        // Four zones to a byte, the first in the top two bits: 0xe4 unpacks to 3, 2, 1, 0.
        zones[i] = (packed[i / 4] >> (6 - 2 * (i % 4))) & 3;
    }
}

// Reads the length and the bytes of the block at offset; 0, -1 on a short
// read, -2 on an unsupported length.
static int read_block(FILE *f, uint32_t offset, uint8_t *data, unsigned int *length)
{
    uint8_t raw[2];
    if (fsimage_read_at(f, offset, raw, sizeof raw) < 0) {
        return -1;
    }
    // Low byte first: 0x0c, 0x1e is a length of 7692.
    unsigned int size = raw[0] | (raw[1] << 8);
    // The upper limit protects data, which callers provide with room for GCR_MAX_TRACK_SIZE bytes.
    if (size < 5000 || size > GCR_MAX_TRACK_SIZE) {
        log_error(gcr_log, "Track field length %i is not supported.", size);
        return -2;
    }
    // A short read may already have changed data; length is set only on success.
    if (fsimage_read_at(f, static_cast<long>(offset) + 2, data, size) < 0) {
        return -1;
    }
    *length = size;
    return 0;
}

// --- whole image

int fsimage_gcr_read_image(DiskImage *image)
{
    FsImage *media = image->media;
    GcrImage *gcr = image->gcr;
    // cache_of uses the medium and its file without a test, so both are checked before it is
    // called. Every missing part ends in the same null.
    G64Cache *cache = media != nullptr && media->fd != nullptr && gcr != nullptr ? cache_of(media) : nullptr;
    if (cache == nullptr) {
        log_error(gcr_log, "Could not read GCR disk image.");
        return -1;
    }
    const G64Tables &tables = cache->tables;
    // All tracks start out blank, so those the file lacks need no further work and nothing of an
    // earlier disk remains.
    for (unsigned int i = 0; i < GCR_NUM_TRACKS; i++) {
        memset(gcr->data + i * GCR_MAX_TRACK_SIZE, 0xff, GCR_MAX_TRACK_SIZE);
        memset(gcr->speed_zone + i * GCR_MAX_TRACK_SIZE, 0, GCR_MAX_TRACK_SIZE);
        gcr->track_size[i] = EMPTY_TRACK_SIZE;
    }
    // Takes every second entry: slot i holds track i + 1, whose entry is 2 * i. A file with 70
    // entries fills at most 35 slots.
    for (unsigned int i = 0; i < G64_MAX_ENTRIES / 2 && 2 * i < tables.entries; i++) {
        uint32_t offset = tables.offsets[2 * i];
        if (offset == 0) {
            continue;
        }
        uint8_t *data = gcr->data + i * GCR_MAX_TRACK_SIZE;
        uint8_t *zones = gcr->speed_zone + i * GCR_MAX_TRACK_SIZE;
        unsigned int length = 0;
        int result = offset_valid(tables, offset) ? read_block(media->fd, offset, data, &length) : -1;
        // read_block has already logged a bad length, so only the other failures get a message
        // below. In both cases the tracks read so far stay in gcr.
        if (result == -2) {
            return -1;
        }
        if (result < 0) {
            log_error(gcr_log, "Could not read GCR disk image.");
            return -1;
        }
        gcr->track_size[i] = length;
        uint32_t speed = tables.speeds[2 * i];
        if (speed < 4) {
            // Fills the whole slot and not just the length of the track, so the zone map stays
            // uniform to its end.
            memset(zones, static_cast<int>(speed), GCR_MAX_TRACK_SIZE);
            continue;
        }
        uint8_t packed[(GCR_MAX_TRACK_SIZE + 3) / 4];
        // Four zones share a byte, rounded up: 6250 bytes of track need 1563 bytes of map.
        // read_block has limited length, so packed is large enough.
        if (!offset_valid(tables, speed) || fsimage_read_at(media->fd, speed, packed, (length + 3) / 4) < 0) {
            log_error(gcr_log, "Could not read GCR disk image.");
            return -1;
        }
        unpack_speed_map(packed, zones, length);
    }
    return 0;
}

// --- tracks

int fsimage_gcr_read_track(DiskImage *image, unsigned int track, uint8_t *buffer, unsigned int *size)
{
    FsImage *media = image->media;
    if (media == nullptr || media->fd == nullptr) {
        log_error(gcr_log, "Attempt to read without disk image.");
        return -1;
    }
    if (!track_in_table(image, track)) {
        log_error(gcr_log, "Track %i out of bounds.  Cannot read GCR track.", track);
        return -1;
    }
    G64Cache *cache = cache_of(media);
    // The tables may hold fewer entries than image->tracks suggests, so the entry is tested before
    // it is used.
    if (cache == nullptr || 2 * (track - 1) >= cache->tables.entries) {
        log_error(gcr_log, "Could not read GCR disk image.");
        return -1;
    }
    // The full buffer is copied, so a hit also gives the 0xff bytes behind the end of the track,
    // just as a fresh read does.
    if (cache->track == track) {
        memcpy(buffer, cache->data, GCR_MAX_TRACK_SIZE);
        *size = cache->size;
        return 0;
    }
    const G64Tables &tables = cache->tables;
    // Set before the read: an absent track returns success with 6250 bytes of 0xff, and a shorter
    // one has 0xff behind its data.
    memset(buffer, 0xff, GCR_MAX_TRACK_SIZE);
    *size = EMPTY_TRACK_SIZE;
    uint32_t offset = tables.offsets[2 * (track - 1)];
    // An absent track is not put into the cache, which keeps the track it had.
    if (offset == 0) {
        return 0;
    }
    unsigned int length = 0;
    int result = offset_valid(tables, offset) ? read_block(media->fd, offset, buffer, &length) : -1;
    if (result < 0) {
        if (result == -1) {
            log_error(gcr_log, "Could not read GCR disk image.");
        }
        // Removes what a broken read may have left, so the caller finds a blank track along with
        // the -1.
        memset(buffer, 0xff, GCR_MAX_TRACK_SIZE);
        return -1;
    }
    *size = length;
    // Only a complete track gets this far, so the cache never holds part of one.
    memcpy(cache->data, buffer, GCR_MAX_TRACK_SIZE);
    cache->size = length;
    cache->track = track;
    return 0;
}

// The room a track block at offset has: up to the next block or speed map,
// or the end of the file, at most a whole block.
static long block_room(const G64Tables &tables, uint32_t offset, long file_length)
{
    long boundary = file_length;
    for (unsigned int i = 0; i < tables.entries; i++) {
        // A speed below 4 is a zone and not a place in the file. It becomes 0, which is never
        // beyond offset and so drops out.
        uint32_t other[2] = {tables.offsets[i], tables.speeds[i] >= 4 ? tables.speeds[i] : 0};
        for (uint32_t o : other) {
            if (o > offset && static_cast<long>(o) < boundary) {
                boundary = o;
            }
        }
    }
    // The two length bytes are not room for data: a block at 1000 with the next at 7000 has 5998.
    // An offset beyond the end of the file gives a negative room, which is smaller than any length
    // the writer accepts.
    long room = boundary - static_cast<long>(offset) - 2;
    return room < static_cast<long>(GCR_MAX_TRACK_SIZE) ? room : GCR_MAX_TRACK_SIZE;
}

int fsimage_gcr_write_track(DiskImage *image, unsigned int track, unsigned int length,
                            const uint8_t *zone_maps, const uint8_t *track_data)
{
    FsImage *media = image->media;
    if (media == nullptr || media->fd == nullptr) {
        log_error(gcr_log, "Attempt to write without disk image.");
        return -1;
    }
    if (image->read_only) {
        log_error(gcr_log, "Attempt to write to read-only disk image.");
        return -1;
    }
    if (!track_in_table(image, track)) {
        log_error(gcr_log, "Track %i out of bounds.  Cannot write GCR track.", track);
        return -1;
    }
    // a block the reader would refuse is never written
    if (length < 5000 || length > GCR_MAX_TRACK_SIZE) {
        log_error(gcr_log, "Track field length %i is not supported.", length);
        return -1;
    }
    FILE *f = media->fd;
    G64Cache *cache = cache_of(media);
    if (cache == nullptr || 2 * (track - 1) >= cache->tables.entries) {
        log_error(gcr_log, "Could not read GCR disk image header.");
        return -1;
    }
    const G64Tables tables = cache->tables;
    unsigned int entry = 2 * (track - 1);
    uint32_t speed = tables.speeds[entry];

    // the speed tests come first, so a refused track leaves the file as it was
    uint8_t zone = static_cast<uint8_t>(diskimage_speed_map_1541(track - 1));
    // The maps cover the whole disk, one slot of GCR_MAX_TRACK_SIZE per track. With null the track
    // keeps the standard zone chosen above.
    if (zone_maps != nullptr) {
        const uint8_t *zones = zone_maps + (track - 1) * GCR_MAX_TRACK_SIZE;
        unsigned int run = 1;
        while (run < GCR_MAX_TRACK_SIZE && zones[run] == zones[0]) {
            run++;
        }
        // Only a change of zone within the track's own bytes matters: with length 6000 a change at
        // byte 6100 is accepted, one at byte 3000 is refused.
        if (run < length) {
            log_error(gcr_log, "Saving different speed zones is not supported yet.");
            return -1;
        }
        // The file has a map for this track, and a single zone can't be stored in its place.
        if (speed >= 4) {
            log_error(gcr_log, "Adding new speed zones is not supported yet.");
            return -1;
        }
        zone = zones[0] & 3;
    }

    long file_length = fsimage_file_length(f);
    // A file shorter than its own tables is refused, as a block put at its end would land inside
    // them.
    if (file_length < tables.tables_end) {
        log_error(gcr_log, "Could not extend GCR disk image.");
        return -1;
    }
    uint32_t offset = tables.offsets[entry];
    bool append = offset == 0;
    long room = GCR_MAX_TRACK_SIZE;
    if (append) {
        // The table has 32 bits for an offset, so the place where a new block starts must fit into
        // them.
        if (file_length > 0xfffff000L) {
            log_error(gcr_log, "Could not extend GCR disk image.");
            return -1;
        }
        offset = static_cast<uint32_t>(file_length);
    } else {
        room = offset_valid(tables, offset) ? block_room(tables, offset, file_length) : -1;
        // A track longer than its room would run into the next block or speed map. An offset
        // inside the tables has room -1 and is refused here as well.
        if (room < static_cast<long>(length)) {
            log_error(gcr_log, "Could not write GCR disk image.");
            return -1;
        }
    }

    // written from a copy: the caller's track stays as it is
    uint8_t block[2 + GCR_MAX_TRACK_SIZE];
    block[0] = static_cast<uint8_t>(length);
    block[1] = static_cast<uint8_t>(length >> 8);
    memcpy(block + 2, track_data, length);
    // The zeros fill the rest of the room, so nothing of a longer old track remains: length 6250
    // in a room of 6300 writes 50 of them.
    memset(block + 2 + length, 0, GCR_MAX_TRACK_SIZE - length);
    // Cleared before the write, not after, so that even a failed write can't leave old bytes in
    // the cache for the next read.
    cache->track = 0; // the file changes now
    if (fsimage_write_at(f, offset, block, 2 + static_cast<size_t>(room)) < 0) {
        log_error(gcr_log, "Could not write GCR disk image.");
        return -1;
    }
    // Only a new track needs table entries; a track written in place keeps its offset and its
    // speed entry. The block goes out first, so the table never points to one that was not
    // written.
    if (append) {
        uint8_t raw[4];
        put_le32(raw, offset);
        bool ok = fsimage_write_at(f, G64_HEADER_LENGTH + 4L * entry, raw, 4) == 0;
        put_le32(raw, zone);
        // The speed table starts behind all the offsets. For track 18 the entry is 34, so with 84
        // entries the offset lies 136 bytes and the speed 472 bytes behind the header.
        ok = ok && fsimage_write_at(f, G64_HEADER_LENGTH + 4L * (tables.entries + entry), raw, 4) == 0;
        if (!ok) {
            // the table keeps the track absent and the block goes again
            fsimage_gcr_forget(media);
            put_le32(raw, 0);
            fsimage_write_at(f, G64_HEADER_LENGTH + 4L * entry, raw, 4);
            // ftruncate works on the descriptor, below the stream's buffer. Bytes still waiting
            // there would be written later and could make the file longer again.
            fflush(f);
            if (ftruncate(fileno(f), file_length) != 0) {
                log_error(gcr_log, "Could not extend GCR disk image.");
            }
            log_error(gcr_log, "Could not write GCR disk image.");
            return -1;
        }
        // Without this the next write of the track would still find it absent and append a second
        // block.
        cache->tables.offsets[entry] = offset;
        cache->tables.speeds[entry] = zone;
    }
    return 0;
}

// --- sectors

// The GCR bytes of a track for a sector read or write: in the loaded image,
// or read into local.
static int track_data(DiskImage *image, unsigned int track, bool writing, uint8_t *local, uint8_t **data,
                      unsigned int *size)
{
    if (!track_in_table(image, track)) {
        log_error(gcr_log,
                  writing ? "Track %i out of bounds.  Cannot write GCR sector"
                          : "Track %i out of bounds.  Cannot read GCR track.",
                  track);
        return -1;
    }
    // The pointer leads into the loaded disk itself, so a sector written through it changes the
    // disk the drive sees; local is not used.
    if (image->gcr != nullptr) {
        *data = image->gcr->data + (track - 1) * GCR_MAX_TRACK_SIZE;
        *size = image->gcr->track_size[track - 1];
        // The size goes on to the GCR routines as the limit of data, so it must not exceed the
        // slot.
        if (*size > GCR_MAX_TRACK_SIZE) {
            *size = GCR_MAX_TRACK_SIZE;
        }
        return 0;
    }
    // local must hold GCR_MAX_TRACK_SIZE bytes, as the track reader fills all of it.
    if (fsimage_gcr_read_track(image, track, local, size) < 0) {
        log_error(gcr_log, "Cannot read track %i from GCR image.", track);
        return -1;
    }
    *data = local;
    return 0;
}

int fsimage_gcr_read_sector(DiskImage *image, uint8_t *buffer, unsigned int track, unsigned int sector)
{
    uint8_t local[GCR_MAX_TRACK_SIZE];
    uint8_t *data;
    unsigned int size;
    if (track_data(image, track, false, local, &data, &size) < 0) {
        return -1;
    }
    if (gcr_read_sector(data, size, buffer, track, sector) < 0) {
        log_error(gcr_log, "Cannot find track: %i sector: %i within GCR image.", track, sector);
        return -1;
    }
    return 0;
}

int fsimage_gcr_write_sector(DiskImage *image, const uint8_t *buffer, unsigned int track,
                             unsigned int sector)
{
    uint8_t local[GCR_MAX_TRACK_SIZE];
    uint8_t *data;
    unsigned int size;
    if (track_data(image, track, true, local, &data, &size) < 0) {
        return -1;
    }
    // Changes the track in memory only; the file follows with the track write below.
    if (gcr_write_sector(data, size, buffer, track, sector) < 0) {
        log_error(gcr_log, "Could not find track %i sector %i in disk image", track, sector);
        return -1;
    }
    // Without a loaded disk there is no zone map, and the null makes the track writer use the
    // standard zone.
    const uint8_t *zones = image->gcr != nullptr ? image->gcr->speed_zone : nullptr;
    if (fsimage_gcr_write_track(image, track, size, zones, data) < 0) {
        log_error(gcr_log, "Failed writing track %i to disk image.", track);
        return -1;
    }
    return 0;
}

// --- creation

int fsimage_create_gcr(FILE *new_file)
{
    // new_file must stand at its beginning, since the offsets written below count from the start
    // of the file and the parts follow one another without a seek. It is not closed here, on
    // success or failure.
    LogChannel create_log = fsimage_create_log_channel();
    uint8_t header[G64_HEADER_LENGTH] = {'G', 'C', 'R', '-', '1', '5', '4', '1', 0, G64_ENTRIES_WRITTEN,
                                         GCR_MAX_TRACK_SIZE & 0xff, GCR_MAX_TRACK_SIZE >> 8};
    if (fwrite(header, 1, sizeof header, new_file) != sizeof header) {
        log_error(create_log, "Cannot write GCR header.");
        return -1;
    }
    uint8_t offsets[4 * G64_ENTRIES_WRITTEN] = {};
    uint8_t speeds[4 * G64_ENTRIES_WRITTEN] = {};
    const uint32_t first_block = G64_HEADER_LENGTH + 8 * G64_ENTRIES_WRITTEN;
    for (unsigned int t = 1; t <= G64_BLANK_TRACKS; t++) {
        // Whole tracks take every second entry of four bytes, hence the step of 8; the entries
        // between stay 0, which means absent. The blocks lie back to back in track order, as the
        // last loop writes them.
        put_le32(offsets + 8 * (t - 1), first_block + G64_TRACK_BLOCK_SIZE * (t - 1));
        put_le32(speeds + 8 * (t - 1), diskimage_speed_map_1541(t - 1));
    }
    if (fwrite(offsets, 1, sizeof offsets, new_file) != sizeof offsets) {
        log_error(create_log, "Cannot write track header.");
        return -1;
    }
    if (fwrite(speeds, 1, sizeof speeds, new_file) != sizeof speeds) {
        log_error(create_log, "Cannot write speed header.");
        return -1;
    }
    // An empty sector: the block mark, then zeros. Every sector of the new disk is made from it.
    uint8_t raw[GCR_RAW_SECTOR_SIZE] = {GCR_DATA_BLOCK_ID};
    for (unsigned int t = 1; t <= G64_BLANK_TRACKS; t++) {
        uint8_t block[G64_TRACK_BLOCK_SIZE];
        // The length depends on the zone, but every block takes the same space in the file, so a
        // track can later be rewritten at any supported length.
        unsigned int length = gcr_track_sizes[diskimage_speed_map_1541(t - 1)];
        block[0] = static_cast<uint8_t>(length);
        block[1] = static_cast<uint8_t>(length >> 8);
        // Fills the block behind its two length bytes; what the sectors don't cover stays 0xff.
        memset(block + 2, 0xff, GCR_MAX_TRACK_SIZE);
        // Asks for the D64 counts, as the sector table function has no case for a G64.
        unsigned int sectors = diskimage_sectors_per_track(DISK_IMAGE_TYPE_D64, t);
        for (unsigned int s = 0; s < sectors; s++) {
            // Sectors are placed in rising order, GCR_SECTOR_SIZE apart, so sector 2 starts two
            // such steps behind the length bytes.
            gcr_convert_sector_to_gcr(raw, block + 2 + GCR_SECTOR_SIZE * s, t, s, 0xa0, 0xa0, 0);
        }
        if (fwrite(block, 1, sizeof block, new_file) != sizeof block) {
            log_error(create_log, "Cannot write track data.");
            return -1;
        }
    }
    return 0;
}

// Has to run before the other functions log anything; a repeated call keeps the channel that is
// open.
void fsimage_gcr_init(void)
{
    if (gcr_log == LOG_CHANNEL_NONE) {
        gcr_log = log_open("Filesystem Image GCR");
    }
}
