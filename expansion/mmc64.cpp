/*
 * The MMC64 card reader.
 *
 * --- state        unit, registers, SPI
 * --- card         the card image and the SPI command set
 * --- registers    $DF10-$DF13
 * --- BIOS         load and save
 * --- settings
 * --- options
 */
#define _FILE_OFFSET_BITS 64

#include "expansion/mmc64.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/translate.h"
#include "core/util.h"
#include "expansion/cart/cartridge.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"

// --- state

enum {
    BIOS_SIZE = 0x2000,
    // The largest accepted BIOS file is 8194 bytes. With bios_offset at 2 the highest index read
    // is 2 + 8191 = 8193, the last byte of the buffer.
    BIOS_BUFFER = BIOS_SIZE + 2, // room for a load address
    CMD_SIZE = 9,
};

// The order matters: mmc64_reset treats every state from CARD_READ up as a block transfer and ends
// it. A new state that has to survive a reset belongs below CARD_READ.
enum {
    CARD_IDLE = 0,
    CARD_RESET = 1,
    CARD_INIT = 2,
    CARD_READ = 3,
    CARD_READ_NO_DATA = 4,
    CARD_WRITE = 5,
    CARD_WRITE_DISCARD = 6,
    CARD_WRITE_DONE = 7,
};

int mmc64_enabled;
int mmc64_clockport_enabled = 1;
// Control bit 3 moves this between $DE02 and $DF22; see control_store.
int mmc64_hw_clockport = 0xde02;

static const CartridgePortClaim mmc64_claim = {"MMC64", 1, 0};

static LogChannel mmc64_log = -1;

static uint8_t bios[BIOS_BUFFER];
// 0 for a bare 8192-byte BIOS, 2 when the file starts with a load address. The address bytes stay
// in the buffer so that a save writes the file back in the same form.
static int bios_offset;
static int bios_changed;

static FILE *card;
// This and the two flags below are kept as ready-made bits of the status register: 8 means that no
// image is open, $10 that the card is write-protected.
static uint8_t no_card = 8;
static uint8_t write_protect;
// Set when the image could only be opened for reading; while it is set, set_read_only refuses any
// change.
static uint8_t image_read_only;

static int setting_read_only;
static int setting_flash_jumper;
static uint8_t flash_jumper; // the setting in bit 5
static int setting_revision;
static int setting_bios_write;
static char *bios_name;
static char *image_name;

static uint8_t disabled; // $80 while the program switched the unit off
// Each holds its control bit in place, for example 0 or $40 in bit6, so the control register is
// read back as a plain sum.
static uint8_t bit6, bit5, bit4, bit3, bit2, bit1;
static uint8_t cart_off; // control bit 0: the BIOS out of the ROML window

static uint8_t status_busy;
static uint8_t status_2, status_4;

// The last two values written to register 3, a sliding window in which the two-byte key sequences
// are recognised.
static uint8_t unlock_first, unlock_last;
static int unlocked;

static int card_state;
static uint8_t cmd_buffer[CMD_SIZE];
// Number of command bytes collected so far; 0 means that the leading $FF is still awaited.
static int cmd_index;
static uint32_t block_size = 512;
// Position within the answer to a block read; read_sequence advances it before use, so the first
// byte read is number 1.
static uint32_t read_counter;
// 0 waits for the start token, 1 takes data, 2 and 3 take the two check bytes.
static int write_phase;
static uint32_t write_counter;
static int reset_counter;

// The memory map depends on this line, so the configuration has to be worked out again after each
// change. 1 brings the BIOS window in, 0 takes it out.
static void exrom_set(int value)
{
    export_exrom = static_cast<uint8_t>(value);
    c128mem_port_config_changed();
}

// --- card

static void card_close(void)
{
    if (card) {
        fclose(card);
        // Clearing the pointer lets the several shutdown and save paths call this one after
        // another without closing the file twice.
        card = nullptr;
    }
}

// The address counts bytes, not blocks. Seeking past the end of the file succeeds, and the reads
// that follow then give $FF. With no card the result is -1.
static int card_seek(uint32_t address)
{
    return card && fseeko(card, static_cast<off_t>(address), SEEK_SET) == 0 ? 0 : -1;
}

// A block write must lie inside the image: a card has a fixed size, and a
// program never grows the host file.
static int card_block_fits(uint32_t address)
{
    // This leaves the file position at the end of the image, so card_seek must follow before any
    // data is written.
    if (card == nullptr || fseeko(card, 0, SEEK_END) != 0) {
        return 0;
    }
    off_t size = ftello(card);
    // The sum is made in 64 bits, so an address near 4 GB does not wrap. With an image of 1048576
    // bytes and 512-byte blocks, address 1048064 just fits and 1048065 does not.
    return size >= 0 && static_cast<off_t>(address) + static_cast<off_t>(block_size) <= size;
}

// Past the end of the image the card answers $FF, as an erased block.
static uint8_t card_data_byte(void)
{
    if (card_state != CARD_READ || card == nullptr) {
        return 0x00;
    }
    // The result stays an int until it is compared, because a stored $FF byte must be told apart
    // from EOF.
    int c = fgetc(card);
    return c == EOF ? 0xff : static_cast<uint8_t>(c);
}

// Runs for a machine reset, after a BIOS load and for card command $40. The card file stays open,
// and the write protection and card-present bits keep their values, since they describe the card
// and not the state of the unit.
void mmc64_reset(void)
{
    disabled = 0;
    bit6 = bit5 = bit4 = bit3 = bit2 = bit1 = 0;
    cart_off = 0;
    status_2 = 2;
    status_4 = 4;
    status_busy = 0;
    mmc64_clockport_enabled = 1;
    reset_counter = 0;
    write_counter = 0;
    block_size = 512;
    memset(cmd_buffer, 0, sizeof cmd_buffer);
    cmd_index = 0;
    // a block read or write in progress ends here: after a new card is
    // opened, its bytes never go on into that card
    if (card_state >= CARD_READ) {
        card_state = CARD_IDLE;
    }
    write_phase = 0;
    read_counter = 0;
    // While the unit is off the line may belong to another cartridge, so it is left alone.
    if (mmc64_enabled) {
        exrom_set(1);
    }
}

static void command_execute(void)
{
    log_message(mmc64_log, "Executing CMD %02x %02x %02x %02x %02x %02x %02x %02x %02x", cmd_buffer[0],
                cmd_buffer[1], cmd_buffer[2], cmd_buffer[3], cmd_buffer[4], cmd_buffer[5], cmd_buffer[6],
                cmd_buffer[7], cmd_buffer[8]);
    // The argument arrives high byte first: $00 $00 $02 $00 gives 512. The first byte is widened
    // before its shift, as a value of $80 or more would otherwise run into the sign bit of an int.
    uint32_t argument = static_cast<uint32_t>(cmd_buffer[2]) << 24 | cmd_buffer[3] << 16 | cmd_buffer[4] << 8
                        | cmd_buffer[5];
    switch (cmd_buffer[1]) {
    case 0x40:
        log_message(mmc64_log, "CMD Reset received");
        // The reset has to come before the state is set: it returns reset_counter to 0, so that
        // the replies start from the first one, and puts the block length back to 512.
        mmc64_reset();
        card_state = CARD_RESET;
        break;
    case 0x41:
        log_message(mmc64_log, "CMD Init received");
        card_state = CARD_INIT;
        break;
    case 0x4c:
        log_message(mmc64_log, "CMD Stop received");
        card_state = CARD_IDLE;
        break;
    case 0x50:
        log_message(mmc64_log, "CMD Set Block Size received");
        // a length the card cannot hold is refused and the old one stays,
        // so the read sequence's end (the length + 5) never wraps
        if (argument <= MMC64_BLOCK_MAX) {
            block_size = argument;
        }
        card_state = CARD_IDLE;
        break;
    case 0x51:
        log_message(mmc64_log, "CMD Block Read received");
        read_counter = 0;
        if (card == nullptr) {
            card_state = CARD_READ_NO_DATA;
        } else {
            log_message(mmc64_log, "Address: %08x", argument);
            // A failed seek still gives a complete answer with tokens and check value, but its
            // data bytes are 0.
            card_state = card_seek(argument) == 0 ? CARD_READ : CARD_READ_NO_DATA;
        }
        break;
    case 0x58:
        log_message(mmc64_log, "CMD Block Write received");
        write_phase = 0;
        if (card == nullptr || block_size == 0) {
            card_state = CARD_WRITE_DISCARD;
        } else {
            log_message(mmc64_log, "Address: %08x", argument);
            // The order of the tests counts: the size check moves the file position to the end,
            // and the seek then puts it at the block. A refused write still goes through the whole
            // sequence, and its bytes are dropped.
            card_state = !card_block_fits(argument) || card_seek(argument) < 0 || write_protect ? CARD_WRITE_DISCARD
                                                                                                 : CARD_WRITE;
        }
        break;
    // An unknown command leaves the card state as it was.
    default:
        break;
    }
}

// Gathers a command from single bytes: $FF, the command byte, then four argument bytes and the
// rest. A read of address 512 begins $FF $51 $00 $00 $02 $00. Bytes before the leading $FF are
// ignored.
static void command_collect(uint8_t value)
{
    if (cmd_index == 0) {
        if (value == 0xff) {
            cmd_buffer[0] = value;
            cmd_index = 1;
        }
        return;
    }
    if (cmd_index == 1) {
        if (value == 0xff) {
            cmd_index = 0;
        } else {
            cmd_buffer[1] = value;
            cmd_index = 2;
        }
        return;
    }
    if (cmd_index < CMD_SIZE) {
        cmd_buffer[cmd_index++] = value;
        if (!(cmd_index == CMD_SIZE && cmd_buffer[1] == 0x50)) {
            return;
        }
    }
    // $50 runs on its ninth byte, the others on their tenth (not kept)
    command_execute();
    memset(cmd_buffer, 0, sizeof cmd_buffer);
    cmd_index = 0;
}

// Takes one byte of a block write. With 512-byte blocks a write is 515 bytes from the token on:
// $FE, 512 data bytes and two check bytes, which are counted but not compared. A discarded write
// runs through the same phases, so the program sees no difference in the length.
static void write_data(uint8_t value)
{
    switch (write_phase) {
    case 0:
        // Anything before the start token is skipped; once in phase 1, $FE is ordinary data.
        if (value == 0xfe) {
            write_phase = 1;
            write_counter = 0;
        }
        break;
    case 1:
        // the switch is looked at for every byte: a card made read-only
        // inside a block takes nothing more
        if (card_state == CARD_WRITE && card && !write_protect) {
            fputc(value, card);
        }
        write_counter++;
        if (write_counter == block_size) {
            write_phase = 2;
        }
        break;
    case 2:
        write_phase = 3; // first check byte
        break;
    default:
        if (card_state == CARD_WRITE && card && !write_protect) {
            // The block is handed on to the host only here, at the second check byte.
            fflush(card);
        }
        // Leaving the write states sends the next byte stored in register 0 to command_collect
        // again.
        card_state = CARD_WRITE_DONE;
        break;
    }
}

// The answer to a block read: one start token (two with control bit 6),
// the block's bytes, a check value, then the line idles. An SD card gives
// exactly the block length of data after the token.
static uint8_t read_sequence(void)
{
    const uint32_t b = block_size; // at most MMC64_BLOCK_MAX: no wrap
    if (!bit6) {
        // The counter stops at the last position, so further reads repeat the final value. For 512
        // bytes: read 1 gives $FE, 2 to 513 give data, 514 gives $00, and 515 and later give $01.
        if (read_counter != b + 3) {
            read_counter++;
        }
        uint32_t n = read_counter;
        if (n == b + 2) {
            return 0x00;
        }
        if (n == b + 3) {
            return 0x01;
        }
        return n == 1 ? 0xfe : card_data_byte();
    }
    // With two tokens all moves up by one: for 512 bytes, reads 1 and 2 give $FE, 3 to 514 give
    // data, 515 gives $00, 516 gives $01, and 517 and later give $00.
    if (read_counter != b + 5) {
        read_counter++;
    }
    uint32_t n = read_counter;
    if (n == b + 3 || n == b + 5) {
        return 0x00;
    }
    if (n == b + 4) {
        return 0x01;
    }
    return n <= 2 ? 0xfe : card_data_byte();
}

// Reading has side effects: it advances the reset replies, the block position and the image file,
// and it ends the write-done state.
static uint8_t spi_read(void)
{
    switch (card_state) {
    case CARD_RESET: {
        static const uint8_t responses[6] = {0x00, 0x01, 0x01, 0x00, 0x01, 0x01};
        log_message(mmc64_log, "Card Reset Response!");
        log_message(mmc64_log, "Reset %d", reset_counter);
        uint8_t value = responses[reset_counter];
        // The six replies go round: the seventh read gives the first one again.
        reset_counter = reset_counter == 5 ? 0 : reset_counter + 1;
        return value;
    }
    case CARD_INIT:
        log_message(mmc64_log, "SPI Card Init Response!");
        return 0x00;
    case CARD_READ:
    case CARD_READ_NO_DATA:
        return read_sequence();
    case CARD_WRITE_DONE:
        // The finished write is reported once with $FF; reads after that give the idle answer 0.
        card_state = CARD_IDLE;
        return 0xff;
    default:
        return 0x00;
    }
}

// --- registers

static void control_store(uint8_t value)
{
    if (unlocked && (value & 0x80)) {
        log_message(mmc64_log, "disabling MMC64");
        disabled = 0x80;
        exrom_set(0);
    }
    // The unlocking is good for one control write, whether or not that write has bit 7 set.
    unlocked = 0;
    bit6 = value & 0x40;
    bit5 = value & 0x20;
    // Without the flash jumper bit 4 keeps its old value, whatever is written.
    if (flash_jumper) {
        bit4 = value & 0x10;
    }
    if (value & 0x08) {
        bit3 = 8;
        mmc64_hw_clockport = 0xdf22;
    } else {
        bit3 = 0;
        mmc64_hw_clockport = 0xde02;
    }
    bit2 = value & 0x04;
    bit1 = value & 0x02;
    cart_off = value & 1;
    exrom_set(cart_off ? 0 : 1);
}

// The low two address bits pick the register. While the unit is disabled, registers 0 and 1 ignore
// writes, but register 3 still listens, as it is the way to switch the unit on again. Writes to
// register 2 have no effect.
void mmc64_io2_store(uint16_t address, uint8_t value)
{
    switch (address & 3) {
    case 0:
        if (disabled) {
            break;
        }
        // During a block write the bytes go around command_collect, so data that looks like a
        // command is not taken for one.
        if (card_state == CARD_WRITE || card_state == CARD_WRITE_DISCARD) {
            write_data(value);
        } else {
            command_collect(value);
        }
        break;
    case 1:
        if (!disabled) {
            control_store(value);
        }
        break;
    case 3:
        // The window moves on with every write, so the two key bytes must come directly after each
        // other: $55 then $AA unlocks bit 7, $0A then $1C enables the unit again.
        unlock_first = unlock_last;
        unlock_last = value;
        if (unlock_first == 0x55 && unlock_last == 0xaa) {
            log_message(mmc64_log, "bit 7 unlocked");
            unlocked = 1;
        } else if (unlock_first == 0x0a && unlock_last == 0x1c) {
            disabled = 0;
            exrom_set(1);
        }
        break;
    default:
        break;
    }
}

uint8_t mmc64_io2_read(uint16_t address)
{
    io_read_source = IO_SOURCE_MMC64;
    switch (address & 3) {
    case 0:
        return spi_read();
    case 1:
        return static_cast<uint8_t>(disabled + bit6 + bit5 + bit4 + bit3 + bit2 + bit1 + cart_off);
    case 2:
        // The parts use separate bits, so the sum acts as an OR. After a reset with no card, no
        // protection and no jumper it is 2 + 4 + 8 = $0E; with a protected card it is 2 + 4 + $10
        // = $16.
        return static_cast<uint8_t>(status_busy + status_2 + status_4 + no_card + write_protect + flash_jumper);
    default:
        // Control bit 1 switches this register from a fixed value to the revision: 2 when
        // MMC64_revision is set, otherwise 1.
        return bit1 ? (setting_revision ? 2 : 1) : 0x64;
    }
}

// Falls back to the RAM at the same address when the unit is disabled or control bit 0 has taken
// the BIOS out.
uint8_t mmc64_roml_read(uint16_t address)
{
    if (!disabled && !cart_off) {
        return bios[bios_offset + (address & 0x1fff)];
    }
    return c128mem_ram_read(address);
}

void mmc64_clockport_enable_store(uint8_t value) { mmc64_clockport_enabled = value & 1; }

// --- BIOS

int mmc64_bios_load(void)
{
    if (bios_name == nullptr || *bios_name == '\0') {
        return -1;
    }
    FILE *f = fopen(bios_name, "rb");
    if (f == nullptr) {
        return -1;
    }
    // One byte more than the largest valid file: a longer file fills all 8195 bytes, matches
    // neither size and is refused. Reading into a local buffer keeps the current BIOS intact in
    // that case.
    uint8_t buffer[BIOS_BUFFER + 1];
    size_t got = fread(buffer, 1, sizeof buffer, f);
    fclose(f);
    if (got == BIOS_SIZE) {
        bios_offset = 0;
    } else if (got == BIOS_BUFFER) {
        bios_offset = 2;
    } else {
        return -1;
    }
    memcpy(bios, buffer, got);
    bios_changed = 0;

    card_close();
    if (image_name == nullptr || *image_name == '\0') {
        no_card = 8;
        return 0;
    }
    // Read and write access is tried first. An image that opens only for reading forces the
    // read-only setting on. An image that does not open at all is no failure of the load: the unit
    // runs with an empty slot.
    card = fopen(image_name, "rb+");
    if (card) {
        image_read_only = 0;
        no_card = 0;
    } else if ((card = fopen(image_name, "rb")) != nullptr) {
        no_card = 0;
        image_read_only = 1;
        setting_read_only = 1;
        write_protect = 0x10;
    } else {
        no_card = 8;
    }
    mmc64_reset();
    return 0;
}

// Only marks the buffer; the file is written by the next mmc64_bios_save, provided
// MMC64_bios_write is set.
void mmc64_bios_changed(void) { bios_changed = 1; }

// A changed BIOS goes to a temporary file beside the old one, which is
// then renamed over it: a full disk or a crash leaves the old file whole.
static int bios_write_file(void)
{
    std::string temp = std::string(bios_name) + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        return -1;
    }
    FILE *f = fdopen(fd, "wb");
    if (f == nullptr) {
        // Without a stream nothing else owns the descriptor, so it is closed by hand.
        close(fd);
        unlink(temp.c_str());
        return -1;
    }
    // 8192 bytes, or 8194 with the load address that the file came with.
    size_t size = static_cast<size_t>(BIOS_SIZE + bios_offset);
    int ok = fwrite(bios, 1, size, f) == size;
    // The call stands before `&& ok` so that it runs even after an earlier failure; otherwise the
    // stream could stay open. The data is synced before the rename, so the final name does not
    // come to stand for a file still unwritten.
    ok = fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(temp.c_str(), bios_name) != 0) {
        unlink(temp.c_str());
        return -1;
    }
    return 0;
}

// Also closes the card, so a caller that carries on with the unit must load again to reopen it. A
// failed write is logged but not returned, and the changed mark stays set.
int mmc64_bios_save(void)
{
    card_close();
    if (bios_changed && setting_bios_write && bios_name && *bios_name) {
        if (bios_write_file() == 0) {
            bios_changed = 0;
        } else {
            log_error(mmc64_log, "Cannot save the MMC64 BIOS to `%s'.", bios_name);
        }
    }
    return 0;
}

// Has to run before mmc64_resources_shutdown, which frees the BIOS name that the save needs.
void mmc64_shutdown(void)
{
    if (mmc64_enabled) {
        mmc64_bios_save();
    }
    card_close();
}

// --- settings

static int set_enabled(int value, void *param)
{
    (void)param;
    if (value) {
        // Asked before anything is loaded, so a port in use refuses the setting with the unit
        // untouched.
        if (cartridge_port_check(&mmc64_claim) < 0) {
            return -1;
        }
        if (!mmc64_enabled) {
            // mmc64_enabled is still 0 here, so the reset inside the load does not raise the line;
            // exrom_set below does that once the port is claimed. Setting 1 again on a running
            // unit skips the load and the machine reset.
            if (mmc64_bios_load() < 0) {
                return -1;
            }
            machine_trigger_reset(MACHINE_RESET_HARD);
        }
        if (cartridge_port_claim(&mmc64_claim) < 0) {
            return -1;
        }
        mmc64_enabled = 1;
        exrom_set(1);
        return 0;
    }
    // a unit that was off leaves the lines to the cartridge plugged in
    if (mmc64_enabled) {
        mmc64_bios_save();
        machine_trigger_reset(MACHINE_RESET_HARD);
        cartridge_port_release(&mmc64_claim);
        mmc64_enabled = 0;
        exrom_set(0);
    }
    return 0;
}

static int set_read_only(int value, void *param)
{
    (void)param;
    // The host file cannot be written, so the setting is held at 1 and the change is reported as
    // failed.
    if (image_read_only) {
        setting_read_only = 1;
        write_protect = 0x10;
        return -1;
    }
    setting_read_only = value != 0;
    // Gives 0 or $10, the bit that the status register shows and that write_data tests for each
    // byte.
    write_protect = static_cast<uint8_t>(setting_read_only << 4);
    return 0;
}

static int set_flash_jumper(int value, void *param)
{
    (void)param;
    setting_flash_jumper = value != 0;
    flash_jumper = static_cast<uint8_t>(setting_flash_jumper << 5);
    return 0;
}

static int set_plain(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// Serves both file names; param tells which one. A null value counts as an empty name, which skips
// the file check, and an unchanged name does nothing.
static int set_file_name(const char *value, void *param)
{
    char **name = static_cast<char **>(param);
    const char *text = value ? value : "";
    if (*name && strcmp(*name, text) == 0) {
        return 0;
    }
    if (*text && file_check_writable(text) < 0) {
        return -1;
    }
    if (!mmc64_enabled) {
        str_set(name, text);
        return 0;
    }
    // The save must come before the name changes: a modified BIOS belongs in the old file.
    mmc64_bios_save();
    str_set(name, text);
    mmc64_bios_load();
    // A new BIOS needs a machine reset, whereas a new image is like changing the card in a running
    // machine.
    if (name == &bios_name) {
        machine_trigger_reset(MACHINE_RESET_HARD);
    }
    return 0;
}

// The last column reaches set_file_name as param. It must be the address of the name variable
// itself, since the function compares it with &bios_name.
static const ResourceStringDecl mmc64_string_settings[] = {
    {"MMC64BIOSfilename", "", RES_EVENT_NONE, nullptr, &bios_name, set_file_name, &bios_name},
    {"MMC64imagefilename", "", RES_EVENT_NONE, nullptr, &image_name, set_file_name, &image_name},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

// The last column is the variable that set_plain writes; the other setters know their own
// variables and get null.
static const ResourceIntDecl mmc64_int_settings[] = {
    {"MMC64", 0, RES_EVENT_STRICT, 0, &mmc64_enabled, set_enabled, nullptr},
    {"MMC64_RO", 0, RES_EVENT_NONE, 0, &setting_read_only, set_read_only, nullptr},
    {"MMC64_flashjumper", 0, RES_EVENT_NONE, 0, &setting_flash_jumper, set_flash_jumper, nullptr},
    {"MMC64_revision", 0, RES_EVENT_NONE, 0, &setting_revision, set_plain, &setting_revision},
    {"MMC64_bios_write", 0, RES_EVENT_NONE, 0, &setting_bios_write, set_plain, &setting_bios_write},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int mmc64_resources_init(void)
{
    if (resources_register_string(mmc64_string_settings) < 0) {
        return -1;
    }
    return resources_register_int(mmc64_int_settings);
}

void mmc64_resources_shutdown(void)
{
    card_close();
    mem_free(bios_name);
    // With the name null, a later load or save finds no file to work on instead of using freed
    // memory.
    bios_name = nullptr;
    mem_free(image_name);
    image_name = nullptr;
}

// --- options

static const CmdlineOption mmc64_options[] = {
    {"-mmc64", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "MMC64", resource_value_int(1), 0, TEXT_ENABLE_MMC64},
    {"+mmc64", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "MMC64", resource_value_int(0), 0, TEXT_DISABLE_MMC64},
    {"-mmc64bios", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "MMC64BIOSfilename", 0, TEXT_NAME_PARAM,
     TEXT_SPECIFY_MMC64_BIOS_NAME},
    {"-mmc64image", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "MMC64imagefilename", 0, TEXT_NAME_PARAM,
     TEXT_SPECIFY_MMC64_IMAGE_NAME},
    {"-mmc64readonly", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "MMC64_RO", resource_value_int(1), 0,
     TEXT_MMC64_READONLY},
    {"-mmc64readwrite", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "MMC64_RO", resource_value_int(0), 0,
     TEXT_MMC64_READWRITE},
    {"-mmc64bioswrite", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "MMC64_bios_write", resource_value_int(1), 0,
     TEXT_MMC64_BIOS_WRITE},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int mmc64_cmdline_options_init(void) { return cmdline_register_options(mmc64_options); }
