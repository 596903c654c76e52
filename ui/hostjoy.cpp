/*
 * Host joysticks on SDL2.
 *
 * --- settings
 * --- options
 * --- autofire
 * --- devices
 * --- lists
 * --- polling
 */
#include "ui/hostjoy.h"

#include <cstdio>

#include "core/cmdline.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "machine/joystick.h"
#include "machine/maincpu.h"

#ifdef NUBO_HAVE_SDL2
#include <SDL.h>
#endif

// --- settings

static int autofire_speed[2] = {16, 16};
// Counted from 1. At 0, or above the pad's number of axes, the fixed speed is used instead of an
// axis.
static int autofire_axis[2];
// Counted from 1, with 0 for no autofire button.
static int autofire_button[2];
// Counted from 1. With 0, each button except the autofire button fires.
static int fire_button[2];

static int set_speed(int value, void *param)
{
    // Values out of range are clamped to 1 to 32 and accepted, not refused. The lower limit also
    // keeps the autofire period above 0.
    int *p = static_cast<int *>(param);
    *p = value <= 0 ? 1 : value > 32 ? 32 : value;
    return 0;
}

// No upper limit is applied, because it depends on the connected pad. hostjoy_read compares the
// number with the pad's axes and buttons on each use.
static int set_not_negative(int value, void *param)
{
    *static_cast<int *>(param) = value < 0 ? 0 : value;
    return 0;
}

static const ResourceIntDecl hostjoy_resources[] = {
    {"JoyAutofire1Speed", 16, RES_EVENT_NONE, 0, &autofire_speed[0], set_speed, &autofire_speed[0]},
    {"JoyAutofire2Speed", 16, RES_EVENT_NONE, 0, &autofire_speed[1], set_speed, &autofire_speed[1]},
    {"JoyAutofire1Axis", 0, RES_EVENT_NONE, 0, &autofire_axis[0], set_not_negative, &autofire_axis[0]},
    {"JoyAutofire2Axis", 0, RES_EVENT_NONE, 0, &autofire_axis[1], set_not_negative, &autofire_axis[1]},
    {"JoyAutofire1Button", 0, RES_EVENT_NONE, 0, &autofire_button[0], set_not_negative, &autofire_button[0]},
    {"JoyAutofire2Button", 0, RES_EVENT_NONE, 0, &autofire_button[1], set_not_negative, &autofire_button[1]},
    {"JoyFire1Button", 0, RES_EVENT_NONE, 0, &fire_button[0], set_not_negative, &fire_button[0]},
    {"JoyFire2Button", 0, RES_EVENT_NONE, 0, &fire_button[1], set_not_negative, &fire_button[1]},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int hostjoy_resources_init(void) { return resources_register_int(hostjoy_resources); }

// --- options

// A device value as the options take it: decimal digits only. A host
// joystick that is not plugged in yet is taken (it reads as centred), so a
// command line keeps working while the pad is away.
static int parse_device(const char *text, int *value)
{
    // The value is written only on success, so after a failure the caller's variable is untouched.
    if (!text || !*text) {
        return -1;
    }
    long v = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9') {
            return -1;
        }
        v = v * 10 + (*p - '0');
        // Checking after each digit keeps v at 655359 or less, so a long row of digits cannot
        // overflow it. 65535 is accepted and 65536 refused.
        if (v > 0xffff) {
            return -1;
        }
    }
    *value = static_cast<int>(v);
    return 0;
}

static int set_device_option(const char *argument, void *param)
{
    // param carries the name of the setting, which lets both options share this function. A text
    // that does not parse leaves the setting alone.
    int value;
    if (parse_device(argument, &value) < 0) {
        return -1;
    }
    return resources_set_int(static_cast<const char *>(param), value);
}

static const CmdlineOption hostjoy_options[] = {
    {"-joydev1", CMDLINE_CALL_FUNCTION, 1, set_device_option, const_cast<char *>("JoyDevice1"), nullptr, 0,
     TEXT_JOY_NUMBER_PARAM, TEXT_SET_JOYSTICK_1_DEVICE},
    {"-joydev2", CMDLINE_CALL_FUNCTION, 1, set_device_option, const_cast<char *>("JoyDevice2"), nullptr, 0,
     TEXT_JOY_NUMBER_PARAM, TEXT_SET_JOYSTICK_2_DEVICE},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int hostjoy_cmdline_options_init(void) { return cmdline_register_options(hostjoy_options); }

int hostjoy_can_calibrate(void) { return 0; }

// --- autofire

uint32_t hostjoy_autofire_period(int32_t value, int32_t minimum, int32_t maximum)
{
    // An empty range would divide by zero below. The middle of 0 to 32 takes its place and gives
    // 16 * 8192 / 32 + 1 = 4097.
    if (maximum == minimum) {
        value = 16;
        minimum = 0;
        maximum = 32;
    }
    // Unsigned subtraction gives the right distance even when the minimum is negative, without
    // signed overflow. For a range of -32768 to 32767 the span is 65535.
    uint32_t span = static_cast<uint32_t>(maximum) - static_cast<uint32_t>(minimum);
    uint32_t offset = static_cast<uint32_t>(value) - static_cast<uint32_t>(minimum);
    // Maps the range to periods from 1 to 8193, and the added 1 keeps the result from being 0. A
    // centred axis gives 32768 * 8192 / 65535 + 1 = 4097. The largest product for an SDL axis,
    // 65535 * 8192, still fits 32 bits.
    return offset * 8192u / span + 1u;
}

uint8_t hostjoy_autofire_bit(uint32_t clock, uint32_t period)
{
    if (period == 0) {
        period = 1;
    }
    // The quotient counts the periods elapsed, and its fire bit is the answer. The button thus
    // alternates between pressed and released as the clock runs, with no state kept between calls.
    return static_cast<uint8_t>((clock / period) & JOYSTICK_FIRE);
}

// --- devices

#ifdef NUBO_HAVE_SDL2
static int sdl_started;
// Each port holds its own open reference, with port 1 at index 0. port_index is the SDL index it
// was opened with, and -1 while nothing is open.
static SDL_Joystick *port_stick[2];
static int port_index[2] = {-1, -1};

int hostjoy_init(void)
{
    // hostjoy_poll calls this every frame, so repeated calls must cost nothing. After a failure
    // the flag stays clear and the next call tries again.
    if (sdl_started) {
        return 0;
    }
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        return -1;
    }
    // the pads' state is read each frame, not through events
    SDL_JoystickEventState(SDL_IGNORE);
    sdl_started = 1;
    return 0;
}

void hostjoy_shutdown(void)
{
    if (!sdl_started) {
        return;
    }
    // The joysticks are closed before their subsystem ends. Clearing pointers and indexes lets a
    // later hostjoy_init start anew.
    for (int p = 0; p < 2; p++) {
        if (port_stick[p]) {
            SDL_JoystickClose(port_stick[p]);
            port_stick[p] = nullptr;
        }
        port_index[p] = -1;
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    sdl_started = 0;
}

int hostjoy_device_count(void) { return sdl_started ? SDL_NumJoysticks() : 0; }

const char *hostjoy_device_name(int index)
{
    // SDL is not asked before it has started. The caller gets an empty text in place of null, also
    // when SDL knows no name.
    const char *name = sdl_started ? SDL_JoystickNameForIndex(index) : nullptr;
    return name ? name : "";
}

// --- lists

int hostjoy_fill_device_list(HostjoyListAdd add, void *context)
{
    int count = hostjoy_device_count();
    for (int i = 0; i < count && add; i++) {
        // Device values from 4 up mean host joysticks, so SDL index 0 is listed as 4. stick_of
        // subtracts the same 4.
        add(hostjoy_device_name(i), 4 + i, context);
    }
    return add ? count : 0;
}

// Axes or buttons of the joystick of a device value: "<what> <n>", n from 1.
static int fill_numbered(HostjoyListAdd add, void *context, int device, int axes)
{
    // The started flag is tested before SDL is asked for its count. Values below 4 name no host
    // joystick and give an empty list.
    if (!add || !sdl_started || device < 4 || device - 4 >= SDL_NumJoysticks()) {
        return 0;
    }
    // opening an open joystick only counts a reference
    SDL_Joystick *stick = SDL_JoystickOpen(device - 4);
    if (!stick) {
        return 0;
    }
    // SDL reports an error as a negative count. The loop then adds nothing and the function
    // returns 0.
    int count = axes ? SDL_JoystickNumAxes(stick) : SDL_JoystickNumButtons(stick);
    if (!axes && count > 32) {
        count = 32; // the fire settings reach 32 buttons
    }
    for (int i = 0; i < count; i++) {
        char name[32];
        // Numbers and values start at 1, matching the settings, where 0 means none chosen.
        snprintf(name, sizeof name, "%s %d", axes ? "Axis" : "Button", i + 1);
        add(name, i + 1, context);
    }
    // Gives back just the reference taken above. A joystick that a port is using stays open.
    SDL_JoystickClose(stick);
    return count < 0 ? 0 : count;
}

int hostjoy_fill_axis_list(HostjoyListAdd add, void *context, int device)
{
    return fill_numbered(add, context, device, 1);
}

int hostjoy_fill_button_list(HostjoyListAdd add, void *context, int device)
{
    return fill_numbered(add, context, device, 0);
}

// --- polling

// The joystick of a port's setting, opened on first use; null when none.
static SDL_Joystick *stick_of(int port)
{
    // Stays 0 if the setting cannot be read, which leads to index -1 and no joystick.
    int device = 0;
    resources_get_int(port == 1 ? "JoyDevice1" : "JoyDevice2", &device);
    int index = device >= 4 ? device - 4 : -1;
    // A reference to the port's slot, so closing and opening below update port_stick directly.
    SDL_Joystick *&stick = port_stick[port - 1];
    // The old joystick is let go when the setting points elsewhere or the pad was unplugged. The
    // next step can open the new one within the same call.
    if (stick && (index != port_index[port - 1] || !SDL_JoystickGetAttached(stick))) {
        SDL_JoystickClose(stick);
        stick = nullptr;
        port_index[port - 1] = -1;
    }
    // If the pad is missing or fails to open, the slot stays null and each later read tries again.
    // A pad plugged in afterwards is picked up without a restart.
    if (!stick && index >= 0 && index < SDL_NumJoysticks()) {
        stick = SDL_JoystickOpen(index);
        port_index[port - 1] = stick ? index : -1;
    }
    return stick;
}

static uint8_t directions(SDL_Joystick *stick)
{
    uint8_t value = 0;
    if (SDL_JoystickNumAxes(stick) >= 2) {
        // SDL axes run from -32768 to 32767: a quarter from either end
        const int minimum = -32768, q = 65535 / 4;
        // q is 16383, so left and up start at -16385 and right and down at 16381. Values in
        // between count as centred.
        int x = SDL_JoystickGetAxis(stick, 0);
        int y = SDL_JoystickGetAxis(stick, 1);
        if (x <= minimum + q) {
            value |= JOYSTICK_LEFT;
        } else if (x >= minimum + 3 * q) {
            value |= JOYSTICK_RIGHT;
        }
        if (y <= minimum + q) {
            value |= JOYSTICK_UP;
        } else if (y >= minimum + 3 * q) {
            value |= JOYSTICK_DOWN;
        }
    }
    // The first hat is added to the axes, so either can steer. A diagonal hat sets two bits at
    // once.
    if (SDL_JoystickNumHats(stick) >= 1) {
        Uint8 hat = SDL_JoystickGetHat(stick, 0);
        value |= (hat & SDL_HAT_UP) ? JOYSTICK_UP : 0;
        value |= (hat & SDL_HAT_DOWN) ? JOYSTICK_DOWN : 0;
        value |= (hat & SDL_HAT_LEFT) ? JOYSTICK_LEFT : 0;
        value |= (hat & SDL_HAT_RIGHT) ? JOYSTICK_RIGHT : 0;
    }
    return value;
}

uint8_t hostjoy_read(int port)
{
    if (!sdl_started || (port != 1 && port != 2)) {
        return 0;
    }
    SDL_Joystick *stick = stick_of(port);
    if (!stick) {
        return 0;
    }
    int p = port - 1;
    uint8_t value = directions(stick);
    // Buttons past the 32nd are ignored, in line with the list offered by
    // hostjoy_fill_button_list.
    int buttons = SDL_JoystickNumButtons(stick);
    if (buttons > 32) {
        buttons = 32;
    }
    // Turns the setting's number into SDL's index from 0. A number the pad does not have counts as
    // none: 12 on a pad with 10 buttons gives -1.
    int autofire = autofire_button[p] >= 1 && autofire_button[p] <= buttons ? autofire_button[p] - 1 : -1;
    int fire = fire_button[p] >= 1 && fire_button[p] <= buttons ? fire_button[p] - 1 : -1;
    if (fire >= 0) {
        // The autofire button is left out of steady fire here and in the loop below. Otherwise
        // holding it would keep the fire bit set and hide the pulses.
        if (fire != autofire && SDL_JoystickGetButton(stick, fire)) {
            value |= JOYSTICK_FIRE;
        }
    } else {
        for (int b = 0; b < buttons; b++) {
            if (b != autofire && SDL_JoystickGetButton(stick, b)) {
                value |= JOYSTICK_FIRE;
            }
        }
    }
    if (autofire >= 0 && SDL_JoystickGetButton(stick, autofire)) {
        uint32_t period;
        int axis = autofire_axis[p];
        // A valid axis controls the speed continuously. Without one the setting does: the default
        // 16 gives 16 * 256 = 4096 clock cycles, close to the 4097 of a centred axis.
        if (axis >= 1 && axis <= SDL_JoystickNumAxes(stick)) {
            period = hostjoy_autofire_period(SDL_JoystickGetAxis(stick, axis - 1), -32768, 32767);
        } else {
            period = static_cast<uint32_t>(autofire_speed[p]) * 256u;
        }
        // The pulses follow the emulated processor's clock, so their rate speeds up and slows down
        // with the emulation.
        value |= hostjoy_autofire_bit(maincpu_clk, period);
    }
    return value;
}

void hostjoy_poll(void)
{
    // read the ports' devices directly: this runs every frame, also where
    // no joystick settings are registered (benches, tools)
    const int devices[2] = {joystick_device(1), joystick_device(2)};
    // SDL is not started until a port is set to a host joystick. Once it runs, the update below
    // continues even if no port uses one any more.
    if (devices[0] < 4 && devices[1] < 4 && !sdl_started) {
        return;
    }
    if (hostjoy_init() < 0) {
        return;
    }
    // With SDL's joystick events off, the states change only through this call, so it must come
    // before the reads.
    SDL_JoystickUpdate();
    for (int port = 1; port <= 2; port++) {
        // A port set to another device is skipped, as writing here would overwrite that device's
        // value. A chosen but absent pad writes 0, which is centred.
        if (devices[port - 1] >= 4) {
            joystick_set_value_absolute(port, hostjoy_read(port));
        }
    }
}
#else
int hostjoy_init(void) { return -1; }
void hostjoy_shutdown(void) {}
int hostjoy_device_count(void) { return 0; }
const char *hostjoy_device_name(int index)
{
    (void)index;
    return "";
}
uint8_t hostjoy_read(int port)
{
    (void)port;
    return 0;
}
void hostjoy_poll(void) {}
int hostjoy_fill_device_list(HostjoyListAdd add, void *context)
{
    (void)add;
    (void)context;
    return 0;
}
int hostjoy_fill_axis_list(HostjoyListAdd add, void *context, int device)
{
    (void)add;
    (void)context;
    (void)device;
    return 0;
}
int hostjoy_fill_button_list(HostjoyListAdd add, void *context, int device)
{
    (void)add;
    (void)context;
    (void)device;
    return 0;
}
#endif
