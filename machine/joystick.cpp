/*
 * Control ports: the host-side latch, the "Joystick" alarm that publishes it,
 * keysets, event history and netplay, the "JOYSTICK" snapshot module.
 */
// --- state
// --- host input and publication
// --- keysets
// --- events and netplay
// --- settings, life cycle, snapshot
#include "machine/joystick.h"

#include <cstring>

#include "core/alarm.h"
#include "core/event.h"
#include "core/machine.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/util.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "ui/hostkbd.h"

// --- state

uint8_t joystick_value[3];

// What local input has set; entry 0 is the port changed last.
static uint8_t latch[3];
// Port state received through netplay, in the layout of the latch. It is kept apart so that local
// input does not reach the ports directly while connected.
static uint8_t netplay_value[3];
// Cycles from the arrival of a netplay value to its publication; it holds until the next delay
// event.
static uint32_t netplay_delay;
// Null before joystick_init and after joystick_shutdown, so users test it before setting it.
static Alarm *joystick_alarm;

// Key numbers by set and slot; 0 marks an unassigned slot.
static int keyset[KEYSET_COUNT][KEYSET_SLOTS];
// 1 while the slot's key is held. Releasing a diagonal consults the flags of the straight keys.
static int keyset_pressed[KEYSET_COUNT][KEYSET_SLOTS];

static int joy_device[2];

// Indexed by the KEYSET_ slot numbers, so the order must match that enum.
static const uint8_t slot_bits[KEYSET_SLOTS] = {
    JOYSTICK_FIRE,
    JOYSTICK_DOWN | JOYSTICK_LEFT,
    JOYSTICK_DOWN,
    JOYSTICK_DOWN | JOYSTICK_RIGHT,
    JOYSTICK_LEFT,
    JOYSTICK_RIGHT,
    JOYSTICK_UP | JOYSTICK_LEFT,
    JOYSTICK_UP,
    JOYSTICK_UP | JOYSTICK_RIGHT,
};

// Up/down and left/right swapped: the directions a new direction releases.
static const uint8_t opposite[16] = {0, 2, 1, 3, 8, 10, 9, 11, 4, 6, 5, 7, 12, 14, 13, 15};

static int valid_port(int port) { return port == 1 || port == 2; }

// --- host input and publication

static void publish(const uint8_t *source)
{
    // Entry 0 selects how much is copied: 1 or 2 copies that port alone and leaves
    // joystick_value[0] as it was, while 0 copies the whole array.
    int port = source[0];
    if (valid_port(port)) {
        joystick_value[port] = source[port];
    } else {
        joystick_value[0] = source[0];
        joystick_value[1] = source[1];
        joystick_value[2] = source[2];
    }
}

static void joystick_latch_alarm(uint32_t offset, void *data)
{
    (void)offset;
    (void)data;
    // The alarm is one-shot: it is taken out here and stays out until another change sets it.
    alarm_unset(joystick_alarm);
    publish(netplay_is_connected() ? netplay_value : latch);
    // Records what the machine now sees at the time it sees it, both ports included, so playback
    // needs no delay of its own.
    event_record(EV_JOY_PORTS, joystick_value, 3);
}

static void joystick_process_latch(void)
{
    // Drawn once, before the branch, so netplay sends the delay along with the change instead of
    // applying it here.
    uint32_t delay = kbd_random_delay();
    if (netplay_is_connected()) {
        uint8_t payload[4];
        bytes_put_le32(payload, delay);
        // The delay has to go out before the ports, because joystick_netplay_set_value sets the
        // alarm with the delay stored last.
        netplay_record_event(EV_JOY_DELAY, payload, 4);
        netplay_record_event(EV_JOY_PORTS, latch, 3);
    } else if (joystick_alarm != nullptr) {
        alarm_set(joystick_alarm, maincpu_clk + delay);
    }
}

void joystick_set_value_absolute(int port, uint8_t value)
{
    if (event_playback_active() || !valid_port(port)) {
        return;
    }
    // An unchanged value, as from repeated polling, neither sets the alarm nor sends a netplay
    // event.
    if (latch[port] != value) {
        latch[port] = value;
        latch[0] = static_cast<uint8_t>(port);
        joystick_process_latch();
    }
}

void joystick_set_value_or(int port, uint8_t value)
{
    if (event_playback_active() || !valid_port(port)) {
        return;
    }
    // With up and fire latched (0x11), adding down (0x02) gives 0x13, and opposite[2] = 1 then
    // removes up, leaving 0x12. The index uses the four direction bits alone, so fire never
    // releases anything.
    latch[port] = static_cast<uint8_t>((latch[port] | value) & ~opposite[value & 15]);
    latch[0] = static_cast<uint8_t>(port);
    joystick_process_latch();
}

void joystick_set_value_and(int port, uint8_t mask)
{
    if (event_playback_active() || !valid_port(port)) {
        return;
    }
    // The mask names the bits to keep: 0x12 with mask 0xfd drops down and leaves fire, 0x10.
    latch[port] &= mask;
    latch[0] = static_cast<uint8_t>(port);
    joystick_process_latch();
}

void joystick_clear_all(void)
{
    // Zeroing entry 0 as well makes publish copy the whole array, so both ports are cleared.
    memset(latch, 0, sizeof(latch));
    publish(latch);
}

// --- keysets

static int find_slot(int key, int set)
{
    if (set < 0 || set >= KEYSET_COUNT || key == 0) {
        return -1; // 0 marks an empty slot, never a key
    }
    for (int slot = 0; slot < KEYSET_SLOTS; slot++) {
        // If a key is assigned to several slots of a set, the lowest slot wins.
        if (keyset[set][slot] == key) {
            return slot;
        }
    }
    return -1;
}

int joystick_check_set(int key, int set, int port)
{
    int slot = find_slot(key, set);
    // A result of 0 lets the keyboard code go on and look the key up in its keymap.
    if (slot < 0) {
        return 0;
    }
    joystick_set_value_or(port, slot_bits[slot]);
    keyset_pressed[set][slot] = 1;
    return 1;
}

// A diagonal's release keeps the half that a held straight key still asks for.
static uint8_t joystick_keyset_release_mask(int set, int slot)
{
    const int *pressed = keyset_pressed[set];
    uint8_t clear = slot_bits[slot];
    switch (slot) {
    case KEYSET_SW:
    case KEYSET_SE:
    case KEYSET_NW:
    case KEYSET_NE: {
        int vertical = (slot == KEYSET_SW || slot == KEYSET_SE) ? KEYSET_S : KEYSET_N;
        int horizontal = (slot == KEYSET_SW || slot == KEYSET_NW) ? KEYSET_W : KEYSET_E;
        // Starts again from nothing, then adds each half whose straight key is up. Releasing SW
        // while S is held clears just left (0x04), so the mask is 0xfb and down stays active.
        clear = 0;
        if (!pressed[vertical]) {
            clear |= slot_bits[vertical];
        }
        if (!pressed[horizontal]) {
            clear |= slot_bits[horizontal];
        }
        break;
    }
    default:
        break;
    }
    return static_cast<uint8_t>(~clear);
}

int joystick_check_clr(int key, int set, int port)
{
    int slot = find_slot(key, set);
    if (slot < 0) {
        return 0;
    }
    joystick_set_value_and(port, joystick_keyset_release_mask(set, slot));
    keyset_pressed[set][slot] = 0;
    return 1;
}

// Touches the flags alone; the latch and the ports are cleared by joystick_clear_all.
void joystick_clear_keyset_flags(void) { memset(keyset_pressed, 0, sizeof(keyset_pressed)); }

int joystick_keyset_key(int set, int slot)
{
    if (set < 0 || set >= KEYSET_COUNT || slot < 0 || slot >= KEYSET_SLOTS) {
        return 0;
    }
    return keyset[set][slot];
}

// --- events and netplay

// The port byte of a recorded or received payload is trusted only as 0, 1 or 2.
static int valid_payload(const void *data, unsigned int size)
{
    // Three bytes: the port selector, then the values of ports 1 and 2.
    if (data == nullptr || size != 3) {
        return 0;
    }
    uint8_t port = static_cast<const uint8_t *>(data)[0];
    return port == 0 || valid_port(port);
}

void joystick_event_playback(uint32_t offset, const void *data, unsigned int size)
{
    (void)offset;
    if (!valid_payload(data, size)) {
        return;
    }
    // The latch is overwritten too, so host input after playback builds on the last played state.
    // Publication is immediate because the event was recorded when the alarm fired.
    memcpy(latch, data, 3);
    publish(latch);
}

void joystick_netplay_set_value(const void *data, unsigned int size)
{
    if (!valid_payload(data, size)) {
        return;
    }
    // Only stored here; the ports change when the alarm fires and picks this array.
    memcpy(netplay_value, data, 3);
    if (joystick_alarm != nullptr) {
        alarm_set(joystick_alarm, maincpu_clk + netplay_delay);
    }
}

void joystick_netplay_set_delay(const void *data, unsigned int size)
{
    if (data == nullptr || size != 4) {
        return;
    }
    netplay_delay = bytes_get_le32(static_cast<const uint8_t *>(data));
}

// --- settings, life cycle, snapshot

static int set_keyset_key(int value, void *param)
{
    // Undoes KEYSET_PARAM: KeySet2North passes 2 * 16 + 7 = 39, which gives set 2 and slot 7.
    intptr_t code = reinterpret_cast<intptr_t>(param);
    keyset[code / 16][code % 16] = value;
    return 0;
}

static int set_joy_device(int value, void *param)
{
    // The parameter is the array index, 0 for port 1 and 1 for port 2.
    joy_device[reinterpret_cast<intptr_t>(param)] = value;
    return 0;
}

// Packs set and slot into the pointer-sized parameter. The factor 16 exceeds the highest slot, 8,
// so the two parts cannot overlap.
#define KEYSET_PARAM(set, slot) reinterpret_cast<void *>(static_cast<intptr_t>((set) * 16 + (slot)))
#define KEYSET_ROW(name, set, slot)                                                         \
    {name, 0, RES_EVENT_NONE, 0, &keyset[set][slot], set_keyset_key, KEYSET_PARAM(set, slot)}

// Value 0 none, 1 the keypad keyset, 2 and 3 keysets 1 and 2, above that a
// host joystick.
static const ResourceIntDecl joystick_resources_int[] = {
    {"JoyDevice1", 0, RES_EVENT_NONE, 0, &joy_device[0], set_joy_device, reinterpret_cast<void *>(0)},
    {"JoyDevice2", 0, RES_EVENT_NONE, 0, &joy_device[1], set_joy_device, reinterpret_cast<void *>(1)},
    KEYSET_ROW("KeySet1NorthWest", 1, KEYSET_NW),
    KEYSET_ROW("KeySet1North", 1, KEYSET_N),
    KEYSET_ROW("KeySet1NorthEast", 1, KEYSET_NE),
    KEYSET_ROW("KeySet1East", 1, KEYSET_E),
    KEYSET_ROW("KeySet1SouthEast", 1, KEYSET_SE),
    KEYSET_ROW("KeySet1South", 1, KEYSET_S),
    KEYSET_ROW("KeySet1SouthWest", 1, KEYSET_SW),
    KEYSET_ROW("KeySet1West", 1, KEYSET_W),
    KEYSET_ROW("KeySet1Fire", 1, KEYSET_FIRE),
    KEYSET_ROW("KeySet2NorthWest", 2, KEYSET_NW),
    KEYSET_ROW("KeySet2North", 2, KEYSET_N),
    KEYSET_ROW("KeySet2NorthEast", 2, KEYSET_NE),
    KEYSET_ROW("KeySet2East", 2, KEYSET_E),
    KEYSET_ROW("KeySet2SouthEast", 2, KEYSET_SE),
    KEYSET_ROW("KeySet2South", 2, KEYSET_S),
    KEYSET_ROW("KeySet2SouthWest", 2, KEYSET_SW),
    KEYSET_ROW("KeySet2West", 2, KEYSET_W),
    KEYSET_ROW("KeySet2Fire", 2, KEYSET_FIRE),
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int joystick_device(int port) { return port == 1 || port == 2 ? joy_device[port - 1] : 0; }

int joystick_resources_register(void) { return resources_register_int(joystick_resources_int); }

int joystick_init(void)
{
    // A repeated call keeps the existing alarm. Without a main alarm context none is created, and
    // init still succeeds.
    if (joystick_alarm == nullptr && main_alarm_context != nullptr) {
        joystick_alarm = alarm_new(main_alarm_context, "Joystick", joystick_latch_alarm, nullptr);
    }
    // Keyset 0 has no settings rows, so its keys are filled in here.
    hostkbd_default_keypad_keyset(keyset[0]);
    return 0;
}

// Takes the alarm out of the main context, which outlives the ports.
void joystick_shutdown(void)
{
    if (joystick_alarm != nullptr) {
        alarm_destroy(joystick_alarm);
        // Nulling the pointer lets a later joystick_init create the alarm again.
        joystick_alarm = nullptr;
    }
    memset(latch, 0, sizeof(latch));
    memset(netplay_value, 0, sizeof(netplay_value));
    memset(joystick_value, 0, sizeof(joystick_value));
    memset(keyset_pressed, 0, sizeof(keyset_pressed));
    netplay_delay = 0;
}

int joystick_snapshot_write_module(Snapshot *s)
{
    SnapshotModule *m = snapshot_module_create(s, "JOYSTICK", 1, 0);
    if (m == nullptr) {
        return -1;
    }
    // Saves the published ports; changes still waiting in the latch are not part of the snapshot.
    if (snapshot_module_write_byte_array(m, joystick_value, 3) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int joystick_snapshot_read_module(Snapshot *s)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = snapshot_module_open(s, "JOYSTICK", &major, &minor);
    if (m == nullptr) {
        // A snapshot without this module is accepted and leaves the ports unchanged.
        return 0;
    }
    // Read into a local array first, so a failed read does not leave the ports half updated.
    uint8_t values[3];
    if (snapshot_module_read_byte_array(m, values, 3) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    memcpy(joystick_value, values, 3);
    return snapshot_module_close(m);
}
