/*
 * Command-line option registry: tables of options registered by the modules,
 * matched by exact name or unique prefix, carried out in the order given.
 */
#pragma once

#include "core/resources.h"

enum CmdlineKind { CMDLINE_SET_RESOURCE = 0, CMDLINE_CALL_FUNCTION = 1 };

using CmdlineFn = int (*)(const char *argument, void *param);

// A table ends with a row whose name is null.
struct CmdlineOption {
    const char *name;            // with its leading "-" or "+"
    int kind;                    // CmdlineKind
    int need_arg;
    CmdlineFn func;              // CMDLINE_CALL_FUNCTION
    void *param;
    const char *resource_name;   // CMDLINE_SET_RESOURCE
    ResourceValue resource_value; // set when the option takes no argument
    int param_text_id;           // text id of the argument's name, 0 for none
    int description_id;          // text id of the help text
};

int cmdline_init(void);
int cmdline_register_options(const CmdlineOption *table);
void cmdline_shutdown(void);
int cmdline_parse(int *argc, char **argv);
const CmdlineOption *cmdline_find_option(const char *text, int *ambiguous);
void cmdline_show_help(void *param);
char *cmdline_options_text(void);
