/*
 * Command-line option registry.
 *
 * The registry keeps copies of the rows in registration order; that order
 * decides prefix matches. A whole option name is always reachable, wherever
 * its longer relatives were registered.
 */
#include "core/cmdline.h"

#include <cstdio>
#include <cstring>

#include "arch/platform.h"
#include "core/lib.h"
#include "core/resources.h"
#include "core/translate.h"

// Collects option rows from several modules in one growing array and runs argv against it from
// left to right. cmdline_register_options() fills the array, cmdline_find_option() picks a row by
// whole name or prefix, and cmdline_parse() carries that row out through apply_option() before it
// looks at the next word. Rows, count and capacity are file-level state, so registration has to
// come before parsing. The help functions walk the same array and therefore list the options in
// registration order.
enum { CMDLINE_INITIAL_CAPACITY = 100 };

static CmdlineOption *options;
static int num_options;
static int max_options;

// --- registry

static void free_options(void)
{
    // Only the two duplicated strings belong to the registry; the other members were copied as
    // they stood and are left alone.
    for (int i = 0; i < num_options; i++) {
        mem_free(const_cast<char *>(options[i].name));
        mem_free(const_cast<char *>(options[i].resource_name));
    }
    mem_free(options);
    options = nullptr;
    num_options = 0;
    max_options = 0;
}

int cmdline_init(void)
{
    // A repeated init starts from an empty table instead of leaking the rows of the last one.
    free_options();
    max_options = CMDLINE_INITIAL_CAPACITY;
    options = static_cast<CmdlineOption *>(mem_alloc(sizeof(CmdlineOption) * max_options));
    return 0;
}

int cmdline_register_options(const CmdlineOption *table)
{
    if (!table) {
        return 0;
    }
    for (const CmdlineOption *row = table; row->name; row++) {
        if (num_options >= max_options) {
            // Doubles when full, 100 to 200 for instance; a capacity of 0, as after
            // cmdline_shutdown(), starts at 100 again. The rows may move, so a pointer from
            // cmdline_find_option() must not be kept across a registration.
            max_options = max_options ? max_options * 2 : CMDLINE_INITIAL_CAPACITY;
            options = static_cast<CmdlineOption *>(
                mem_resize(options, sizeof(CmdlineOption) * max_options));
        }
        CmdlineOption *copy = &options[num_options++];
        *copy = *row;
        // The struct copy took over the caller's string pointers; duplicates replace them, so
        // these two strings need not outlive the call.
        copy->name = str_dup(row->name);
        copy->resource_name = row->resource_name ? str_dup(row->resource_name) : nullptr;
    }
    return 0;
}

void cmdline_shutdown(void)
{
    free_options();
}

// --- matching

const CmdlineOption *cmdline_find_option(const char *text, int *ambiguous)
{
    int dummy;
    if (!ambiguous) {
        ambiguous = &dummy;
    }
    *ambiguous = 0;
    if (!text) {
        return nullptr;
    }

    size_t length = strlen(text);
    const CmdlineOption *match = nullptr;
    bool shared = false;
    for (int i = 0; i < num_options; i++) {
        const char *name = options[i].name;
        if (strncmp(name, text, length) != 0) {
            continue;
        }
        // With "-sound" and "-soundrate" registered, "-sound" ends exactly here and wins with
        // ambiguous still 0, even if a shared prefix was seen before. "-sou" fits both: the first
        // row is returned and ambiguous becomes 1.
        if (name[length] == '\0') {
            return &options[i];
        }
        if (match) {
            // a prefix of two names; a later row may still be the whole name
            shared = true;
            continue;
        }
        match = &options[i];
    }
    *ambiguous = shared ? 1 : 0;
    return match;
}

// --- parsing

static int apply_option(const CmdlineOption *option, const char *argument)
{
    switch (option->kind) {
    case CMDLINE_SET_RESOURCE:
        if (!option->resource_name) {
            return -1;
        }
        if (option->need_arg) {
            return resources_set_from_text(option->resource_name, argument);
        }
        return resources_set_value(option->resource_name, option->resource_value);
    case CMDLINE_CALL_FUNCTION:
        if (!option->func) {
            return -1;
        }
        return option->func(argument, option->param);
    default:
        return -1;
    }
}

// Options take effect one by one: when a later word fails, the earlier ones stay applied, while
// argc and argv are still as they came in.
int cmdline_parse(int *argc, char **argv)
{
    if (!argc || !argv) {
        return -1;
    }
    int count = *argc;
    int i = 1;

    while (i < count) {
        const char *text = argv[i];
        if (!text || (text[0] != '-' && text[0] != '+')) {
            break;
        }
        if (text[1] == '\0') {
            platform_startup_error("Invalid option '%s'.\n", text);
            return -1;
        }
        if (text[1] == '-') {
            // "--" and the like end the options and are dropped.
            i++;
            break;
        }

        int ambiguous;
        const CmdlineOption *option = cmdline_find_option(text, &ambiguous);
        if (!option) {
            platform_startup_error("Unknown option '%s'.\n", text);
            return -1;
        }
        if (ambiguous) {
            platform_startup_error("Option '%s' is ambiguous.\n", text);
            return -1;
        }
        // The next word is taken as the argument whatever it looks like, even with a leading "-";
        // it only has to exist.
        if (option->need_arg && (i + 1 >= count || !argv[i + 1])) {
            platform_startup_error("Option '%s' requires a parameter.\n", option->name);
            return -1;
        }

        const char *argument = option->need_arg ? argv[i + 1] : nullptr;
        // Checked ahead of apply_option(), whose -1 would otherwise be reported as a bad argument.
        if (option->kind != CMDLINE_SET_RESOURCE && option->kind != CMDLINE_CALL_FUNCTION) {
            platform_startup_error("Invalid type for option '%s'.\n", option->name);
            return -1;
        }
        if (apply_option(option, argument) < 0) {
            if (option->need_arg) {
                platform_startup_error("Argument '%s' not valid for option `%s'.\n",
                                       argument ? argument : "", option->name);
            } else {
                platform_startup_error("Option '%s' not valid.\n", option->name);
            }
            return -1;
        }
        i += option->need_arg ? 2 : 1;
    }

    int remaining = 0;
    // The words behind the options move down to follow argv[0]. The target index never passes the
    // source index, so no word is overwritten before it was copied.
    for (int j = i; j < count; j++) {
        argv[1 + remaining++] = argv[j];
    }
    *argc = remaining;
    return 0;
}

// --- help

static char *build_listing(const char *start)
{
    // The text may move whenever it grows, hence the address passed to the append calls. The
    // finished string belongs to the caller.
    char *text = str_dup(start);
    for (int i = 0; i < num_options; i++) {
        const CmdlineOption *option = &options[i];
        str_append(&text, option->name);
        if (option->need_arg && option->param_text_id != 0) {
            const char *param = translate_text(option->param_text_id);
            str_append_and_free(&text, str_format(" %s", param ? param : ""));
        }
        const char *description = translate_text(option->description_id);
        str_append_and_free(&text, str_format("\n\t%s\n", description ? description : ""));
    }
    str_append(&text, "\n");
    return text;
}

void cmdline_show_help(void *param)
{
    (void)param;
    char *text = build_listing("\nAvailable command-line options:\n\n");
    fputs(text, stdout);
    fflush(stdout);
    mem_free(text);
}

char *cmdline_options_text(void)
{
    return build_listing("\n");
}
