/*
 * The least of the core services that later work builds out:
 * compressed files, event history, netplay and ROM sets. Each keeps what the start-up spine and
 * the shutdown order rely on and fakes nothing else.
 */
#include <cstdint>

#include "core/event.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/netplay.h"
#include "core/romset.h"
#include "core/zfile.h"

// --- compressed files

void zfile_shutdown(void) {}

// --- event history

int event_resources_init(void) { return 0; }
int event_cmdline_options_init(void) { return 0; }
void event_init(void) {}
void event_shutdown(void) {}

void event_record(unsigned int type, const void *data, unsigned int size)
{
    (void)type;
    (void)data;
    (void)size;
}

int event_record_active(void) { return 0; }
int event_playback_active(void) { return 0; }
void event_reset_hook(void) {}

// --- netplay

static int netplay_mode = NETPLAY_MODE_IDLE;

int netplay_resources_init(void) { return 0; }
int netplay_get_mode(void) { return netplay_mode; }

int netplay_is_connected(void)
{
    return netplay_mode == NETPLAY_MODE_SERVER_CONNECTED
           || netplay_mode == NETPLAY_MODE_CLIENT_CONNECTED;
}

void netplay_record_event(unsigned int type, const void *payload, unsigned int size)
{
    (void)type;
    (void)payload;
    (void)size;
}

void netplay_shutdown(void) {}

void netplay_placeholder_set_mode(int mode) { netplay_mode = mode; }

// --- ROM sets

static LogChannel romset_log = LOG_CHANNEL_NONE;

int romset_resources_init(void) { return 0; }
void romset_resources_shutdown(void) {}
void romset_init(void) { romset_log = log_open("Romset"); }
