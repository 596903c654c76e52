/*
 * Settings registry and settings file.
 *
 * --- registry    records, the name hash and its chains, registration
 * --- setting     the netplay rules, typed setters, defaults, change events
 * --- reading     typed getters
 * --- lines       the bounded line reader shared by load and save
 * --- items       one setting's line, reading one line back
 * --- load        the own section of the settings file
 * --- save        a new file written beside the old one and renamed over it
 */
#include "core/resources.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "arch/platform.h"
#include "core/event.h"
#include "core/log.h"
#include "core/netplay.h"
#include "core/util.h"

// --- registry

struct ResourceEntry {
    // Own copy made by str_dup in add_entry and freed in resources_shutdown, so the declaring
    // table's name need not outlive registration.
    char *name;
    int type; // ResourceType
    ResourceValue factory_value; // a string factory value is the table's own text
    // RES_EVENT_STRICT and RES_EVENT_SAME are the classes treated specially here; with any other
    // value a change goes straight to the setter.
    int event_class;
    // Read only by resources_set_netplay_safe, and there only for RES_EVENT_STRICT records.
    ResourceValue strict_value;
    void *value_ptr; // int * or char ** of the owning module
    // Only the setter that matches type is filled in; the other stays null from the memset in
    // add_entry, so type has to be checked before calling either.
    ResourceSetIntFn set_int;
    ResourceSetStringFn set_string;
    void *param;
    int next; // next record in the same hash chain, -1 at the end
};

// Must stay a power of two, because resources_name_hash masks with HASH_SIZE - 1. The hash also
// folds into exactly 10 bits, so a new size needs a new fold width there.
constexpr int HASH_SIZE = 1024;
constexpr int INITIAL_CAPACITY = 100;

// Non-null marks the registry as initialised. Growing can move the array, so records refer to each
// other by index, and a ResourceEntry pointer must not be kept across a registration.
static ResourceEntry *entries;
static int entry_count;
static int entry_capacity;
// Index of the newest record in each chain, or -1 for an empty chain.
static int *hash_heads;
// Name between the brackets of the section that load reads and save rewrites.
static char *machine_name;

// Letters are lowered first so that names differing only in case share a chain, which the
// strcasecmp in lookup relies on. Each character is XORed in one bit further left than the one
// before, within 10 bits. For "ab" that is 97 ^ (98 << 1) = 97 ^ 196 = 165.
unsigned int resources_name_hash(const char *name)
{
    unsigned int h = 0;
    unsigned int i = 0;
    for (const char *p = name; *p != '\0'; ++p) {
        unsigned int c = static_cast<unsigned int>(tolower(static_cast<unsigned char>(*p)));
        if (i == 10) {
            i = 0;
        }
        h ^= c << i;
        // From i = 3 on, the shifted byte reaches past bit 9, and the part that sticks out is
        // wrapped round to the low bits. At i = 3, bit 7 of the character lands on bit 10 and
        // comes back as bit 0 through c >> 7.
        if (i + 8 > 10) {
            h ^= c >> (10 - i);
        }
        ++i;
    }
    return h & (HASH_SIZE - 1);
}

// Gives null for an unknown name and also before resources_init or after resources_shutdown. The
// pointer leads into the entries array and is valid only until the next registration or shutdown.
static ResourceEntry *lookup(const char *name)
{
    if (entries == nullptr || name == nullptr) {
        return nullptr;
    }
    for (int i = hash_heads[resources_name_hash(name)]; i >= 0; i = entries[i].next) {
        if (strcasecmp(entries[i].name, name) == 0) {
            return &entries[i];
        }
    }
    return nullptr;
}

// A second call drops everything registered so far, so modules have to register again after it. A
// null name makes the section header "[]".
int resources_init(const char *name)
{
    if (entries != nullptr) {
        resources_shutdown();
    }
    entry_capacity = INITIAL_CAPACITY;
    entry_count = 0;
    entries = static_cast<ResourceEntry *>(mem_alloc(sizeof(ResourceEntry) * INITIAL_CAPACITY));
    hash_heads = static_cast<int *>(mem_alloc(sizeof(int) * HASH_SIZE));
    for (int i = 0; i < HASH_SIZE; ++i) {
        hash_heads[i] = -1;
    }
    machine_name = str_dup(name ? name : "");
    return 0;
}

// Frees only what the registry owns: the name copies, the two arrays and the machine name. The
// variables behind value_ptr belong to their modules and are left alone.
void resources_shutdown(void)
{
    for (int i = 0; i < entry_count; ++i) {
        mem_free(entries[i].name);
    }
    mem_free(entries);
    entries = nullptr;
    entry_count = 0;
    entry_capacity = 0;
    mem_free(hash_heads);
    hash_heads = nullptr;
    mem_free(machine_name);
    machine_name = nullptr;
}

// The new record goes to the head of its chain, so it shadows older ones of
// the same name.
static ResourceEntry *add_entry(const char *name, int type)
{
    // Doubles the room when full: 100, 200, 400 and so on. Pointers obtained before this point may
    // be stale afterwards.
    if (entry_count == entry_capacity) {
        entry_capacity *= 2;
        entries = static_cast<ResourceEntry *>(
            mem_resize(entries, sizeof(ResourceEntry) * static_cast<size_t>(entry_capacity)));
    }
    ResourceEntry *e = &entries[entry_count];
    memset(e, 0, sizeof *e);
    e->name = str_dup(name);
    e->type = type;
    unsigned int h = resources_name_hash(name);
    // The old head has to be saved in next before the head is overwritten, or the rest of the
    // chain would be lost.
    e->next = hash_heads[h];
    hash_heads[h] = entry_count;
    ++entry_count;
    return e;
}

// The table ends at the row with a null name. Registering does not call the setter, so the
// variables keep their contents until resources_set_defaults or another set. When a row is
// inconsistent, the rows before it stay registered.
int resources_register_int(const ResourceIntDecl *table)
{
    if (entries == nullptr || table == nullptr) {
        return -1;
    }
    for (const ResourceIntDecl *row = table; row->name != nullptr; ++row) {
        if (row->value_ptr == nullptr || row->set_func == nullptr) {
            platform_startup_error("Inconsistent resource declaration '%s'.\n", row->name);
            return -1;
        }
        ResourceEntry *e = add_entry(row->name, RES_INTEGER);
        e->factory_value = resource_value_int(row->factory_value);
        e->event_class = row->event_class;
        e->strict_value = resource_value_int(row->strict_value);
        e->value_ptr = row->value_ptr;
        e->set_int = row->set_func;
        e->param = row->param;
    }
    return 0;
}

int resources_register_string(const ResourceStringDecl *table)
{
    if (entries == nullptr || table == nullptr) {
        return -1;
    }
    for (const ResourceStringDecl *row = table; row->name != nullptr; ++row) {
        // Unlike the integer table, the factory value is checked too, since a string setting must
        // have a text to fall back on.
        if (row->factory_value == nullptr || row->value_ptr == nullptr || row->set_func == nullptr) {
            platform_startup_error("Inconsistent resource declaration '%s'.\n", row->name);
            return -1;
        }
        ResourceEntry *e = add_entry(row->name, RES_STRING);
        e->factory_value = resource_value_string(row->factory_value);
        e->event_class = row->event_class;
        e->strict_value = resource_value_string(row->strict_value);
        e->value_ptr = row->value_ptr;
        e->set_string = row->set_func;
        e->param = row->param;
    }
    return 0;
}

// --- setting

static const char *value_as_string(ResourceValue value)
{
    return reinterpret_cast<const char *>(value);
}

// A line break in a string value would split its line in the settings file
// and let the value smuggle in further settings.
static int has_line_break(const char *text)
{
    return text != nullptr && strpbrk(text, "\r\n") != nullptr;
}

static int refuse_line_break(const ResourceEntry *e, const char *text)
{
    if (has_line_break(text)) {
        log_warning(LOG_CHANNEL_DEFAULT, "Refusing a value with a line break for resource `%s'.",
                    e->name);
        return 1;
    }
    return 0;
}

// Reads the owning module's variable directly, as the registry holds no copy of the current value.
// For a string the result is the module's own pointer, not a duplicate.
static ResourceValue current_value(const ResourceEntry *e)
{
    if (e->type == RES_INTEGER) {
        return resource_value_int(*static_cast<int *>(e->value_ptr));
    }
    return resource_value_string(*static_cast<char **>(e->value_ptr));
}

// Calls the setter without any netplay rule; callers that need the rules go through
// set_with_rules.
static int call_setter(const ResourceEntry *e, ResourceValue value)
{
    switch (e->type) {
    case RES_INTEGER:
        return e->set_int(static_cast<int>(value), e->param);
    case RES_STRING:
        return e->set_string(value_as_string(value), e->param);
    default:
        return -1;
    }
}

// Payload: the name with its zero, then a 4-byte little-endian integer or the
// text with its zero.
static void send_change_event(const ResourceEntry *e, ResourceValue value)
{
    // An integer setting "Speed" with value 100 gives 6 + 4 = 10 bytes: the five letters, a zero,
    // then 64 00 00 00 in hex.
    size_t name_size = strlen(e->name) + 1;
    size_t size;
    uint8_t *payload;
    if (e->type == RES_INTEGER) {
        size = name_size + 4;
        payload = static_cast<uint8_t *>(mem_alloc(size));
        // Negative numbers travel as two's complement, so -1 becomes four FF bytes, and the
        // receiver turns them back through int32_t.
        bytes_put_le32(payload + name_size, static_cast<uint32_t>(static_cast<int>(value)));
    } else {
        // A null string is sent as empty text, because the receiver requires at least the closing
        // zero.
        const char *text = value_as_string(value) ? value_as_string(value) : "";
        size_t text_size = strlen(text) + 1;
        size = name_size + text_size;
        payload = static_cast<uint8_t *>(mem_alloc(size));
        memcpy(payload + name_size, text, text_size);
    }
    memcpy(payload, e->name, name_size);
    netplay_record_event(EV_SETTING_CHANGE, payload, static_cast<unsigned int>(size));
    // The buffer goes away as soon as the call returns, so netplay_record_event must not hold on
    // to the pointer.
    mem_free(payload);
}

// Common gate of the typed setters. It gives -1 for an unknown name or a refused text, -2 for a
// strict setting while netplay is in use, and otherwise the setter's own result. A 0 may also mean
// that the change was only queued.
static int set_with_rules(const char *name, const ResourceEntry *e, ResourceValue value)
{
    if (e == nullptr) {
        log_warning(LOG_CHANNEL_DEFAULT, "Trying to assign value to unknown resource `%s'.", name);
        return -1;
    }
    if (e->type == RES_STRING && refuse_line_break(e, value_as_string(value))) {
        return -1;
    }
    // Any mode but idle blocks strict settings, so a server that is still waiting for its client
    // already refuses them.
    if (e->event_class == RES_EVENT_STRICT && netplay_get_mode() != NETPLAY_MODE_IDLE) {
        return -2;
    }
    // Queuing needs a peer, so a server without a client falls through to the setter and changes
    // the value at once.
    if (e->event_class == RES_EVENT_SAME && netplay_is_connected()) {
        // applied when the event comes back from the peer
        send_change_event(e, value);
        return 0;
    }
    return call_setter(e, value);
}

int resources_set_int(const char *name, int value)
{
    const ResourceEntry *e = lookup(name);
    // A type mismatch is refused silently, while an unknown name is passed on so that
    // set_with_rules logs it.
    if (e != nullptr && e->type != RES_INTEGER) {
        return -1;
    }
    return set_with_rules(name, e, resource_value_int(value));
}

int resources_set_string(const char *name, const char *value)
{
    const ResourceEntry *e = lookup(name);
    if (e != nullptr && e->type != RES_STRING) {
        return -1;
    }
    return set_with_rules(name, e, resource_value_string(value));
}

// The value carries no type of its own and is not checked against the record: the caller must pass
// an integer for an integer setting and a string pointer for a string setting.
int resources_set_value(const char *name, ResourceValue value)
{
    return set_with_rules(name, lookup(name), value);
}

// The arguments after value fill in the name, not the value: resources_set_int_fmt("Unit%dDelay",
// 5, 8) sets "Unit8Delay" to 5.
int resources_set_int_fmt(const char *name_format, int value, ...)
{
    va_list args;
    va_start(args, value);
    char *name = str_vformat(name_format, args);
    va_end(args);
    int result = resources_set_int(name, value);
    mem_free(name);
    return result;
}

int resources_set_string_fmt(const char *name_format, const char *value, ...)
{
    va_list args;
    va_start(args, value);
    char *name = str_vformat(name_format, args);
    va_end(args);
    int result = resources_set_string(name, value);
    mem_free(name);
    return result;
}

// Like atoi, but an out-of-range number saturates instead of being undefined.
static int text_to_int(const char *text)
{
    // Null, empty text and text without leading digits all give 0. Reading stops at the first
    // other character, so "12x" gives 12.
    if (text == nullptr) {
        return 0;
    }
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    int negative = 0;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        // Once the value has passed 2147483648, further digits are skipped but not added, so the
        // largest it can reach is 21474836489, well within long long. The limit is INT_MAX + 1 so
        // that "-2147483648" is still read exactly.
        if (value <= static_cast<long long>(INT_MAX) + 1) {
            value = value * 10 + (*p - '0');
        }
        ++p;
    }
    if (negative) {
        value = -value;
    }
    // Clamping comes after the sign is applied, as the negative range reaches one further than the
    // positive one.
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// Shared by resources_set_from_text and the settings file reader. It calls the setter directly,
// without the mode checks of set_with_rules.
static int set_entry_from_text(const ResourceEntry *e, const char *text)
{
    switch (e->type) {
    case RES_INTEGER:
        return e->set_int(text_to_int(text), e->param);
    case RES_STRING:
        if (refuse_line_break(e, text)) {
            return -1;
        }
        return e->set_string(text, e->param);
    default:
        log_warning(LOG_CHANNEL_DEFAULT, "Unknown resource type for `%s'", e->name);
        return -1;
    }
}

int resources_set_from_text(const char *name, const char *text)
{
    const ResourceEntry *e = lookup(name);
    if (e == nullptr) {
        log_warning(LOG_CHANNEL_DEFAULT, "Trying to assign value to unknown resource `%s'.", name);
        return -1;
    }
    return set_entry_from_text(e, text);
}

int resources_toggle(const char *name, int *new_value)
{
    const ResourceEntry *e = lookup(name);
    if (e == nullptr) {
        log_warning(LOG_CHANNEL_DEFAULT, "Trying to toggle boolean value of unknown resource `%s'.",
                    name);
        return -1;
    }
    if (e->type != RES_INTEGER) {
        return -1;
    }
    // Any non-zero value counts as on and toggles to 0; only 0 toggles to 1.
    int value = *static_cast<int *>(e->value_ptr) == 0 ? 1 : 0;
    if (e->event_class == RES_EVENT_STRICT && netplay_get_mode() != NETPLAY_MODE_IDLE) {
        return -2;
    }
    // Written before the change is made, so the caller gets the value asked for even if the setter
    // then refuses it or the change is still queued. After -2 it is left untouched.
    if (new_value != nullptr) {
        *new_value = value;
    }
    if (e->event_class == RES_EVENT_SAME && netplay_is_connected()) {
        send_change_event(e, resource_value_int(value));
        return 0;
    }
    return e->set_int(value, e->param);
}

// Runs the setter again with the value already in force, under the same netplay rules as any other
// set. For a string, the setter receives the very pointer its own variable holds, so it has to
// cope with that.
int resources_reapply(const char *name)
{
    ResourceValue value;
    if (resources_get_value(name, &value) < 0) {
        return -1;
    }
    return resources_set_value(name, value);
}

// Registration order; the first refusal stops the walk.
int resources_set_defaults(void)
{
    for (int i = 0; i < entry_count; ++i) {
        // Goes past set_with_rules, so defaults are neither refused nor queued while netplay is in
        // use. Settings before a refusal keep their new values.
        if (call_setter(&entries[i], entries[i].factory_value) < 0) {
            return -1;
        }
    }
    return 0;
}

// Has to bypass set_with_rules, which would answer -2 for exactly these settings once netplay has
// left idle. A refusal stops the walk with the earlier settings already changed.
int resources_set_netplay_safe(void)
{
    for (int i = 0; i < entry_count; ++i) {
        if (entries[i].event_class == RES_EVENT_STRICT &&
            call_setter(&entries[i], entries[i].strict_value) < 0) {
            return -1;
        }
    }
    return 0;
}

// The payload comes from the peer or from a history file: every length is
// checked, and only settings that the peer may change (class 1) are changed.
void resources_apply_change_event(const void *payload, size_t size)
{
    const char *bytes = static_cast<const char *>(payload);
    // The search is bounded by size, so from here on the name is known to end inside the payload
    // and can be used as a C string.
    const char *name_end = bytes ? static_cast<const char *>(memchr(bytes, '\0', size)) : nullptr;
    if (name_end == nullptr) {
        log_warning(LOG_CHANNEL_DEFAULT, "Ignoring a malformed setting change event.");
        return;
    }
    const ResourceEntry *e = lookup(bytes);
    if (e == nullptr) {
        log_warning(LOG_CHANNEL_DEFAULT, "Ignoring a setting change event for unknown resource `%s'.",
                    bytes);
        return;
    }
    if (e->event_class != RES_EVENT_SAME) {
        log_warning(LOG_CHANNEL_DEFAULT, "Ignoring a setting change event for local resource `%s'.",
                    e->name);
        return;
    }
    const char *data = name_end + 1;
    // Bytes left after the name's zero. For the 10-byte "Speed" payload the data starts at offset
    // 6, which leaves 4.
    size_t rest = size - static_cast<size_t>(data - bytes);
    if (e->type == RES_INTEGER) {
        if (rest != 4) {
            log_warning(LOG_CHANNEL_DEFAULT, "Ignoring a malformed setting change event.");
            return;
        }
        int32_t value = static_cast<int32_t>(bytes_get_le32(reinterpret_cast<const uint8_t *>(data)));
        // The setter is called directly on purpose: resources_set_int would see a connected peer
        // and queue the change again instead of applying it.
        e->set_int(value, e->param);
    } else if (e->type == RES_STRING) {
        // The first zero must be the very last byte, which rejects both unterminated text and text
        // with more data behind it. Testing rest for 0 first keeps rest - 1 from wrapping round.
        if (rest == 0 || memchr(data, '\0', rest) != data + rest - 1) {
            log_warning(LOG_CHANNEL_DEFAULT, "Ignoring a malformed setting change event.");
            return;
        }
        if (refuse_line_break(e, data)) {
            return;
        }
        e->set_string(data, e->param);
    }
}

// --- reading

static const ResourceEntry *lookup_for_read(const char *name)
{
    const ResourceEntry *e = lookup(name);
    if (e == nullptr) {
        log_warning(LOG_CHANNEL_DEFAULT, "Trying to read value from unknown resource `%s'.", name);
    }
    return e;
}

static void warn_type(const ResourceEntry *e)
{
    log_warning(LOG_CHANNEL_DEFAULT, "Unknown resource type for `%s'", e->name);
}

int resources_get_int(const char *name, int *value)
{
    const ResourceEntry *e = lookup_for_read(name);
    if (e == nullptr) {
        return -1;
    }
    if (e->type != RES_INTEGER) {
        warn_type(e);
        return -1;
    }
    // A null value pointer is allowed, which turns the call into a test that the setting exists
    // and has this type.
    if (value != nullptr) {
        *value = *static_cast<int *>(e->value_ptr);
    }
    return 0;
}

// Hands out the module's own string, not a copy. The caller must not free it, nor rely on it after
// the setting has changed.
int resources_get_string(const char *name, const char **value)
{
    const ResourceEntry *e = lookup_for_read(name);
    if (e == nullptr) {
        return -1;
    }
    if (e->type != RES_STRING) {
        warn_type(e);
        return -1;
    }
    if (value != nullptr) {
        *value = *static_cast<char **>(e->value_ptr);
    }
    return 0;
}

int resources_get_value(const char *name, ResourceValue *value)
{
    const ResourceEntry *e = lookup_for_read(name);
    if (e == nullptr) {
        return -1;
    }
    if (e->type != RES_INTEGER && e->type != RES_STRING) {
        warn_type(e);
        return -1;
    }
    if (value != nullptr) {
        *value = current_value(e);
    }
    return 0;
}

// As with the setting variant, the arguments behind the output pointer belong to the name format.
int resources_get_int_fmt(const char *name_format, int *value, ...)
{
    va_list args;
    va_start(args, value);
    char *name = str_vformat(name_format, args);
    va_end(args);
    int result = resources_get_int(name, value);
    mem_free(name);
    return result;
}

int resources_get_string_fmt(const char *name_format, const char **value, ...)
{
    va_list args;
    va_start(args, value);
    char *name = str_vformat(name_format, args);
    va_end(args);
    int result = resources_get_string(name, value);
    mem_free(name);
    return result;
}

// Uses the quiet lookup, so callers can probe for a setting without a warning in the log; -1 means
// that it is unknown.
int resources_get_type(const char *name)
{
    const ResourceEntry *e = lookup(name);
    return e != nullptr ? e->type : -1;
}

// --- lines

// The start of one raw line: room for the longest valid line and its line
// end (CR LF). A longer line is never cut into a second line: its rest is
// consumed by line_finish() and the line counts as invalid.
struct RawLine {
    // The third extra byte is for the closing zero, after the CR and LF.
    char data[RESOURCES_LINE_MAX + 3];
    size_t length;  // raw bytes in data
    bool complete;  // the line end (or the end of the file) lies within data
};

// False at the end of the file.
static bool line_start(FILE *f, RawLine *line)
{
    line->length = 0;
    line->complete = false;
    // Stopping because the buffer is full leaves complete false, which tells line_finish that more
    // of this line is still in the file.
    while (line->length < sizeof line->data - 1) {
        int c = getc(f);
        if (c == EOF) {
            line->complete = true;
            break;
        }
        line->data[line->length++] = static_cast<char>(c);
        if (c == '\n') {
            line->complete = true;
            break;
        }
    }
    line->data[line->length] = '\0';
    // An empty line still counts, since its line end is stored. Only the end of the file with
    // nothing read gives false.
    return line->length > 0;
}

// Consumes the rest of a line that did not fit, copying it to copy unless
// that is null; *last gets the last byte copied.
static void line_finish(FILE *f, const RawLine *line, FILE *copy, int *last)
{
    // Has to run after each line_start whose line may be incomplete, or the next line_start would
    // take the remainder for a line of its own.
    if (line->complete) {
        return;
    }
    int c;
    while ((c = getc(f)) != EOF) {
        if (copy != nullptr) {
            putc(c, copy);
            *last = c;
        }
        if (c == '\n') {
            break;
        }
    }
}

// Writes by length rather than as a string, so zero bytes in other sections survive. The cast
// gives *last the same 0 to 255 range that getc delivers.
static void line_copy(const RawLine *line, FILE *out, int *last)
{
    if (line->length > 0) {
        fwrite(line->data, 1, line->length, out);
        *last = static_cast<unsigned char>(line->data[line->length - 1]);
    }
}

// The line as the settings reader sees it, without its line end and the
// blanks around it; false for a line that is too long or holds a zero byte.
static bool line_text(const RawLine *line, char *text)
{
    // The text buffer must hold RESOURCES_LINE_MAX + 1 bytes. A zero byte is refused because it
    // would make the string functions see a shorter line than the file holds.
    if (!line->complete || memchr(line->data, '\0', line->length) != nullptr) {
        return false;
    }
    size_t end = line->length;
    while (end > 0 && (line->data[end - 1] == '\n' || line->data[end - 1] == '\r')) {
        --end;
    }
    // Complete does not yet mean short enough: a line of RESOURCES_LINE_MAX + 1 characters ending
    // in a bare LF still fits the raw buffer.
    if (end > static_cast<size_t>(RESOURCES_LINE_MAX)) {
        return false;
    }
    // Only spaces are trimmed, not tabs.
    while (end > 0 && line->data[end - 1] == ' ') {
        --end;
    }
    size_t start = 0;
    while (start < end && line->data[start] == ' ') {
        ++start;
    }
    memcpy(text, line->data + start, end - start);
    text[end - start] = '\0';
    return true;
}

// --- items

static char *item_text(const ResourceEntry *e, const char *suffix)
{
    // The result is allocated and belongs to the caller. The forms are Name=5 for an integer,
    // Name="text" for a string and Name= for a null string.
    if (suffix == nullptr) {
        suffix = "";
    }
    switch (e->type) {
    case RES_INTEGER:
        return str_format("%s=%d%s", e->name, *static_cast<int *>(e->value_ptr), suffix);
    case RES_STRING: {
        const char *value = *static_cast<char **>(e->value_ptr);
        if (value == nullptr) {
            return str_format("%s=%s", e->name, suffix);
        }
        // The setters here refuse line breaks, but the module owns the variable and can fill it by
        // other means, so the value is checked again on the way out.
        if (has_line_break(value)) {
            log_warning(LOG_CHANNEL_DEFAULT,
                        "Resource `%s' holds a line break; it is saved without a value.", e->name);
            return str_format("%s=%s", e->name, suffix);
        }
        // The quotes keep outer spaces, which line_text would otherwise trim. Inner quotes need no
        // escaping, because the reader removes only the outermost pair: a"b is written as "a"b"
        // and read back as a"b.
        return str_format("%s=\"%s\"%s", e->name, value, suffix);
    }
    default:
        log_error(LOG_CHANNEL_DEFAULT, "Unknown value type for resource `%s'.", e->name);
        return nullptr;
    }
}

int resources_write_item_to_file(FILE *f, const char *name)
{
    const ResourceEntry *e = lookup(name);
    if (e == nullptr) {
        log_warning(LOG_CHANNEL_DEFAULT, "Trying to save unknown resource '%s'", name);
        return -1;
    }
    char *text = item_text(e, "\n");
    if (text == nullptr) {
        return -1;
    }
    // Only errors that fputs itself reports are seen here; a buffered write that fails later is
    // for the owner of f to detect.
    int result = fputs(text, f) < 0 ? -1 : 0;
    mem_free(text);
    return result;
}

char *resources_write_item_to_string(const char *name, const char *suffix)
{
    const ResourceEntry *e = lookup(name);
    if (e == nullptr) {
        log_warning(LOG_CHANNEL_DEFAULT, "Trying to save unknown resource '%s'", name);
        return nullptr;
    }
    return item_text(e, suffix);
}

// Consumes one whole line. 1 means go on (a setting was assigned or the line was blank), 0 means
// the end of the file or the next section header, -1 a malformed line or refused value, -2 an
// unknown name.
int resources_read_item_from_file(FILE *f)
{
    RawLine line;
    char text[RESOURCES_LINE_MAX + 1];
    if (!line_start(f, &line)) {
        return 0;
    }
    line_finish(f, &line, nullptr, nullptr);
    if (!line_text(&line, text)) {
        return -1;
    }
    if (text[0] == '[') {
        return 0;
    }
    if (text[0] == '\0') {
        return 1;
    }
    // The first equals sign splits the line, so Path=a=b sets Path to a=b. Nothing is trimmed
    // around it: in "Name = 5" the name would include its trailing space and not be found.
    char *equals = strchr(text, '=');
    if (equals == nullptr) {
        return -1;
    }
    *equals = '\0';
    const char *name = text;
    char *value = equals + 1;

    const ResourceEntry *e = lookup(name);
    if (e == nullptr) {
        log_error(LOG_CHANNEL_DEFAULT, "Unknown resource `%s'.", name);
        return -2;
    }
    if (e->type == RES_STRING) {
        size_t length = strlen(value);
        // The length test keeps a single quote character from being taken for both the opening and
        // the closing one.
        if (length >= 2 && value[0] == '"' && value[length - 1] == '"') {
            value[length - 1] = '\0';
            ++value;
        }
    }
    if (set_entry_from_text(e, value) < 0) {
        log_error(LOG_CHANNEL_DEFAULT, "Cannot assign value to resource `%s'.", name);
        return -1;
    }
    return 1;
}

// --- load

static char *section_header(void)
{
    return str_format("[%s]", machine_name ? machine_name : "");
}

static int load_from(FILE *f, const char *path)
{
    char *header = section_header();
    RawLine line;
    char text[RESOURCES_LINE_MAX + 1];
    long line_number = 0;
    bool found = false;
    while (line_start(f, &line)) {
        ++line_number;
        line_finish(f, &line, nullptr, nullptr);
        // The whole trimmed line has to match, and unlike setting names the header is compared
        // with case.
        if (line_text(&line, text) && strcmp(text, header) == 0) {
            found = true;
            break;
        }
    }
    mem_free(header);
    if (!found) {
        return ferror(f) ? RESERR_FILE_NOT_FOUND : RESERR_NO_SECTION;
    }

    int result = 0;
    for (;;) {
        // Counting per call matches the file because each call consumes exactly one line, however
        // long. The header search above has already counted its own lines.
        ++line_number;
        int r = resources_read_item_from_file(f);
        if (r == 0) {
            break;
        }
        // A bad line does not stop the load: the lines after it are still applied, and the final
        // result reports the file as invalid. An unknown name only logs a warning and does not
        // affect the result.
        if (r == -1) {
            log_error(LOG_CHANNEL_DEFAULT, "%s: Invalid resource specification at line %ld.", path,
                      line_number);
            result = RESERR_FILE_INVALID;
        } else if (r == -2) {
            log_warning(LOG_CHANNEL_DEFAULT, "%s: Unknown resource specification at line %ld.", path,
                        line_number);
        }
    }
    // a file that could not be read to its end is not a complete load
    if (ferror(f)) {
        result = RESERR_FILE_INVALID;
    }
    return result;
}

// Settings that the file does not mention keep their current values, since nothing is reset to
// defaults here. A null file_name selects the platform's default path.
int resources_load(const char *file_name)
{
    char *default_path = nullptr;
    const char *path = file_name;
    if (path == nullptr) {
        default_path = platform_default_ini_path();
        path = default_path;
    }
    FILE *f = path ? fopen(path, "r") : nullptr;
    if (f == nullptr) {
        mem_free(default_path);
        return RESERR_FILE_NOT_FOUND;
    }
    log_message(LOG_CHANNEL_DEFAULT, "Reading configuration file `%s'.", path);
    int result = load_from(f, path);
    fclose(f);
    mem_free(default_path);
    return result;
}

// --- save

// Writes the new contents: the old file's lines before the own section, the
// own section written fresh, then everything after the old own section. The
// other sections are copied byte for byte. 0, or the save error code.
static int write_contents(FILE *out, FILE *in)
{
    char *header = section_header();
    RawLine line;
    char text[RESOURCES_LINE_MAX + 1];
    // Starting with a line end means that an absent or empty old file puts no blank line before
    // the header.
    int last = '\n';
    bool found = false;

    if (in != nullptr) {
        while (line_start(in, &line)) {
            if (line_text(&line, text) && strcmp(text, header) == 0) {
                found = true;
                break;
            }
            // The stored start goes out before line_finish copies the remainder, which keeps
            // overlong lines whole and in order.
            line_copy(&line, out, &last);
            line_finish(in, &line, out, &last);
        }
    }
    // a last line without its line end must not swallow the header
    if (last != '\n') {
        putc('\n', out);
    }

    fprintf(out, "%s\n", header);
    mem_free(header);
    for (int i = 0; i < entry_count; ++i) {
        char *item = item_text(&entries[i], "\n");
        if (item != nullptr) {
            fputs(item, out);
            mem_free(item);
        }
    }
    // Separates the section from the next one. The blank line of the old section is dropped with
    // the rest of it, so repeated saves do not pile up blank lines.
    putc('\n', out);

    // Can only be true when in is non-null. The loop discards the old section's lines until a line
    // starting with '[' shows up; that line and everything behind it is copied.
    if (found) {
        while (line_start(in, &line)) {
            if (line_text(&line, text) && text[0] == '[') {
                // No line_finish is needed after this, because line_text accepts only complete
                // lines.
                line_copy(&line, out, &last);
                char buffer[4096];
                size_t n;
                while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) {
                    fwrite(buffer, 1, n, out);
                }
                break;
            }
            line_finish(in, &line, nullptr, nullptr);
        }
    }

    // A failed read looks like an early end of file in the loops above, and accepting it would
    // drop the remaining sections from the new file.
    if (in != nullptr && ferror(in)) {
        return RESERR_CANNOT_REOPEN;
    }
    if (ferror(out)) {
        return RESERR_CANNOT_CREATE_FILE;
    }
    return 0;
}

// "a/b.ini" gives "a", "b.ini" gives "." and "/b.ini" gives "/". The caller frees the result.
static char *folder_of(const char *path)
{
    const char *slash = strrchr(path, '/');
    if (slash == nullptr) {
        return str_dup(".");
    }
    if (slash == path) {
        return str_dup("/");
    }
    char *folder = str_dup(path);
    folder[slash - path] = '\0';
    return folder;
}

// A new empty file in the folder of path, so that it can be renamed over
// path; the name goes to *name.
static FILE *create_temp_beside(const char *path, mode_t mode, char **name)
{
    char *folder = folder_of(path);
    char *temp = str_concat(folder, "/.nubo-save-XXXXXX", nullptr);
    mem_free(folder);
    // mkstemp replaces the X characters in temp with the name it chose and opens the file for its
    // owner only; the wanted permissions are set by fchmod below.
    int fd = mkstemp(temp);
    if (fd < 0) {
        mem_free(temp);
        return nullptr;
    }
    FILE *f = fdopen(fd, "w");
    if (f == nullptr || fchmod(fd, mode) != 0) {
        // Once fdopen has succeeded, the stream owns the descriptor and fclose closes both. Only
        // when fdopen failed does fd have to be closed by itself.
        if (f != nullptr) {
            fclose(f);
        } else {
            close(fd);
        }
        unlink(temp);
        mem_free(temp);
        return nullptr;
    }
    *name = temp;
    return f;
}

// Flushes the data to the disk before the file replaces anything.
static int finish_file(FILE *f)
{
    int result = 0;
    // The order matters: fflush moves the stdio buffer to the system, and only then can fsync
    // bring it to the disk.
    if (fflush(f) != 0 || fsync(fileno(f)) != 0) {
        result = -1;
    }
    // Runs even after a failed flush so that the stream is released. The caller must not use f
    // again, whatever the result.
    if (fclose(f) != 0) {
        result = -1;
    }
    return result;
}

static void discard_temp(char **name)
{
    // Accepts a name that was never set and clears it after use, so error paths can call it
    // without tracking how far they got.
    if (*name != nullptr) {
        unlink(*name);
        mem_free(*name);
        *name = nullptr;
    }
}

// A copy of the file at path, in a new file beside backup.
static int copy_to_temp(const char *path, const char *backup, mode_t mode, char **name)
{
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        return -1;
    }
    FILE *out = create_temp_beside(backup, mode, name);
    if (out == nullptr) {
        fclose(in);
        return -1;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) {
        fwrite(buffer, 1, n, out);
    }
    // The error flags have to be read while both streams are still open.
    int failed = ferror(in) || ferror(out);
    fclose(in);
    // finish_file stands first in the condition so that out is closed even when the copy has
    // already failed.
    if (finish_file(out) != 0 || failed) {
        discard_temp(name);
        return -1;
    }
    return 0;
}

// The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
// result is 0644. It is applied by hand because fchmod, unlike open, ignores the mask.
static mode_t default_file_mode(void)
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Nothing is touched until the new file is complete on disk; then the
// backup is replaced by a copy of the old file and the new file renamed over
// the old one. Every failure before that leaves the old file and the old
// backup as they were.
static int save_to(const char *path, const char *backup)
{
    struct stat st;
    bool old_exists = stat(path, &st) == 0;
    // The replacement is a new file, so the old permission bits are carried over explicitly. They
    // must be taken now, as st is reused for the backup below.
    mode_t mode = old_exists ? (st.st_mode & 07777) : default_file_mode();
    // Renaming needs write permission only on the folder, so without this test a write-protected
    // settings file would be replaced all the same.
    if (old_exists && access(path, W_OK) != 0) {
        return RESERR_READ_ONLY;
    }
    // a name that already ends in "~" is its own backup: there is none then
    if (backup != nullptr && strcmp(backup, path) == 0) {
        backup = nullptr;
    }
    // lstat looks at the name itself, so a symbolic link counts as an existing backup whatever it
    // points to.
    bool backup_exists = backup != nullptr && lstat(backup, &st) == 0;
    if (backup_exists && access(backup, W_OK) != 0) {
        return RESERR_READ_ONLY;
    }

    log_message(LOG_CHANNEL_DEFAULT, "Writing configuration file `%s'.", path);

    char *temp = nullptr;
    FILE *out = create_temp_beside(path, mode, &temp);
    if (out == nullptr) {
        return RESERR_CANNOT_CREATE_FILE;
    }
    FILE *in = nullptr;
    if (old_exists) {
        in = fopen(path, "r");
        if (in == nullptr) {
            fclose(out);
            discard_temp(&temp);
            return RESERR_CANNOT_REOPEN;
        }
    }
    int result = write_contents(out, in);
    if (in != nullptr) {
        fclose(in);
    }
    // finish_file comes first so that the stream is always closed, and an error from
    // write_contents keeps its own code.
    if (finish_file(out) != 0 && result == 0) {
        result = RESERR_CANNOT_CREATE_FILE;
    }
    if (result != 0) {
        discard_temp(&temp);
        return result;
    }

    // The backup is a copy rather than the old file renamed, so there is a settings file under
    // path at every moment.
    if (old_exists && backup != nullptr) {
        char *backup_temp = nullptr;
        if (copy_to_temp(path, backup, mode, &backup_temp) != 0) {
            discard_temp(&temp);
            return RESERR_CANNOT_RENAME_FILE;
        }
        if (rename(backup_temp, backup) != 0) {
            discard_temp(&backup_temp);
            discard_temp(&temp);
            return RESERR_CANNOT_REMOVE_BACKUP;
        }
        // The file now lives under the backup name, so only the string is freed; discard_temp
        // would be for a file still to be removed.
        mem_free(backup_temp);
    } else if (backup_exists) {
        // no previous file: a stale backup would pose as one
        if (unlink(backup) != 0) {
            discard_temp(&temp);
            return RESERR_CANNOT_REMOVE_BACKUP;
        }
    }
    // The last step, which swaps the new file in at once. If it fails, the old file is still in
    // place, though the backup has already been renewed.
    if (rename(temp, path) != 0) {
        discard_temp(&temp);
        return RESERR_CANNOT_CREATE_FILE;
    }
    mem_free(temp);
    return 0;
}

int resources_save(const char *file_name)
{
    char *default_path = nullptr;
    const char *path = file_name;
    if (path == nullptr) {
        default_path = platform_default_ini_path();
        path = default_path;
    }
    // An empty name is refused here, before a backup name or a temporary file is derived from it.
    if (path == nullptr || *path == '\0') {
        mem_free(default_path);
        return RESERR_CANNOT_CREATE_FILE;
    }
    char *backup = platform_backup_name(path);
    int result = save_to(path, backup);
    mem_free(backup);
    mem_free(default_path);
    return result;
}
