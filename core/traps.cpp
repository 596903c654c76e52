/*
 * KERNAL traps.
 *
 * --- list        nodes newest first, each knowing whether its patch is in
 * --- install     the check-byte test and the BRK patch
 * --- dispatch    the BRK handler of the CPU loop
 * --- settings    "VirtualDevices", "-virtualdev" and "+virtualdev"
 */
#include "core/traps.h"

#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "machine/c128.h"
#include "machine/maincpu.h"

// The opcode put over the routine's entry.
static constexpr uint8_t TRAP_OPCODE = 0x00;

struct TrapNode {
    TrapNode *next;
    const KernalTrap *trap;
    // Set only by an install that passed the check-byte test. A node whose
    // patch is not in the ROM must never run: a BRK at its address is the
    // ROM's own (or another trap's).
    int installed;
};

static TrapNode *trap_list;
static int traps_enabled;
static LogChannel traps_log = LOG_CHANNEL_NONE;

// --- list

static void mark_installed(const KernalTrap *trap, int installed)
{
    for (TrapNode *node = trap_list; node != nullptr; node = node->next) {
        if (node->trap == trap) {
            node->installed = installed;
        }
    }
}

int traps_add(const KernalTrap *trap)
{
    if (trap == nullptr) {
        return -1;
    }
    TrapNode *node = static_cast<TrapNode *>(mem_alloc(sizeof(TrapNode)));
    node->next = trap_list;
    node->trap = trap;
    node->installed = 0;
    trap_list = node;
    if (traps_enabled) {
        // a foreign ROM only costs the trap; the message says which
        traps_install_one(trap);
    }
    return 0;
}

int traps_remove(const KernalTrap *trap)
{
    if (trap == nullptr) {
        return -1;
    }
    TrapNode **link = &trap_list;
    while (*link != nullptr && (*link)->trap->address != trap->address) {
        link = &(*link)->next;
    }
    TrapNode *node = *link;
    if (node == nullptr) {
        log_error(traps_log, "Trap `%s' not found.", trap->name ? trap->name : "");
        return -1;
    }
    *link = node->next;
    int was_installed = node->installed;
    mem_free(node);
    // a node that never patched the ROM leaves the byte there alone: it is
    // the ROM's own, or the patch of an older trap at the same address
    if (traps_enabled && was_installed) {
        traps_uninstall_one(trap);
    }
    return 0;
}

void traps_shutdown(void)
{
    while (trap_list != nullptr) {
        TrapNode *next = trap_list->next;
        mem_free(trap_list);
        trap_list = next;
    }
}

void traps_init(void)
{
    traps_log = log_open("Traps");
}

// --- install

int traps_install_one(const KernalTrap *trap)
{
    for (unsigned int i = 0; i < 3; ++i) {
        uint16_t address = static_cast<uint16_t>(trap->address + i);
        if (trap->rom_read(address) != trap->check[i]) {
            // the log keeps one line per trap; the terminal gets
            // traps_report_not_installed's one line for them all
            log_detail(traps_log, LOG_LEVEL_ERROR, "Incorrect checkbyte for trap `%s'.  Not installed.",
                       trap->name ? trap->name : "");
            return -1;
        }
    }
    trap->rom_store(trap->address, TRAP_OPCODE);
    mark_installed(trap, 1);
    return 0;
}

int traps_uninstall_one(const KernalTrap *trap)
{
    // whatever the ROM holds now, the trap is no longer in it
    mark_installed(trap, 0);
    if (trap->rom_read(trap->address) != TRAP_OPCODE) {
        log_error(traps_log, "No trap `%s' installed?", trap->name ? trap->name : "");
        return -1;
    }
    trap->rom_store(trap->address, trap->check[0]);
    return 0;
}

int traps_name_installed(const char *name)
{
    if (!traps_enabled || name == nullptr) {
        return 0;
    }
    for (const TrapNode *node = trap_list; node != nullptr; node = node->next) {
        if (node->installed && node->trap->name && strcmp(node->trap->name, name) == 0) {
            return 1;
        }
    }
    return 0;
}

int traps_report_not_installed(void)
{
    if (!traps_enabled) {
        return 0;
    }
    int count = 0;
    for (const TrapNode *node = trap_list; node != nullptr; node = node->next) {
        count += node->installed ? 0 : 1;
    }
    if (count > 0) {
        log_warning(traps_log,
                    "%d KERNAL trap%s not installed: the ROM does not hold the bytes %s patch%s "
                    "(not a KERNAL the traps know).",
                    count, count == 1 ? " is" : "s are", count == 1 ? "it" : "they", count == 1 ? "es" : "");
    }
    return count;
}

// --- dispatch

int traps_handler(void)
{
    uint16_t pc = static_cast<uint16_t>(maincpu_regs.pc & 0xffff);
    for (TrapNode *node = trap_list; node != nullptr; node = node->next) {
        const KernalTrap *trap = node->trap;
        if (!node->installed || trap->address != pc) {
            continue;
        }
        if (trap->handler()) {
            maincpu_regs.pc = trap->resume_address;
            return 0;
        }
        return trap->check[0] | (trap->check[1] << 8) | (trap->check[2] << 16);
    }
    return -1;
}

// --- settings

int traps_set_enabled(int value, void *param)
{
    (void)param;
    if (traps_enabled && value == 0) {
        for (TrapNode *node = trap_list; node != nullptr; node = node->next) {
            if (node->installed) {
                traps_uninstall_one(node->trap);
            }
        }
    } else if (!traps_enabled && value != 0) {
        for (TrapNode *node = trap_list; node != nullptr; node = node->next) {
            if (!node->installed) {
                traps_install_one(node->trap);
            }
        }
    }
    traps_enabled = value;
    machine_bus_status_virtualdevices_set(static_cast<unsigned int>(value));
    return 0;
}

static const ResourceIntDecl traps_int_resources[] = {
    {"VirtualDevices", 1, RES_EVENT_SAME, 0, &traps_enabled, traps_set_enabled, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int traps_resources_init(void)
{
    return resources_register_int(traps_int_resources);
}

static const CmdlineOption traps_cmdline_options[] = {
    {"-virtualdev", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "VirtualDevices",
     resource_value_int(1), 0, TEXT_ENABLE_VIRTUAL_DEVICES},
    {"+virtualdev", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "VirtualDevices",
     resource_value_int(0), 0, TEXT_DISABLE_VIRTUAL_DEVICES},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int traps_cmdline_options_init(void)
{
    return cmdline_register_options(traps_cmdline_options);
}
