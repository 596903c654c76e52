/*
 * The cartridge port.
 *
 * --- state        the port's variables and the cartridge memory
 * --- port lines   who holds ROML and ROMH
 * --- configuration  GAME, EXROM, banks, export RAM, the Ultimax flags
 * --- NMI and freeze
 * --- attach       staging buffer, load, commit; detach; the default
 * --- settings     the IDE64's, then the port's; setters only store
 * --- options      attaches named on the command line, made at start-up
 * --- life cycle
 * --- snapshot     the module "CARTRIDGE", then the type's own
 */
#include "expansion/cart/cartridge.h"

#include <cstring>
#include <string>

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/translate.h"
#include "expansion/cart/cartridge-types.h"
#include "expansion/cart/crt.h"
#include "expansion/ide64.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "ui/ui.h"

// --- state

int cartridge_type = CARTRIDGE_NONE;
// The type code found in a CRT file, set only while cartridge_type is CARTRIDGE_CRT; for a raw
// image it stays CARTRIDGE_NONE.
int crt_hardware_type = CARTRIDGE_NONE;
// The type whose handlers run. It equals cartridge_type for a raw image and crt_hardware_type for
// a CRT file.
int cartridge_active_type = CARTRIDGE_NONE;
int roml_bank;
int romh_bank;
int export_ram_enabled;
uint8_t export_game;
uint8_t export_exrom;

uint8_t roml_banks[CARTRIDGE_ROML_BANKS * CARTRIDGE_BANK_SIZE];
uint8_t romh_banks[CARTRIDGE_ROMH_BANKS * CARTRIDGE_BANK_SIZE];
uint8_t export_ram[CARTRIDGE_EXPORT_RAM_SIZE];

CartridgeUltimaxState cartridge_ultimax_state = {0, 0, 0, romh_banks, CARTRIDGE_ROMH_BANKS};

// The attached cartridge's row, and the claim its attach made (a copy: the
// Ultimax row's ROML flag changes with the next CRT file).
static const CartridgeType *attached_row;
const CartridgeType *cartridge_active_row;
static CartridgePortClaim attached_claim;
// The port's own heap copy of the name; null without a cartridge or when it was plugged in without
// a file.
static char *attached_file_name;

// Settings variables.
static int setting_type = CARTRIDGE_NONE;
static char *setting_file;
static int setting_mode;
static int setting_reset = 1;
int cartridge_expert_mode; // the Expert's copy of "CartridgeMode"

// The cartridge the command line names, attached at start-up.
static int pending_type = CARTRIDGE_NONE;
static char *pending_name;
static int pending_set;

static Alarm *freeze_alarm;
static uint32_t freeze_clk; // when the freeze alarm is due
// Stays -1 until cartridge_init registers the source, and raise and release do nothing while it is
// negative.
static int nmi_source = -1;
// Whether the port holds the NMI line now, so that repeated raises or releases reach the interrupt
// code only once.
static int nmi_asserted;

// --- port lines

static const char *roml_owner;
static const char *romh_owner;

// Forgets both owners without telling them; attached_claim is not touched.
int cartridge_port_reset_claims(void)
{
    roml_owner = nullptr;
    romh_owner = nullptr;
    return 0;
}

const char *cartridge_port_roml_owner(void) { return roml_owner; }
const char *cartridge_port_romh_owner(void) { return romh_owner; }

static int held_by_other(const char *owner, const char *name, const char *also_free)
{
    // Names are compared by text, so a unit never blocks itself. With "A" as owner, a claim by "B"
    // is refused unless also_free is "A" too.
    return owner && strcmp(owner, name) != 0 && !(also_free && strcmp(owner, also_free) == 0);
}

// The check, where the lines the unit named also_free holds count as free.
static int port_check_except(const CartridgePortClaim *claim, const char *also_free)
{
    // ROML is tested first, so when both lines are taken the user sees only the ROML conflict.
    if (claim->uses_roml && held_by_other(roml_owner, claim->name, also_free)) {
        ui_show_error(translate_text(TEXT_RESOURCE_BLOCKED_BY), "ROML", roml_owner);
        return -1;
    }
    if (claim->uses_romh && held_by_other(romh_owner, claim->name, also_free)) {
        ui_show_error(translate_text(TEXT_RESOURCE_BLOCKED_BY), "ROMH", romh_owner);
        return -1;
    }
    return 0;
}

int cartridge_port_check(const CartridgePortClaim *claim) { return port_check_except(claim, nullptr); }

int cartridge_port_claim(const CartridgePortClaim *claim)
{
    // Both lines are checked before either is taken, so a refused claim leaves the owners as they
    // were. A second claim under the same name succeeds.
    if (cartridge_port_check(claim) < 0) {
        return -1;
    }
    if (claim->uses_roml) {
        // Only the pointer is kept, so the claim's name must live as long as the line is held.
        roml_owner = claim->name;
    }
    if (claim->uses_romh) {
        romh_owner = claim->name;
    }
    return 0;
}

int cartridge_port_release(const CartridgePortClaim *claim)
{
    // If one of the claim's lines is already free nothing is released, not even the other. The
    // owner's name is not compared, so pass only a claim that holds its lines now.
    if ((claim->uses_roml && roml_owner == nullptr) || (claim->uses_romh && romh_owner == nullptr)) {
        return -1;
    }
    if (claim->uses_roml) {
        roml_owner = nullptr;
    }
    if (claim->uses_romh) {
        romh_owner = nullptr;
    }
    return 0;
}

// --- configuration

static void ultimax_state_sync(void)
{
    // The Ultimax state carries its own copy of the ROMH bank, so each change of romh_bank in this
    // code is followed by this call or by one of its own.
    cartridge_ultimax_state.romh_bank = romh_bank;
    cartridge_ultimax_state.romh = romh_banks;
    cartridge_ultimax_state.romh_banks = CARTRIDGE_ROMH_BANKS;
}

// The mode byte holds GAME in bit 0, EXROM inverted in bit 1, the bank in bits 3 and 4, export RAM
// in bit 5 and the NMI release in bit 6. Mode 0x2B gives export_game 1, export_exrom 0, bank 1 and
// export RAM on. The phi1 mode only feeds the Ultimax flags.
void cartridge_config_changed(uint8_t mode_phi1, uint8_t mode_phi2, int from_cpu)
{
    // a bank switched by a store shows from the cycle after it, as on the
    // real bus
    machine_handle_pending_alarms(from_cpu ? 1 + maincpu_rmw_flag : 0);
    export_game = mode_phi2 & 1;
    export_exrom = ((mode_phi2 >> 1) & 1) ^ 1;
    // Both banks take the same two bits, 0 to 3. A type with more banks, or with different ones
    // for ROML and ROMH, has to call the bank setters after this, since it overwrites them.
    romh_bank = roml_bank = (mode_phi2 >> 3) & 3;
    export_ram_enabled = (mode_phi2 >> 5) & 1;
    c128mem_port_config_changed();
    // The freeze raises the NMI and leaves it held; a cartridge lets it go by writing a mode with
    // this bit.
    if (mode_phi2 & 0x40) {
        cartridge_nmi_release();
    }
    // Phi1 is in Ultimax when its two low bits are both set: mode 3 gives 1, modes 0, 1 and 2 give
    // 0.
    cartridge_ultimax_state.phi1 = (mode_phi1 & 3) == 3;
    // Phi2 is in Ultimax with GAME set and EXROM clear, which is mode 3 as well, but bit 2 of the
    // phi1 mode holds it off: modes 3 and 3 give 1, modes 7 and 3 give 0.
    cartridge_ultimax_state.phi2 = export_game && !export_exrom && !(mode_phi1 & 4);
    ultimax_state_sync();
    // Comes last, when the flags, the banks and the Ultimax state all show the new mode.
    machine_update_memory_ptrs();
}

// ROML needs no sync, as the Ultimax state holds only the ROMH bank.
void cartridge_roml_bank_set(int bank) { roml_bank = bank; }

void cartridge_romh_bank_set(int bank)
{
    romh_bank = bank;
    ultimax_state_sync();
}

// --- NMI and freeze

void cartridge_nmi_raise(void)
{
    // Without an interrupt status or a registered source nothing is recorded either, so
    // nmi_asserted cannot claim a line that was never pulled.
    if (main_interrupt_status == nullptr || nmi_source < 0 || nmi_asserted) {
        return;
    }
    nmi_asserted = 1;
    interrupt_set_nmi(main_interrupt_status, nmi_source, 1, maincpu_clk);
}

void cartridge_nmi_release(void)
{
    if (main_interrupt_status == nullptr || nmi_source < 0 || !nmi_asserted) {
        return;
    }
    nmi_asserted = 0;
    interrupt_set_nmi(main_interrupt_status, nmi_source, 0, maincpu_clk);
}

static void cartridge_freeze_alarm(uint32_t offset, void *data)
{
    (void)offset;
    (void)data;
    // Makes the alarm fire once per press; it is taken out before the handler runs.
    alarm_unset(freeze_alarm);
    // The row is looked up when the alarm fires, not when the button was pressed.
    if (attached_row && attached_row->freeze) {
        attached_row->freeze();
    }
}

int cartridge_can_freeze(void)
{
    const CartridgeType *row = attached_row;
    // A row with a freeze but no freeze_allowed can be frozen at any time.
    return row && row->freeze && (!row->freeze_allowed || row->freeze_allowed());
}

// The NMI goes out at once and the type's freeze configuration follows by alarm. A press at cycle
// 1000 has its freeze handler due at 1003. A second press before then moves the due cycle on,
// while the NMI line, already held, stays as it is.
void cartridge_press_freeze(void)
{
    if (!cartridge_can_freeze()) {
        return;
    }
    cartridge_nmi_raise();
    if (freeze_alarm) {
        freeze_clk = maincpu_clk + 3;
        alarm_set(freeze_alarm, freeze_clk);
    }
}

// --- attach

static void request_reset_if_wanted(void)
{
    // Callers that must not reset the machine, the test plug and the snapshot reader, clear
    // setting_reset around their detach and put it back afterwards.
    if (setting_reset) {
        machine_trigger_reset(MACHINE_RESET_HARD);
    }
}

// The CPU hooks of a plugged-in type are the port's to put in and take out.
static void install_cpu_hooks(const CartridgeType *row)
{
    if (main_interrupt_status == nullptr) {
        return;
    }
    if (row->cpu_nmi_hook) {
        interrupt_set_nmi_hook(main_interrupt_status, row->cpu_nmi_hook);
    }
    if (row->cpu_reset_hook) {
        interrupt_set_reset_hook(main_interrupt_status, row->cpu_reset_hook);
    }
}

// Takes a hook out only while it is still the one this row put in, so a hook installed by someone
// else since then survives.
static void remove_cpu_hooks(const CartridgeType *row)
{
    if (main_interrupt_status == nullptr || row == nullptr) {
        return;
    }
    if (row->cpu_nmi_hook && main_interrupt_status->nmi_hook == row->cpu_nmi_hook) {
        interrupt_set_nmi_hook(main_interrupt_status, nullptr);
    }
    if (row->cpu_reset_hook && main_interrupt_status->reset_hook == row->cpu_reset_hook) {
        interrupt_set_reset_hook(main_interrupt_status, nullptr);
    }
}

// Empties the port: the type's own detach, its hooks, lines, freeze alarm and NMI, then the
// configuration and the state. With nothing attached it returns at once, without a reset.
void cartridge_detach(void)
{
    if (cartridge_type == CARTRIDGE_NONE) {
        return;
    }
    // The type's handler runs first, while its row, banks and port lines are all still in place.
    if (attached_row && attached_row->detach) {
        attached_row->detach();
    }
    remove_cpu_hooks(attached_row);
    // A type that takes no lines has a claim without a name, and there is nothing to give back.
    if (attached_claim.name) {
        cartridge_port_release(&attached_claim);
    }
    // nothing of the cartridge acts once it is out: its freeze and its NMI
    if (freeze_alarm) {
        alarm_unset(freeze_alarm);
    }
    cartridge_nmi_release();
    // Mode 6 has bits 1 and 2 set, so GAME, EXROM, the bank, export RAM and both Ultimax flags all
    // come out as 0.
    cartridge_config_changed(6, 6, 0);
    cartridge_active_type = CARTRIDGE_NONE;
    cartridge_active_row = nullptr;
    attached_row = nullptr;
    // An empty claim makes the next attach count no lines as free on behalf of an old cartridge.
    attached_claim = CartridgePortClaim{nullptr, 0, 0};
    request_reset_if_wanted();
    cartridge_type = CARTRIDGE_NONE;
    crt_hardware_type = CARTRIDGE_NONE;
    mem_free(attached_file_name);
    attached_file_name = nullptr;
}

// The string stays the port's; it is freed by a detach or by cartridge_resources_shutdown, so a
// caller that needs it longer has to copy it.
const char *cartridge_get_file_name(void) { return attached_file_name; }

void cartridge_test_plug(const CartridgeType *row)
{
    // The reset setting is put aside so that the detach does not reset the machine.
    int reset = setting_reset;
    setting_reset = 0;
    cartridge_detach();
    setting_reset = reset;
    if (row) {
        cartridge_type = cartridge_active_type = row->code;
        cartridge_active_row = attached_row = row;
        install_cpu_hooks(row);
    }
}

// Loads the image of a type into the buffer; the effective type and, for a
// generic Ultimax file, whether it has ROML. Nothing of the port changes.
static CrtImage loaded_crt;
// Load sets it once a CRT file was read, and the attach clears it after attach_config has run.
static int loaded_crt_valid;

const CrtImage *cartridge_loaded_crt(void) { return loaded_crt_valid ? &loaded_crt : nullptr; }

// why the last attach failed, where the reader said so
static std::string attach_error;

// A CRT file names its own type, so the effective type can differ from the one asked for. A raw
// image keeps its type and goes through the row's own loader or, without one, the size table. On
// success the effective type is sure to have a row.
static int load_image(int type, const char *name, uint8_t *buffer, int *effective, int *ultimax_roml)
{
    *effective = type;
    *ultimax_roml = 0;
    loaded_crt_valid = 0;
    if (type == CARTRIDGE_CRT) {
        CrtImage image;
        if (crt_attach(name, buffer, &image) < 0) {
            return -1;
        }
        // Kept for attach_config, which can ask for it through cartridge_loaded_crt.
        loaded_crt = image;
        loaded_crt_valid = 1;
        *effective = image.hardware_type;
        *ultimax_roml = image.ultimax_roml;
        // A readable CRT file of a type without a row is refused here, before the port is touched.
        return cartridge_type_find(*effective) ? 0 : -1;
    }
    const CartridgeType *row = cartridge_type_find(type);
    if (row == nullptr) {
        return -1;
    }
    if (type == CARTRIDGE_EXPERT) {
        return 0; // needs no image
    }
    if (row->load_raw) {
        return row->load_raw(name, buffer);
    }
    if (cartridge_load_raw_image(type, name, buffer) < 0) {
        // only the raw-table reader says what it found
        attach_error = cartridge_raw_image_error();
        return -1;
    }
    return 0;
}

const char *cartridge_attach_error(void) { return attach_error.c_str(); }

// Load, check the lines, and only then detach the old cartridge and commit the new one. A failure
// up to the check returns -1 with the old cartridge still in and working.
int cartridge_attach_file(int type, const char *name)
{
    attach_error.clear();
    // No type or no name means nothing to attach: that is success, and the present cartridge
    // stays. The Expert goes on without a name because it needs no image.
    if (type != CARTRIDGE_EXPERT && (type == CARTRIDGE_NONE || name == nullptr || *name == '\0')) {
        return 0;
    }
    // zero-filled: what an image leaves empty is the same on every run
    auto *buffer = static_cast<uint8_t *>(mem_alloc_zeroed(CARTRIDGE_STAGING_SIZE, 1));
    int effective;
    int ultimax_roml;
    if (load_image(type, name, buffer, &effective, &ultimax_roml) < 0) {
        mem_free(buffer);
        return -1;
    }
    // Not null here, since load_image accepts only a type that has a row.
    const CartridgeType *row = cartridge_type_find(effective);
    CartridgePortClaim claim = {nullptr, 0, 0};
    // A raw image may claim other lines than the row says, so the override is asked first; a CRT
    // file uses the claim of the row it resolved to.
    const CartridgePortClaim *row_claim = type == CARTRIDGE_CRT ? nullptr : cartridge_raw_claim(type);
    if (row_claim == nullptr) {
        row_claim = row->claim;
    }
    if (row_claim) {
        // Worked on as a copy, because the ROML flag of an Ultimax image depends on the file and
        // the shared claim must not change before the attach is certain.
        claim = *row_claim;
        if (effective == CARTRIDGE_ULTIMAX) {
            claim.uses_roml = ultimax_roml;
        }
        // the lines of the cartridge this one replaces count as free
        if (port_check_except(&claim, attached_claim.name) < 0) {
            mem_free(buffer);
            return -1;
        }
    }

    // the image is good: the old cartridge goes, the new one comes in
    cartridge_detach();
    // The result is not looked at: the check above already passed with the old cartridge's lines
    // counted as free, and the detach has just released them.
    if (claim.name) {
        cartridge_port_claim(&claim);
    }
    if (effective == CARTRIDGE_ULTIMAX) {
        cartridge_claim_generic_ultimax.uses_roml = ultimax_roml;
    }
    cartridge_type = type;
    crt_hardware_type = type == CARTRIDGE_CRT ? effective : CARTRIDGE_NONE;
    attached_file_name = name ? str_dup(name) : nullptr;
    attached_row = row;
    attached_claim = claim;

    cartridge_active_type = effective;
    cartridge_active_row = row;
    // Both banks start at 0 before attach_config, which copies the image out of the buffer and
    // sets the first configuration, and may select others.
    roml_bank = romh_bank = 0;
    row->attach_config(buffer);
    // From here cartridge_loaded_crt gives null again, so the CRT data is offered only during the
    // attach.
    loaded_crt_valid = 0;
    install_cpu_hooks(row);
    // The detach of a replaced cartridge has asked for a reset as well; this one also covers an
    // empty port.
    request_reset_if_wanted();
    mem_free(buffer);
    return 0;
}

// Stores the type as it was asked for, so a CRT file stays CARTRIDGE_CRT with its name rather than
// the type found inside. With an empty port it stores no cartridge and an empty name.
void cartridge_make_default(void)
{
    resources_set_int("CartridgeType", cartridge_type);
    resources_set_string("CartridgeFile", attached_file_name ? attached_file_name : "");
}

// --- settings

// the IDE64 reads these and its geometry detection sets them
int ide64_cylinders = 256;
int ide64_heads = 4;
int ide64_sectors = 16;
int ide64_autodetect = 1;
static char *ide64_image_name;
static char *ide64_config;

static int set_ide64_image(const char *value, void *param)
{
    (void)param;
    str_set(&ide64_image_name, value); // -1 only says it was the same
    return 0;
}

// The clock's battery RAM: 64 characters, padded with "@".
static int set_ide64_config(const char *value, void *param)
{
    (void)param;
    // Exactly 64 characters and the terminator. "AB" becomes those two and 62 "@", a longer text
    // is cut after 64, and null gives 64 "@".
    char text[65];
    size_t length = value ? strlen(value) : 0;
    for (size_t i = 0; i < 64; i++) {
        text[i] = i < length ? value[i] : '@';
    }
    text[64] = '\0';
    str_set(&ide64_config, text);
    return 0;
}

// One setter serves all three geometry settings. The param is the variable to write, and its
// address also picks the limit, so the table rows must pass the variable itself.
static int set_ide64_limited(int value, void *param)
{
    int *variable = static_cast<int *>(param);
    int limit = variable == &ide64_cylinders ? IDE64_MAX_CYLINDERS
                : variable == &ide64_heads   ? IDE64_MAX_HEADS
                                               : IDE64_MAX_SECTORS;
    // The limit itself and 0 are accepted; a refused value leaves the old one in place.
    if (value < 0 || value > limit) {
        return -1;
    }
    *variable = value;
    // Told after the store, so the IDE64 code can read the new value.
    ide64_geometry_setting_changed();
    return 0;
}

static int set_ide64_autodetect(int value, void *param)
{
    (void)param;
    ide64_autodetect = value != 0;
    return 0;
}

static const ResourceStringDecl ide64_string_settings[] = {
    {"IDE64Image", "ide.hdd", RES_EVENT_NONE, nullptr, &ide64_image_name, set_ide64_image, nullptr},
    {"IDE64Config", "", RES_EVENT_NONE, nullptr, &ide64_config, set_ide64_config, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

static const ResourceIntDecl ide64_int_settings[] = {
    {"IDE64Cylinders", 256, RES_EVENT_NONE, 0, &ide64_cylinders, set_ide64_limited, &ide64_cylinders},
    {"IDE64Heads", 4, RES_EVENT_NONE, 0, &ide64_heads, set_ide64_limited, &ide64_heads},
    {"IDE64Sectors", 16, RES_EVENT_NONE, 0, &ide64_sectors, set_ide64_limited, &ide64_sectors},
    {"IDE64AutodetectSize", 1, RES_EVENT_NONE, 0, &ide64_autodetect, set_ide64_autodetect, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

// The default cartridge: the setters store, the attach is made once at
// start-up (cartridge_attach_startup) and by the user's commands.
static int set_cartridge_type(int value, void *param)
{
    (void)param;
    setting_type = value;
    return 0;
}

static int set_cartridge_file(const char *value, void *param)
{
    (void)param;
    str_set(&setting_file, value);
    return 0;
}

// The value goes to the setting, to the Expert's copy and to the attached type if it wants to
// know, so a change acts on a running cartridge at once.
static int set_cartridge_mode(int value, void *param)
{
    (void)param;
    setting_mode = value;
    cartridge_expert_mode = value;
    if (attached_row && attached_row->mode_changed) {
        attached_row->mode_changed(value);
    }
    return 0;
}

static int set_cartridge_reset(int value, void *param)
{
    (void)param;
    setting_reset = value;
    return 0;
}

static const ResourceStringDecl cartridge_string_settings[] = {
    {"CartridgeFile", "", RES_EVENT_NONE, nullptr, &setting_file, set_cartridge_file, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

static const ResourceIntDecl cartridge_int_settings[] = {
    {"CartridgeType", CARTRIDGE_NONE, RES_EVENT_STRICT, CARTRIDGE_NONE, &setting_type, set_cartridge_type, nullptr},
    {"CartridgeMode", 0, RES_EVENT_NONE, 0, &setting_mode, set_cartridge_mode, nullptr},
    {"CartridgeReset", 1, RES_EVENT_NONE, 0, &setting_reset, set_cartridge_reset, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int cartridge_resources_init(void)
{
    if (resources_register_string(ide64_string_settings) < 0 || resources_register_int(ide64_int_settings) < 0) {
        return -1;
    }
    if (resources_register_string(cartridge_string_settings) < 0
        || resources_register_int(cartridge_int_settings) < 0) {
        return -1;
    }
    return 0;
}

// Frees the strings behind the settings along with the attached name and a pending option. Each
// pointer is set to null so that a later use finds no freed memory.
void cartridge_resources_shutdown(void)
{
    mem_free(setting_file);
    setting_file = nullptr;
    mem_free(ide64_image_name);
    ide64_image_name = nullptr;
    mem_free(ide64_config);
    ide64_config = nullptr;
    mem_free(attached_file_name);
    attached_file_name = nullptr;
    mem_free(pending_name);
    pending_name = nullptr;
    pending_set = 0;
}

// --- options

static void *int_param(intptr_t value) { return reinterpret_cast<void *>(value); }

// Only remembers the request; the attach waits for cartridge_attach_startup. With several
// cartridge options on the command line the last one wins.
int cartridge_option_attach(const char *name, void *param)
{
    // Undoes int_param: the type code travels inside the pointer value itself, which is never
    // followed.
    pending_type = static_cast<int>(reinterpret_cast<intptr_t>(param));
    str_set(&pending_name, name ? name : "");
    pending_set = 1;
    return 0;
}

int cartridge_attach_startup(void)
{
    // A cartridge named on the command line replaces the saved default for this start; the
    // settings themselves are not changed.
    int type = pending_set ? pending_type : setting_type;
    const char *name = pending_set ? pending_name : setting_file;
    int result = cartridge_attach_file(type, name);
    if (result < 0) {
        log_error(LOG_CHANNEL_DEFAULT, "Cannot attach cartridge image `%s'.", name ? name : "");
    }
    // The request is used up whether or not the attach worked, so another call would go by the
    // settings.
    pending_set = 0;
    pending_type = CARTRIDGE_NONE;
    mem_free(pending_name);
    pending_name = nullptr;
    return result;
}

static const CmdlineOption ide64_options[] = {
    {"-IDE64image", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "IDE64Image", 0, TEXT_NAME_PARAM,
     TEXT_SPECIFY_IDE64_NAME},
    {"-IDE64cyl", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "IDE64Cylinders", 0, TEXT_VALUE_PARAM,
     TEXT_SET_IDE64_CYLINDERS},
    {"-IDE64hds", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "IDE64Heads", 0, TEXT_VALUE_PARAM,
     TEXT_SET_IDE64_HEADS},
    {"-IDE64sec", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "IDE64Sectors", 0, TEXT_VALUE_PARAM,
     TEXT_SET_IDE64_SECTORS},
    {"-IDE64autosize", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "IDE64AutodetectSize", resource_value_int(1), 0,
     TEXT_IDE64_AUTODETECT_SIZE},
    {"+IDE64autosize", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "IDE64AutodetectSize", resource_value_int(0), 0,
     TEXT_IDE64_NO_AUTODETECT_SIZE},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

// One option with a file name as its argument; the type code is passed to cartridge_option_attach
// as the param.
#define CART_OPTION(name, type, text)                                                                             \
    {name, CMDLINE_CALL_FUNCTION, 1, cartridge_option_attach, int_param(type), nullptr, 0, TEXT_NAME_PARAM, text}

// The Expert's entry is written out rather than made by the macro because it takes no file name.
static const CmdlineOption cartridge_options[] = {
    {"-cartreset", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "CartridgeReset", resource_value_int(1), 0,
     TEXT_RESET_ON_CART_CHANGE},
    {"+cartreset", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "CartridgeReset", resource_value_int(0), 0,
     TEXT_NO_RESET_ON_CART_CHANGE},
    CART_OPTION("-cartcrt", CARTRIDGE_CRT, TEXT_ATTACH_CRT_CART),
    CART_OPTION("-cart8", CARTRIDGE_GENERIC_8KB, TEXT_ATTACH_GENERIC_8KB_CART),
    CART_OPTION("-cart16", CARTRIDGE_GENERIC_16KB, TEXT_ATTACH_GENERIC_16KB_CART),
    CART_OPTION("-cartar", CARTRIDGE_ACTION_REPLAY, TEXT_ATTACH_RAW_ACTION_REPLAY_CART),
    CART_OPTION("-cartar3", CARTRIDGE_ACTION_REPLAY3, TEXT_ATTACH_RAW_ACTION_REPLAY3_CART),
    CART_OPTION("-cartrr", CARTRIDGE_RETRO_REPLAY, TEXT_ATTACH_RAW_RETRO_REPLAY_CART),
    CART_OPTION("-cartide", CARTRIDGE_IDE64, TEXT_ATTACH_RAW_IDE64_CART),
    CART_OPTION("-cartap", CARTRIDGE_ATOMIC_POWER, TEXT_ATTACH_RAW_ATOMIC_POWER_CART),
    CART_OPTION("-cartepyx", CARTRIDGE_EPYX_FASTLOAD, TEXT_ATTACH_RAW_EPYX_FASTLOAD_CART),
    CART_OPTION("-cartss4", CARTRIDGE_SUPER_SNAPSHOT, TEXT_ATTACH_RAW_SS4_CART),
    CART_OPTION("-cartss5", CARTRIDGE_SUPER_SNAPSHOT_V5, TEXT_ATTACH_RAW_SS5_CART),
    CART_OPTION("-cartieee488", CARTRIDGE_IEEE488, TEXT_ATTACH_CBM_IEEE488_CART),
    CART_OPTION("-cartwestermann", CARTRIDGE_WESTERMANN, TEXT_ATTACH_RAW_WESTERMANN_CART),
    CART_OPTION("-cartstb", CARTRIDGE_STRUCTURED_BASIC, TEXT_ATTACH_RAW_STRUCTURED_BASIC_CART),
    {"-cartexpert", CMDLINE_CALL_FUNCTION, 0, cartridge_option_attach, int_param(CARTRIDGE_EXPERT), nullptr, 0, 0,
     TEXT_ENABLE_EXPERT_CART},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int cartridge_cmdline_options_init(void)
{
    if (cmdline_register_options(ide64_options) < 0) {
        return -1;
    }
    return cmdline_register_options(cartridge_options);
}

// --- life cycle

void cartridge_init(void)
{
    // a fresh alarm each time: the context owns it and frees it with itself
    freeze_alarm = main_alarm_context ? alarm_new(main_alarm_context, "Cartridge", cartridge_freeze_alarm, nullptr)
                                      : nullptr;
    // Without an interrupt status the source keeps its old number, which raise and release do not
    // reach while the status is null.
    if (main_interrupt_status) {
        nmi_source = interrupt_register_source(main_interrupt_status, "Cartridge");
    }
    nmi_asserted = 0;
}

// The machine's alarms and interrupt lines go with the machine: a cartridge
// pressed or taken out after that reaches none of them.
void cartridge_shutdown(void)
{
    // Only forgotten, not freed, as the alarm belongs to its context.
    freeze_alarm = nullptr;
    nmi_source = -1;
    nmi_asserted = 0;
}

void cartridge_reset(void)
{
    if (attached_row && attached_row->reset) {
        attached_row->reset();
    }
}

void cartridge_init_config(void)
{
    // with nothing plugged in the lines stay as the other units left them
    if (cartridge_active_type == CARTRIDGE_NONE || attached_row == nullptr) {
        return;
    }
    // Types without a start-up configuration of their own get mode 2: GAME and EXROM 0, bank 0,
    // export RAM off and no Ultimax.
    if (attached_row->init_config) {
        attached_row->init_config();
    } else {
        cartridge_config_changed(2, 2, 0);
    }
}

// --- snapshot

// Module "CARTRIDGE" 1.0, written while a cartridge is attached: the type
// codes (dwords), the banks (words), export RAM, GAME, EXROM, the two
// Ultimax flags and the claim's two lines (bytes), the NMI line (byte), one
// more than the cycles to the freeze alarm (dword, 0 without one), the file name (word
// length and its bytes), then the ROML banks, the ROMH banks and the
// export RAM. Without the module the machine had no cartridge.
static const char SNAP_MODULE_NAME[] = "CARTRIDGE";
enum { SNAP_MAJOR = 1, SNAP_MINOR = 0, SNAP_NAME_MAX = 4096 };

// The order and widths of these writes are the format: read_state has to read the same fields in
// the same order. The type codes go out as unsigned dwords, so -1 is stored as 0xFFFFFFFF.
static int write_state(SnapshotModule *m)
{
    const char *name = attached_file_name ? attached_file_name : "";
    size_t length = strlen(name);
    // A longer name is cut, which also keeps the length within its word and within what read_state
    // accepts.
    if (length > SNAP_NAME_MAX) {
        length = SNAP_NAME_MAX;
    }
    // one more than the cycles to a pending freeze alarm: one due now or
    // already late (the CPU serves it before its next instruction) is 1
    int pending = freeze_alarm && freeze_alarm->pending_index >= 0;
    // With the alarm due at 1003 and the clock at 1001 this is 3; due now or late gives 1, and 0
    // is left to mean no alarm.
    uint32_t due = pending ? (freeze_clk > maincpu_clk ? freeze_clk - maincpu_clk : 0) + 1 : 0;
    if (snapshot_module_write_dword(m, static_cast<uint32_t>(cartridge_type)) < 0
        || snapshot_module_write_dword(m, static_cast<uint32_t>(crt_hardware_type)) < 0
        || snapshot_module_write_dword(m, static_cast<uint32_t>(cartridge_active_type)) < 0
        || snapshot_module_write_word(m, static_cast<uint16_t>(roml_bank)) < 0
        || snapshot_module_write_word(m, static_cast<uint16_t>(romh_bank)) < 0
        || snapshot_module_write_byte(m, export_ram_enabled) < 0 || snapshot_module_write_byte(m, export_game) < 0
        || snapshot_module_write_byte(m, export_exrom) < 0
        || snapshot_module_write_byte(m, cartridge_ultimax_state.phi1) < 0
        || snapshot_module_write_byte(m, cartridge_ultimax_state.phi2) < 0
        || snapshot_module_write_byte(m, attached_claim.uses_roml) < 0
        || snapshot_module_write_byte(m, attached_claim.uses_romh) < 0
        || snapshot_module_write_byte(m, nmi_asserted) < 0 || snapshot_module_write_dword(m, due) < 0
        || snapshot_module_write_word(m, static_cast<uint16_t>(length)) < 0
        || snapshot_module_write_byte_array(m, reinterpret_cast<const uint8_t *>(name), length) < 0
        || snapshot_module_write_byte_array(m, roml_banks, sizeof roml_banks) < 0
        || snapshot_module_write_byte_array(m, romh_banks, sizeof romh_banks) < 0
        || snapshot_module_write_byte_array(m, export_ram, sizeof export_ram) < 0) {
        return -1;
    }
    return 0;
}

int cartridge_snapshot_write_module(Snapshot *s)
{
    // An empty port writes no module, which the reader takes as the order to detach.
    if (cartridge_type == CARTRIDGE_NONE || attached_row == nullptr) {
        return 0;
    }
    SnapshotModule *m = snapshot_module_create(s, SNAP_MODULE_NAME, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    if (write_state(m) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    if (snapshot_module_close(m) < 0) {
        return -1;
    }
    // The type's own module comes after the port's is closed, and its result becomes the result of
    // the whole write.
    return attached_row->snapshot_write ? attached_row->snapshot_write(s) : 0;
}

// What the module holds, read in full before any of it is used.
struct SnapState {
    int type, hardware, active;
    uint16_t roml, romh;
    uint8_t ram, game, exrom, phi1, phi2, claim_roml, claim_romh, nmi;
    uint32_t due;
    std::string name;
    uint8_t *memory; // the ROML banks, the ROMH banks, the export RAM
};

// The three arrays are read as one block, in the order write_state puts them out: ROML banks, ROMH
// banks, export RAM.
static constexpr size_t SNAP_MEMORY = sizeof roml_banks + sizeof romh_banks + sizeof export_ram;

// Fills only st and touches nothing of the port. st->memory must already point to SNAP_MEMORY
// bytes.
static int read_state(SnapshotModule *m, SnapState *st)
{
    uint32_t type, hardware, active;
    uint16_t length;
    // The length is tested last, right after it is read and before the name is sized by it.
    if (snapshot_module_read_dword(m, &type) < 0 || snapshot_module_read_dword(m, &hardware) < 0
        || snapshot_module_read_dword(m, &active) < 0 || snapshot_module_read_word(m, &st->roml) < 0
        || snapshot_module_read_word(m, &st->romh) < 0 || snapshot_module_read_byte(m, &st->ram) < 0
        || snapshot_module_read_byte(m, &st->game) < 0 || snapshot_module_read_byte(m, &st->exrom) < 0
        || snapshot_module_read_byte(m, &st->phi1) < 0 || snapshot_module_read_byte(m, &st->phi2) < 0
        || snapshot_module_read_byte(m, &st->claim_roml) < 0 || snapshot_module_read_byte(m, &st->claim_romh) < 0
        || snapshot_module_read_byte(m, &st->nmi) < 0 || snapshot_module_read_dword(m, &st->due) < 0
        || snapshot_module_read_word(m, &length) < 0 || length > SNAP_NAME_MAX) {
        return -1;
    }
    st->name.resize(length);
    if (snapshot_module_read_byte_array(m, reinterpret_cast<uint8_t *>(st->name.data()), length) < 0
        || snapshot_module_read_byte_array(m, st->memory, SNAP_MEMORY) < 0) {
        return -1;
    }
    // Going through int32_t turns 0xFFFFFFFF back into -1.
    st->type = static_cast<int32_t>(type);
    st->hardware = static_cast<int32_t>(hardware);
    st->active = static_cast<int32_t>(active);
    return 0;
}

// A state this port could have been in, and one a built type can take.
static const CartridgeType *state_row(const SnapState *st, CartridgePortClaim *claim)
{
    // The handlers come from the active type, so that is the code that needs a row.
    const CartridgeType *row = cartridge_type_find(st->active);
    if (row == nullptr || st->type == CARTRIDGE_NONE) {
        return nullptr;
    }
    // The three codes must agree the way an attach sets them. A CRT file has its hardware type
    // active; a raw image has its own type active and -1 as hardware type.
    if (st->type == CARTRIDGE_CRT ? st->hardware != st->active : (st->active != st->type || st->hardware != -1)) {
        return nullptr;
    }
    // the bank-by-value 16 KB cartridge's ROMH window reads the ROML banks
    int romh_banks_of_type = st->active == 5 ? CARTRIDGE_ROML_BANKS : CARTRIDGE_ROMH_BANKS;
    // Banks must lie inside their arrays and flags must be 0 or 1. The freeze is set 3 cycles
    // ahead and stored as one more, so 4 is the largest count possible. A zero byte in the name
    // would cut it short when it is copied as a C string.
    if (st->roml >= CARTRIDGE_ROML_BANKS || st->romh >= romh_banks_of_type || st->ram > 1 || st->game > 1
        || st->exrom > 1 || st->phi1 > 1 || st->phi2 > 1 || st->claim_roml > 1 || st->claim_romh > 1 || st->nmi > 1
        || st->due > 4 || memchr(st->name.data(), '\0', st->name.size()) != nullptr) {
        return nullptr;
    }
    *claim = CartridgePortClaim{nullptr, 0, 0};
    // The same choice of claim as in cartridge_attach_file, so the saved lines are compared with
    // those an attach would have taken.
    const CartridgePortClaim *made = st->type == CARTRIDGE_CRT ? nullptr : cartridge_raw_claim(st->type);
    if (made == nullptr) {
        made = row->claim;
    }
    int uses_roml = made ? made->uses_roml : 0;
    int uses_romh = made ? made->uses_romh : 0;
    // the Ultimax cartridge's ROML is what its file had
    if ((st->claim_roml != uses_roml && st->active != CARTRIDGE_ULTIMAX) || st->claim_romh != uses_romh) {
        return nullptr;
    }
    if (made) {
        *claim = CartridgePortClaim{made->name, st->claim_roml, st->claim_romh};
    }
    return row;
}

// Reads and checks everything first, then swaps the cartridge. Up to the detach a failure returns
// -1 and leaves the present cartridge in; after it only the type's own reader can still fail, with
// the new cartridge already plugged in.
int cartridge_snapshot_read_module(Snapshot *s)
{
    uint8_t major;
    uint8_t minor;
    SnapshotModule *m = snapshot_module_open(s, SNAP_MODULE_NAME, &major, &minor);
    if (m == nullptr) {
        // the machine had no cartridge
        int reset = setting_reset;
        // Loading a snapshot must not reset the machine whose state is being restored.
        setting_reset = 0;
        cartridge_detach();
        setting_reset = reset;
        return 0;
    }
    SnapState st;
    st.memory = static_cast<uint8_t *>(mem_alloc(SNAP_MEMORY));
    CartridgePortClaim claim;
    const CartridgeType *row = nullptr;
    // Only the major version has to match; the minor one is not looked at.
    if (major == SNAP_MAJOR && read_state(m, &st) == 0) {
        row = state_row(&st, &claim);
    }
    snapshot_module_close(m);
    // The row is tested first because the claim is filled in only when state_row finds one. The
    // present cartridge's lines count as free, since it is about to go.
    if (row == nullptr || (claim.name && port_check_except(&claim, attached_claim.name) < 0)) {
        mem_free(st.memory);
        return -1;
    }

    int reset = setting_reset;
    setting_reset = 0;
    cartridge_detach();
    setting_reset = reset;
    memcpy(roml_banks, st.memory, sizeof roml_banks);
    memcpy(romh_banks, st.memory + sizeof roml_banks, sizeof romh_banks);
    memcpy(export_ram, st.memory + sizeof roml_banks + sizeof romh_banks, sizeof export_ram);
    mem_free(st.memory);
    if (claim.name) {
        cartridge_port_claim(&claim);
        // The shared Ultimax claim follows the restored file, as it does after an attach.
        if (st.active == CARTRIDGE_ULTIMAX) {
            cartridge_claim_generic_ultimax.uses_roml = claim.uses_roml;
        }
    }
    cartridge_type = st.type;
    crt_hardware_type = st.hardware;
    cartridge_active_type = st.active;
    // attach_config is not called: the memory and the configuration come from the module instead
    // of an image.
    cartridge_active_row = attached_row = row;
    install_cpu_hooks(row);
    attached_claim = claim;
    attached_file_name = st.name.empty() ? nullptr : str_dup(st.name.c_str());
    // Set directly and not through cartridge_config_changed, which would cut both banks to the
    // same two bits, serve pending alarms and perhaps release the NMI.
    roml_bank = st.roml;
    romh_bank = st.romh;
    export_ram_enabled = st.ram;
    export_game = st.game;
    export_exrom = st.exrom;
    cartridge_ultimax_state.phi1 = st.phi1;
    cartridge_ultimax_state.phi2 = st.phi2;
    // The sync and the two calls after it do what cartridge_config_changed would have done once
    // the variables were set.
    ultimax_state_sync();
    c128mem_port_config_changed();
    machine_update_memory_ptrs();
    if (main_interrupt_status && nmi_source >= 0) {
        // The detach has released the line, so the saved level is put in as it was, 0 included.
        nmi_asserted = st.nmi;
        interrupt_restore_nmi(main_interrupt_status, nmi_source, st.nmi);
    }
    if (st.due && freeze_alarm) {
        // The reverse of the saved count: 3 read at cycle 5000 makes the alarm due at 5002, and 1
        // makes it due now.
        freeze_clk = maincpu_clk + st.due - 1;
        alarm_set(freeze_alarm, freeze_clk);
    }
    // The type reads its own module last, so it finds its row, banks and memory already in place.
    return row->snapshot_read ? row->snapshot_read(s) : 0;
}
