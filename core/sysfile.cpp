/*
 * System-file locator.
 *
 * --- settings and options
 * --- search path
 * --- opening and loading
 */
#include "core/sysfile.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "arch/platform.h"
#include "core/cmdline.h"
#include "core/ioutil.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "core/util.h"

static char *default_path;   // the machine's own folders, what "$$" stands for
static char *directory_value; // "Directory"
static char *search_path;     // built from "Directory": absolute folders, ":" between

// --- settings and options

static const ResourceStringDecl string_resources[] = {
    {"Directory", "$$", RES_EVENT_NONE, nullptr, &directory_value, sysfile_set_search_path, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

static const CmdlineOption cmdline_options[] = {
    {"-directory", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Directory", 0,
     TEXT_PATH_PARAM, TEXT_DEFINE_SYSFILE_SEARCH_PATH},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int sysfile_init(const char *machine_name)
{
    mem_free(default_path);
    default_path = str_dup(platform_default_sysfile_path(machine_name));
    return 0;
}

int sysfile_resources_init(void)
{
    return resources_register_string(string_resources);
}

void sysfile_resources_shutdown(void)
{
    mem_free(directory_value);
    directory_value = nullptr;
}

int sysfile_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void sysfile_shutdown(void)
{
    mem_free(default_path);
    default_path = nullptr;
    mem_free(search_path);
    search_path = nullptr;
}

// --- search path

// Appends the elements of a ":" list to *built: relative and empty ones
// against cwd, "$$" ones as they are.
static void append_elements(char **built, const char *list, const char *cwd)
{
    const char *element = list;
    for (;;) {
        const char *end = strchr(element, ':');
        size_t length = end ? static_cast<size_t>(end - element) : strlen(element);
        char *piece = static_cast<char *>(mem_alloc(length + 1));
        memcpy(piece, element, length);
        piece[length] = '\0';

        if (element != list) {
            str_append(built, ":");
        }
        if (cwd && !strstr(piece, "$$") && (length == 0 || platform_path_is_relative(piece))) {
            str_append(built, cwd);
            if (cwd[strlen(cwd) - 1] != '/') {
                str_append(built, "/");
            }
        }
        str_append(built, piece);
        mem_free(piece);
        if (!end) {
            break;
        }
        element = end + 1;
    }
}

int sysfile_set_search_path(const char *value, void *param)
{
    (void)param;
    mem_free(search_path);
    search_path = nullptr;

    // relative folders are fixed against the working directory of now, in
    // the value too: a saved "Directory" never depends on where the next
    // start happens
    char *cwd = fs_current_dir();
    char *stored = str_dup("");
    append_elements(&stored, value ? value : "", cwd);
    mem_free(directory_value);
    directory_value = stored;

    char *expanded = str_replace_all(directory_value, "$$", default_path ? default_path : "");
    char *built = str_dup("");
    append_elements(&built, expanded, cwd);
    mem_free(expanded);

    // searched last, and no setting: a start-up script's stand-in set of
    // system files never reaches the settings file
    const char *fallback = getenv(SYSFILE_FALLBACK_VARIABLE);
    if (fallback && *fallback) {
        str_append(&built, ":");
        append_elements(&built, fallback, cwd);
    }
    mem_free(cwd);
    search_path = built;
    return 0;
}

const char *sysfile_search_path(void)
{
    return search_path ? search_path : "";
}

// --- opening and loading

FILE *sysfile_open(const char *name, char **complete_path, const char *mode)
{
    if (complete_path) {
        *complete_path = nullptr;
    }
    if (!name || !*name) {
        log_error(LOG_CHANNEL_DEFAULT, "Missing name for system file.");
        return nullptr;
    }
    char *path = fs_find_file(name, search_path, FS_ACCESS_READ);
    if (!path) {
        return nullptr;
    }
    FILE *f = fopen(path, mode ? mode : "r");
    if (f) {
        // a folder opens for reading on Linux but is no system file
        struct stat st;
        if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
            fclose(f);
            f = nullptr;
        }
    }
    if (!f) {
        mem_free(path);
        return nullptr;
    }
    if (complete_path) {
        *complete_path = path;
    } else {
        mem_free(path);
    }
    return f;
}

int sysfile_load(const char *name, unsigned char *dest, int minsize, int maxsize)
{
    if (!dest || maxsize <= 0 || minsize > maxsize) {
        return -1;
    }
    char *path = nullptr;
    FILE *f = sysfile_open(name, &path, "r");
    if (!f) {
        return -1;
    }
    log_message(LOG_CHANNEL_DEFAULT, "Loading system file `%s'.", path);

    int result = -1;
    long n = file_length(f);
    if (n < 0) {
        goto done;
    }
    if (n < minsize) {
        log_error(LOG_CHANNEL_DEFAULT, "ROM %s: short file.", path);
        goto done;
    }
    if (n == static_cast<long>(maxsize) + 2) {
        log_warning(LOG_CHANNEL_DEFAULT,
                    "ROM `%s': two bytes too large - removing assumed start address.", path);
        if (fseek(f, 2, SEEK_SET) != 0) {
            goto done;
        }
        n -= 2;
    }
    if (n > maxsize) {
        log_warning(LOG_CHANNEL_DEFAULT, "ROM `%s': long file, discarding end.", path);
        n = maxsize;
    }
    {
        // a smaller image goes to the end of the area; the start keeps what
        // the caller had there
        size_t count = static_cast<size_t>(n);
        unsigned char *at = dest + (static_cast<size_t>(maxsize) - count);
        if (fread(at, 1, count, f) == count) {
            result = static_cast<int>(n);
        }
    }

done:
    fclose(f);
    mem_free(path);
    return result;
}
