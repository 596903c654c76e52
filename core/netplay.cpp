/* Netplay: placeholder until the module exists. */
#include "core/netplay.h"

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
