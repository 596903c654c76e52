/*
 * Settings registry ("resources") and the settings file.
 *
 * Each module declares its settings in static tables with factory values and
 * setters and keeps the values in variables of its own; the registry finds
 * them by name (case-insensitive), runs the setters under the netplay rules,
 * restores factory values and loads and saves the settings file, one section
 * per machine.
 */
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/lib.h"

enum ResourceEventClass {
    RES_EVENT_NONE = 0,   // changes stay local
    RES_EVENT_SAME = 1,   // sent to the netplay peer and applied when it comes back
    RES_EVENT_STRICT = 2, // refused while netplay runs; forced to the strict value
};

enum ResourceType { RES_INTEGER = 0, RES_STRING = 1 };

// A raw value: an int for integer settings, a const char * for string ones.
using ResourceValue = intptr_t;
inline ResourceValue resource_value_int(int value) { return static_cast<ResourceValue>(value); }
inline ResourceValue resource_value_string(const char *text) { return reinterpret_cast<ResourceValue>(text); }

using ResourceSetIntFn = int (*)(int value, void *param);
using ResourceSetStringFn = int (*)(const char *value, void *param);

// Table rows; a table ends with a row whose name is null.
struct ResourceIntDecl {
    const char *name;
    int factory_value;
    int event_class;
    int strict_value;
    int *value_ptr;
    ResourceSetIntFn set_func;
    void *param;
};

struct ResourceStringDecl {
    const char *name;
    const char *factory_value;
    int event_class;
    const char *strict_value;
    char **value_ptr;
    ResourceSetStringFn set_func;
    void *param;
};

// Results of resources_load().
enum {
    RESERR_FILE_NOT_FOUND = -1,
    RESERR_FILE_INVALID = -2,
    RESERR_NO_SECTION = -3,
};

// Results of resources_save().
enum {
    RESERR_CANNOT_REOPEN = -3,
    RESERR_CANNOT_CREATE_FILE = -4,
    RESERR_CANNOT_REMOVE_BACKUP = -5,
    RESERR_READ_ONLY = -6,
    RESERR_CANNOT_RENAME_FILE = -7,
};

// --- life cycle
int resources_init(const char *machine_name);
int resources_register_int(const ResourceIntDecl *table);
int resources_register_string(const ResourceStringDecl *table);
void resources_shutdown(void);

// --- setting
int resources_set_int(const char *name, int value);
int resources_set_string(const char *name, const char *value);
int resources_set_value(const char *name, ResourceValue value);
int resources_set_int_fmt(const char *name_format, int value, ...) NUBO_PRINTF(1, 3);
int resources_set_string_fmt(const char *name_format, const char *value, ...) NUBO_PRINTF(1, 3);
int resources_set_from_text(const char *name, const char *text);
int resources_toggle(const char *name, int *new_value);
int resources_reapply(const char *name);
int resources_set_defaults(void);
int resources_set_netplay_safe(void);
// A setting change received from event history or the netplay peer; only
// settings of class RES_EVENT_SAME are changed this way.
void resources_apply_change_event(const void *payload, size_t size);

// --- reading
int resources_get_int(const char *name, int *value);
int resources_get_string(const char *name, const char **value);
int resources_get_value(const char *name, ResourceValue *value);
int resources_get_int_fmt(const char *name_format, int *value, ...) NUBO_PRINTF(1, 3);
int resources_get_string_fmt(const char *name_format, const char **value, ...) NUBO_PRINTF(1, 3);
int resources_get_type(const char *name);

// --- files
// Lines hold at most this many characters; a longer line is invalid.
constexpr int RESOURCES_LINE_MAX = 1023;
int resources_load(const char *file_name);
int resources_save(const char *file_name);
int resources_read_item_from_file(FILE *f);
int resources_write_item_to_file(FILE *f, const char *name);
char *resources_write_item_to_string(const char *name, const char *suffix);

// Chain index of a setting name (0..1023); exposed for tests.
unsigned int resources_name_hash(const char *name);
