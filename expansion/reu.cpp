/*
 * The RAM expansion unit.
 *
 * --- state
 * --- switching on and off
 * --- registers
 * --- transfers
 * --- settings and options
 * --- snapshot
 *
 * $DF00-$DF0F, repeated through $DF0F-$DFFF:
 *   0 status   1 command   2/3 computer address   4/5/6 expansion address
 *   7/8 length   9 interrupt mask   10 address control   11-15 unused
 */
#include "expansion/reu.h"

#include <cstring>

#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "expansion/ramimage.h"
#include "machine/c128.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"

// --- state

int reu_enabled = 0;

static int reu_size_kb = 512;
static char *reu_filename;

static LogChannel reu_log = LOG_CHANNEL_NONE;
static int reu_int_num = -1;

static uint8_t *reu_ram;
static uint32_t reu_size;      // bytes of the RAM allocated, 0 when off
static uint8_t regs[REU_REGISTERS];
// the low bytes the program last wrote (computer, expansion, length): a
// store of the high byte puts them back
static uint8_t low_written[3];
// Set while a command waits for the write to $FF00 that starts it.
static int armed;
// a transfer runs: register stores (a fetch into $DF00-$DFFF) are ignored
static int dma_running;

// These are powers of two, which lets reu_dma_start turn the size into a bit mask for the bank;
// another kind of size would break that mask.
static const int reu_sizes[] = {128, 256, 512, 1024, 2048, 4096, 8192, 16384};

static void register_reset(void)
{
    memset(regs, 0, sizeof regs);
    memset(low_written, 0, sizeof low_written);
    regs[REU_COMMAND] = REU_CMD_NO_FF00;
    regs[REU_LENGTH_LOW] = 0xff;
    regs[REU_LENGTH_HIGH] = 0xff;
    // The size bit is 0 on a 128 KB unit and 1 from 256 KB up. reu_size must therefore be set
    // before this runs.
    regs[REU_STATUS] = reu_size >= 256 * 1024 ? REU_STATUS_SIZE : 0;
    // The status above has lost its interrupt bit, so the line has to drop with it, or the CPU
    // would see an interrupt that no status bit explains.
    interrupt_set_irq(main_interrupt_status, reu_int_num, 0, maincpu_clk);
}

// --- switching on and off

static int activate(void);
static int deactivate(void);

// deactivate is the REU's own version, so the shared code for size, image name and shutdown also
// drops the armed command and the interrupt.
static RamimageUnit unit = {
    .name = "REU",
    .size_setting = "REUsize",
    .log = &reu_log,
    .sizes = reu_sizes,
    .size_count = sizeof reu_sizes / sizeof reu_sizes[0],
    .enabled = &reu_enabled,
    .size_kb = &reu_size_kb,
    .filename = &reu_filename,
    .ram = &reu_ram,
    .size = &reu_size,
    .reset = register_reset,
    .activate = activate,
    .deactivate = deactivate,
};

static int activate(void) { return ramimage_activate(&unit); }

static int deactivate(void)
{
    if (reu_ram == nullptr) {
        return 0;
    }
    if (ramimage_deactivate(&unit) < 0) {
        return -1;
    }
    // Reached once the RAM is gone. After a failed save the unit stays on, with its armed command
    // and interrupt kept.
    armed = 0;
    interrupt_set_irq(main_interrupt_status, reu_int_num, 0, maincpu_clk);
    return 0;
}

// --- registers

uint8_t reu_io2_peek(uint16_t reg)
{
    // The sixteen addresses repeat, so $DF12 is register 2. Unlike reu_io2_read, this changes no
    // state.
    reg &= 0x0f;
    switch (reg) {
    case REU_EXP_BANK:
        // Bits that the register does not answer for read as 1: bank 2 reads as $FA.
        return regs[reg] | 0xf8;
    case REU_INT_MASK:
        return regs[reg] | 0x1f;
    case REU_ADDR_CONTROL:
        return regs[reg] | 0x3f;
    default:
        return reg >= 11 ? 0xff : regs[reg];
    }
}

uint8_t reu_io2_read(uint16_t reg)
{
    reg &= 0x0f;
    if (reu_ram == nullptr || reg >= 11) {
        return 0xff; // no answer
    }
    // The value is taken before the status bits are cleared below, so the program still sees them
    // in this read.
    uint8_t value = reu_io2_peek(reg);
    io_read_source = IO_SOURCE_REU;
    if (reg == REU_STATUS) {
        // reading clears the interrupt, end-of-block and verify bits
        regs[REU_STATUS] &= static_cast<uint8_t>(~(REU_STATUS_IRQ | REU_STATUS_END_OF_BLOCK | REU_STATUS_VERIFY_ERROR));
        interrupt_set_irq(main_interrupt_status, reu_int_num, 0, maincpu_clk);
    }
    return value;
}

void reu_io2_store(uint16_t reg, uint8_t value)
{
    reg &= 0x0f;
    // a fetch into the registers would start a transfer inside the transfer
    if (reu_ram == nullptr || dma_running) {
        return;
    }
    switch (reg) {
    // The program cannot write the status; the store is dropped.
    case REU_STATUS:
        break;
    case REU_COMMAND:
        // The register must be filled before the start, because reu_dma_start reads the transfer
        // type and the autoload bit from it.
        regs[reg] = value;
        if (value & REU_CMD_EXECUTE) {
            reu_dma_start(value & REU_CMD_NO_FF00);
        }
        break;
    case REU_C64_LOW:
    case REU_EXP_LOW:
    case REU_LENGTH_LOW:
        regs[reg] = value;
        low_written[reg == REU_C64_LOW ? 0 : reg == REU_EXP_LOW ? 1 : 2] = value;
        break;
    case REU_C64_HIGH:
        regs[reg] = value;
        // After a stash of $20 bytes from $1000 the low register holds $20. Storing $20 in the
        // high register brings back the written $00, so the next transfer starts at $2000 and not
        // at $2020.
        regs[REU_C64_LOW] = low_written[0];
        break;
    case REU_EXP_MIDDLE:
        regs[reg] = value;
        regs[REU_EXP_LOW] = low_written[1];
        break;
    case REU_LENGTH_HIGH:
        regs[reg] = value;
        regs[REU_LENGTH_LOW] = low_written[2];
        break;
    default:
        regs[reg] = value;
        break;
    }
}

// The address wraps at the size of the RAM. The null test also keeps the modulo from dividing by 0
// while the unit is off.
uint8_t reu_ram_peek(uint32_t address) { return reu_ram ? reu_ram[address % reu_size] : 0; }

void reu_ram_poke(uint32_t address, uint8_t value)
{
    if (reu_ram) {
        reu_ram[address % reu_size] = value;
    }
}

// --- transfers

// One cycle of the held CPU: the clock moves on and the video chip catches up
// before the byte's access to the computer's memory.
static void dma_cycle(void)
{
    maincpu_clk++;
    machine_handle_pending_alarms(0);
}

static void raise_irq(void)
{
    // The status bit and the line go up together, and reading the status register takes both down
    // again.
    regs[REU_STATUS] |= REU_STATUS_IRQ;
    interrupt_set_irq(main_interrupt_status, reu_int_num, 1, maincpu_clk);
}

// The sign of value picks the way in: 0 arms the command and returns, a negative value is the
// $FF00 trigger and needs an armed command, and a positive one starts at once. The whole transfer
// then runs inside this call while the CPU is held.
void reu_dma_start(int value)
{
    // a fetch into $FF00 or the registers never starts a transfer inside one
    if (reu_ram == nullptr || dma_running) {
        return;
    }
    if (value == 0) {
        armed = 1;
        return;
    }
    if (value < 0 && !armed) {
        return;
    }
    // A direct start also clears the flag, so an armed command cannot start a second transfer
    // later.
    armed = 0;

    uint16_t host = static_cast<uint16_t>(regs[REU_C64_LOW] | regs[REU_C64_HIGH] << 8);
    // A 512 KB unit has 8 banks of 64 KB and a mask of 7, so bank 9 becomes bank 1.
    uint32_t bank_mask = reu_size / 0x10000 - 1;
    uint32_t exp = (static_cast<uint32_t>(regs[REU_EXP_BANK] & bank_mask) << 16) | regs[REU_EXP_MIDDLE] << 8
                   | regs[REU_EXP_LOW];
    uint32_t length = regs[REU_LENGTH_LOW] | regs[REU_LENGTH_HIGH] << 8;
    // Sixteen bits cannot hold 65536, so a length of 0 stands for it.
    if (length == 0) {
        length = 0x10000;
    }
    // With a fixed address the step is 0, and the transfer keeps using the same location.
    uint16_t host_step = (regs[REU_ADDR_CONTROL] & REU_FIX_C64) ? 0 : 1;
    uint32_t exp_step = (regs[REU_ADDR_CONTROL] & REU_FIX_EXP) ? 0 : 1;
    // After a full transfer the length registers hold 1, not 0.
    uint32_t write_back = 1;
    int complete = 1;

    // Every access to the computer can switch the unit off (a read collision
    // in I/O2 detaches the devices that answered): the transfer then ends
    // at once, before the next access to the freed RAM.
    dma_running = 1;
    switch (regs[REU_COMMAND] & 3) {
    case 0: // stash
        for (uint32_t i = 0; i < length; i++) {
            dma_cycle();
            // The read may free the expansion RAM, so the pointer is tested between the read and
            // the store.
            uint8_t byte = c128mem_read(host);
            if (reu_ram == nullptr) {
                break;
            }
            // exp counts on past the end of the RAM and the modulo wraps the access: $080000 is
            // offset 0 on a 512 KB unit. The computer address wraps by its 16 bits, from $FFFF to
            // 0.
            reu_ram[exp % reu_size] = byte;
            host = static_cast<uint16_t>(host + host_step);
            exp += exp_step;
        }
        break;
    case 1: // fetch
        // The store and the alarms of one byte can both switch the unit off, so the pointer is
        // tested again before the next byte is fetched.
        for (uint32_t i = 0; i < length && reu_ram != nullptr; i++) {
            // dma_cycle does not fit here, because the store comes between the clock step and the
            // alarms.
            maincpu_clk++;
            c128mem_store(host, reu_ram[exp % reu_size]);
            machine_handle_pending_alarms(0);
            host = static_cast<uint16_t>(host + host_step);
            exp += exp_step;
        }
        break;
    case 2: // swap: two cycles a byte
        for (uint32_t i = 0; i < length && reu_ram != nullptr; i++) {
            // The expansion byte has to be saved first, as the store below overwrites it before
            // the computer gets it. The test after the read guards that store, and the loop
            // condition covers what the second store and cycle may do.
            uint8_t taken = reu_ram[exp % reu_size];
            dma_cycle();
            uint8_t byte = c128mem_read(host);
            if (reu_ram == nullptr) {
                break;
            }
            reu_ram[exp % reu_size] = byte;
            c128mem_store(host, taken);
            dma_cycle();
            host = static_cast<uint16_t>(host + host_step);
            exp += exp_step;
        }
        break;
    default: // verify
        // A verify starts with its result bits cleared. The other transfer types leave an earlier
        // verify error standing until the status is read.
        regs[REU_STATUS] &= static_cast<uint8_t>(~(REU_STATUS_END_OF_BLOCK | REU_STATUS_VERIFY_ERROR));
        for (uint32_t i = 0; i < length; i++) {
            dma_cycle();
            uint8_t byte = c128mem_read(host);
            if (reu_ram == nullptr) {
                break;
            }
            uint8_t expected = reu_ram[exp % reu_size];
            // The addresses move on before the comparison, so after a mismatch they point one past
            // the byte that differs.
            host = static_cast<uint16_t>(host + host_step);
            exp += exp_step;
            if (byte != expected) {
                regs[REU_STATUS] |= REU_STATUS_VERIFY_ERROR;
                if (regs[REU_INT_MASK] & (REU_MASK_ENABLE | REU_MASK_VERIFY)) {
                    raise_irq();
                }
                // This is the number of bytes after the one that differs: a length of 10 that
                // fails at i = 3 leaves 6.
                write_back = length - i - 1;
                complete = 0;
                break;
            }
        }
        break;
    }
    // Cleared before the test for a lost unit, since a flag left set would block register stores
    // and transfers once the unit is on again.
    dma_running = 0;
    if (reu_ram == nullptr) {
        // switched off inside the transfer: no registers, no interrupt
        return;
    }

    if (complete) {
        regs[REU_STATUS] |= REU_STATUS_END_OF_BLOCK;
    }
    // With autoload the registers keep their starting values, so the same transfer can be given
    // again without setting them up. Otherwise they take the final addresses and length, except
    // for a fixed address, which has not moved.
    if (!(regs[REU_COMMAND] & REU_CMD_AUTOLOAD)) {
        if (host_step) {
            regs[REU_C64_LOW] = static_cast<uint8_t>(host);
            regs[REU_C64_HIGH] = static_cast<uint8_t>(host >> 8);
        }
        if (exp_step) {
            regs[REU_EXP_LOW] = static_cast<uint8_t>(exp);
            regs[REU_EXP_MIDDLE] = static_cast<uint8_t>(exp >> 8);
            // The bank is stored without wrapping: one byte at $07FFFF on a 512 KB unit leaves
            // bank 8, which the mask turns into bank 0 at the next start.
            regs[REU_EXP_BANK] = static_cast<uint8_t>(exp >> 16);
        }
        regs[REU_LENGTH_LOW] = static_cast<uint8_t>(write_back);
        regs[REU_LENGTH_HIGH] = static_cast<uint8_t>(write_back >> 8);
    }
    regs[REU_COMMAND] &= static_cast<uint8_t>(~REU_CMD_EXECUTE);
    // Both mask bits must be set, hence the comparison with the pair. A verify that broke off has
    // complete at 0 and raises no end-of-block interrupt.
    if ((regs[REU_INT_MASK] & (REU_MASK_ENABLE | REU_MASK_END_OF_BLOCK)) == (REU_MASK_ENABLE | REU_MASK_END_OF_BLOCK)
        && complete) {
        raise_irq();
    }
}

// --- settings and options

static const ResourceStringDecl string_resources[] = {
    {"REUfilename", "", RES_EVENT_NONE, nullptr, &reu_filename, ramimage_filename_setter, &unit},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

static const ResourceIntDecl int_resources[] = {
    {"REU", 0, RES_EVENT_STRICT, 0, &reu_enabled, ramimage_enabled_setter, &unit},
    {"REUsize", 512, RES_EVENT_NONE, 0, &reu_size_kb, ramimage_size_setter, &unit},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int reu_resources_init(void)
{
    if (resources_register_string(string_resources) < 0) {
        return -1;
    }
    return resources_register_int(int_resources);
}

// The image name is needed for the save in reu_shutdown, so this call has to come after it.
void reu_resources_shutdown(void) { ramimage_resources_shutdown(&unit); }

static const CmdlineOption cmdline_options[] = {
    {"-reu", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "REU", resource_value_int(1), 0, TEXT_ENABLE_REU},
    {"+reu", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "REU", resource_value_int(0), 0, TEXT_DISABLE_REU},
    {"-reuimage", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "REUfilename", 0, TEXT_NAME_PARAM,
     TEXT_SPECIFY_REU_IMAGE},
    {"-reusize", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "REUsize", 0, TEXT_SIZE_IN_KB_PARAM, TEXT_REU_SIZE},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int reu_cmdline_options_init(void) { return cmdline_register_options(cmdline_options); }

void reu_init(void)
{
    ramimage_channel(&unit);
    // The number returned here identifies the REU in the later calls that raise and lower its
    // interrupt.
    reu_int_num = interrupt_register_source(main_interrupt_status, "REU");
}

void reu_reset(void)
{
    // The registers go back to their starting values while the RAM keeps its contents.
    if (reu_ram != nullptr) {
        register_reset();
    }
}

// at the end a failed save is only logged
void reu_shutdown(void) { ramimage_shutdown(&unit); }

// --- snapshot

static const char snap_module_name[] = "REU";
enum { SNAP_MAJOR = 0, SNAP_MINOR = 0 };

int reu_snapshot_write_module(Snapshot *s)
{
    if (reu_ram == nullptr) {
        return 0;
    }
    SnapshotModule *m = snapshot_module_create(s, snap_module_name, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // The reader depends on this order: size, registers, written low bytes, armed flag, RAM.
    if (snapshot_module_write_dword(m, static_cast<uint32_t>(reu_size_kb)) < 0
        || snapshot_module_write_byte_array(m, regs, sizeof regs) < 0
        || snapshot_module_write_byte_array(m, low_written, sizeof low_written) < 0
        || snapshot_module_write_byte(m, armed) < 0 || snapshot_module_write_byte_array(m, reu_ram, reu_size) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int reu_snapshot_read_module(Snapshot *s)
{
    uint8_t major;
    uint8_t minor;
    SnapshotModule *m = snapshot_module_open(s, snap_module_name, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    uint32_t kb = 0;
    // The registers are held in locals because switching the unit on can run register_reset, which
    // would overwrite them.
    uint8_t new_regs[REU_REGISTERS];
    uint8_t new_low[3];
    uint8_t new_armed = 0;
    // The RAM is read last, as this changes the settings; a module with a wrong version or size,
    // or one cut short in the registers, fails before that.
    if (major != SNAP_MAJOR || minor > SNAP_MINOR || ramimage_snapshot_read_size(&unit, m, &kb) < 0
        || snapshot_module_read_byte_array(m, new_regs, sizeof new_regs) < 0
        || snapshot_module_read_byte_array(m, new_low, sizeof new_low) < 0
        || snapshot_module_read_byte(m, &new_armed) < 0 || ramimage_snapshot_read_ram(&unit, m, kb) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    memcpy(regs, new_regs, sizeof regs);
    memcpy(low_written, new_low, sizeof low_written);
    armed = new_armed != 0;
    // The line's state is not in the module. It is rebuilt from the restored status bit, so an
    // interrupt pending at the time of the snapshot is pending again.
    interrupt_set_irq(main_interrupt_status, reu_int_num, regs[REU_STATUS] & REU_STATUS_IRQ, maincpu_clk);
    return snapshot_module_close(m);
}
