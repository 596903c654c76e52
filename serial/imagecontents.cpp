/*
 * Image contents of disks (through a virtual drive), real drives (their
 * LOAD"$" program parsed) and tapes (through the tape image layer), and the
 * text the file selector shows.
 *
 * --- records
 * --- disk images
 * --- real drives
 * --- tapes
 * --- text
 */
#include "serial/imagecontents.h"

#include <cstring>

#include "core/charset.h"
#include "core/lib.h"
#include "machine/c128.h"
#include "serial/cbmdos.h"
#include "serial/diskimage.h"
#include "serial/serial.h"
#include "serial/tape.h"
#include "serial/vdrive.h"

// The tape layer may be missing from a build: its reader then finds nothing.
#pragma weak tape_image_new
#pragma weak tape_image_free
#pragma weak tape_image_get_header
#pragma weak tape_image_seek_to_next_file
#pragma weak tape_image_get_current_file_record

// --- records

ImageContents *image_contents_new(void)
{
    // Zeroed memory leaves the name and ID terminated, the list empty and the type texts blank.
    // Only blocks_free needs setting, because 0 is a valid count of free blocks.
    ImageContents *contents = static_cast<ImageContents *>(mem_alloc_zeroed(1, sizeof(ImageContents)));
    contents->blocks_free = -1;
    return contents;
}

// Frees the list with its entries; null is accepted.
void image_contents_free(ImageContents *contents)
{
    if (contents == nullptr) {
        return;
    }
    ImageContentsFile *f = contents->files;
    while (f != nullptr) {
        // The link is read before the entry that holds it is freed.
        ImageContentsFile *next = f->next;
        mem_free(f);
        f = next;
    }
    mem_free(contents);
}

// Walks to the tail on each call so that the list keeps directory order, which the n-th file
// lookup counts by. The new entry is zeroed, so 16 bytes copied into its name are already
// terminated.
static ImageContentsFile *append_file(ImageContents *contents)
{
    ImageContentsFile *file = static_cast<ImageContentsFile *>(mem_alloc_zeroed(1, sizeof(ImageContentsFile)));
    if (contents->files == nullptr) {
        contents->files = file;
    } else {
        ImageContentsFile *last = contents->files;
        while (last->next != nullptr) {
            last = last->next;
        }
        last->next = file;
        file->prev = last;
    }
    return file;
}

// --- disk images

// Directory blocks already read in this walk; kept between walks.
static uint16_t *visited;
// Setting visited_count to 0 starts a new walk, while the array and its capacity are reused.
static size_t visited_count, visited_capacity;

// 1 when the block was seen already, else records it.
static int image_contents_loop_check(unsigned int track, unsigned int sector)
{
    // Track in the high byte, sector in the low one: track 18, sector 1 gives $1201.
    uint16_t key = static_cast<uint16_t>(track << 8 | sector);
    for (size_t i = 0; i < visited_count; i++) {
        if (visited[i] == key) {
            return 1;
        }
    }
    if (visited_count == visited_capacity) {
        // The first block allocates room for 512 keys; after that the capacity doubles.
        visited_capacity = visited_capacity ? visited_capacity * 2 : 512;
        visited = static_cast<uint16_t *>(mem_resize(visited, visited_capacity * sizeof *visited));
    }
    visited[visited_count++] = key;
    return 0;
}

// Builds five characters and a 0 in out. Bit 7 of the type byte marks a properly closed file and
// bit 6 a locked one: $82 gives " PRG ", $C2 gives " PRG<" and $02 gives "*PRG ".
static void disk_type_text(uint8_t type, char *out)
{
    const char *name = cbmdos_filetype_name(type & 7);
    out[0] = (type & 0x80) ? ' ' : '*';
    // Copies exactly three characters without a terminator, so a type name must have at least
    // three.
    memcpy(out + 1, name != nullptr ? name : "???", 3);
    out[4] = (type & 0x40) ? '<' : ' ';
    out[5] = 0;
}

// Opens the image through a virtual drive, copies the title data from the BAM, then follows the
// chain of directory blocks. Returns null if the image or its BAM can't be read; a failure later
// in the directory still returns the files found up to there.
static ImageContents *image_contents_read_disk_image(const char *name, unsigned int unit)
{
    Vdrive *vdrive = vdrive_internal_open_disk_image(name, unit, 1);
    if (vdrive == nullptr) {
        return nullptr;
    }
    // The virtual drive exists by now, so this failure has to close it before leaving.
    if (vdrive->image == nullptr || vdrive_bam_read(vdrive) != 0) {
        vdrive_internal_close_disk_image(vdrive);
        return nullptr;
    }
    ImageContents *contents = image_contents_new();
    // The offsets come from the virtual drive, since the place of the name and ID within the BAM
    // depends on the disk format.
    memcpy(contents->name, vdrive->bam + vdrive->name_offset, 16);
    memcpy(contents->id, vdrive->bam + vdrive->id_offset, 5);
    contents->blocks_free = vdrive_bam_free_blocks(vdrive);

    visited_count = 0;
    unsigned int track = static_cast<unsigned int>(vdrive->directory_track);
    unsigned int sector = static_cast<unsigned int>(vdrive->directory_sector);
    uint8_t block[256];
    for (;;) {
        // A chain that links back to an earlier block would never end by itself. The first
        // repeated block stops the walk before its entries are added twice.
        if (diskimage_read_sector(vdrive->image, block, track, sector) != 0 ||
            image_contents_loop_check(track, sector)) {
            break;
        }
        for (unsigned int k = 0; k < 8; k++) {
            // A block holds eight entries of 32 bytes. Bytes 0 and 1 of the first one are the link
            // to the next block, so the fields of an entry start at offset 2 with the file type.
            const uint8_t *entry = block + 32 * k;
            // Type 0 is an unused or scratched slot. Later slots can still hold files, so the scan
            // goes on.
            if (entry[2] == 0) {
                continue;
            }
            ImageContentsFile *file = append_file(contents);
            memcpy(file->name, entry + 5, 16);
            // Low byte first: 10 and 1 make 10 + 256 = 266 blocks.
            file->size = entry[30] | (entry[31] << 8);
            disk_type_text(entry[2], file->type);
        }
        // Track 0 in the link marks the last directory block. It is tested after the entries,
        // because that block holds files too.
        if (block[0] == 0) {
            break;
        }
        track = block[0];
        sector = block[1];
    }
    vdrive_internal_close_disk_image(vdrive);
    return contents;
}

// Chooses the source by unit. Unit 0 and local bus devices read the named image as unit 0; units 8
// to 11 read the real drive, where name is ignored, or else the image. Other units give null.
ImageContents *image_contents_disk_read(const char *name, unsigned int unit)
{
    if (unit == 0 || machine_bus_device_is_local(unit)) {
        return image_contents_read_disk_image(name, 0);
    }
    if (unit >= 8 && unit <= 11) {
        if (machine_bus_device_is_real(unit)) {
            return image_contents_read_real_drive(unit);
        }
        return image_contents_read_disk_image(name, unit);
    }
    return nullptr;
}

// --- real drives

ImageContents *image_contents_parse_listing(const uint8_t *data, size_t length)
{
    // A state machine over the tokenised listing: 0 skips the load address, 1 the line link, 2
    // reads the line number, 3 finds the opening quote, 4 reads the name, 5 skips the rest of the
    // line and 6 stores the file. Data that ends early or breaks a limit returns what was gathered
    // so far, never null.
    ImageContents *contents = image_contents_new();
    size_t at = 0;
    int state = 0;
    bool first_line = true;
    unsigned int line_number = 0;
    ImageContentsFile entry{};
    // Hands out the next byte, or returns false at the end of the data. Reads go through it, which
    // keeps them within length.
    auto take = [&](uint8_t *out) {
        if (at >= length) {
            return false;
        }
        *out = data[at++];
        return true;
    };
    uint8_t a, b;
    for (;;) {
        switch (state) {
        case 0:
            if (!take(&a) || !take(&b)) {
                return contents;
            }
            state = 1;
            break;
        case 1:
            if (!take(&a) || !take(&b)) {
                return contents;
            }
            // A link of 0 ends a BASIC program. Otherwise the link's value is ignored, as the
            // lines are simply read one after the other.
            if (a == 0 && b == 0) {
                return contents;
            }
            state = 2;
            break;
        case 2:
            if (!take(&a) || !take(&b)) {
                return contents;
            }
            // In a directory listing the line number is the size in blocks: the bytes 7 and 0
            // before "HELLO" mean 7 blocks.
            line_number = a | (b << 8);
            state = 3;
            break;
        case 3:
            for (;;) {
                if (!take(&a)) {
                    return contents;
                }
                // A line that ends without a quote is the closing "BLOCKS FREE." line, whose line
                // number is the free count. It also ends the parse.
                if (a == 0) {
                    contents->blocks_free = static_cast<int>(line_number);
                    return contents;
                }
                if (a == '"') {
                    break;
                }
            }
            state = 4;
            break;
        case 4: {
            // Clearing the entry terminates names shorter than 16 bytes and removes the remains of
            // the previous line.
            memset(&entry, 0, sizeof entry);
            unsigned int n = 0;
            for (;;) {
                if (!take(&a)) {
                    return contents;
                }
                if (a == '"') {
                    break;
                }
                // Sixteen bytes followed by a quote are accepted. A seventeenth name byte ends the
                // parse, which keeps the terminator in name[16] intact.
                if (n == 16) {
                    return contents;
                }
                entry.name[n++] = a;
            }
            entry.size = static_cast<int>(line_number);
            state = 5;
            break;
        }
        case 5: {
            // The text after the name, such as the file type, is skipped and not stored. More than
            // 40 bytes without the closing 0 count as a damaged listing.
            unsigned int n = 0;
            for (;;) {
                if (!take(&a)) {
                    return contents;
                }
                if (a == 0) {
                    break;
                }
                if (++n > 40) {
                    return contents;
                }
            }
            // The first line carries the disk title and not a file, so its name goes to the list
            // header and the next line is started.
            if (first_line) {
                memcpy(contents->name, entry.name, 17);
                first_line = false;
                state = 1;
            } else {
                state = 6;
            }
            break;
        }
        default: {
            ImageContentsFile *file = append_file(contents);
            memcpy(file->name, entry.name, 17);
            file->size = entry.size;
            state = 1;
            break;
        }
        }
    }
}

ImageContents *image_contents_read_real_drive(unsigned int unit)
{
    uint8_t *buffer = nullptr;
    int length = serial_read_file(unit, "$", &buffer);
    if (length <= 0 || buffer == nullptr) {
        mem_free(buffer);
        return nullptr;
    }
    ImageContents *contents = image_contents_parse_listing(buffer, static_cast<size_t>(length));
    mem_free(buffer);
    return contents;
}

// --- tapes

ImageContents *image_contents_tape_read(const char *name)
{
    // A weak function that was not linked has a null address, so this test must come before the
    // first call.
    if (tape_image_new == nullptr || name == nullptr) {
        return nullptr;
    }
    TapeImage *tape = tape_image_new(name, 1);
    if (tape == nullptr) {
        return nullptr;
    }
    ImageContents *contents = image_contents_new();
    uint8_t header[17] = {0};
    tape_image_get_header(tape, header);
    // Copies 16 of the 17 bytes; the last byte of contents->name is already 0.
    memcpy(contents->name, header, 16);
    while (tape_image_seek_to_next_file(tape, 0) >= 0) {
        const TapeFileRecord *record = tape_image_get_current_file_record(tape);
        // Records without a type are passed over, and the loop moves on to the next file.
        if (record == nullptr || record->type == 0) {
            continue;
        }
        ImageContentsFile *file = append_file(contents);
        memcpy(file->name, record->name, 16);
        file->type[0] = record->encoding == 2 ? 'T' : ' ';
        // Five bytes include the terminator, giving texts such as " PRG " or "TSEQ ".
        memcpy(file->type + 1, record->type == 4 ? "SEQ " : "PRG ", 5);
        // Tape records hold addresses, so the size is worked out at 254 data bytes per disk block:
        // $0801 to $1000 is 2047 bytes, 2047 / 254 = 8, plus 1 gives 9 blocks. Type 4 is listed
        // with size 0.
        file->size = record->type == 4 ? 0 : (record->end_addr - record->start_addr) / 254 + 1;
    }
    tape_image_free(tape);
    return contents;
}

ImageContents *image_contents_read(int kind, const char *name, unsigned int unit)
{
    switch (kind) {
    case IMAGE_CONTENTS_AUTO: {
        // The disk reader goes first; the tape reader is tried only when it returns null.
        ImageContents *contents = image_contents_disk_read(name, unit);
        return contents != nullptr ? contents : image_contents_tape_read(name);
    }
    case IMAGE_CONTENTS_DISK:
        return image_contents_disk_read(name, unit);
    case IMAGE_CONTENTS_TAPE:
        return image_contents_tape_read(name);
    default:
        return nullptr;
    }
}

// --- text

static void append(char **buffer, size_t *length, size_t *capacity, const char *text)
{
    *buffer = static_cast<char *>(mem_buffer_append(*buffer, length, capacity, text, strlen(text)));
}

// Builds the text in a growing buffer: a title line, a line per file, then the free blocks if
// known. Each formatted line is a separate heap string, freed once appended.
char *image_contents_to_string(const ImageContents *contents, int mode)
{
    char *buffer = nullptr;
    size_t length = 0, capacity = 0;
    char name[17];
    memcpy(name, contents->name, 16);
    name[16] = 0;
    char *line = str_format("0 \"%s\" %s", name, reinterpret_cast<const char *>(contents->id));
    append(&buffer, &length, &capacity, line);
    mem_free(line);
    if (contents->files == nullptr) {
        // The mode 1 texts have their case swapped because the conversion at the end swaps it
        // back, turning "eMPTY" into "Empty".
        append(&buffer, &length, &capacity, mode == 1 ? "\n(eMPTY IMAGE.)" : "\n(EMPTY IMAGE.)");
    }
    for (const ImageContentsFile *f = contents->files; f != nullptr; f = f->next) {
        char file_name[17];
        unsigned int n = 0;
        // The name ends at the $A0 fill of a disk entry, at a 0, or after 16 bytes.
        while (n < 16 && f->name[n] != 0xa0 && f->name[n] != 0) {
            file_name[n] = static_cast<char>(f->name[n]);
            n++;
        }
        file_name[n] = 0;
        line = str_format("\n%-5d \"%s\" ", f->size, file_name);
        append(&buffer, &length, &capacity, line);
        mem_free(line);
        // Pads after the closing quote so that the types line up: "HELLO" is followed by 11 more
        // spaces.
        for (unsigned int i = n; i < 16; i++) {
            append(&buffer, &length, &capacity, " ");
        }
        append(&buffer, &length, &capacity, f->type);
    }
    if (contents->blocks_free >= 0) {
        line = str_format(mode == 1 ? "\n%d blocks free." : "\n%d BLOCKS FREE.", contents->blocks_free);
        append(&buffer, &length, &capacity, line);
        mem_free(line);
    }
    append(&buffer, &length, &capacity, "\n");
    // append() leaves out the terminator, so one byte of the empty literal, its 0, is added here.
    // The conversion below needs a terminated string.
    buffer = static_cast<char *>(mem_buffer_append(buffer, &length, &capacity, "", 1));
    if (mode == 1) {
        charset_convert_string(buffer, CHARSET_PETSCII_TO_ASCII);
    }
    return buffer;
}

char *image_contents_read_string(int kind, const char *name, unsigned int unit, int mode)
{
    ImageContents *contents = image_contents_read(kind, name, unit);
    if (contents == nullptr) {
        return nullptr;
    }
    char *text = image_contents_to_string(contents, mode);
    image_contents_free(contents);
    return text;
}

// Numbers files from 1 in list order. Null is returned for 0, for a number past the end, for a
// failed read, and for the automatic kind: the caller must say disk or tape.
char *image_contents_filename_by_number(int kind, const char *name, unsigned int unit, unsigned int n)
{
    if (n == 0 || (kind != IMAGE_CONTENTS_DISK && kind != IMAGE_CONTENTS_TAPE)) {
        return nullptr;
    }
    ImageContents *contents = image_contents_read(kind, name, unit);
    if (contents == nullptr) {
        return nullptr;
    }
    char *result = nullptr;
    const ImageContentsFile *f = contents->files;
    // For n = 3 the loop advances twice, from the first file to the third.
    for (unsigned int i = 1; f != nullptr && i < n; i++) {
        f = f->next;
    }
    if (f != nullptr) {
        result = static_cast<char *>(mem_alloc(17));
        // The name is copied because the list it belongs to is freed below; the 17th byte is its
        // terminator.
        memcpy(result, f->name, 17);
    }
    image_contents_free(contents);
    return result;
}
