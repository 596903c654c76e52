/*
 * Host layer (Linux): process start and clean-up, the program's folders and
 * default file names, temporary files, running external programs with
 * redirected output, the debugger-output copy of the log and the start-up
 * error box.
 *
 * Writable files (settings, log, fliplist) live in $XDG_CONFIG_HOME/nubo
 * (default ~/.config/nubo). System files are searched in
 * $XDG_DATA_HOME/nubo/{C128,DRIVES,PRINTER} (default ~/.local/share/nubo),
 * then in the program's data folder. A search path separates its folders
 * with ":".
 */
#pragma once

#include <cstddef>
#include <cstdio>

#include "core/lib.h"

// Keeps argv[0] and the working directory; ignores SIGPIPE, so that a closed
// socket or pipe gives EPIPE. platform_shutdown frees what is kept (also
// without a start, and twice).
int platform_startup(int *argc, char **argv);
void platform_shutdown(void);

// argv[0] without its folder and without its extension.
char *platform_program_name(void);
// The folder of the running executable (kept).
const char *platform_boot_path(void);
// The user's configuration folder, created on first use. The text is kept
// and stays valid while $XDG_CONFIG_HOME and $HOME are unchanged.
const char *platform_config_dir(void);
// The program's data folder: data/ of the source tree when run from the
// build tree; installed as <prefix>/bin/nubo, <prefix>/share/nubo found from
// the executable (the prefix of the build when that folder is absent). The
// text is kept until platform_shutdown.
const char *platform_data_dir(void);
// The six folders of "$$": the user's data folder and the program's data
// folder, each with the machine, DRIVES and PRINTER. Kept until the next call.
const char *platform_default_sysfile_path(const char *machine_name);
// The user's data folder of a machine ($XDG_DATA_HOME/nubo/<machine>),
// created on use; the caller frees the text.
char *platform_user_data_dir(const char *machine_name);
char *platform_default_ini_path(void);
char *platform_default_fliplist_path(void);
char *platform_default_log_path(void);
FILE *platform_open_default_log(void);
// A copy with the last character replaced by "~"; null for a null or empty path.
char *platform_backup_name(const char *path);

int platform_path_is_relative(const char *path);
// A copy of the path with a leading "~/" (or a lone "~") turned into $HOME.
int platform_expand_path(char **result, const char *path);
// For display only: nothing is ever run through a shell.
char *platform_quote(const char *text);
char *platform_quote_path(const char *path);

void platform_startup_error(const char *format, ...) NUBO_PRINTF(1, 2);

// Makes an empty temporary file (mkstemp in $TMPDIR, default /tmp) and
// returns its name; the caller removes the file.
char *platform_temp_name(void);
// A new temporary file opened with mode; its name goes to *name. With a null
// name the file is removed at once and vanishes when closed.
FILE *platform_create_temp_file(char **name, const char *mode);
// Starts program with argv (argv[0] included), searched along PATH, never
// through a shell, and waits. Its stdin is /dev/null; its stdout goes to
// *stdout_name and its stderr to stderr_name (created or truncated, 0600)
// when given; *stdout_name null asks for a temporary file whose name is
// stored there and stays stored whatever the result (the caller removes the
// file). Returns the exit status, or -1 when a file cannot be opened (logged;
// nothing runs), the program cannot be started, or it did not exit normally.
int platform_spawn(const char *program, char *const *argv, char **stdout_name,
                   const char *stderr_name);

// ".gz", ".z", or "." with two characters and a "z" (".d6z"), any case.
int platform_has_gzip_extension(const char *name);
// Always mode 0755.
int platform_mkdir(const char *path, int mode);
int platform_stat(const char *path, size_t *size, int *is_directory);

// --- debugger output: a copy of every log line
// Hands "*** <prefix> <text>\n" to the hook.
int platform_log_to_debugger(const char *prefix, const char *text);
using PlatformDebugHook = void (*)(const char *line);
// Replaces the sink of the debugger copy; null restores the default, which
// writes to stderr until the log sink is open and drops the lines after.
void platform_set_debug_hook(PlatformDebugHook hook);
void platform_debug_to_stderr(int enable);
