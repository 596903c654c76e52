/*
 * The user interface's settings (module "UI") and their options: window
 * positions, full-screen mode, behaviour on exit, processor affinity,
 * vertical-blank synchronisation, always-on-top, the file selector's start
 * folders and the monitor windows' layout. Every one stays local (event
 * class 0).
 */
#include <pthread.h>
#include <sched.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/resources.h"
#include "core/translate.h"
#include "ui/hostjoy.h"
#include "ui/langres.h"
#include "ui/mainwin.h"
#include "ui/mainwin-resources.h"
#include "ui/ui.h"

// --- values

static int fullscreen_device;
// The Fullscreen settings are only stored and handed back here; their setter has no side effect,
// so a new value does nothing by itself in this module.
static int fullscreen_bitdepth;
static int fullscreen_width;
static int fullscreen_height;
static int fullscreen_refresh_rate;
static int fullscreen_enabled;
static int save_resources_on_exit;
static int confirm_on_exit;
static int single_cpu;
// Stored window positions, indexed by window slot. INT_MIN, the default in the table below, stands
// for "no position stored yet".
static int window_xpos[MAINWIN_MAX_WINDOWS];
static int window_ypos[MAINWIN_MAX_WINDOWS];
static int vblank_sync;
static int always_on_top;

static char *monitor_dimensions;
// Indexed by file-selector style; the index must agree with the index_param() value of the same
// row in string_resources, for example 2 for InitialDiskDir.
static char *initial_dirs[MAINWIN_INITIAL_DIRS];

// --- setters

static int set_plain(int value, void *param)
{
    *static_cast<int *>(param) = value;
    // Any value is accepted: there is no range check, so readers of these variables must cope with
    // whatever a settings file holds.
    return 0;
}

static int set_window_xpos(int value, void *param)
{
    // The parameter is not a pointer to anything: index_param() packed the window's index into it,
    // and it is unpacked the same way here.
    window_xpos[reinterpret_cast<intptr_t>(param)] = value;
    return 0;
}

static int set_window_ypos(int value, void *param)
{
    window_ypos[reinterpret_cast<intptr_t>(param)] = value;
    return 0;
}

uint64_t mainwin_single_cpu_mask(uint64_t system_mask, int value)
{
    // Clearing the lowest set bit leaves zero when at most one bit was set: 8 & 7 is 0, while 12 &
    // 11 is 8, so a second processor exists.
    if ((system_mask & (system_mask - 1)) == 0) {
        return 0; // one processor (or none known): nothing to change
    }
    // Only the value 1 picks a single processor, the lowest numbered one. For mask 12 (processors
    // 2 and 3) the negation keeps bit 2 as the lowest common bit, so the result is 4, processor 2
    // alone.
    return value == 1 ? (system_mask & (~system_mask + 1)) : system_mask;
}

// The processors the program may use, taken once: binding the thread later
// must not shrink what "all of them" means.
static int system_cpu_mask(uint64_t *mask)
{
    static int known;
    // One bit per processor number, so numbers 0 to 63 can be represented.
    static uint64_t cached;
    if (!known) {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) {
            // Nothing is marked as known after a failure, so the next call asks the system again.
            return -1;
        }
        for (int cpu = 0; cpu < 64; cpu++) {
            if (CPU_ISSET(cpu, &set)) {
                cached |= uint64_t(1) << cpu;
            }
        }
        known = 1;
    }
    *mask = cached;
    return 0;
}

// The value is stored before the processors are looked at, and the setter reports success even
// when no binding takes place. The setting therefore keeps its value on a machine with one
// processor or where the affinity cannot be read.
static int set_single_cpu(int value, void *param)
{
    (void)param;
    single_cpu = value;
    uint64_t system_mask;
    if (system_cpu_mask(&system_mask) < 0) {
        return 0;
    }
    uint64_t mask = mainwin_single_cpu_mask(system_mask, value);
    // A zero mask means there is nothing to choose between. It must not reach the call below,
    // since an empty processor set is not a valid affinity.
    if (mask == 0) {
        return 0;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; cpu++) {
        if (mask & (uint64_t(1) << cpu)) {
            CPU_SET(cpu, &set);
        }
    }
    // This binds the calling thread, not the whole process. Threads that it creates afterwards
    // inherit the binding, while threads already running keep theirs.
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    return 0;
}

static int set_always_on_top(int value, void *param)
{
    (void)param;
    always_on_top = value;
    // This reaches the windows that exist now; mainwin_create reads the setting again for windows
    // made later.
    mainwin_set_topmost(value);
    return 0;
}

// Replaces the stored copy only when the text differs.
static int set_text(char **stored, const char *value)
{
    // A null value is stored as the empty text, so both count as equal in the comparison that
    // follows.
    const char *text = value ? value : "";
    if (*stored && strcmp(*stored, text) == 0) {
        return 0;
    }
    str_set(stored, text);
    return 0;
}

static int set_monitor_dimensions(const char *value, void *param)
{
    (void)param;
    return set_text(&monitor_dimensions, value);
}

static int set_initial_dir(const char *value, void *param)
{
    return set_text(&initial_dirs[reinterpret_cast<intptr_t>(param)], value);
}

// Carries a small number through the void pointer parameter of the tables; the setters cast it
// back and must not dereference it.
static void *index_param(intptr_t index) { return reinterpret_cast<void *>(index); }

// --- tables

static const ResourceStringDecl string_resources[] = {
    {"MonitorDimensions", "", RES_EVENT_NONE, nullptr, &monitor_dimensions, set_monitor_dimensions, nullptr},
    {"InitialDefaultDir", "", RES_EVENT_NONE, nullptr, &initial_dirs[0], set_initial_dir, index_param(0)},
    {"InitialTapeDir", "", RES_EVENT_NONE, nullptr, &initial_dirs[1], set_initial_dir, index_param(1)},
    {"InitialDiskDir", "", RES_EVENT_NONE, nullptr, &initial_dirs[2], set_initial_dir, index_param(2)},
    {"InitialAutostartDir", "", RES_EVENT_NONE, nullptr, &initial_dirs[3], set_initial_dir, index_param(3)},
    {"InitialCartDir", "", RES_EVENT_NONE, nullptr, &initial_dirs[4], set_initial_dir, index_param(4)},
    {"InitialSnapshotDir", "", RES_EVENT_NONE, nullptr, &initial_dirs[5], set_initial_dir, index_param(5)},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

// The last column is what the setter receives: the variable's own address for set_plain, a window
// index for the position setters, and null where the setter knows its variable. A row with
// set_plain must name the same variable twice, or the setter would write one and the resource
// would read another.
static const ResourceIntDecl int_resources[] = {
    {"FullscreenDevice", 0, RES_EVENT_NONE, 0, &fullscreen_device, set_plain, &fullscreen_device},
    {"FullscreenBitdepth", 8, RES_EVENT_NONE, 0, &fullscreen_bitdepth, set_plain, &fullscreen_bitdepth},
    {"FullscreenWidth", 640, RES_EVENT_NONE, 0, &fullscreen_width, set_plain, &fullscreen_width},
    {"FullscreenHeight", 480, RES_EVENT_NONE, 0, &fullscreen_height, set_plain, &fullscreen_height},
    {"FullscreenRefreshRate", 0, RES_EVENT_NONE, 0, &fullscreen_refresh_rate, set_plain, &fullscreen_refresh_rate},
    {"FullscreenEnabled", 0, RES_EVENT_NONE, 0, &fullscreen_enabled, set_plain, &fullscreen_enabled},
    {"SaveResourcesOnExit", 0, RES_EVENT_NONE, 0, &save_resources_on_exit, set_plain, &save_resources_on_exit},
    {"ConfirmOnExit", 1, RES_EVENT_NONE, 0, &confirm_on_exit, set_plain, &confirm_on_exit},
    {"SingleCPU", 0, RES_EVENT_NONE, 0, &single_cpu, set_single_cpu, nullptr},
    {"Window0Xpos", INT_MIN, RES_EVENT_NONE, 0, &window_xpos[0], set_window_xpos, index_param(0)},
    {"Window0Ypos", INT_MIN, RES_EVENT_NONE, 0, &window_ypos[0], set_window_ypos, index_param(0)},
    {"Window1Xpos", INT_MIN, RES_EVENT_NONE, 0, &window_xpos[1], set_window_xpos, index_param(1)},
    {"Window1Ypos", INT_MIN, RES_EVENT_NONE, 0, &window_ypos[1], set_window_ypos, index_param(1)},
    {"VBLANKSync", 1, RES_EVENT_NONE, 0, &vblank_sync, set_plain, &vblank_sync},
    {"AlwaysOnTop", 0, RES_EVENT_NONE, 0, &always_on_top, set_always_on_top, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

// "-confirmexit" asks before closing and "+confirmexit" does not, as their
// descriptions say; "-singlecpu" uses every processor, "+singlecpu" one.
static const CmdlineOption cmdline_options[] = {
    {"-saveres", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "SaveResourcesOnExit", resource_value_int(1), 0,
     IDS_SAVE_SETTINGS_ON_EXIT},
    {"+saveres", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "SaveResourcesOnExit", resource_value_int(0), 0,
     IDS_NEVER_SAVE_SETTINGS_ON_EXIT},
    {"-confirmexit", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "ConfirmOnExit", resource_value_int(1), 0,
     IDS_CONFIRM_QUITING},
    {"+confirmexit", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "ConfirmOnExit", resource_value_int(0), 0,
     IDS_NEVER_CONFIRM_QUITING},
    {"-singlecpu", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "SingleCPU", resource_value_int(0), 0,
     IDS_USE_ALL_CPU},
    {"+singlecpu", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "SingleCPU", resource_value_int(1), 0,
     IDS_USE_FIRST_CPU},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

// --- life cycle

int mainwin_resources_init(void)
{
    // The steps stop at the first failure. What was registered before it is not taken back here.
    if (translate_resources_init() < 0) {
        return -1;
    }
    if (resources_register_string(string_resources) < 0 || hostjoy_resources_init() < 0) {
        return -1;
    }
    return resources_register_int(int_resources);
}

// The pointers are cleared after freeing because the getters below test them: a late call then
// gets "" instead of freed memory.
void mainwin_resources_shutdown(void)
{
    translate_shutdown();
    mem_free(monitor_dimensions);
    monitor_dimensions = nullptr;
    // The loop variable is a reference to the array's element; with a plain copy the assignment of
    // null would leave the freed pointer in the array.
    for (char *&dir : initial_dirs) {
        mem_free(dir);
        dir = nullptr;
    }
}

int mainwin_cmdline_options_init(void)
{
    if (translate_cmdline_options_init() < 0) {
        return -1;
    }
    return cmdline_register_options(cmdline_options);
}

int mainwin_vblank_sync_value(void) { return vblank_sync; }
int ui_frame_vblank_sync_wanted(void) { return vblank_sync; }
const char *mainwin_initial_dir(int style)
{
    // A style outside 0 to 5 and a folder not set yet both give "", so the caller never receives
    // null.
    return style >= 0 && style < MAINWIN_INITIAL_DIRS && initial_dirs[style] ? initial_dirs[style] : "";
}
const char *mainwin_monitor_dimensions(void) { return monitor_dimensions ? monitor_dimensions : ""; }
// An index without a slot answers INT_MIN, the same value as a window whose position was never
// stored.
int mainwin_window_xpos(int index) { return index >= 0 && index < MAINWIN_MAX_WINDOWS ? window_xpos[index] : INT_MIN; }
int mainwin_window_ypos(int index) { return index >= 0 && index < MAINWIN_MAX_WINDOWS ? window_ypos[index] : INT_MIN; }
