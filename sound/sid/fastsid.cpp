/*
 * FastSID engine.
 *
 * --- tables            waveforms, combined waveforms, noise, filter
 * --- envelope          ADSR phases and segment crossings
 * --- voices            set-up after register stores, oscillator values
 * --- filter            volume and filter re-read, the per-voice filter
 * --- samples           the per-sample loop
 * --- registers         store, read (OSC3, ENV3, bus value), reset
 * --- life cycle        open, init, close, clock rebase, state text
 * --- the engine table
 *
 * Phases are 32-bit: the chip's 24-bit accumulator sits in the top bits,
 * so the waveform index is phase >> 20 and a period ends on a wrap.
 * Envelope levels are 31-bit; the signed compare against env_limit catches
 * both the attack overflowing past 0x7fffffff and a decay going below its
 * segment's end.
 */
#include "sound/sid/fastsid.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/lib.h"
#include "core/resources.h"
#include "machine/maincpu.h"
#include "sound/sound.h"

// --- tables

// Attack time per rate nibble in units of 2 ms (data sheet: 2 ms .. 8 s).
// Decay and release take about three times as long, which the segments
// below provide.
static const uint16_t adsr_rate_table[16] = {
    1, 4, 8, 12, 19, 28, 34, 40, 50, 125, 250, 400, 500, 1500, 2500, 4000,
};

// Ends of the decay and release segments: the slope halves at each, which
// approximates the chip's exponential counter.
static const uint32_t decay_breakpoints[6] = {
    0x30000000, 0x1c000000, 0x0e000000, 0x08000000, 0x04000000, 0,
};

static uint16_t triangle_table[4096];
static uint16_t sawtooth_table[4096];
static uint16_t saw_triangle_table[4096];
static uint16_t pulse_table[8192];
static uint16_t pulse_triangle_table[8192];
static uint16_t pulse_saw_table[8192];
static uint16_t pulse_saw_triangle_table[8192];
static uint16_t silence_table[2];

static uint8_t noise_bits_low[256];
static uint8_t noise_bits_mid[256];
static uint8_t noise_bits_high[256];

static int read_decay_clocks[9];

static float low_pass_param[2048];
static float band_pass_param[2048];
static float filter_res_table[16];
static int8_t amp_mod_1x8[256];

// The combined waveforms: 8-bit outputs of the waveform mixes.
static uint8_t saw_triangle_bytes[4096];
static uint8_t pulse_triangle_6581_bytes[512];
static uint8_t pulse_triangle_8580_bytes[4096];
static uint8_t pulse_saw_8580_bytes[4096];
static uint8_t pulse_saw_triangle_8580_bytes[4096];
static bool combined_bytes_built;

// When two or more waveforms are selected, their output transistors are
// wired together, and a low bit pulls its neighbours low: the more so the
// closer it is, and bits above pull harder than bits below. Each output bit
// stays high only while the pull of the low bits around it is under a
// threshold. The weights per chip and mix are fitted to the outline of the
// chips' combined waveforms: where the first and last non-zero values sit
// and how the top of the saw-based mixes saturates.
struct CombinedModel {
    double up;         // pull of the low bit right above
    double up_decay;   // factor per further bit above
    double down;       // pull of the low bit right below
    double down_decay; // factor per further bit below
    double threshold;
};

static const CombinedModel model_saw_triangle = {1.0, 0.7, 0.75, 0.5, 2.0};
static const CombinedModel model_pulse_triangle_6581 = {0.537, 1.0, 1.223, 0.641, 1.079};
static const CombinedModel model_pulse_triangle_8580 = {1.07, 0.95, 1.61, 0.61, 2.16};
static const CombinedModel model_pulse_saw_8580 = {1.02, 0.92, 2.42, 0.93, 3.41};
static const CombinedModel model_pulse_saw_triangle_8580 = {1.36, 0.82, 1.48, 0.77, 2.12};

// 12 wired-together output bits in, the top 8 out.
static uint8_t combine_bits(unsigned bits, const CombinedModel *m)
{
    unsigned out = 0;
    for (int k = 0; k < 12; k++) {
        if (!((bits >> k) & 1)) {
            continue;
        }
        double pull = 0.0;
        for (int b = k + 1; b < 12; b++) {
            if (!((bits >> b) & 1)) {
                pull += m->up * std::pow(m->up_decay, b - k - 1);
            }
        }
        for (int b = 0; b < k; b++) {
            if (!((bits >> b) & 1)) {
                pull += m->down * std::pow(m->down_decay, k - b - 1);
            }
        }
        if (pull < m->threshold) {
            out |= 1u << k;
        }
    }
    return static_cast<uint8_t>(out >> 4);
}

// The triangle's 12 output bits: the accumulator shifted up by one, the
// upper half mirrored by the top bit.
static unsigned triangle_bits(unsigned j)
{
    if (j & 0x800) {
        j ^= 0xfff;
    }
    return (j << 1) & 0xfff;
}

// With the sawtooth also selected, the sawtooth drives the top bit and the
// triangle's mirroring does not show.
static unsigned triangle_bits_with_saw(unsigned j)
{
    return (j << 1) & 0xfff;
}

static void build_combined_bytes(void)
{
    if (combined_bytes_built) {
        return;
    }
    for (unsigned j = 0; j < 4096; j++) {
        saw_triangle_bytes[j] = combine_bits(j & triangle_bits_with_saw(j), &model_saw_triangle);
        pulse_triangle_8580_bytes[j] = combine_bits(triangle_bits(j), &model_pulse_triangle_8580);
        pulse_saw_8580_bytes[j] = combine_bits(j, &model_pulse_saw_8580);
        pulse_saw_triangle_8580_bytes[j] =
            combine_bits(j & triangle_bits_with_saw(j), &model_pulse_saw_triangle_8580);
    }
    for (unsigned j = 0; j < 512; j++) {
        pulse_triangle_6581_bytes[j] = combine_bits(triangle_bits(j << 3), &model_pulse_triangle_6581);
    }
    combined_bytes_built = true;
}

static void build_wave_tables(int new_sid)
{
    build_combined_bytes();
    for (int j = 0; j < 4096; j++) {
        triangle_table[j] = static_cast<uint16_t>(j < 2048 ? j * 16 : 0xffff - j * 16);
        sawtooth_table[j] = static_cast<uint16_t>(j * 8);
        saw_triangle_table[j] = static_cast<uint16_t>(saw_triangle_bytes[j] * 128);
        pulse_table[j] = 0;
        pulse_table[4096 + j] = 0x7fff;
        pulse_triangle_table[j] = 0;
        pulse_saw_table[j] = 0;
        pulse_saw_triangle_table[j] = 0;
        if (new_sid) {
            pulse_triangle_table[4096 + j] = static_cast<uint16_t>(pulse_triangle_8580_bytes[j] * 128);
            pulse_saw_table[4096 + j] = static_cast<uint16_t>(pulse_saw_8580_bytes[j] * 128);
            pulse_saw_triangle_table[4096 + j] = static_cast<uint16_t>(pulse_saw_triangle_8580_bytes[j] * 128);
        } else {
            pulse_triangle_table[4096 + j] = static_cast<uint16_t>(pulse_triangle_6581_bytes[j >> 3] * 128);
            pulse_saw_table[4096 + j] = 0;
            pulse_saw_triangle_table[4096 + j] = 0;
        }
    }
    silence_table[0] = silence_table[1] = 0;
}

// The eight shift-register bits that reach the waveform output:
// 22, 20, 16, 13, 11, 7, 4, 2 as output bits 7..0.
static void build_noise_tables(void)
{
    for (unsigned i = 0; i < 256; i++) {
        noise_bits_low[i] = static_cast<uint8_t>(((i >> 5) & 4) | ((i >> 3) & 2) | ((i >> 2) & 1));
        noise_bits_mid[i] = static_cast<uint8_t>(((i >> 1) & 0x10) | (i & 8));
        noise_bits_high[i] = static_cast<uint8_t>(((i << 1) & 0x80) | ((i << 2) & 0x40) | ((i << 5) & 0x20));
    }
}

// The data bus holds its charge for a while after a store; bit 0 leaks
// first, then one more bit every 13 cycles.
static void build_read_decay_clocks(void)
{
    for (int i = 0; i < 9; i++) {
        read_decay_clocks[i] = 13;
    }
}

static void fastsid_init_filter(FastSidState *psid, int rate)
{
    psid->filter_value = 0;

    const double rate_factor = 44100.0 / rate;
    for (int i = 0; i < 2048; i++) {
        double value = (std::pow(400.0, i / 2048.0) / 60.0 + 0.05) * rate_factor;
        if (value < 0.01) {
            value = 0.01;
        }
        if (value > 1.0) {
            value = 1.0;
        }
        low_pass_param[i] = static_cast<float>(value);
    }
    float band = 0.002f;
    for (int i = 0; i < 2048; i++) {
        band_pass_param[i] = static_cast<float>(band * rate_factor);
        band += 0.00010644531f;
    }
    float res = 2.0f;
    for (int i = 0; i < 16; i++) {
        filter_res_table[i] = res;
        res -= 0.06666667f;
    }
    filter_res_table[0] = 2.0f;
    filter_res_table[15] = 1.0f;

    // the filter's input stage takes the voices at a lower level
    const double c = psid->filters_on ? 0.7 : 1.0;
    for (int j = 0; j < 256; j++) {
        amp_mod_1x8[j] = static_cast<int8_t>(static_cast<int>((j - 128) * c));
    }
}

// --- envelope

static int decay_segment(uint32_t env)
{
    int i = 0;
    while (env < decay_breakpoints[i]) {
        i++;
    }
    return i;
}

// Enters an envelope phase; a phase that does not apply at the current
// level hands on to the one that does.
static void fastsid_set_adsr(FastSidVoice *pv, int mode)
{
    const FastSidState *psid = pv->sid;
    for (;;) {
        pv->env_mode = static_cast<uint8_t>(mode);
        switch (mode) {
        case FASTSID_ATTACK:
            pv->env_step = static_cast<int32_t>(psid->attack_decay_rates[pv->attack]);
            pv->env_limit = 0;
            return;
        case FASTSID_DECAY: {
            const uint32_t level = psid->sustain_levels[pv->sustain];
            if (pv->env <= level) {
                mode = FASTSID_SUSTAIN;
                continue;
            }
            const int i = decay_segment(pv->env);
            pv->env_step = -static_cast<int32_t>(psid->attack_decay_rates[pv->decay]) >> i;
            pv->env_limit = level > decay_breakpoints[i] ? level : decay_breakpoints[i];
            return;
        }
        case FASTSID_SUSTAIN:
            if (pv->env > psid->sustain_levels[pv->sustain]) {
                mode = FASTSID_DECAY;
                continue;
            }
            pv->env_step = 0;
            pv->env_limit = 0;
            return;
        case FASTSID_RELEASE: {
            if (pv->env == 0) {
                mode = FASTSID_IDLE;
                continue;
            }
            const int i = decay_segment(pv->env);
            pv->env_step = -static_cast<int32_t>(psid->attack_decay_rates[pv->release]) >> i;
            pv->env_limit = decay_breakpoints[i];
            return;
        }
        default:
            pv->env_mode = FASTSID_IDLE;
            pv->env_step = 0;
            pv->env_limit = 0;
            return;
        }
    }
}

// The level crossed the segment's limit.
static void fastsid_trigger_adsr(FastSidVoice *pv)
{
    switch (pv->env_mode) {
    case FASTSID_ATTACK:
        pv->env = 0x7fffffff;
        fastsid_set_adsr(pv, FASTSID_DECAY);
        break;
    case FASTSID_DECAY:
    case FASTSID_RELEASE:
        if (pv->env & 0x80000000u) {
            pv->env = 0;
        }
        fastsid_set_adsr(pv, pv->env_mode);
        break;
    default:
        break;
    }
}

// --- voices

// The shift register clocked n times (n < 23) at once.
static inline uint32_t nshift(uint32_t r, unsigned n)
{
    return (r << n) | (((r >> (23 - n)) ^ (r >> (18 - n))) & ((1u << n) - 1));
}

static void fastsid_setup_voice(FastSidVoice *pv)
{
    FastSidState *psid = pv->sid;
    const uint8_t *regs = pv->regs;
    const uint8_t ctrl = regs[4];

    pv->attack = regs[5] >> 4;
    pv->decay = regs[5] & 0x0f;
    pv->sustain = regs[6] >> 4;
    pv->release = regs[6] & 0x0f;
    pv->sync = (ctrl & 0x02) ? 1 : 0;
    pv->step = psid->step_unit * ((static_cast<uint32_t>(regs[1]) << 8) | regs[0]);
    if (ctrl & 0x08) {
        pv->noise_reg = 0x7ffff8;
        pv->step = 0;
        pv->phase = 0;
    }

    pv->noise = 0;
    pv->wave_shift = 20;
    pv->wave_offset = 0;
    pv->ring_xor[1] = 0;
    const uint32_t pw = (static_cast<uint32_t>(regs[3] & 0x0f) << 8) | regs[2];
    const uint16_t ring = (ctrl & 0x04) ? 0x7fff : 0;

    if (ctrl >= 0x90) {
        // noise with another waveform: the shift register locks up at 0
        pv->wave_table = silence_table;
        pv->wave_shift = 31;
        pv->noise_reg = 0;
    } else {
        switch (ctrl >> 4) {
        case 0x0:
            pv->wave_table = silence_table;
            pv->wave_shift = 31;
            break;
        case 0x1:
            pv->wave_table = triangle_table;
            pv->ring_xor[1] = ring;
            break;
        case 0x2:
            pv->wave_table = sawtooth_table;
            break;
        case 0x3:
            pv->wave_table = saw_triangle_table;
            pv->ring_xor[1] = ring;
            break;
        case 0x4:
            // the test bit holds the pulse output high
            pv->wave_table = (ctrl & 0x08) ? &pulse_table[4096] : &pulse_table[4096 - pw];
            break;
        case 0x5:
            pv->wave_table = &pulse_triangle_table[4096 - pw];
            pv->wave_offset = (4096 - pw) << 20;
            pv->ring_xor[1] = ring;
            break;
        case 0x6:
            pv->wave_table = &pulse_saw_table[4096 - pw];
            pv->wave_offset = (4096 - pw) << 20;
            break;
        case 0x7:
            pv->wave_table = &pulse_saw_triangle_table[4096 - pw];
            pv->wave_offset = (4096 - pw) << 20;
            if (psid->new_sid) {
                pv->ring_xor[1] = ring;
            }
            break;
        default: // 0x8
            pv->noise = 1;
            pv->wave_table = nullptr;
            pv->wave_shift = 0;
            break;
        }
    }

    int mode = pv->env_mode;
    if (mode == FASTSID_ATTACK || mode == FASTSID_DECAY || mode == FASTSID_SUSTAIN) {
        if (!(ctrl & 0x01)) {
            mode = FASTSID_RELEASE;
        } else if (pv->gate_flip) {
            mode = FASTSID_ATTACK;
        }
    } else if (ctrl & 0x01) {
        mode = FASTSID_ATTACK;
    }
    fastsid_set_adsr(pv, mode);
    pv->update = 0;
    pv->gate_flip = 0;
}

static inline uint32_t noise_value(uint32_t r)
{
    return static_cast<uint32_t>(noise_bits_high[(r >> 16) & 0xff] | noise_bits_mid[(r >> 8) & 0xff] |
                                 noise_bits_low[r & 0xff])
           << 7;
}

static inline uint32_t fastsid_oscillator(const FastSidVoice *pv)
{
    if (pv->noise) {
        return noise_value(nshift(pv->noise_reg, pv->phase >> 28));
    }
    return pv->wave_table[(pv->wave_offset + pv->phase) >> pv->wave_shift] ^ pv->ring_xor[pv->prev->phase >> 31];
}

// --- filter

static void update_volume_and_filter(FastSidState *psid)
{
    const uint8_t *regs = psid->registers;
    psid->volume = regs[24] & 0x0f;
    psid->has_voice3 = (!(regs[24] & 0x80) || (regs[23] & 0x04)) ? 1 : 0;
    if (psid->filters_on) {
        for (int i = 0; i < 3; i++) {
            psid->voice[i].filter = (regs[23] >> i) & 1;
        }
        psid->filter_type = regs[24] & 0x70;
        if (psid->filter_type != psid->prev_filter_type) {
            psid->prev_filter_type = psid->filter_type;
            for (auto &v : psid->voice) {
                v.filt_low = 0.0f;
                v.filt_ref = 0.0f;
            }
        }
        psid->filter_value = static_cast<uint16_t>((regs[21] & 0x07) | (regs[22] << 3));
        psid->filter_dy = psid->filter_type == 0x20 ? band_pass_param[psid->filter_value]
                                                     : low_pass_param[psid->filter_value];
        float res_dy = filter_res_table[regs[23] >> 4] - psid->filter_dy;
        psid->filter_res_dy = res_dy < 1.0f ? 1.0f : res_dy;
    } else {
        for (auto &v : psid->voice) {
            v.filter = 0;
        }
    }
    psid->filter_update = 0;
}

// Truncation toward zero that stays defined for any float; out of range
// gives the x86 "integer indefinite" value, as the conversion instruction does.
static inline int to_int(double v)
{
    if (v > -2147483649.0 && v < 2147483648.0) {
        return static_cast<int>(v);
    }
    return INT32_MIN;
}

static inline int8_t to_int8(int v)
{
    return static_cast<int8_t>(static_cast<uint8_t>(v));
}

static inline void fastsid_filter(FastSidVoice *pv)
{
    if (!pv->filter) {
        return;
    }
    const FastSidState *psid = pv->sid;
    const double dy = psid->filter_dy;
    const double res = psid->filter_res_dy;
    const int x = pv->filt_io;
    double low = pv->filt_low;
    double ref = pv->filt_ref;

    switch (psid->filter_type) {
    case 0x00:
        pv->filt_io = 0;
        return;
    case 0x20: // band-pass
        low = dy * ref + low;
        ref = ref + (x - low) - res * ref * dy;
        pv->filt_io = to_int8(to_int(ref - low * 0.25));
        break;
    case 0x40: { // high-pass
        low = dy * ref * 0.1 + low;
        ref = ref + (x - low) - res * ref * dy;
        const double y = ref - x / 8;
        pv->filt_io = static_cast<int8_t>(y < -128.0 ? -128 : y > 127.0 ? 127 : static_cast<int>(y));
        break;
    }
    default: {
        low = dy * ref + low;
        const double t = x - low;
        ref = ref + (t - res * ref) * dy;
        switch (psid->filter_type) {
        case 0x10:
        case 0x30:
            pv->filt_io = to_int8(to_int(low));
            break;
        case 0x50:
        case 0x70:
            pv->filt_io = to_int8(x - (to_int(t) >> 1));
            break;
        default: // 0x60
            pv->filt_io = to_int8(to_int(t));
            break;
        }
        break;
    }
    }
    pv->filt_low = static_cast<float>(low);
    pv->filt_ref = static_cast<float>(ref);
}

// --- samples

static inline void sync_voice(FastSidVoice *pv)
{
    pv->noise_reg = nshift(pv->noise_reg, pv->phase >> 28);
    pv->phase = 0;
}

static inline void step_envelope(FastSidVoice *pv)
{
    pv->env += static_cast<uint32_t>(pv->env_step);
    if (static_cast<int32_t>(pv->env) < static_cast<int32_t>(pv->env_limit)) {
        fastsid_trigger_adsr(pv);
    }
}

static inline uint32_t filtered(FastSidVoice *pv, uint32_t o)
{
    pv->filt_io = amp_mod_1x8[o >> 22];
    fastsid_filter(pv);
    return static_cast<uint32_t>(pv->filt_io + 128) << 22;
}

static inline int16_t next_sample(FastSidState *psid)
{
    FastSidVoice *v1 = &psid->voice[0];
    FastSidVoice *v2 = &psid->voice[1];
    FastSidVoice *v3 = &psid->voice[2];
    bool sync2 = false;
    bool sync3 = false;

    v1->phase += v1->step;
    if (v1->phase < v1->step) {
        v1->noise_reg = nshift(v1->noise_reg, 16);
        sync2 = v2->sync;
    }
    v2->phase += v2->step;
    if (v2->phase < v2->step) {
        v2->noise_reg = nshift(v2->noise_reg, 16);
        sync3 = v3->sync;
    }
    v3->phase += v3->step;
    if (v3->phase < v3->step) {
        v3->noise_reg = nshift(v3->noise_reg, 16);
        if (v1->sync) {
            sync_voice(v1);
        }
    }
    if (sync3) {
        sync_voice(v3);
    }
    if (sync2) {
        sync_voice(v2);
    }

    step_envelope(v1);
    step_envelope(v2);
    step_envelope(v3);

    uint32_t o1 = (v1->env >> 16) * fastsid_oscillator(v1);
    uint32_t o2 = (v2->env >> 16) * fastsid_oscillator(v2);
    uint32_t o3 = psid->has_voice3 ? (v3->env >> 16) * fastsid_oscillator(v3) : 0;

    if (psid->filters_on) {
        o1 = filtered(v1, o1);
        o2 = filtered(v2, o2);
        o3 = filtered(v3, o3);
    }
    const int level = static_cast<int>((o1 + o2 + o3) >> 20) - 0x600;
    return static_cast<int16_t>(level * psid->volume);
}

static int fastsid_calculate_samples(SidEngineState *state, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    (void)delta_t;
    FastSidState *psid = fastsid_state(state);
    if (psid->filter_update) {
        update_volume_and_filter(psid);
    }
    for (auto &v : psid->voice) {
        if (v.update) {
            fastsid_setup_voice(&v);
        }
    }
    if (nr <= 0) {
        return 0;
    }
    for (int i = 0; i < nr; i++) {
        *pbuf = next_sample(psid);
        pbuf += interleave;
    }
    return nr;
}

// --- registers

static void fastsid_store(SidEngineState *state, uint16_t addr, uint8_t value)
{
    FastSidState *psid = fastsid_state(state);
    const unsigned reg = addr & 0x1f;
    if (reg <= 20) {
        FastSidVoice *pv = &psid->voice[reg / 7];
        if (reg % 7 == 4 && ((psid->registers[reg] ^ value) & 0x01)) {
            pv->gate_flip = 1;
        }
        pv->update = 1;
    } else {
        psid->filter_update = 1;
    }
    psid->registers[reg] = value;
    psid->bus_value = value;
    psid->bus_value_bits = 8;
    psid->bus_value_clk = maincpu_clk;
}

uint8_t fastsid_osc3(FastSidState *psid, int samples_owed)
{
    FastSidVoice *v3 = &psid->voice[2];
    if (v3->update) {
        fastsid_setup_voice(v3);
    }
    // the phase where the owed samples would put it, at the current clock
    const uint32_t advance = static_cast<uint32_t>(samples_owed > 0 ? samples_owed : 0) * v3->step;
    const uint32_t saved_phase = v3->phase;
    const uint32_t saved_noise = v3->noise_reg;
    v3->phase = saved_phase + advance;
    if (v3->noise && v3->phase < saved_phase) {
        v3->noise_reg = nshift(v3->noise_reg, 16);
    }
    const uint32_t value = fastsid_oscillator(v3);
    v3->phase = saved_phase;
    v3->noise_reg = saved_noise;
    return static_cast<uint8_t>(value >> 7);
}

static uint8_t fastsid_read(SidEngineState *state, uint16_t addr)
{
    FastSidState *psid = fastsid_state(state);
    switch (addr & 0x1f) {
    case 0x19: // POT X
    case 0x1a: // POT Y
        return 0xff;
    case 0x1b:
        return fastsid_osc3(psid, sound_sample_position());
    case 0x1c:
        return static_cast<uint8_t>(psid->voice[2].env >> 23);
    default:
        while (psid->bus_value_bits != 0 &&
               psid->bus_value_clk + static_cast<uint32_t>(read_decay_clocks[psid->bus_value_bits]) < maincpu_clk) {
            psid->bus_value_clk += static_cast<uint32_t>(read_decay_clocks[psid->bus_value_bits]);
            psid->bus_value &= static_cast<uint8_t>(0xfeff >> psid->bus_value_bits);
            psid->bus_value_bits--;
        }
        return psid->bus_value;
    }
}

static void fastsid_reset(SidEngineState *state, uint32_t cpu_clk)
{
    for (uint16_t reg = 0; reg < 32; reg++) {
        fastsid_store(state, reg, 0);
    }
    fastsid_state(state)->bus_value_clk = cpu_clk;
}

// --- life cycle

FastSidState *fastsid_state(SidEngineState *state)
{
    return reinterpret_cast<FastSidState *>(state);
}

static void link_voices(FastSidState *psid)
{
    for (int i = 0; i < 3; i++) {
        FastSidVoice *pv = &psid->voice[i];
        pv->sid = psid;
        pv->number = i;
        pv->prev = &psid->voice[(i + 2) % 3];
        pv->next = &psid->voice[(i + 1) % 3];
        pv->regs = &psid->registers[i * 7];
        if (!pv->wave_table && !pv->noise) {
            pv->wave_table = silence_table;
            pv->wave_shift = 31;
        }
    }
}

static SidEngineState *fastsid_open(uint8_t *sidstate)
{
    auto *psid = static_cast<FastSidState *>(mem_alloc_zeroed(1, sizeof(FastSidState)));
    if (!psid) {
        return nullptr;
    }
    if (sidstate) {
        std::memcpy(psid->registers, sidstate, sizeof psid->registers);
    }
    link_voices(psid);
    return reinterpret_cast<SidEngineState *>(psid);
}

static int fastsid_init(SidEngineState *state, int speed, int cycles_per_sec)
{
    FastSidState *psid = fastsid_state(state);
    if (speed <= 0 || cycles_per_sec <= 0 || cycles_per_sec > (INT32_MAX >> 8)) {
        return 0;
    }
    psid->step_unit = static_cast<uint32_t>((cycles_per_sec << 8) / speed);
    for (int i = 0; i < 16; i++) {
        psid->attack_decay_rates[i] = psid->step_unit * 4000u / adsr_rate_table[i];
        psid->sustain_levels[i] = static_cast<uint32_t>(i) * 0x8888888u;
    }

    psid->filter_update = 1;
    int filters = 0;
    int model = 0;
    if (resources_get_int("SidFilters", &filters) < 0 || resources_get_int("SidModel", &model) < 0) {
        return 0;
    }
    psid->filters_on = filters;
    // model 2 (8580 with the digi boost) plays the 6581's combined waveforms here
    psid->new_sid = model == 1 ? 1 : 0;
    fastsid_init_filter(psid, speed);
    update_volume_and_filter(psid);

    link_voices(psid);
    for (auto &v : psid->voice) {
        v.noise_reg = 0x7ffff8;
        v.filt_low = 0.0f;
        v.filt_ref = 0.0f;
        v.filt_io = 0;
        v.update = 1;
        fastsid_setup_voice(&v);
    }

    build_wave_tables(psid->new_sid);
    build_noise_tables();
    build_read_decay_clocks();
    return 1;
}

static void fastsid_close(SidEngineState *state)
{
    mem_free(state);
}

static void fastsid_prevent_clk_overflow(SidEngineState *state, uint32_t sub)
{
    fastsid_state(state)->bus_value_clk -= sub;
}

static char *fastsid_dump_state(SidEngineState *state)
{
    const FastSidState *psid = fastsid_state(state);
    char text[1024];
    size_t used = 0;
    int n = std::snprintf(text, sizeof text, "#SID: clk=%ld v=%d s3=%d\n", static_cast<long>(maincpu_clk),
                          psid->volume, psid->has_voice3);
    used = n > 0 ? static_cast<size_t>(n) : 0;
    for (int i = 0; i < 3 && used < sizeof text; i++) {
        const FastSidVoice *pv = &psid->voice[i];
        const uint8_t *regs = pv->regs;
        const unsigned pw = (static_cast<unsigned>(regs[3] & 0x0f) << 8) | regs[2];
        const double unit = static_cast<double>(psid->step_unit) * 16.0;
        n = std::snprintf(text + used, sizeof text - used,
                          "#SID: V%d: e=%5.1f%%(%c) w=%6.1fHz(%c) f=%5.1f%% p=%5.1f%%\n", pv->number,
                          static_cast<double>(pv->env) * 100.0 / 2147483647.0, "ADSRI"[pv->env_mode % 5],
                          unit > 0.0 ? pv->step / unit : 0.0, "0123456789abcdef"[regs[4] >> 4],
                          static_cast<double>(pv->phase) * 100.0 / 4294967295.0, pw * 100.0 / 4095.0);
        if (n > 0) {
            used += static_cast<size_t>(n);
        }
    }
    return str_dup(text);
}

// --- for tests and tools

const FastSidTables *fastsid_tables(void)
{
    static const FastSidTables tables = {
        .triangle = triangle_table,
        .sawtooth = sawtooth_table,
        .saw_triangle = saw_triangle_table,
        .pulse = pulse_table,
        .pulse_triangle = pulse_triangle_table,
        .pulse_saw = pulse_saw_table,
        .pulse_saw_triangle = pulse_saw_triangle_table,
        .low_pass_param = low_pass_param,
        .band_pass_param = band_pass_param,
        .filter_res_table = filter_res_table,
        .amp_mod_1x8 = amp_mod_1x8,
    };
    return &tables;
}

const uint8_t *fastsid_byte_table(FastSidByteTable which, int *entries)
{
    build_combined_bytes();
    switch (which) {
    case FASTSID_BYTES_SAW_TRIANGLE:
        *entries = 4096;
        return saw_triangle_bytes;
    case FASTSID_BYTES_PULSE_TRIANGLE_6581:
        *entries = 512;
        return pulse_triangle_6581_bytes;
    case FASTSID_BYTES_PULSE_TRIANGLE_8580:
        *entries = 4096;
        return pulse_triangle_8580_bytes;
    case FASTSID_BYTES_PULSE_SAW_8580:
        *entries = 4096;
        return pulse_saw_8580_bytes;
    case FASTSID_BYTES_PULSE_SAW_TRIANGLE_8580:
        *entries = 4096;
        return pulse_saw_triangle_8580_bytes;
    }
    *entries = 0;
    return nullptr;
}

// --- the engine table

static void fastsid_state_read(SidEngineState *state, SidSnapshotState *sid_state)
{
    (void)state;
    (void)sid_state;
}

static void fastsid_state_write(SidEngineState *state, SidSnapshotState *sid_state)
{
    (void)state;
    (void)sid_state;
}

const SidEngine fastsid_engine = {
    .open = fastsid_open,
    .init = fastsid_init,
    .close = fastsid_close,
    .read = fastsid_read,
    .store = fastsid_store,
    .reset = fastsid_reset,
    .calculate_samples = fastsid_calculate_samples,
    .prevent_clk_overflow = fastsid_prevent_clk_overflow,
    .dump_state = fastsid_dump_state,
    .state_read = fastsid_state_read,
    .state_write = fastsid_state_write,
    // each sample steps the filters: no cheaper way than making the samples
    .run_cycles = nullptr,
};
