/*
 * The program's spine.
 *
 * main_program brings the modules up in a fixed order and hands over to the
 * main CPU loop; main_exit_handler, registered before any module exists,
 * brings them down again at every process end, a failed start-up included.
 * The order is decided here and nowhere else.
 *
 * --- state and options
 * --- settings and option registration
 * --- command-line tail
 * --- machine init, attach and autostart
 * --- start-up and exit
 */
#include "core/main.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arch/platform.h"
#include "core/charset.h"
#include "core/cmdline.h"
#include "core/event.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/romset.h"
#include "core/signals.h"
#include "core/sysfile.h"
#include "core/translate.h"
#include "core/traps.h"
#include "core/util.h"
#include "drive/drive.h"
#include "expansion/cart/cartridge.h"
#include "machine/c128.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "machine/ram.h"
#include "monitor/monitor.h"
#include "serial/attach.h"
#include "serial/autostart.h"
#include "serial/diskimage.h"
#include "serial/fliplist.h"
#include "serial/fsdevice.h"
#include "serial/serial.h"
#include "serial/tape.h"
#include "serial/vdrive.h"
#include "ui/conwin.h"
#include "ui/hostjoy.h"
#include "ui/mainwin.h"
#include "ui/ui.h"
#include "video/gfxoutput.h"
#include "video/palette.h"
#include "video/screenshot.h"

// --- state and options

int console_mode = 0;
int sid_player_mode = 0;

static char *autostart_string;                // owned, or null
static int autostart_mode = AUTOSTART_MODE_RUN;
static char *startup_tape_image;              // unit 1
static char *startup_disk_images[4];          // units 8 to 11

static int do_core_dumps;                     // "DoCoreDump"

static const char *const MACHINE_NAME = "C128";

static int set_do_core_dumps(int value, void *param)
{
    (void)param;
    do_core_dumps = value;
    return 0;
}

static const ResourceIntDecl debug_resources_int[] = {
    {"DoCoreDump", 0, RES_EVENT_NONE, 0, &do_core_dumps, set_do_core_dumps, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int debug_resources_init(void) { return resources_register_int(debug_resources_int); }

static int cmdline_help(const char *argument, void *param)
{
    (void)argument;
    (void)param;
    cmdline_show_help(nullptr);
    exit(0);
}

static int cmdline_console(const char *argument, void *param)
{
    (void)argument;
    (void)param;
    console_mode = 1;
    return 0;
}

static int cmdline_default(const char *argument, void *param)
{
    (void)argument;
    (void)param;
    return resources_set_defaults();
}

static void replace_string(char **variable, const char *text)
{
    mem_free(*variable);
    *variable = text ? str_dup(text) : nullptr;
}

static int cmdline_autostart(const char *argument, void *param)
{
    replace_string(&autostart_string, argument);
    autostart_mode = static_cast<int>(reinterpret_cast<intptr_t>(param));
    return 0;
}

static int cmdline_attach(const char *argument, void *param)
{
    int unit = static_cast<int>(reinterpret_cast<intptr_t>(param));
    switch (unit) {
    case 1:
        replace_string(&startup_tape_image, argument);
        break;
    case 8:
    case 9:
    case 10:
    case 11:
        replace_string(&startup_disk_images[unit - 8], argument);
        break;
    default:
        platform_startup_error("cmdline_attach(): unexpected unit number %d?!\n", unit);
        break;
    }
    return 0;
}

static void *int_param(intptr_t value) { return reinterpret_cast<void *>(value); }

static const CmdlineOption main_options[] = {
    {"-help", CMDLINE_CALL_FUNCTION, 0, cmdline_help, nullptr, nullptr, 0, 0, TEXT_SHOW_HELP},
    {"-?", CMDLINE_CALL_FUNCTION, 0, cmdline_help, nullptr, nullptr, 0, 0, TEXT_SHOW_HELP},
    {"-h", CMDLINE_CALL_FUNCTION, 0, cmdline_help, nullptr, nullptr, 0, 0, TEXT_SHOW_HELP},
    {"-console", CMDLINE_CALL_FUNCTION, 0, cmdline_console, nullptr, nullptr, 0, 0,
     TEXT_CONSOLE_MODE},
    {"-core", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DoCoreDump", 1, 0,
     TEXT_ALLOW_CORE_DUMPS},
    {"+core", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DoCoreDump", 0, 0,
     TEXT_DONT_ALLOW_CORE_DUMPS},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

// Not in SID-player mode: there is nothing to attach there.
static const CmdlineOption main_options_machine[] = {
    {"-default", CMDLINE_CALL_FUNCTION, 0, cmdline_default, nullptr, nullptr, 0, 0,
     TEXT_RESTORE_DEFAULT_SETTINGS},
    {"-autostart", CMDLINE_CALL_FUNCTION, 1, cmdline_autostart, int_param(AUTOSTART_MODE_RUN),
     nullptr, 0, TEXT_NAME_PARAM, TEXT_ATTACH_AND_AUTOSTART},
    {"-autoload", CMDLINE_CALL_FUNCTION, 1, cmdline_autostart, int_param(AUTOSTART_MODE_LOAD),
     nullptr, 0, TEXT_NAME_PARAM, TEXT_ATTACH_AND_AUTOLOAD},
    {"-1", CMDLINE_CALL_FUNCTION, 1, cmdline_attach, int_param(1), nullptr, 0, TEXT_NAME_PARAM,
     TEXT_ATTACH_AS_TAPE},
    {"-8", CMDLINE_CALL_FUNCTION, 1, cmdline_attach, int_param(8), nullptr, 0, TEXT_NAME_PARAM,
     TEXT_ATTACH_AS_DISK_8},
    {"-9", CMDLINE_CALL_FUNCTION, 1, cmdline_attach, int_param(9), nullptr, 0, TEXT_NAME_PARAM,
     TEXT_ATTACH_AS_DISK_9},
    {"-10", CMDLINE_CALL_FUNCTION, 1, cmdline_attach, int_param(10), nullptr, 0, TEXT_NAME_PARAM,
     TEXT_ATTACH_AS_DISK_10},
    {"-11", CMDLINE_CALL_FUNCTION, 1, cmdline_attach, int_param(11), nullptr, 0, TEXT_NAME_PARAM,
     TEXT_ATTACH_AS_DISK_11},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

static const CmdlineOption no_options[] = {
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int main_cmdline_options_init(void)
{
    if (cmdline_register_options(main_options) < 0 || mon_cmdline_options_init() < 0) {
        return -1;
    }
    return cmdline_register_options(sid_player_mode ? no_options : main_options_machine);
}

// --- settings and option registration

namespace {
struct ModuleInit {
    const char *name;
    int (*init)(void);
    int in_sid_player_mode;
};
} // namespace

static const ModuleInit resource_modules[] = {
    {"log", log_resources_init, 1},
    {"system file locator", sysfile_resources_init, 1},
    {"romset", romset_resources_init, 1},
    {"UI", mainwin_resources_init, 1},
    {"flip list", fliplist_resources_init, 1},
    {"file system", attach_resources_init, 1},
    {"file system device", fsdevice_resources_init, 1},
    {"disk image", diskimage_resources_init, 1},
    {"event", event_resources_init, 1},
    {"debug", debug_resources_init, 1},
    {"machine", machine_resources_register, 1},
    {"joystick", joystick_resources_register, 1},
    {"RAM", ram_resources_register, 1},
    {"GFXOUTPUT", gfxoutput_resources_init, 1},
    {"network", netplay_resources_init, 1},
};

static const ModuleInit cmdline_modules[] = {
    {"log", log_cmdline_options_init, 1},
    {"main", main_cmdline_options_init, 1},
    {"system file locator", sysfile_cmdline_options_init, 1},
    {"UI", mainwin_cmdline_options_init, 0},
    {"flip list", fliplist_cmdline_options_init, 1},
    {"attach", attach_cmdline_options_init, 0},
    {"disk image", diskimage_cmdline_options_init, 0},
    {"event", event_cmdline_options_init, 1},
    {"machine", machine_cmdline_options_register, 1},
    {"file system", fsdevice_cmdline_options_init, 0},
    {"joystick", hostjoy_cmdline_options_init, 0},
    {"keyboard", kbdbuf_cmdline_options_register, 0},
    {"RAM", ram_cmdline_options_register, 0},
    {"GFXOUTPUT", gfxoutput_cmdline_options_init, 0},
};

static int main_resources_init_all(void)
{
    if (resources_init(MACHINE_NAME) < 0) {
        platform_startup_error("Cannot initialize resource handling.\n");
        return -1;
    }
    for (const ModuleInit &module : resource_modules) {
        if (module.init() < 0) {
            platform_startup_error("Cannot initialize %s resources.\n", module.name);
            return -1;
        }
    }
    return 0;
}

static int main_cmdline_init_all(void)
{
    if (cmdline_init() < 0) {
        platform_startup_error("Cannot initialize command-line handling.\n");
        return -1;
    }
    for (const ModuleInit &module : cmdline_modules) {
        if (sid_player_mode && !module.in_sid_player_mode) {
            continue;
        }
        if (module.init() < 0) {
            platform_startup_error("Cannot initialize %s command-line options.\n", module.name);
            return -1;
        }
    }
    return 0;
}

// --- command-line tail

// The options are carried out; what is left is the autostart name and, if
// anything else is left, an error.
static int main_parse_cmdline(int *argc, char **argv)
{
    if (cmdline_parse(argc, argv) < 0) {
        platform_startup_error(
            "Error parsing command-line options, bailing out. For help use '-help'\n");
        return -1;
    }
    if (*argc <= 0) {
        return 0;
    }
    int first_extra = 1;
    if (!autostart_string) {
        autostart_string = str_dup(argv[1]);
        first_extra = 2;
    }
    if (first_extra > *argc) {
        return 0;
    }
    char *extra = str_dup("");
    for (int i = first_extra; i <= *argc; i++) {
        str_append(&extra, " ");
        str_append(&extra, argv[i]);
    }
    platform_startup_error("Extra arguments on command-line: %s\n", extra);
    mem_free(extra);
    return -1;
}

char *main_decode_hex_escapes(const char *text)
{
    // every escape takes at least its "$", so the result is never longer
    size_t length = strlen(text);
    auto *result = static_cast<char *>(mem_alloc(length + 1));
    size_t out = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        if (*p != '$') {
            result[out++] = static_cast<char>(*p++);
            continue;
        }
        p++;
        unsigned int value = 0;
        for (;;) {
            unsigned int c = *p;
            unsigned int digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                break;
            }
            value = (value * 16 + digit) & 0xff; // only the last two digits count
            p++;
        }
        result[out++] = static_cast<char>(value);
    }
    result[out] = '\0';
    return result;
}

// --- machine init, attach and autostart

static int main_load_psid(void)
{
    if (!sid_player_mode || !autostart_string) {
        return 0;
    }
    if (machine_autodetect_psid(autostart_string) < 0) {
        log_error(LOG_CHANNEL_DEFAULT, "`%s' is not a valid PSID file.", autostart_string);
        return -1;
    }
    return 0;
}

// SIGINT and SIGTERM are served at the end of a frame; a start-up step that
// takes long (a big keymap, an attach) must not keep them waiting until then.
static void serve_exit_request(void)
{
    if (signals_exit_requested()) {
        exit(0);
    }
}

static int main_init_all(void)
{
    signals_init(do_core_dumps);
    romset_init();
    if (!sid_player_mode) {
        palette_init();
        gfxoutput_open_log();
        screenshot_init();
        drivecpu_early_init_all();
    }
    serial_device_table_init();
    maincpu_monitor_interface_new();
    event_init();
    if (machine_init() < 0) {
        log_error(LOG_CHANNEL_DEFAULT, "Machine initialization failed.");
        return -1;
    }
    serve_exit_request();
    if (!sid_player_mode && conwin_register_class() < 0) {
        log_error(LOG_CHANNEL_DEFAULT, "Console initialization failed.");
        return -1;
    }
    kbd_init();
    serve_exit_request();
    if (!sid_player_mode) {
        joystick_init();
        diskimage_init();
        vdrive_init();
    }
    return 0;
}

// "image:program" names a program inside an existing image; the split works
// on copies, so the name itself is never written to.
int main_split_autostart_name(const char *name, char **file, char **program)
{
    const char *colon = strrchr(name, ':');
    if (!colon) {
        return 0;
    }
    size_t file_length = static_cast<size_t>(colon - name);
    auto *image = static_cast<char *>(mem_alloc(file_length + 1));
    memcpy(image, name, file_length);
    image[file_length] = '\0';
    if (!file_exists(image)) {
        mem_free(image);
        return 0;
    }
    char *petscii = str_dup(colon + 1);
    charset_convert_string(petscii, CHARSET_ASCII_TO_PETSCII);
    *program = main_decode_hex_escapes(petscii);
    mem_free(petscii);
    *file = image;
    return 1;
}

static void main_autostart(const char *name, int mode)
{
    char *file = nullptr;
    char *program = nullptr;
    if (main_split_autostart_name(name, &file, &program)) {
        autostart_autodetect(file, program, 0, mode);
        mem_free(program);
        mem_free(file);
        return;
    }
    autostart_autodetect(name, nullptr, 0, mode);
}

// The cartridge goes in first (its attach may reset the machine); the
// autostart starts before the other explicit attachments are made.
static void main_startup_attach(void)
{
    if (!sid_player_mode) {
        cartridge_attach_startup();
        if (autostart_string) {
            main_autostart(autostart_string, autostart_mode);
        }
        for (int unit = 8; unit <= 11; unit++) {
            char *name = startup_disk_images[unit - 8];
            if (name && attach_disk_image(unit, name) < 0) {
                log_error(LOG_CHANNEL_DEFAULT, "Cannot attach disk image `%s' to unit %d.", name,
                          unit);
            }
        }
        if (startup_tape_image && tape_image_attach(1, startup_tape_image) < 0) {
            log_error(LOG_CHANNEL_DEFAULT, "Cannot attach tape image `%s'.", startup_tape_image);
        }
    }
    replace_string(&autostart_string, nullptr);
}

static void free_startup_names(void)
{
    replace_string(&autostart_string, nullptr);
    replace_string(&startup_tape_image, nullptr);
    for (char *&name : startup_disk_images) {
        replace_string(&name, nullptr);
    }
}

// --- start-up and exit

static void log_banner(void)
{
    log_message(LOG_CHANNEL_DEFAULT, "Nubo, the Commodore 128 emulator, version %s", NUBO_VERSION);
    log_message(LOG_CHANNEL_DEFAULT, "Copyright (C) the Nubo developers.");
    log_message(LOG_CHANNEL_DEFAULT,
                "Nubo is free software and comes with NO WARRANTY; see its licence for details.");
}

static void force_sid_player_settings(void)
{
    // the results do not matter: a setting that does not exist stays away
    resources_set_int("Drive8Type", 0);
    resources_set_int("Sound", 1);
    resources_set_int("SidEngine", 1);
    resources_set_int("SidModel", 0);
    resources_set_int("SidFilters", 1);
    resources_set_int("SoundSampleRate", 44100);
    resources_set_int("SoundSpeedAdjustment", 2);
    resources_set_int("SoundBufferSize", 1000);
    resources_set_int("SoundSuspendTime", 0);
}

int main_program(int argc, char **argv)
{
    // until the machine runs there is no window to show what went wrong:
    // warnings and errors go to the terminal as well as to the log
    log_set_stderr_echo(1);

    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "-console") == 0) {
            console_mode = 1;
        } else if (strcmp(argv[i], "-nsid") == 0) {
            sid_player_mode = 1;
        }
    }

    platform_startup(&argc, argv);

    // from here on every process end runs the shutdown order
    if (atexit(main_exit_handler) != 0) {
        platform_startup_error("atexit");
        return -1;
    }

    maincpu_int_status_create();
    machine_c128_setup_context();
    drive_setup_contexts();
    machine_main_alarms_init();
    sysfile_init(MACHINE_NAME);

    if (main_resources_init_all() < 0 || main_cmdline_init_all() < 0) {
        return -1;
    }
    if (resources_set_defaults() < 0) {
        platform_startup_error("Cannot set defaults.\n");
        return -1;
    }
    if (!console_mode && mainwin_init(&argc, argv) < 0) {
        platform_startup_error("Cannot initialize the UI.\n");
        return -1;
    }
    translate_apply_language();

    if (sid_player_mode) {
        force_sid_player_settings();
    } else {
        gfxoutput_init();
        // a failed load (no file, no section, a bad line) keeps nothing of it
        if (resources_load(nullptr) < 0 && resources_set_defaults() < 0) {
            platform_startup_error("Cannot set defaults.\n");
            return -1;
        }
    }

    if (log_init() < 0) {
        log_report_failed_sink();
    }

    if (main_parse_cmdline(&argc, argv) < 0) {
        return -1;
    }
    log_banner();

    // "-console" may also come from the parse, as an abbreviation
    if (!console_mode && mainwin_init_late() < 0) {
        return -1;
    }
    if (main_load_psid() < 0) {
        return -1;
    }
    if (main_init_all() < 0) {
        ui_startup_failed();
        return -1;
    }
    // the log has a line per trap; the terminal gets one for them all
    traps_report_not_installed();
    serve_exit_request();
    main_startup_attach();
    serve_exit_request();

    log_message(LOG_CHANNEL_DEFAULT, "Main CPU: starting at ($FFFC).");
    log_set_stderr_echo(0);
    // "-monitor": the monitor is entered before the first instruction
    mon_startup();
    maincpu_loop();

    log_error(LOG_CHANNEL_DEFAULT, "perkele!");
    return 0;
}

void main_exit_handler(void)
{
    // a second exit during shutdown (a signal, an allocation failure) must
    // not start the order again on half-freed modules
    if (lib_exit_in_progress) {
        return;
    }
    lib_exit_in_progress = 1;
    signals_ignore_exit_signals();

    log_message(LOG_CHANNEL_DEFAULT, "\nExiting...");
    machine_shutdown();
    free_startup_names();
}
