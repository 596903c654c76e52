/*
 * The debugger copy of the log. Linux has no debugger output channel, so by
 * default the lines go to stderr until the log's own sink is open (the log
 * then switches this off); tests and tools replace the sink with a hook.
 */
#include <cstdio>

#include "arch/platform.h"

static int debug_to_stderr = 1;

static void stderr_hook(const char *line)
{
    if (debug_to_stderr) {
        fputs(line, stderr);
    }
}

static PlatformDebugHook debug_hook = stderr_hook;

int platform_log_to_debugger(const char *prefix, const char *text)
{
    char *line = str_format("*** %s %s\n", prefix ? prefix : "", text ? text : "");
    debug_hook(line);
    mem_free(line);
    return 0;
}

void platform_set_debug_hook(PlatformDebugHook hook)
{
    debug_hook = hook ? hook : stderr_hook;
}

void platform_debug_to_stderr(int enable)
{
    debug_to_stderr = enable ? 1 : 0;
}
