/*
 * The MMU: register file, store effects, configuration indexes of the 8502
 * and the Z80, the $FF00 window and the 40/80 column key.
 *
 * --- registers     read, store, the CPU hand-over
 * --- configuration the 8502 and Z80 indexes
 * --- $FF00 window
 * --- 40/80 key     setting, options, the host key
 */
#include "machine/mmu.h"

#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate.h"
#include "expansion/cart/cartridge.h"
#include "expansion/reu.h"
#include "machine/c128mem.h"
#include "machine/c128rom.h"
#include "machine/cia1.h"
#include "machine/functionrom.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "video/vicii.h"
#include "z80/z80.h"
#include "z80/z80mem.h"

// Keeps the twelve register bytes and turns each change into effects elsewhere. Stores from page
// $D5 and from the $FF00 window meet in mmu_store, which saves the byte, runs the effect tied to
// that register and then recomputes the memory configuration. That last step picks either the
// stored C64 configuration or an index built from CR. The 40/80 key is kept apart from the
// registers and mixed in only when MCR is read.
static constexpr int MMU_REGISTERS = 12;

static uint8_t mmu[MMU_REGISTERS];
static int c64_config;
static int key_4080 = 1;
static LogChannel mmu_log = LOG_CHANNEL_NONE;

// --- registers

void mmu_init(void)
{
    mmu_log = log_open("MMU");
    mmu[MMU_MCR] = 0;
    mmu[MMU_VERSION] = MMU_VERSION_VALUE;
}

void mmu_reset(void)
{
    // The loop stops short of MMU_VERSION, so the version byte written by mmu_init survives a
    // reset.
    for (int i = 0; i < MMU_VERSION; i++) {
        mmu[i] = 0;
    }
    kbd_set_key_4080_callback(mmu_toggle_40_80_key);
}

uint8_t mmu_read(uint16_t address)
{
    vicii_run_pending_alarms(0);
    int i = address & 0xff;
    if (i >= MMU_REGISTERS) {
        return 0xff;
    }
    if (i == MMU_MCR) {
        // bit 6 reads 0; bits 4-5 are the inverted GAME and EXROM lines
        uint8_t value = mmu[MMU_MCR] & 0x0f;
        if (key_4080) {
            value |= 0x80;
        }
        // With MCR 0, the key up and neither line exported, the result is $80 + $30 = $B0.
        value |= static_cast<uint8_t>(((export_game ? 0 : 1) << 4) | ((export_exrom ? 0 : 1) << 5));
        return value;
    }
    return mmu[i];
}

static void update_page_pointers(void)
{
    // Only bit 0 of the high register counts and picks the RAM bank. P0H = 1 and P0L = $20 put the
    // zero page $2000 bytes into the second bank.
    c128mem_zero_page = c128mem_ram + (mmu[MMU_P0H] & 1) * C128MEM_BANK_SIZE + mmu[MMU_P0L] * 0x100u;
    c128mem_stack_page = c128mem_ram + (mmu[MMU_P1H] & 1) * C128MEM_BANK_SIZE + mmu[MMU_P1L] * 0x100u;
}

void mmu_store(uint16_t address, uint8_t value)
{
    // Must precede the register change, so that work already due still runs with the old
    // configuration.
    vicii_run_pending_alarms_for_write();
    int i = address & 0x0f;
    if (i >= MMU_VERSION) {
        return;
    }
    uint8_t old = mmu[i];
    mmu[i] = value;
    switch (i) {
    case MMU_CR:
        c128mem_set_ram_bank((value & 0x40) ? 1 : 0);
        break;
    case MMU_MCR:
        // Only a change of bit 0 switches processors; rewriting the same mode, or altering just
        // bit 3, must not ask for another hand-over.
        if ((value ^ old) & 1) {
            mmu_switch_cpu(value & 1);
        }
        fastserial_set_direction(value & 8);
        break;
    case MMU_RCR:
        c128mem_set_common_ram(value);
        break;
    case MMU_P0L:
    case MMU_P0H:
    case MMU_P1L:
    case MMU_P1H:
        update_page_pointers();
        break;
    default: // the preconfigurations only wait to be loaded
        break;
    }
    mmu_update_config();
}

void mmu_switch_cpu(int bit)
{
    // The two directions differ: the return to the 8502 is called at once, while the move to the
    // Z80 is only filed as a request in the 8502's interrupt status.
    if (bit) {
        z80_return_to_8502();
    } else {
        interrupt_request_cpu_switch(main_interrupt_status);
    }
}

uint8_t mmu_register(int index)
{
    if (index < 0 || index >= MMU_REGISTERS) {
        return 0xff;
    }
    return mmu[index];
}

int mmu_c64_config(void) { return c64_config; }

// --- configuration

void mmu_update_config(void)
{
    uint8_t cr = mmu[MMU_CR];
    // In C64 mode CR is ignored and the Z80's index stays as it was.
    if (mmu[MMU_MCR] & 0x40) {
        c128mem_config_set(C128MEM_C64_FIRST_CONFIG + c64_config);
        return;
    }
    // Bits 0 and 1 of CR count inverted. CR = $00 gives 1 + 64 = 65 here and 1 for the Z80; CR =
    // $7F gives 6 + 24 + 32 = 62 and 2.
    int index = ((cr & 0x02) ? 0 : 1) | ((cr & 0x0c) >> 1) | ((cr & 0x30) >> 1) | ((cr & 0x40) ? 32 : 0)
                | ((cr & 0x01) ? 0 : 64);
    c128mem_config_set(index);
    // the Z80 sees no ROM bits, only I/O, the bank and CR bit 7
    z80mem_config_set(((cr & 0x01) ? 0 : 1) | ((cr & 0x40) ? 2 : 0) | ((cr & 0x80) ? 4 : 0));
}

void mmu_set_c64_config(int config)
{
    // The mask keeps the sum with C128MEM_C64_FIRST_CONFIG within 32 entries. In C128 mode the
    // value just waits until MCR bit 6 is set.
    c64_config = config & 0x1f;
    mmu_update_config();
}

void mmu_reset_c64_config(int config) { c64_config = config & 0x1f; }

// --- $FF00 window

uint8_t mmu_ffxx_read(uint16_t address)
{
    uint16_t offset = address & 0xff;
    if (offset <= MMU_PCRD) {
        return mmu[offset];
    }
    // CR bits 4-5 choose what lies behind the registers: $10 gives 1, the internal function ROM,
    // while 2 and 3 both read RAM.
    switch ((mmu[MMU_CR] >> 4) & 3) {
    case 0:
        return c128mem_kernal_read(address);
    case 1:
        return functionrom_internal_read(address);
    default:
        return c128mem_ram_top_read(address);
    }
}

uint8_t mmu_ffxx_read_ram(uint16_t address)
{
    uint16_t offset = address & 0xff;
    if (offset <= MMU_PCRD) {
        return mmu[offset];
    }
    return c128mem_ram_top_read(address);
}

void mmu_ffxx_store(uint16_t address, uint8_t value)
{
    uint16_t offset = address & 0xff;
    if (offset == MMU_CR) {
        mmu_store(MMU_CR, value);
        // Called after the store, so the new bank and configuration are already in force; loading
        // a preconfiguration does not make this call.
        reu_dma_start(-1);
    } else if (offset <= MMU_PCRD) {
        // the byte stored does not matter: the preconfiguration is loaded
        mmu_store(MMU_CR, mmu[offset]);
    } else {
        c128mem_ram_top_store(address, value);
    }
}

// --- 40/80 key

int mmu_40_80_key(void) { return key_4080; }

int mmu_set_40_80_key(int value, void *param)
{
    (void)param;
    key_4080 = value;
    return 0;
}

void mmu_toggle_40_80_key(void)
{
    int key = key_4080 ? 0 : 1;
    // Going through the resource rather than writing key_4080 keeps the setting and the key in
    // step, with mmu_set_40_80_key doing the write.
    resources_set_int("40/80ColumnKey", key);
    log_message(mmu_log, "40/80 column key %s.", key ? "released" : "pressed");
}

static const ResourceIntDecl mmu_resources_int[] = {
    {"40/80ColumnKey", 1, RES_EVENT_SAME, 0, &key_4080, mmu_set_40_80_key, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int mmu_resources_register(void) { return resources_register_int(mmu_resources_int); }

static const CmdlineOption mmu_cmdline_options[] = {
    {"-40col", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "40/80ColumnKey", resource_value_int(1), 0,
     TEXT_ACTIVATE_40_COLUMN_MODE},
    {"-80col", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "40/80ColumnKey", resource_value_int(0), 0,
     TEXT_ACTIVATE_80_COLUMN_MODE},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int mmu_cmdline_options_register(void) { return cmdline_register_options(mmu_cmdline_options); }
