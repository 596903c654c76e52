/*
 * I/O1 and I/O2 dispatch, read collisions and the emulator identification.
 *
 * --- device table
 * --- read record   asking devices, resolving the answers
 * --- I/O1, I/O2    the four page functions
 * --- collisions    message and detach
 * --- EmuID         the identification block, its setting and options
 * --- monitor       register areas
 */
#include "machine/c128io.h"

#include <cstdio>
#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/resources.h"
#include "core/translate.h"
#include "expansion/acia.h"
#include "expansion/c64_256k.h"
#include "expansion/cart/cartridge.h"
#include "expansion/digimax.h"
#include "expansion/georam.h"
#include "expansion/mmc64.h"
#include "expansion/ramcart.h"
#include "expansion/reu.h"
#include "expansion/tfe.h"
#include "expansion/tpi.h"
#include "sound/sid/sid.h"
#include "ui/ui.h"
#include "video/vicii.h"

// --- device table

const IoSourceEntry io_source_table[] = {
    {IO_SOURCE_NONE, "NONE", IO_DETACH_CART, nullptr},
    {IO_SOURCE_ACIA, "ACIA/SWIFTLINK/TURBO232", IO_DETACH_RESOURCE, "Acia1Enable"},
    {IO_SOURCE_C64_256K, "C64 256K", IO_DETACH_RESOURCE, "C64_256K"},
    {IO_SOURCE_GEORAM, "GEORAM", IO_DETACH_RESOURCE, "GEORAM"},
    {IO_SOURCE_RAMCART, "RAMCART", IO_DETACH_RESOURCE, "RAMCART"},
    {IO_SOURCE_REU, "REU", IO_DETACH_RESOURCE, "REU"},
    {IO_SOURCE_TFE, "ETHERNET CART", IO_DETACH_RESOURCE, "ETHERNET_ACTIVE"},
    {IO_SOURCE_STEREO_SID, "STEREO SID", IO_DETACH_RESOURCE, "SidStereo"},
    {IO_SOURCE_ACTION_REPLAY, "ACTION_REPLAY", IO_DETACH_CART, nullptr},
    {IO_SOURCE_ATOMIC_POWER, "ATOMIC POWER", IO_DETACH_CART, nullptr},
    {IO_SOURCE_EPYX_FASTLOAD, "EPYX FASTLOAD", IO_DETACH_CART, nullptr},
    {IO_SOURCE_FINAL1, "FINAL I", IO_DETACH_CART, nullptr},
    {IO_SOURCE_FINAL3, "FINAL III", IO_DETACH_CART, nullptr},
    {IO_SOURCE_IDE64, "IDE64", IO_DETACH_CART, nullptr},
    {IO_SOURCE_IEEE488, "IEEE488", IO_DETACH_CART, nullptr},
    {IO_SOURCE_KCS_POWER, "KCS POWER", IO_DETACH_CART, nullptr},
    {IO_SOURCE_MAGIC_FORMEL, "MAGIC FORMEL", IO_DETACH_CART, nullptr},
    {IO_SOURCE_RETRO_REPLAY, "RETRO REPLAY", IO_DETACH_CART, nullptr},
    {IO_SOURCE_SS4, "SUPER SNAPSHOT 4", IO_DETACH_CART, nullptr},
    {IO_SOURCE_SS5, "SUPER SNAPSHOT 5", IO_DETACH_CART, nullptr},
    {IO_SOURCE_WARPSPEED, "WARPSPEED", IO_DETACH_CART, nullptr},
    {IO_SOURCE_EMUID, "EMU ID", IO_DETACH_RESOURCE, "EmuID"},
    {IO_SOURCE_MIKRO_ASSEMBLER, "MIKRO ASSEMBLER", IO_DETACH_CART, nullptr},
    {IO_SOURCE_MMC64, "MMC64", IO_DETACH_RESOURCE, "MMC64"},
    {IO_SOURCE_DIGIMAX, "DIGIMAX", IO_DETACH_RESOURCE, "DIGIMAX"},
    {-1, nullptr, 0, nullptr},
};

// Shared mailbox between device handlers and the dispatch: 0 means nobody drove the bus. It must
// be 0 when a dispatch starts asking, or a silent device would be credited with an older answer,
// so record_answer and answer_at_once both clear it.
int io_read_source;

static const IoSourceEntry *find_source(int id)
{
    // The scan stops at the -1 row before comparing it, so looking up -1 gives null rather than
    // the end marker. Id 0 does have a row, NONE, and is found like the others.
    for (const IoSourceEntry *row = io_source_table; row->id != -1; row++) {
        if (row->id == id) {
            return row;
        }
    }
    return nullptr;
}

const char *io_source_name(int id)
{
    const IoSourceEntry *row = find_source(id);
    return row ? row->name : "Unknown";
}

int io_source_index(int id)
{
    const IoSourceEntry *row = find_source(id);
    // Pointer subtraction gives the row number, so REU yields 5. A result of 0 is ambiguous: it is
    // the NONE row as well as an id without a row.
    return row ? static_cast<int>(row - io_source_table) : 0;
}

// --- read record

// Positions of the longest dispatch (I/O2 asks up to eleven devices).
static constexpr int IO_MAX_POSITIONS = 11;

// Tally of one read, living on the dispatch's stack. Positions count only the devices actually
// asked, so a disabled expansion takes no position and the same device can land in different slots
// from one read to the next.
struct ReadRecord {
    int count;
    // Id of the device that answered at each position; 0 marks one that was asked and stayed
    // silent.
    int slots[IO_MAX_POSITIONS];
    int first;
    int last;
    int position;
    // Byte of the latest answer. It is only meaningful as the result when count is 1.
    uint8_t last_value;
};

static void record_clear(ReadRecord *r)
{
    memset(r, 0, sizeof *r);
    // Position 0 is a real position, so "no answer yet" needs -1 here rather than the zero left by
    // memset.
    r->first = -1;
    r->last = -1;
}

// Notes the device just asked; io_read_source says whether it drove the bus.
static void record_answer(ReadRecord *r, uint8_t value)
{
    if (io_read_source != 0) {
        r->count++;
        r->last_value = value;
        // The bound protects the array only: an answer beyond the last slot would still count
        // towards a collision but could not be named or switched off.
        if (r->position < IO_MAX_POSITIONS) {
            r->slots[r->position] = io_read_source;
        }
        // Taken and cleared at once, so that the next device asked starts with a clean mailbox and
        // its silence is not mistaken for an answer.
        io_read_source = 0;
        if (r->first == -1) {
            r->first = r->position;
        }
        r->last = r->position;
    }
    // Advances for silent devices too. If the second SID answers, the DigiMAX stays silent and the
    // REU answers, slots hold 7, 0, 5 with first 0 and last 2.
    r->position++;
}

// A device that was asked and never answers.
static void record_silent(ReadRecord *r) { r->position++; }

static void io_collision(uint16_t address, const ReadRecord *r);

// Turns the tally into the byte the CPU sees. A collision returns the same open-bus value as no
// answer at all, so none of the competing bytes gets through; by then the colliding devices have
// already been switched off.
static uint8_t record_result(uint16_t address, const ReadRecord *r)
{
    if (r->count == 1) {
        return r->last_value;
    }
    if (r->count > 1) {
        io_collision(address, r);
    }
    return vicii_phi1_bus_value_synced();
}

// --- I/O1, I/O2

static int in_sid2_window(uint16_t address)
{
    // The end address is exclusive here, unlike the inclusive upper bounds of the two windows
    // below.
    return sid_stereo && address >= sid_stereo_address_start && address < sid_stereo_address_end;
}

static int in_c64_256k_window(uint16_t address)
{
    // The window is 128 bytes: a start of $DE80 covers $DE80 to $DEFF.
    return c64_256k_enabled && address >= c64_256k_start && address <= c64_256k_start + 127;
}

static int in_digimax_window(uint16_t address)
{
    return digimax_enabled && address >= digimax_address && address <= digimax_address + 3;
}

static int cartridge_active(void) { return cartridge_active_type != CARTRIDGE_NONE; }

// The cartridges asked late in the I/O2 page; the Retro Replay is asked
// early and the IEEE-488 interface's TPI on its own.
static int cartridge_io2_other(void)
{
    // Leaving these two out keeps a cartridge from being asked twice in one access. A second
    // answer from the same cartridge would count as a collision with itself.
    return cartridge_active() && cartridge_active_type != CARTRIDGE_RETRO_REPLAY
           && cartridge_active_type != CARTRIDGE_IEEE488;
}

// RR-Net on the MMC64's clock port at $DE02: registers $DE02-$DE0F.
static int tfe_on_de02_clockport(uint16_t address)
{
    // Does not test whether the network card or the MMC64 is enabled; both I/O1 selectors check
    // that before they call it. The $DF22 counterpart makes all its tests itself.
    return mmc64_clockport_enabled && mmc64_hw_clockport == 0xde02 && address >= 0xde02 && address <= 0xde0f;
}

// RR-Net on the MMC64's clock port at $DF22: registers $DF22-$DF2F.
static int tfe_on_df22_clockport(uint16_t address)
{
    return tfe_enabled && mmc64_enabled && tfe_as_rr_net && mmc64_clockport_enabled && mmc64_hw_clockport == 0xdf22
           && address >= 0xdf22 && address <= 0xdf2f;
}

// Decides whether the network card is asked on an I/O1 read. Outside RR-Net mode it covers the
// whole page, its 16 registers repeating: $DE25 reads register 5. In RR-Net mode without an MMC64
// it answers up to $DE0F, and with one only through the clock port.
static int tfe_io1_read_selected(uint16_t address)
{
    if (!tfe_enabled) {
        return 0;
    }
    if (!tfe_as_rr_net) {
        return 1;
    }
    if (!mmc64_enabled) {
        return address <= 0xde0f;
    }
    return tfe_on_de02_clockport(address);
}

static int tfe_io1_store_selected(uint16_t address)
{
    if (!tfe_enabled) {
        return 0;
    }
    // Without an MMC64 a store reaches the card anywhere in the page, in RR-Net mode or not; the
    // clock port limits apply only when both are in play.
    if (!tfe_as_rr_net || !mmc64_enabled) {
        return 1;
    }
    return tfe_on_de02_clockport(address);
}

// Every selected device is asked even after one has answered, because a collision shows only when
// all have had their turn. Side effects of a register read therefore happen in each of them. The
// order decides how the devices are listed in the message, not which byte wins.
uint8_t io1_read(uint16_t address)
{
    // Brings the video chip up to date first, since an unanswered read returns the value on its
    // bus at this moment.
    vicii_run_pending_alarms(0);
    ReadRecord r;
    record_clear(&r);
    uint8_t value;

    if (in_sid2_window(address)) {
        value = sid2_read(address);
        record_answer(&r, value);
    }
    if (in_c64_256k_window(address)) {
        record_silent(&r); // its register read gives $FF without driving the bus
    }
    if (in_digimax_window(address)) {
        value = digimax_read(address & 3);
        record_answer(&r, value);
    }
    if (georam_enabled) {
        value = georam_io1_read(address & 0xff);
        record_answer(&r, value);
    }
    if (ramcart_enabled) {
        value = ramcart_io1_read(address & 1);
        record_answer(&r, value);
    }
    if (tfe_io1_read_selected(address)) {
        value = tfe_read(address & 0x0f);
        record_answer(&r, value);
    }
    if (cartridge_active()) {
        value = cartridge_io1_read(address);
        record_answer(&r, value);
    }
    if (acia_de_enabled) {
        value = acia_read(address & 7);
        record_answer(&r, value);
    }
    return record_result(address, &r);
}

// A device whose byte wins outright, without a collision check.
static uint8_t answer_at_once(uint8_t value)
{
    // The handler may have named itself in the mailbox; left there, that id would be credited to
    // the first device asked on the next read.
    io_read_source = 0;
    return value;
}

static int emuid_on;

// Works like io1_read, except that the GEORAM and MMC64 registers end the dispatch early. That
// drops any answers already recorded, so no collision is reported, and the devices further down
// are not asked.
uint8_t io2_read(uint16_t address)
{
    vicii_run_pending_alarms(0);
    ReadRecord r;
    record_clear(&r);
    uint8_t value;

    if (in_sid2_window(address)) {
        value = sid2_read(address);
        record_answer(&r, value);
    }
    if (in_c64_256k_window(address)) {
        record_silent(&r);
    }
    if (in_digimax_window(address)) {
        value = digimax_read(address & 3);
        record_answer(&r, value);
    }
    if (ramcart_enabled) {
        value = ramcart_io2_read(address);
        record_answer(&r, value);
    }
    if (cartridge_active_type == CARTRIDGE_RETRO_REPLAY) {
        value = cartridge_io2_read(address);
        record_answer(&r, value);
    }
    if (reu_enabled) {
        value = reu_io2_read(address & 0x0f);
        record_answer(&r, value);
    }
    // From $DF80 up this hides everything below it, including the identification block at $DFA0:
    // with the GEORAM enabled, EmuID is never reached.
    if (georam_enabled && address >= 0xdf80) {
        return answer_at_once(georam_io2_read(address & 1));
    }
    if (mmc64_enabled && address >= 0xdf10 && address <= 0xdf13) {
        return answer_at_once(mmc64_io2_read(address));
    }
    if (tfe_on_df22_clockport(address)) {
        value = tfe_read(address & 0x0f);
        record_answer(&r, value);
    }
    if (cartridge_io2_other()) {
        value = cartridge_io2_read(address);
        record_answer(&r, value);
    }
    if (tpi_ieee488_active()) {
        value = tpi_ieee488_read(address);
        record_answer(&r, value);
    }
    if (emuid_on && address >= EMUID_BASE) {
        value = emuid_read(static_cast<uint16_t>(address - EMUID_BASE));
        // emuid_read does not touch the mailbox, so the dispatch names the device on its behalf.
        // Without this line the byte would be ignored as no answer.
        io_read_source = IO_SOURCE_EMUID;
        record_answer(&r, value);
    }
    return record_result(address, &r);
}

// Stores need no arbitration: each selected device takes the byte, and neither the record nor
// io_read_source is involved.
void io1_store(uint16_t address, uint8_t value)
{
    vicii_run_pending_alarms_for_write();
    if (in_sid2_window(address)) {
        sid2_store(address, value);
    }
    // the C64 256K expansion's registers take nothing on this machine
    if (in_digimax_window(address)) {
        digimax_store(address & 3, value);
    }
    if (georam_enabled) {
        georam_io1_store(address & 0xff, value);
    }
    if (ramcart_enabled) {
        ramcart_io1_store(address & 1, value);
    }
    // The clock port's enable register sits one address below the port: $DE01 for a port at $DE02,
    // and $DF21 for $DF22 in the I/O2 page.
    if (mmc64_enabled && mmc64_hw_clockport == 0xde02 && address == 0xde01) {
        mmc64_clockport_enable_store(value);
    }
    if (tfe_io1_store_selected(address)) {
        tfe_store(address & 0x0f, value);
    }
    if (cartridge_active()) {
        cartridge_io1_store(address, value);
    }
    if (acia_de_enabled) {
        acia_store(address & 7, value);
    }
}

// The order differs from that of io2_read, and nothing returns early: a store to $DFA0 reaches the
// GEORAM and then still goes on to the RAMCART and the cartridge when they are enabled.
void io2_store(uint16_t address, uint8_t value)
{
    vicii_run_pending_alarms_for_write();
    if (in_sid2_window(address)) {
        sid2_store(address, value);
    }
    if (cartridge_active_type == CARTRIDGE_RETRO_REPLAY) {
        cartridge_io2_store(address, value);
    }
    if (in_digimax_window(address)) {
        digimax_store(address & 3, value);
    }
    if (reu_enabled) {
        reu_io2_store(address & 0x0f, value);
    }
    if (georam_enabled && address >= 0xdf80) {
        georam_io2_store(address & 1, value);
    }
    if (ramcart_enabled) {
        ramcart_io2_store(address, value);
    }
    if (mmc64_enabled && address >= 0xdf10 && address <= 0xdf13) {
        mmc64_io2_store(address, value);
    }
    if (mmc64_enabled && mmc64_hw_clockport == 0xdf22 && address == 0xdf21) {
        mmc64_clockport_enable_store(value);
    }
    if (tfe_on_df22_clockport(address)) {
        tfe_store(address & 0x0f, value);
    }
    if (cartridge_io2_other()) {
        cartridge_io2_store(address, value);
    }
    if (tpi_ieee488_active()) {
        tpi_ieee488_store(address, value);
    }
}

// --- collisions

char *io_collision_text(uint16_t address, const int *ids, int count)
{
    // the address goes in as data: the translated text is never a format
    char hex[8];
    snprintf(hex, sizeof hex, "%X", static_cast<unsigned int>(address));

    char *text = str_replace_all(translate_text(TEXT_IO_READ_COLLISION_AT_X_FROM), "%X", hex);
    for (int i = 0; i < count; i++) {
        if (i > 0) {
            // The last name is joined with the translated "and" text, the earlier ones with
            // commas. Ids 7, 4, 5 list STEREO SID, RAMCART, then the joining text and REU; a
            // single id gets no separator.
            str_append(&text, i == count - 1 ? translate_text(TEXT_IO_COLLISION_AND) : ", ");
        }
        str_append(&text, io_source_name(ids[i]));
    }
    str_append(&text, translate_text(TEXT_ALL_NAMED_DEVICES_DETACHED));
    return text;
}

void io_source_detach(int id)
{
    const IoSourceEntry *row = find_source(id);
    if (row == nullptr) {
        // no row says what the device is: switching off a guess (the
        // cartridge) would hit a bystander
        return;
    }
    // Id 0 would end up here through the NONE row and detach the cartridge, so callers must filter
    // out empty slots first, as io_collision does.
    if (row->detach_kind == IO_DETACH_CART) {
        cartridge_detach();
    } else if (row->resource_name) {
        // Going through the setting instead of a module's flag runs the setter that belongs to it;
        // for "EmuID" that is c128io_set_emuid.
        resources_set_int(row->resource_name, 0);
    }
}

static void io_collision(uint16_t address, const ReadRecord *r)
{
    int ids[IO_MAX_POSITIONS] = {};
    int count = 0;
    // Walks from the first to the last answering position and packs the ids, dropping silent
    // slots: 7, 0, 5 becomes 7, 5 with a count of 2.
    for (int i = r->first; i >= 0 && i <= r->last && i < IO_MAX_POSITIONS; i++) {
        if (r->slots[i] != 0) {
            ids[count++] = r->slots[i];
        }
    }
    // The ids are already copied and the message is shown before anything is detached. The text is
    // a heap copy owned here, hence the release after showing it.
    char *text = io_collision_text(address, ids, count);
    ui_show_error_text(text);
    mem_free(text);
    for (int i = 0; i < count; i++) {
        io_source_detach(ids[i]);
    }
}

// --- EmuID

// 89 bytes of text, then the binary identification: a terminator, the
// version (major, minor, two reserved bytes), a reserved byte, and the
// toggling byte that starts as $55.
static const char emuid_text[] = "NUBO - COMMODORE 128 EMULATOR, VERSION 0.1 - (C) THE NUBO AUTHORS, ALL RIGHTS RESERVED.  ";
// emuid_read switches from text to binary data at offset 89, and the size of emuid_data follows
// from it. A text of another length would shift the block, so the build stops instead.
static_assert(sizeof emuid_text - 1 == 89, "the identification text fills 89 bytes");
static const uint8_t emuid_data[EMUID_SIZE - 89] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x55};
// Current state of the last byte, kept apart from the constant table, whose own final entry serves
// only as the start value for emuid_reset.
static uint8_t emuid_toggle = 0x55;

uint8_t emuid_read(uint16_t offset)
{
    if (offset >= EMUID_SIZE) {
        return 0;
    }
    // Inverts before returning, so the first read of $DFFF after a reset gives $AA, the next $55,
    // and so on. Any caller of this offset changes what the following read sees.
    if (offset == EMUID_SIZE - 1) {
        emuid_toggle = static_cast<uint8_t>(~emuid_toggle);
        return emuid_toggle;
    }
    if (offset < 89) {
        return static_cast<uint8_t>(emuid_text[offset]);
    }
    // Offsets 89 to 94 land here; offset 91, for instance, is entry 2, the minor version 1.
    return emuid_data[offset - 89];
}

void emuid_reset(void) { emuid_toggle = emuid_data[EMUID_SIZE - 89 - 1]; }

int emuid_enabled(void) { return emuid_on; }

int c128io_set_emuid(int value, void *param)
{
    (void)param;
    // Any nonzero value is stored as 1, and no value is refused.
    emuid_on = value ? 1 : 0;
    return 0;
}

static const ResourceIntDecl c128io_resources_int[] = {
    {"EmuID", 0, RES_EVENT_SAME, 0, &emuid_on, c128io_set_emuid, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int c128io_resources_register(void) { return resources_register_int(c128io_resources_int); }

static const CmdlineOption c128io_cmdline_options[] = {
    {"-emuid", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "EmuID", resource_value_int(1), 0,
     TEXT_ENABLE_EMULATOR_ID},
    {"+emuid", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "EmuID", resource_value_int(0), 0,
     TEXT_DISABLE_EMULATOR_ID},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int c128io_cmdline_options_register(void) { return cmdline_register_options(c128io_cmdline_options); }

// --- monitor

void io_source_ioreg_list(void *list, IoAreaAddFn add)
{
    if (add == nullptr) {
        return;
    }
    if (reu_enabled) {
        add(list, "REU", 0xdf00, 0xdf0f);
    }
    if (georam_enabled) {
        add(list, "GEORAM", 0xde00, 0xdeff);
        add(list, "GEORAM", 0xdffe, 0xdfff);
    }
    if (ramcart_enabled) {
        add(list, "RAMCART", 0xde00, 0xde01);
        add(list, "RAMCART", 0xdf00, 0xdfff);
    }
    if (c64_256k_enabled) {
        static const uint16_t bases[] = {0xde00, 0xde80, 0xdf00, 0xdf80};
        for (uint16_t base : bases) {
            // At most one base matches, giving one area such as $DE80 to $DEFF. With any other
            // start address the expansion is left out of the list.
            if (c64_256k_start == base) {
                add(list, "C64_256K", base, static_cast<uint16_t>(base + 0x7f));
            }
        }
    }
    if (tfe_enabled) {
        add(list, "TFE", 0xde00, 0xde0f);
    }
}
