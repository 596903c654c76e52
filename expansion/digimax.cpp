/*
 * The Digimax DAC cartridge and its user-port wiring.
 *
 * --- registers   the I/O page side and the user port
 * --- sound       the sound chip's side: DAC values and the mix
 * --- settings    "DIGIMAX", "DIGIMAXbase" and their options
 */
#include "expansion/digimax.h"

#include <cstring>

#include "core/cmdline.h"
#include "core/resources.h"
#include "core/translate.h"
#include "machine/c128-sound.h"
#include "machine/c128io.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"
#include "ui/ui.h"

// The DACs are the sound chip's registers from here on.
constexpr uint16_t DIGIMAX_SOUND_REGISTER = 32;
constexpr int DIGIMAX_USERPORT = 0xdd00;

int digimax_enabled;
int digimax_address = 0xde00;

static uint8_t digimax_dac[4];  // what the mixer adds
static uint8_t digimax_regs[4]; // the last byte written to each register

// the CIA2 registers the user-port wiring watches
static uint8_t userport_pa;
static uint8_t userport_ddra;
static uint8_t userport_ddrb;

// --- registers

uint8_t digimax_read(uint16_t reg)
{
    io_read_source = IO_SOURCE_DIGIMAX;
    int value = sound_chip_read(static_cast<uint16_t>(DIGIMAX_SOUND_REGISTER + (reg & 3)), 0);
    return value < 0 ? digimax_regs[reg & 3] : static_cast<uint8_t>(value);
}

void digimax_store(uint16_t reg, uint8_t value)
{
    digimax_regs[reg & 3] = value;
    // the sound core renders up to now before the DAC changes
    sound_chip_store(static_cast<uint16_t>(DIGIMAX_SOUND_REGISTER + (reg & 3)), value, 0);
}

// PA2-PA3 select the DAC: 0 -> 2, 4 -> 3, 8 -> 0, 12 -> 1.
static void digimax_userport_output(uint8_t value)
{
    static const uint16_t channel_of[4] = {2, 3, 0, 1};
    int select = ((userport_pa & userport_ddra) >> 2) & 3;
    digimax_store(channel_of[select], static_cast<uint8_t>(value & userport_ddrb));
}

void digimax_userport_store(uint16_t address, uint8_t value)
{
    switch (address & 0x1f) {
    case 0:
        userport_pa = value;
        break;
    case 1:
        if (digimax_enabled && digimax_address == DIGIMAX_USERPORT) {
            digimax_userport_output(value);
        }
        break;
    case 2:
        userport_ddra = value;
        break;
    case 3:
        userport_ddrb = value;
        break;
    default:
        break;
    }
}

// --- sound

void digimax_sound_chip_init(SidEngineState *state)
{
    (void)state;
    memset(digimax_dac, 0, sizeof(digimax_dac));
}

void digimax_sound_chip_reset(SidEngineState *state)
{
    digimax_sound_chip_init(state);
    memset(digimax_regs, 0, sizeof(digimax_regs));
}

void digimax_sound_chip_store(SidEngineState *state, uint16_t reg, uint8_t value)
{
    (void)state;
    digimax_dac[reg & 3] = value;
    digimax_regs[reg & 3] = value;
}

uint8_t digimax_sound_chip_read(SidEngineState *state, uint16_t reg)
{
    (void)state;
    return digimax_regs[reg & 3];
}

void digimax_sound_mix(SidEngineState *state, int16_t *pbuf, int frames, int interleave, int *delta_t)
{
    (void)state;
    (void)delta_t;
    if (!digimax_enabled || machine_sound_engine_is_resid()) {
        return;
    }
    int add = 64 * (digimax_dac[0] + digimax_dac[1] + digimax_dac[2] + digimax_dac[3]);
    for (int i = 0; i < frames; i++) {
        // saturated: four loud channels over a loud SID would wrap to a click
        int v = pbuf[i * interleave] + add;
        pbuf[i * interleave] = static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : v);
    }
}

// --- settings

// reSID running, or chosen for the next time the sound starts.
static int resid_selected(void)
{
    int engine = 0;
    return machine_sound_engine_is_resid()
           || (resources_get_int("SidEngine", &engine) == 0 && engine == SID_ENGINE_RESID);
}

static int set_enabled(int value, void *param)
{
    (void)param;
    if (value && resid_selected()) {
        ui_show_error_text(translate_text(TEXT_DIGIMAX_NEEDS_FASTSID));
        return -1;
    }
    digimax_enabled = value;
    return 0;
}

static int base_is_valid(int base)
{
    if (base == DIGIMAX_USERPORT) {
        return 1;
    }
    return base >= 0xde00 && base <= 0xdfe0 && (base & 0x1f) == 0;
}

static int set_base(int value, void *param)
{
    (void)param;
    if (value == digimax_address) {
        return 0;
    }
    if (!base_is_valid(value)) {
        return -1;
    }
    digimax_address = value;
    return 0;
}

static const ResourceIntDecl digimax_settings[] = {
    {"DIGIMAX", 0, RES_EVENT_STRICT, 0, &digimax_enabled, set_enabled, nullptr},
    {"DIGIMAXbase", 0xde00, RES_EVENT_NONE, 0, &digimax_address, set_base, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int digimax_resources_init(void) { return resources_register_int(digimax_settings); }

static const CmdlineOption digimax_options[] = {
    {"-digimax", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DIGIMAX", resource_value_int(1), 0,
     TEXT_ENABLE_DIGIMAX},
    {"+digimax", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DIGIMAX", resource_value_int(0), 0,
     TEXT_DISABLE_DIGIMAX},
    {"-digimaxbase", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DIGIMAXbase", 0, TEXT_BASE_ADDRESS_PARAM,
     TEXT_DIGIMAX_BASE},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int digimax_cmdline_options_init(void) { return cmdline_register_options(digimax_options); }
