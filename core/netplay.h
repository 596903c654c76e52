/* Netplay (interface only so far). */
#pragma once

enum NetplayMode {
    NETPLAY_MODE_IDLE = 0,
    NETPLAY_MODE_SERVER = 1,
    NETPLAY_MODE_SERVER_CONNECTED = 2,
    NETPLAY_MODE_CLIENT_CONNECTED = 3,
};

int netplay_resources_init(void);
int netplay_get_mode(void);
int netplay_is_connected(void);
void netplay_record_event(unsigned int type, const void *payload, unsigned int size);
void netplay_shutdown(void);

// A seam for tests until the network code exists: puts netplay into a mode
// (NetplayMode) without a peer, so the rules that depend on it can be run.
void netplay_placeholder_set_mode(int mode);
