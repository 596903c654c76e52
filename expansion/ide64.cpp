/*
 * The IDE64 interface.
 *
 * --- state        controller, clock and cartridge control
 * --- identify     the IDENTIFY DEVICE block and the geometry
 * --- image        the disk image file: open, geometry detection, seek
 * --- control      banks and memory modes
 * --- clock        the serial real-time clock and its battery RAM
 * --- ATA          registers and commands
 * --- memory       ROML, ROMH and the Ultimax windows
 * --- snapshot     the module "IDE64"
 * --- type row
 */
#define _FILE_OFFSET_BITS 64 // images over 2 GB on 32-bit hosts too

#include "expansion/ide64.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/util.h"
#include "machine/c128io.h"
#include "video/vicii.h"

static_assert(sizeof(off_t) >= 8, "disk image offsets need 64 bits");

// --- state

enum {
    ROM_SIZE = 0x10000,
    BANK_SIZE = 0x4000, // the IDE64 counts its ROM banks in 16 KB
    SECTOR_SIZE = 512,
    BUFFER_OFFSET = 0x200, // the sector buffer's place in the cartridge RAM
    IDENTIFY_SIZE = 128,
    CONFIG_LENGTH = 64, // "IDE64Config": two characters per battery RAM byte
    CLOCK_BURST = 31,   // the register number that asks for a burst
    CLOCK_BURST_BASE = 32,
    CLOCK_BURST_CLOCK = 8, // a clock burst covers the 8 clock registers
    CLOCK_BURST_RAM = 31,  // a RAM burst the 31 bytes of battery RAM
};

enum {
    ST_ERR = 0x01,
    ST_DRQ = 0x08,
    ST_READY = 0x40,
    ST_KEEP = 0x16, // what a new command leaves of the status
};

enum {
    ERR_ABORT = 0x04,
    ERR_ID_NOT_FOUND = 0x10,
    ERR_MEDIA = 0x44, // uncorrectable data, as a failed host read or write
};

enum { CMD_NONE = 0, CMD_READ = 0x20, CMD_WRITE = 0x30, CMD_IDENTIFY = 0xec };

const CartridgePortClaim cartridge_claim_ide64 = {"IDE64", 1, 1};

struct Ide64Ata {
    uint8_t error, feature, count, sector, cyl_low, cyl_high, device_head, status, control;
    uint16_t latch_in;  // written by the CPU at $DE30/$DE31
    uint16_t latch_out; // filled by reads of the ATA registers
    uint8_t command;    // the command whose data phase runs
    int position;       // byte offset of the next word in the sector buffer, 0-510
    uint8_t remaining;  // sectors left; a count of 0 wraps to 256
};

struct Ide64Clock {
    int bits;      // bit counter, 0-17
    uint8_t shift; // the serial shift register, bit 0 first
    uint8_t command;
    int pointer; // register 0-30, or CLOCK_BURST_BASE and up in a burst
};

static Ide64Ata ata;
static Ide64Clock rtc;
static int rom_bank;
static int mem_mode;  // 0 8 KB, 1 16 KB, 2 off, 3 Ultimax
static uint8_t control; // bit 0: I/O and ROM off above $DE5E; bit 1: clock on
static FILE *image;
static uint8_t identify[IDENTIFY_SIZE];

static uint8_t *sector_buffer(void) { return export_ram + BUFFER_OFFSET; }

static uint8_t open_bus(void) { return vicii_phi1_bus_value_synced(); }

// --- identify

static uint16_t id_word(int word) { return static_cast<uint16_t>(identify[2 * word] | identify[2 * word + 1] << 8); }

static void id_set_word(int word, uint32_t value)
{
    identify[2 * word] = static_cast<uint8_t>(value);
    identify[2 * word + 1] = static_cast<uint8_t>(value >> 8);
}

static uint32_t id_dword(int word) { return id_word(word) | static_cast<uint32_t>(id_word(word + 1)) << 16; }

static void id_set_dword(int word, uint32_t value)
{
    id_set_word(word, value & 0xffff);
    id_set_word(word + 1, value >> 16);
}

// ATA strings: space padded, the first character of a pair in the high byte.
static void id_set_text(int word, int words, const char *text)
{
    size_t length = strlen(text);
    for (int i = 0; i < 2 * words; i++) {
        uint8_t c = static_cast<uint8_t>(static_cast<size_t>(i) < length ? text[i] : ' ');
        identify[2 * (word + i / 2) + ((i & 1) ^ 1)] = c;
    }
}

static void identify_init(void)
{
    memset(identify, 0, sizeof identify);
    id_set_word(0, 0x0040);
    id_set_word(1, 256);
    id_set_word(3, 4);
    id_set_word(6, 16);
    id_set_text(10, 10, "02308051");
    id_set_text(23, 4, "2");
    id_set_text(27, 20, "NUBO IDE64 DISK IMAGE");
    id_set_word(47, 1);
    id_set_word(49, 0x0200);
    id_set_word(53, 1);
    id_set_word(54, 256);
    id_set_word(55, 4);
    id_set_word(56, 16);
    id_set_dword(57, 16384);
    id_set_word(59, 0x0101);
    id_set_dword(60, 16384);
}

void ide64_geometry_setting_changed(void)
{
    id_set_word(54, static_cast<uint32_t>(ide64_cylinders));
    id_set_word(55, static_cast<uint32_t>(ide64_heads));
    id_set_word(56, static_cast<uint32_t>(ide64_sectors));
}

const uint8_t *ide64_identify_block(void) { return identify; }

// --- image

int ide64_image_open(void) { return image != nullptr; }

static void image_close(void)
{
    if (image) {
        fclose(image);
        image = nullptr;
    }
}

static void geometry_store(uint32_t cylinders, uint32_t heads, uint32_t sectors, uint32_t capacity)
{
    id_set_word(1, cylinders);
    id_set_word(54, cylinders);
    id_set_word(3, heads);
    id_set_word(55, heads);
    id_set_word(6, sectors);
    id_set_word(56, sectors);
    id_set_dword(57, capacity);
    id_set_dword(60, capacity);
    ide64_cylinders = static_cast<int>(cylinders);
    ide64_heads = static_cast<int>(heads);
    ide64_sectors = static_cast<int>(sectors);
}

struct HeaderGeometry {
    uint32_t cylinders, heads, sectors, capacity;
    int lba; // addressed by LBA: the three are 1
};

enum { HEADER_UNREADABLE = -1, HEADER_NONE = 0, HEADER_FOUND = 1 };

// The geometry the formatting tools wrote at the start of the image.
static int header_read(HeaderGeometry *g)
{
    uint8_t h[24];
    if (fseeko(image, 0, SEEK_SET) != 0 || fread(h, 1, sizeof h, image) != sizeof h) {
        return HEADER_UNREADABLE;
    }
    *g = HeaderGeometry{};
    if (memcmp(h, "C64-IDE V", 9) == 0) {
        g->cylinders = (h[16] * 256u + h[17]) + 1;
        g->heads = (h[18] & 0x0fu) + 1;
        g->sectors = h[19];
    } else if (memcmp(h + 8, "C64 CFS V", 9) == 0) {
        if (h[4] & 0x40) {
            g->cylinders = g->heads = g->sectors = 1;
            g->capacity = static_cast<uint32_t>(h[4] & 0x0f) << 24 | h[5] << 16 | h[6] << 8 | h[7];
            g->lba = 1;
            return HEADER_FOUND;
        }
        g->heads = (h[4] & 0x0fu) + 1;
        g->cylinders = (h[5] * 256u + h[6]) + 1;
        g->sectors = h[7];
    } else {
        return HEADER_NONE;
    }
    g->capacity = g->cylinders * g->heads * g->sectors;
    return HEADER_FOUND;
}

// A CHS geometry the settings could give.
static int chs_allowed(uint32_t cylinders, uint32_t heads, uint32_t sectors)
{
    return cylinders <= IDE64_MAX_CYLINDERS && heads <= IDE64_MAX_HEADS && sectors <= IDE64_MAX_SECTORS;
}

static void geometry_detect(void)
{
    HeaderGeometry g;
    int found = header_read(&g);
    if (found == HEADER_UNREADABLE) {
        log_message(LOG_CHANNEL_DEFAULT, "IDE64: Couldn't read disk geometry from image, using default 8MB.");
        return;
    }
    if (found == HEADER_NONE) {
        log_message(LOG_CHANNEL_DEFAULT, "IDE64: Disk is not formatted, using default 8MB.");
        return;
    }
    if (g.lba) {
        geometry_store(1, 1, 1, g.capacity);
        log_message(LOG_CHANNEL_DEFAULT, "IDE64: LBA geometry, %lu sectors total.",
                    static_cast<unsigned long>(g.capacity));
        return;
    }
    if (!chs_allowed(g.cylinders, g.heads, g.sectors)) {
        // a header can name 65536 cylinders of 255 sectors: a write of its
        // last sector would grow the image to 137 GB
        log_message(LOG_CHANNEL_DEFAULT,
                    "IDE64: %i/%i/%i CHS geometry of the image is beyond the limits of %i/%i/%i, using %i/%i/%i.",
                    static_cast<int>(g.cylinders), static_cast<int>(g.heads), static_cast<int>(g.sectors),
                    IDE64_MAX_CYLINDERS, IDE64_MAX_HEADS, IDE64_MAX_SECTORS, ide64_cylinders, ide64_heads,
                    ide64_sectors);
        return;
    }
    geometry_store(g.cylinders, g.heads, g.sectors, g.capacity);
    log_message(LOG_CHANNEL_DEFAULT, "IDE64: using %i/%i/%i CHS geometry, %lu sectors total.",
                static_cast<int>(g.cylinders), static_cast<int>(g.heads), static_cast<int>(g.sectors),
                static_cast<unsigned long>(g.capacity));
}

static void image_open(int detect)
{
    const char *name = nullptr;
    if (resources_get_string("IDE64Image", &name) < 0 || name == nullptr) {
        name = "";
    }
    image_close();
    if (*name) {
        image = fopen(name, "rb+");
        if (image == nullptr) {
            image = fopen(name, "wb+x"); // only a new file: never truncate one
        }
        if (image == nullptr) {
            image = fopen(name, "rb");
        }
    }
    if (image == nullptr) {
        log_message(LOG_CHANNEL_DEFAULT, "IDE64: Cannot use image file `%s'. NO DRIVE EMULATION!", name);
        return;
    }
    log_message(LOG_CHANNEL_DEFAULT, "IDE64: Using imagefile `%s'.", name);
    if (detect && ide64_autodetect) {
        geometry_detect();
    }
}

// Positions the image at the sector the registers address; -1 outside the
// geometry or when the host refuses.
static int image_seek(void)
{
    uint32_t address;
    if (ata.device_head & 0x40) {
        address = static_cast<uint32_t>(ata.device_head & 0x0f) << 24 | ata.cyl_high << 16 | ata.cyl_low << 8
                  | ata.sector;
        if (address >= id_dword(57)) {
            return -1;
        }
    } else {
        uint32_t heads = id_word(55);
        uint32_t sectors = id_word(56);
        uint32_t head = ata.device_head & 0x0f;
        uint32_t cylinder = ata.cyl_high * 256u + ata.cyl_low;
        if (ata.sector < 1 || ata.sector > sectors || head >= heads || cylinder >= id_word(54)) {
            return -1;
        }
        address = (cylinder * heads + head) * sectors + ata.sector - 1;
    }
    return fseeko(image, static_cast<off_t>(address) * SECTOR_SIZE, SEEK_SET) == 0 ? 0 : -1;
}

// --- control

static void control_apply(void) { cartridge_config_changed(4, static_cast<uint8_t>(rom_bank << 3 | mem_mode), 0); }

// --- clock

static const char *config_text(void)
{
    const char *text = nullptr;
    if (resources_get_string("IDE64Config", &text) < 0 || text == nullptr) {
        return "";
    }
    return text;
}

// The byte a register number names; in a burst the pointer counts on from
// CLOCK_BURST_BASE and wraps within the clock registers or the battery RAM.
static int clock_burst_span(void) { return (rtc.command & 0x40) ? CLOCK_BURST_RAM : CLOCK_BURST_CLOCK; }

static int clock_index(void)
{
    if (rtc.pointer < CLOCK_BURST_BASE) {
        return rtc.pointer;
    }
    return (rtc.pointer - CLOCK_BURST_BASE) % clock_burst_span();
}

static void clock_advance(void)
{
    if (rtc.pointer >= CLOCK_BURST_BASE) {
        rtc.pointer = CLOCK_BURST_BASE + (rtc.pointer - CLOCK_BURST_BASE + 1) % clock_burst_span();
    }
}

static uint8_t clock_fetch(void)
{
    int p = clock_index();
    if (rtc.command & 0x40) {
        const char *text = config_text();
        size_t length = strlen(text);
        uint8_t high = static_cast<uint8_t>(static_cast<size_t>(2 * p) < length ? text[2 * p] : '@');
        uint8_t low = static_cast<uint8_t>(static_cast<size_t>(2 * p + 1) < length ? text[2 * p + 1] : '@');
        return static_cast<uint8_t>(high << 4 | (low & 0x0f));
    }
    return export_ram[p];
}

static void clock_put(uint8_t value)
{
    int p = clock_index();
    if (rtc.command & 0x40) {
        char text[CONFIG_LENGTH + 1];
        const char *old = config_text();
        size_t length = strlen(old);
        for (size_t i = 0; i < CONFIG_LENGTH; i++) {
            text[i] = i < length ? old[i] : '@';
        }
        text[CONFIG_LENGTH] = '\0';
        text[2 * p] = static_cast<char>(0x40 | value >> 4);
        text[2 * p + 1] = static_cast<char>(0x40 | (value & 0x0f));
        resources_set_string("IDE64Config", text);
    } else {
        export_ram[p] = value;
    }
}

static uint8_t clock_read(void)
{
    if (!(control & 2)) {
        return 1;
    }
    if (rtc.bits < 17) {
        rtc.bits++;
    }
    if (rtc.bits == 16 && (rtc.command & 1)) {
        rtc.shift = clock_fetch();
        clock_advance();
        rtc.bits = 8;
    }
    uint8_t value = rtc.shift;
    rtc.shift >>= 1;
    return value;
}

static void clock_store(uint8_t value)
{
    if (!(control & 2)) {
        return;
    }
    rtc.shift = static_cast<uint8_t>(rtc.shift >> 1 | value << 7);
    if (rtc.bits < 17) {
        rtc.bits++;
    }
    if (rtc.bits == 8) {
        rtc.command = rtc.shift;
        rtc.pointer = (rtc.command >> 1) & 0x1f;
        if (rtc.pointer == CLOCK_BURST) {
            rtc.pointer = CLOCK_BURST_BASE;
        }
        if (rtc.command & 1) {
            rtc.bits = 15;
        }
    } else if (rtc.bits == 16 && !(rtc.command & 1)) {
        clock_put(rtc.shift);
        clock_advance();
        rtc.bits = 8;
    }
}

// --- ATA

static void ata_reset(void)
{
    ata.status = 0x50;
    ata.error = 1;
    ata.count = 1;
    ata.sector = 1;
    ata.cyl_low = 0;
    ata.cyl_high = 0;
    ata.device_head = 0;
    ata.position = SECTOR_SIZE - 2;
    ata.command = CMD_NONE;
}

static void ata_fail(uint8_t error)
{
    ata.error = error;
    ata.status = (ata.status & ST_KEEP) | ST_READY | ST_ERR;
    ata.position = SECTOR_SIZE - 2;
    ata.command = CMD_NONE;
}

static int sector_read(void)
{
    memset(sector_buffer(), 0, SECTOR_SIZE);
    return image && fread(sector_buffer(), 1, SECTOR_SIZE, image) == SECTOR_SIZE ? 0 : -1;
}

static void ata_execute(uint8_t command)
{
    switch (command) {
    case 0x20:
    case 0x21:
        ata.status = (ata.status & ST_KEEP) | ST_READY;
        if (image_seek() < 0) {
            ata_fail(ERR_ID_NOT_FOUND);
        } else if (sector_read() < 0) {
            ata_fail(ERR_MEDIA);
        } else {
            ata.status |= ST_DRQ;
            ata.position = 0;
            ata.remaining = ata.count;
            ata.command = CMD_READ;
        }
        break;
    case 0x30:
    case 0x31:
        ata.status = (ata.status & ST_KEEP) | ST_READY;
        if (image_seek() < 0) {
            ata_fail(ERR_ID_NOT_FOUND);
        } else {
            ata.status |= ST_DRQ;
            ata.position = 0;
            ata.remaining = ata.count;
            ata.command = CMD_WRITE;
        }
        break;
    case 0x91: {
        ata.status = (ata.status & ST_KEEP) | ST_READY;
        uint32_t heads = (ata.device_head & 0x0fu) + 1;
        uint32_t total = id_word(54) * heads * ata.count;
        if (total == 0 || total > id_dword(60)) {
            ata_fail(ERR_ABORT);
        } else {
            id_set_dword(57, total);
            id_set_word(55, heads);
            id_set_word(56, ata.count);
        }
        break;
    }
    case 0xec:
        ata.status = (ata.status & ST_KEEP) | ST_READY | ST_DRQ;
        memset(sector_buffer(), 0, SECTOR_SIZE);
        memcpy(sector_buffer(), identify, IDENTIFY_SIZE);
        ata.position = 0;
        ata.remaining = 1;
        ata.command = CMD_IDENTIFY;
        break;
    default:
        ata_fail(ERR_ABORT);
        break;
    }
}

static void data_read(void)
{
    if (ata.command != CMD_READ && ata.command != CMD_IDENTIFY) {
        ata.latch_out = open_bus();
        return;
    }
    const uint8_t *buffer = sector_buffer();
    ata.latch_out = static_cast<uint16_t>(buffer[ata.position] | buffer[ata.position + 1] << 8);
    if (ata.position < SECTOR_SIZE - 2) {
        ata.position += 2;
        return;
    }
    ata.remaining--;
    if (ata.remaining == 0) {
        ata.command = CMD_NONE;
        ata.status &= static_cast<uint8_t>(~ST_DRQ);
    } else if (sector_read() == 0) {
        ata.position = 0;
        ata.status |= ST_DRQ;
    } else {
        ata.error = ERR_MEDIA;
        ata.command = CMD_NONE;
        ata.position = 0;
        ata.status = (ata.status & ST_KEEP) | 0x49;
    }
}

static void data_store(void)
{
    if (ata.command != CMD_WRITE) {
        return;
    }
    uint8_t *buffer = sector_buffer();
    buffer[ata.position] = static_cast<uint8_t>(ata.latch_in);
    buffer[ata.position + 1] = static_cast<uint8_t>(ata.latch_in >> 8);
    if (ata.position < SECTOR_SIZE - 2) {
        ata.position += 2;
        return;
    }
    if (image == nullptr || fwrite(buffer, 1, SECTOR_SIZE, image) != SECTOR_SIZE || fflush(image) != 0) {
        ata.error = ERR_MEDIA;
        ata.status = (ata.status & ST_KEEP) | ST_READY | ST_ERR;
        ata.position = SECTOR_SIZE - 2;
        ata.command = CMD_NONE;
        return;
    }
    ata.remaining--;
    if (ata.remaining == 0) {
        ata.status &= static_cast<uint8_t>(~ST_DRQ);
        ata.command = CMD_NONE;
    } else {
        ata.position = 0;
        ata.status |= ST_DRQ;
    }
}

static uint8_t rom_byte(const uint8_t *rom, uint16_t address)
{
    return rom[static_cast<size_t>(rom_bank) * BANK_SIZE + (address & 0x3fff)];
}

static uint8_t ide64_io1_read(uint16_t address)
{
    int o = address & 0xff;
    if ((o >= 0x20 && o <= 0x37) || o >= 0x5a) {
        io_read_source = IO_SOURCE_IDE64;
    }
    if ((control & 1) && o >= 0x5f) {
        return open_bus();
    }
    if (o >= 0x60) {
        return rom_byte(roml_banks, address);
    }
    int second = ata.device_head & 0x10; // no second device
    switch (o) {
    case 0x20:
        data_read();
        return open_bus();
    case 0x21: ata.latch_out = ata.error; return open_bus();
    case 0x22: ata.latch_out = ata.count; return open_bus();
    case 0x23: ata.latch_out = ata.sector; return open_bus();
    case 0x24: ata.latch_out = ata.cyl_low; return open_bus();
    case 0x25: ata.latch_out = ata.cyl_high; return open_bus();
    case 0x26: ata.latch_out = ata.device_head; return open_bus();
    case 0x27:
    case 0x2e:
        ata.latch_out = second ? 0 : ata.status;
        return open_bus();
    case 0x28: case 0x29: case 0x2a: case 0x2b: case 0x2c: case 0x2d: case 0x2f:
        ata.latch_out = open_bus();
        return open_bus();
    case 0x30: return static_cast<uint8_t>(ata.latch_out);
    case 0x31: return static_cast<uint8_t>(ata.latch_out >> 8);
    case 0x32: return static_cast<uint8_t>(mem_mode >> 1 | (~mem_mode & 1) << 1 | rom_bank << 2 | 0x10);
    case 0x5f: return clock_read();
    default: return open_bus();
    }
}

static void ide64_io1_store(uint16_t address, uint8_t value)
{
    int o = address & 0xff;
    if ((control & 1) && o >= 0x5f) {
        return;
    }
    uint8_t low = static_cast<uint8_t>(ata.latch_in);
    switch (o) {
    case 0x20: data_store(); break;
    case 0x21: ata.feature = low; break;
    case 0x22: ata.count = low; break;
    case 0x23: ata.sector = low; break;
    case 0x24: ata.cyl_low = low; break;
    case 0x25: ata.cyl_high = low; break;
    case 0x26: ata.device_head = low; break;
    case 0x27:
        if (!(ata.device_head & 0x10) && image) {
            ata_execute(low);
        }
        break;
    case 0x2e:
        if ((ata.control & 4) && !(value & 4)) {
            ata_reset();
        }
        ata.control = value;
        break;
    case 0x30: ata.latch_in = static_cast<uint16_t>((ata.latch_in & 0xff00) | value); break;
    case 0x31: ata.latch_in = static_cast<uint16_t>((ata.latch_in & 0x00ff) | value << 8); break;
    case 0x32: case 0x33: case 0x34: case 0x35:
        rom_bank = o - 0x32;
        control_apply();
        break;
    case 0x5f: clock_store(value); break;
    case 0xfb:
        if (!(control & 2) && (value & 2)) {
            rtc.bits = 0;
        }
        control = value;
        if (value & 1) {
            mem_mode = 2;
        }
        control_apply();
        break;
    case 0xfc: mem_mode = 1; control_apply(); break;
    case 0xfd: mem_mode = 0; control_apply(); break;
    case 0xfe: mem_mode = 3; control_apply(); break;
    case 0xff: mem_mode = 2; control_apply(); break;
    default: break;
    }
}

// --- memory

static uint8_t ide64_roml_read(uint16_t address) { return rom_byte(roml_banks, address); }
static uint8_t ide64_romh_read(uint16_t address) { return rom_byte(romh_banks, address); }
static uint8_t ide64_ram_read(uint16_t address) { return export_ram[address & 0x7fff]; }
static void ide64_ram_store(uint16_t address, uint8_t value) { export_ram[address & 0x7fff] = value; }

// --- snapshot

// Module "IDE64" 1.0: ROM bank, mode, control (bytes); the ATA registers
// error, feature, count, sector, cylinder low and high, device/head,
// status, device control (bytes), the two latches (words), the command
// (byte), the buffer position (word), the sectors left (byte), the image
// position (two dwords, low first); the clock's bit counter, shift
// register, command (bytes) and pointer (byte); the identify block. The
// sector buffer and the clock registers are in the port's cartridge RAM.
static const char SNAP_MODULE_NAME[] = "IDE64";
enum { SNAP_MAJOR = 1, SNAP_MINOR = 0 };

static int ide64_snapshot_write(Snapshot *s)
{
    SnapshotModule *m = snapshot_module_create(s, SNAP_MODULE_NAME, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    off_t at = image ? ftello(image) : 0;
    uint64_t where = at > 0 ? static_cast<uint64_t>(at) : 0;
    const uint8_t bytes[] = {static_cast<uint8_t>(rom_bank), static_cast<uint8_t>(mem_mode), control, ata.error,
                             ata.feature, ata.count, ata.sector, ata.cyl_low, ata.cyl_high, ata.device_head,
                             ata.status, ata.control};
    int failed = snapshot_module_write_byte_array(m, bytes, sizeof bytes) < 0
                 || snapshot_module_write_word(m, ata.latch_in) < 0 || snapshot_module_write_word(m, ata.latch_out) < 0
                 || snapshot_module_write_byte(m, ata.command) < 0
                 || snapshot_module_write_word(m, static_cast<uint16_t>(ata.position)) < 0
                 || snapshot_module_write_byte(m, ata.remaining) < 0
                 || snapshot_module_write_dword(m, static_cast<uint32_t>(where)) < 0
                 || snapshot_module_write_dword(m, static_cast<uint32_t>(where >> 32)) < 0
                 || snapshot_module_write_byte(m, static_cast<uint8_t>(rtc.bits)) < 0
                 || snapshot_module_write_byte(m, rtc.shift) < 0 || snapshot_module_write_byte(m, rtc.command) < 0
                 || snapshot_module_write_byte(m, static_cast<uint8_t>(rtc.pointer)) < 0
                 || snapshot_module_write_byte_array(m, identify, sizeof identify) < 0;
    if (snapshot_module_close(m) < 0) {
        return -1;
    }
    return failed ? -1 : 0;
}

static uint32_t block_dword(const uint8_t *id, int word)
{
    return static_cast<uint32_t>(id[2 * word] | id[2 * word + 1] << 8 | id[2 * word + 2] << 16
                                 | static_cast<uint32_t>(id[2 * word + 3]) << 24);
}

static uint64_t block_chs_capacity(const uint8_t *id)
{
    auto word = [id](int w) { return static_cast<uint64_t>(id[2 * w] | id[2 * w + 1] << 8); };
    return word(54) * word(55) * word(56);
}

// The most sectors a geometry of the attached image can address: the
// largest disk of the settings, or the LBA capacity its header names.
static uint64_t image_capacity_limit(void)
{
    uint64_t limit = static_cast<uint64_t>(IDE64_MAX_CYLINDERS) * IDE64_MAX_HEADS * IDE64_MAX_SECTORS;
    HeaderGeometry g;
    if (image && ide64_autodetect && header_read(&g) == HEADER_FOUND && g.lba && g.capacity > limit) {
        limit = g.capacity;
    }
    return limit;
}

// An identify block whose geometry the attached image could have: every
// seek it allows stays inside that disk.
static int module_geometry_allowed(const uint8_t *id)
{
    uint64_t limit = image_capacity_limit();
    return block_dword(id, 57) <= limit && block_dword(id, 60) <= limit && block_chs_capacity(id) <= limit;
}

// A read or write runs with data request set and the image at a sector of
// the geometry that addressed it: a write at the sector it fills, a read
// after the sector it took (at most one past the last).
static int data_phase_allowed(uint8_t command, uint8_t device_head, uint8_t status, uint64_t where,
                              const uint8_t *id)
{
    if (command != CMD_READ && command != CMD_WRITE) {
        return 1;
    }
    if (image == nullptr || !(status & ST_DRQ) || where % SECTOR_SIZE != 0) {
        return 0;
    }
    uint64_t sector = where / SECTOR_SIZE;
    uint64_t capacity = (device_head & 0x40) ? block_dword(id, 57) : block_chs_capacity(id);
    return command == CMD_WRITE ? sector < capacity : sector <= capacity;
}

// Everything is read and checked before any of it is used: a command's data
// phase needs an image and a position inside its disk, the geometry one the
// image could have, positions stay inside the buffer and the clock's pointer
// inside its burst.
static int ide64_snapshot_read(Snapshot *s)
{
    // the port took the cartridge out before its read: the image comes
    // back, its geometry with the module
    if (image == nullptr) {
        image_open(0);
    }
    uint8_t major, minor;
    SnapshotModule *m = snapshot_module_open(s, SNAP_MODULE_NAME, &major, &minor);
    if (m == nullptr) {
        // a snapshot without it: the controller as after a reset
        identify_init();
        ide64_geometry_setting_changed();
        ata_reset();
        rtc = Ide64Clock{};
        return 0;
    }
    uint8_t b[12];
    uint16_t latch_in, latch_out, position;
    uint8_t command, remaining, bits, shift, clock_command, pointer;
    uint32_t where_low, where_high;
    uint8_t id[IDENTIFY_SIZE];
    int failed = major != SNAP_MAJOR || snapshot_module_read_byte_array(m, b, sizeof b) < 0
                 || snapshot_module_read_word(m, &latch_in) < 0 || snapshot_module_read_word(m, &latch_out) < 0
                 || snapshot_module_read_byte(m, &command) < 0 || snapshot_module_read_word(m, &position) < 0
                 || snapshot_module_read_byte(m, &remaining) < 0 || snapshot_module_read_dword(m, &where_low) < 0
                 || snapshot_module_read_dword(m, &where_high) < 0 || snapshot_module_read_byte(m, &bits) < 0
                 || snapshot_module_read_byte(m, &shift) < 0 || snapshot_module_read_byte(m, &clock_command) < 0
                 || snapshot_module_read_byte(m, &pointer) < 0
                 || snapshot_module_read_byte_array(m, id, sizeof id) < 0;
    snapshot_module_close(m);
    if (failed || b[0] > 3 || b[1] > 3 || (position & 1) || position > SECTOR_SIZE - 2 || bits > 17
        || pointer >= CLOCK_BURST_BASE + CLOCK_BURST_RAM || where_high > 0x7fffffff
        || (command != CMD_NONE && command != CMD_READ && command != CMD_WRITE && command != CMD_IDENTIFY)
        || ((command == CMD_READ || command == CMD_WRITE) && image == nullptr)) {
        return -1;
    }
    uint64_t where = static_cast<uint64_t>(where_high) << 32 | where_low;
    if (!module_geometry_allowed(id) || !data_phase_allowed(command, b[9], b[10], where, id)) {
        return -1;
    }
    if (image && fseeko(image, static_cast<off_t>(where), SEEK_SET) != 0) {
        return -1;
    }
    rom_bank = b[0];
    mem_mode = b[1];
    control = b[2];
    ata.error = b[3];
    ata.feature = b[4];
    ata.count = b[5];
    ata.sector = b[6];
    ata.cyl_low = b[7];
    ata.cyl_high = b[8];
    ata.device_head = b[9];
    ata.status = b[10];
    ata.control = b[11];
    ata.latch_in = latch_in;
    ata.latch_out = latch_out;
    ata.command = command;
    ata.position = position;
    ata.remaining = remaining;
    rtc.bits = bits;
    rtc.shift = shift;
    rtc.command = clock_command;
    rtc.pointer = pointer;
    memcpy(identify, id, sizeof identify);
    return 0;
}

// --- type row

static int ide64_load(const char *name, uint8_t *buffer)
{
    return load_file(name, buffer, ROM_SIZE, LOAD_FILE_SKIP_START_ADDRESS | LOAD_FILE_REPEAT_TO_FILL);
}

static void ide64_reset(void)
{
    static const uint8_t clock_start[7] = {0x80, 0x00, 0x00, 0x15, 0x08, 0x06, 0x03};
    rom_bank = 0;
    mem_mode = 0;
    control = 0;
    rtc = Ide64Clock{};
    ata_reset();
    memcpy(export_ram, clock_start, sizeof clock_start);
    control_apply();
}

static void ide64_attach(const uint8_t *buffer)
{
    memcpy(roml_banks, buffer, ROM_SIZE);
    memcpy(romh_banks, buffer, ROM_SIZE);
    identify_init();
    ide64_geometry_setting_changed();
    ata = Ide64Ata{};
    image_open(1);
    ide64_reset();
}

static void ide64_init_config(void) { control_apply(); }

static void ide64_detach(void) { image_close(); }

const CartridgeType cartridge_ide64 = {
    .code = CARTRIDGE_IDE64,
    .claim = &cartridge_claim_ide64,
    .io_source = IO_SOURCE_IDE64,
    .load_raw = ide64_load,
    .attach_config = ide64_attach,
    .init_config = ide64_init_config,
    .reset = ide64_reset,
    .detach = ide64_detach,
    .io1_read = ide64_io1_read,
    .io1_store = ide64_io1_store,
    .roml_read = ide64_roml_read,
    .romh_read = ide64_romh_read,
    .ultimax_1000_read = ide64_ram_read,
    .ultimax_1000_store = ide64_ram_store,
    .ultimax_a000_read = ide64_romh_read,
    .snapshot_write = ide64_snapshot_write,
    .snapshot_read = ide64_snapshot_read,
};
