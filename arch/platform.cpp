/*
 * Host layer for Linux.
 *
 * --- start-up and folders
 * --- default file names
 * --- paths
 * --- temporary files
 * --- external programs
 * --- small file helpers
 */
#include "arch/platform.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/log.h"
#include "ui/ui.h"

extern char **environ;

// --- start-up and folders

static char *kept_argv0;
static char *kept_cwd;
static char *boot_path;
static char *config_dir;
static char *sysfile_path;
static char *data_dir;

static char *current_dir_copy(void)
{
    char *dir = getcwd(nullptr, 0);
    if (!dir) {
        return nullptr;
    }
    char *copy = str_dup(dir);
    free(dir);
    return copy;
}

int platform_startup(int *argc, char **argv)
{
    mem_free(kept_argv0);
    mem_free(kept_cwd);
    kept_argv0 = (argc && *argc > 0 && argv && argv[0]) ? str_dup(argv[0]) : nullptr;
    kept_cwd = current_dir_copy();
    // a peer that closes its socket or a program that closes its pipe must
    // give EPIPE, not end the emulator
    signal(SIGPIPE, SIG_IGN);
    return 0;
}

void platform_shutdown(void)
{
    mem_free(kept_argv0);
    kept_argv0 = nullptr;
    mem_free(kept_cwd);
    kept_cwd = nullptr;
    mem_free(boot_path);
    boot_path = nullptr;
    mem_free(config_dir);
    config_dir = nullptr;
    mem_free(sysfile_path);
    sysfile_path = nullptr;
    mem_free(data_dir);
    data_dir = nullptr;
}

// The executable's own path, or null when the host does not tell.
static char *executable_path(void)
{
    size_t size = 256;
    for (;;) {
        char *buffer = static_cast<char *>(mem_alloc(size));
        ssize_t n = readlink("/proc/self/exe", buffer, size);
        if (n < 0) {
            mem_free(buffer);
            return nullptr;
        }
        if (static_cast<size_t>(n) < size) {
            buffer[n] = '\0';
            return buffer;
        }
        mem_free(buffer);
        if (size >= 65536) {
            return nullptr;
        }
        size *= 2;
    }
}

// Everything before the last "/" ("/" itself for a file in the root).
static char *folder_of(const char *path)
{
    const char *slash = strrchr(path, '/');
    if (!slash) {
        return nullptr;
    }
    if (slash == path) {
        return str_dup("/");
    }
    char *folder = static_cast<char *>(mem_alloc(static_cast<size_t>(slash - path) + 1));
    memcpy(folder, path, static_cast<size_t>(slash - path));
    folder[slash - path] = '\0';
    return folder;
}

static char *compute_boot_path(void)
{
    char *exe = executable_path();
    if (exe) {
        char *folder = folder_of(exe);
        mem_free(exe);
        if (folder) {
            return folder;
        }
    }
    if (kept_argv0) {
        char *folder = folder_of(kept_argv0);
        if (folder) {
            if (folder[0] == '/' || !kept_cwd) {
                return folder;
            }
            char *absolute = str_concat(kept_cwd, "/", folder, nullptr);
            mem_free(folder);
            return absolute;
        }
    }
    if (kept_cwd) {
        return str_dup(kept_cwd);
    }
    char *cwd = current_dir_copy();
    return cwd ? cwd : str_dup(".");
}

const char *platform_boot_path(void)
{
    if (!boot_path) {
        boot_path = compute_boot_path();
    }
    return boot_path;
}

char *platform_program_name(void)
{
    const char *path = kept_argv0;
    char *exe = nullptr;
    if (!path) {
        exe = executable_path();
        path = exe ? exe : "nubo";
    }
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    size_t length = strcspn(base, ".");
    char *name = static_cast<char *>(mem_alloc(length + 1));
    memcpy(name, base, length);
    name[length] = '\0';
    mem_free(exe);
    return name;
}

static const char *home_dir(void)
{
    const char *home = getenv("HOME");
    if (home && *home) {
        return home;
    }
    const struct passwd *pw = getpwuid(getuid());
    if (pw && pw->pw_dir && *pw->pw_dir) {
        return pw->pw_dir;
    }
    return ".";
}

// An XDG base folder: the variable when it holds an absolute path (empty and
// relative values are to be ignored), else $HOME/<fallback>.
static char *xdg_dir(const char *variable, const char *fallback)
{
    const char *value = getenv(variable);
    if (value && value[0] == '/') {
        return str_dup(value);
    }
    return str_concat(home_dir(), "/", fallback, nullptr);
}

// mkdir -p; only the folders made here get mode 0700.
static void make_folders(const char *path)
{
    char *copy = str_dup(path);
    for (char *p = copy + 1; *p; ++p) {
        if (*p == '/') {
            *p = '\0';
            mkdir(copy, 0700);
            *p = '/';
        }
    }
    mkdir(copy, 0700);
    mem_free(copy);
}

// Replaces a kept text only when its value changed, so that a caller holding
// the old pointer keeps a valid text as long as nothing changed.
static const char *keep_text(char **kept, char *fresh)
{
    if (*kept && strcmp(*kept, fresh) == 0) {
        mem_free(fresh);
    } else {
        mem_free(*kept);
        *kept = fresh;
    }
    return *kept;
}

const char *platform_config_dir(void)
{
    char *base = xdg_dir("XDG_CONFIG_HOME", ".config");
    char *dir = str_concat(base, "/nubo", nullptr);
    mem_free(base);
    // checked on every call: the folder may have been removed meanwhile
    make_folders(dir);
    return keep_text(&config_dir, dir);
}

static int path_is_below(const char *path, const char *folder)
{
    size_t length = strlen(folder);
    while (length > 1 && folder[length - 1] == '/') {
        --length;
    }
    return length > 0 && strncmp(path, folder, length) == 0 && path[length] == '/';
}

static int is_directory(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// <prefix>/share/nubo of an executable installed as <prefix>/bin/nubo, when
// that folder exists; null otherwise.
static char *installed_data_dir(const char *exe)
{
    char *bin = folder_of(exe);
    char *prefix = bin ? folder_of(bin) : nullptr;
    mem_free(bin);
    if (!prefix) {
        return nullptr;
    }
    char *dir = str_concat(strcmp(prefix, "/") == 0 ? "" : prefix, "/share/nubo", nullptr);
    mem_free(prefix);
    if (!is_directory(dir)) {
        mem_free(dir);
        return nullptr;
    }
    return dir;
}

const char *platform_data_dir(void)
{
    char *exe = executable_path();
    if (!exe) {
        return NUBO_INSTALL_DATA_DIR;
    }
    int in_build_tree = path_is_below(exe, NUBO_BUILD_DIR);
    if (!in_build_tree) {
        // the build folder may have been named through a symbolic link
        char *real = realpath(NUBO_BUILD_DIR, nullptr);
        if (real) {
            in_build_tree = path_is_below(exe, real);
            free(real);
        }
    }
    if (in_build_tree) {
        mem_free(exe);
        return NUBO_SOURCE_DATA_DIR;
    }
    // found from the executable, so that an installation under any prefix
    // works; the prefix of the build is the last resort
    char *dir = installed_data_dir(exe);
    mem_free(exe);
    return dir ? keep_text(&data_dir, dir) : NUBO_INSTALL_DATA_DIR;
}

// --- default file names

const char *platform_default_sysfile_path(const char *machine_name)
{
    const char *machine = machine_name ? machine_name : "";
    char *data_home = xdg_dir("XDG_DATA_HOME", ".local/share");
    const char *data = platform_data_dir();
    char *path = str_concat(data_home, "/nubo/", machine, ":",
                            data_home, "/nubo/DRIVES:",
                            data_home, "/nubo/PRINTER:",
                            data, "/", machine, ":",
                            data, "/DRIVES:",
                            data, "/PRINTER", nullptr);
    mem_free(data_home);
    return keep_text(&sysfile_path, path);
}

char *platform_user_data_dir(const char *machine_name)
{
    char *data_home = xdg_dir("XDG_DATA_HOME", ".local/share");
    char *dir = str_concat(data_home, "/nubo/", machine_name ? machine_name : "", nullptr);
    mem_free(data_home);
    make_folders(dir);
    return dir;
}

char *platform_default_ini_path(void)
{
    return str_concat(platform_config_dir(), "/nubo.ini", nullptr);
}

char *platform_default_fliplist_path(void)
{
    return str_concat(platform_config_dir(), "/fliplist-C128.yfl", nullptr);
}

char *platform_default_log_path(void)
{
    return str_concat(platform_config_dir(), "/nubo.log", nullptr);
}

FILE *platform_open_default_log(void)
{
    char *name = platform_default_log_path();
    FILE *f = fopen(name, "w");
    mem_free(name);
    return f;
}

char *platform_backup_name(const char *path)
{
    if (!path || !*path) {
        return nullptr;
    }
    char *backup = str_dup(path);
    backup[strlen(backup) - 1] = '~';
    return backup;
}

// --- paths

int platform_path_is_relative(const char *path)
{
    if (!path || path[0] == '/') {
        return 0;
    }
    return 1;
}

int platform_expand_path(char **result, const char *path)
{
    if (!result) {
        return -1;
    }
    if (!path) {
        *result = nullptr;
        return -1;
    }
    // what a shell would do for "~" and "~/..."; "~user" is left alone
    if (path[0] == '~' && (path[1] == '/' || path[1] == '\0')) {
        const char *home = getenv("HOME");
        if (home && *home) {
            *result = str_concat(home, path + 1, nullptr);
            return 0;
        }
    }
    *result = str_dup(path);
    return 0;
}

char *platform_quote(const char *text)
{
    return str_concat("\"", text ? text : "", "\"", nullptr);
}

char *platform_quote_path(const char *path)
{
    char *expanded = nullptr;
    platform_expand_path(&expanded, path);
    char *quoted = platform_quote(expanded);
    mem_free(expanded);
    return quoted;
}

void platform_startup_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = str_vformat(format, args);
    va_end(args);
    ui_show_error_text(text);
    mem_free(text);
}

// --- temporary files

// Makes and opens a new file; its name goes to *name, the descriptor is the
// result (-1 on failure).
static int make_temp_file(char **name)
{
    const char *folder = getenv("TMPDIR");
    if (!folder || !*folder) {
        folder = "/tmp";
    }
    char *tmpl = str_concat(folder, "/nubo-XXXXXX", nullptr);
    int fd = mkstemp(tmpl);
    if (fd < 0) {
        mem_free(tmpl);
        *name = nullptr;
        return -1;
    }
    *name = tmpl;
    return fd;
}

char *platform_temp_name(void)
{
    char *name = nullptr;
    int fd = make_temp_file(&name);
    if (fd < 0) {
        return nullptr;
    }
    close(fd);
    return name;
}

FILE *platform_create_temp_file(char **name, const char *mode)
{
    char *made = nullptr;
    int fd = make_temp_file(&made);
    if (fd < 0) {
        return nullptr;
    }
    FILE *f = fdopen(fd, mode ? mode : "w+");
    if (!f) {
        close(fd);
        unlink(made);
        mem_free(made);
        return nullptr;
    }
    if (name) {
        *name = made;
    } else {
        // nobody could remove it later: let it vanish with its last close
        unlink(made);
        mem_free(made);
    }
    return f;
}

// --- external programs

static int open_output(const char *name)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        log_error(LOG_CHANNEL_DEFAULT, "open(\"%s\") failed: %s.", name, strerror(errno));
    }
    return fd;
}

static int wait_for_child(pid_t pid)
{
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, 0);
        if (r == pid) {
            break;
        }
        if (r < 0 && errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int platform_spawn(const char *program, char *const *argv, char **stdout_name,
                   const char *stderr_name)
{
    if (!program || !*program || !argv) {
        return -1;
    }
    if (stdout_name && !*stdout_name) {
        *stdout_name = platform_temp_name();
        if (!*stdout_name) {
            return -1;
        }
    }

    // The files are opened here rather than in the child, so that a name that
    // cannot be opened is reported before anything runs.
    int out_fd = -1;
    int err_fd = -1;
    if (stdout_name) {
        out_fd = open_output(*stdout_name);
        if (out_fd < 0) {
            return -1;
        }
    }
    if (stderr_name) {
        err_fd = open_output(stderr_name);
        if (err_fd < 0) {
            if (out_fd >= 0) {
                close(out_fd);
            }
            return -1;
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    }
    if (err_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    }
    // our ignored SIGPIPE and any blocked signals must not leak into the child
    sigset_t defaults;
    sigset_t mask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program, &actions, &attr, argv, environ);

    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (out_fd >= 0) {
        close(out_fd);
    }
    if (err_fd >= 0) {
        close(err_fd);
    }
    if (rc != 0) {
        return -1;
    }
    return wait_for_child(pid);
}

// --- small file helpers

int platform_has_gzip_extension(const char *name)
{
    if (!name) {
        return 0;
    }
    size_t length = strlen(name);
    if (length >= 4 && strcasecmp(name + length - 3, ".gz") == 0) {
        return 1;
    }
    if (length >= 3 && strcasecmp(name + length - 2, ".z") == 0) {
        return 1;
    }
    // compressed images: ".d6z", ".t6z" and the like
    if (length >= 4 && name[length - 4] == '.' && (name[length - 1] == 'z' || name[length - 1] == 'Z')) {
        return 1;
    }
    return 0;
}

int platform_mkdir(const char *path, int mode)
{
    (void)mode;
    return mkdir(path, 0755);
}

int platform_stat(const char *path, size_t *size, int *is_directory)
{
    struct stat st;
    if (!path || stat(path, &st) != 0) {
        return -1;
    }
    if (size) {
        *size = static_cast<size_t>(st.st_size);
    }
    if (is_directory) {
        *is_directory = S_ISDIR(st.st_mode) ? 1 : 0;
    }
    return 0;
}
