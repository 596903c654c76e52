/*
 * RS-232 on the user port.
 *
 * --- state
 * --- timing       character and bit time from "RsUserBaud"
 * --- transmitter  lazy samples of PA2, the frame assembler
 * --- receiver     the receive line, the alarm
 * --- port lines   CIA2 port B, PA2, CIA1's serial register
 * --- settings
 * --- options
 * --- life cycle
 */
#include "expansion/rsuser.h"

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/translate.h"
#include "expansion/rs232drv.h"
#include "machine/maincpu.h"

// --- state

enum {
    IDLE_CHAR_TIME = 21111, // while the interface is off
    FRAME_BITS = 10,        // start, 8 data, stop
};

int rsuser_enabled = 0;

static int setting_baud = 300;
static int setting_device = 0;

static long cycles_per_second = 985248;
static uint32_t char_time = IDLE_CHAR_TIME;
static uint32_t bit_time = IDLE_CHAR_TIME / 10;

static uint8_t dtr = 4;
static uint8_t rts = 2;
static uint8_t txd_level = 4;

static uint32_t frame_start;  // 0: no frame on the line
static uint32_t next_sample;  // 0: none
static uint32_t tx_bits = 0xffffffff;
static int tx_count;

static uint8_t rx_byte;
static int rx_state;          // 0 polling, 1 a byte on the line
static uint32_t start_bit_clk; // 0: line idle

static int fd = -1;
static Alarm *rsuser_alarm;
static uint8_t reversed[256];

static void (*start_bit_callback)(void);
static void (*byte_callback)(uint8_t value);

static LogChannel rsuser_log = LOG_CHANNEL_DEFAULT;

// --- timing

static void recompute_timing(void)
{
    if (rsuser_enabled && setting_baud > 0) {
        char_time = static_cast<uint32_t>(cycles_per_second * 10 / setting_baud);
    } else {
        char_time = IDLE_CHAR_TIME;
    }
    bit_time = static_cast<uint32_t>(char_time * 0.1);
}

// --- transmitter

static void send_byte(uint8_t value)
{
    if (fd >= 0) {
        rs232drv_putc(fd, value);
    }
}

// While ten or more bits wait: idle bits before the start bit are dropped,
// then the oldest ten are one frame.
static void process_frames(void)
{
    while (tx_count >= FRAME_BITS) {
        while (tx_count > 0 && ((tx_bits >> (tx_count - 1)) & 1)) {
            tx_count--;
        }
        if (tx_count < FRAME_BITS) {
            break;
        }
        if (((tx_bits >> (tx_count - FRAME_BITS)) & 1) == 0) {
            log_message(LOG_CHANNEL_DEFAULT, "Frame error!");
        } else {
            // the first data bit on the line becomes bit 0
            send_byte(reversed[(tx_bits >> (tx_count - 9)) & 0xff]);
        }
        tx_count -= FRAME_BITS;
    }
}

static void shift_in(int bit)
{
    tx_bits = (tx_bits << 1) | static_cast<uint32_t>(bit);
    tx_count++;
}

// Samples are taken late, with the level that held since the last change,
// each in the middle of its bit.
static void sample_tx(void)
{
    if (next_sample == 0 || maincpu_clk < next_sample) {
        return;
    }
    uint32_t frame_end = frame_start + char_time;
    while (next_sample < frame_end) {
        shift_in(txd_level ? 1 : 0);
        if (tx_count >= FRAME_BITS) {
            process_frames();
        }
        next_sample += bit_time;
        if (next_sample >= maincpu_clk) {
            break;
        }
    }
    if (next_sample >= frame_end) {
        frame_start = 0;
        next_sample = 0;
    }
}

// --- receiver

static int rxd_level(void)
{
    if (rx_state != 1 || bit_time == 0) {
        return 1;
    }
    uint32_t n = (maincpu_clk - start_bit_clk) / bit_time;
    if (n == 0) {
        return 0;
    }
    if (n <= 8) {
        return (rx_byte >> (n - 1)) & 1;
    }
    return 1;
}

static void alarm_set_in(uint32_t cycles)
{
    if (rsuser_alarm) {
        alarm_set(rsuser_alarm, maincpu_clk + cycles);
    }
}

static void rsuser_alarm_fire(uint32_t offset, void *data)
{
    (void)data;
    sample_tx();
    if (rx_state == 1) {
        if (byte_callback) {
            byte_callback(reversed[rx_byte]);
        }
        rx_state = 0;
        start_bit_clk = 0;
        alarm_set_in(char_time / 8);
        return;
    }
    uint8_t byte;
    if (fd >= 0 && rs232drv_getc(fd, &byte) > 0) {
        rx_byte = byte;
        rx_state = 1;
        if (start_bit_callback) {
            start_bit_callback();
        }
        start_bit_clk = maincpu_clk - offset;
    }
    alarm_set_in(char_time);
}

static void clk_overflow(unsigned int amount, void *data)
{
    (void)data;
    if (frame_start) {
        frame_start -= amount;
    }
    if (start_bit_clk) {
        start_bit_clk -= amount;
    }
    if (next_sample) {
        next_sample -= amount;
    }
}

static void device_close(void)
{
    if (fd >= 0) {
        rs232drv_close(fd);
    }
    fd = -1;
}

static void open_line(void)
{
    rx_state = 0;
    start_bit_clk = 0;
    frame_start = 0;
    next_sample = 0;
    device_close();
    fd = rs232drv_open(setting_device);
    alarm_set_in(char_time / 8);
}

// --- port lines

void rsuser_write_ctrl(uint8_t value)
{
    if (rsuser_enabled && dtr && !(value & 4)) {
        open_line();
    }
    dtr = value & 4;
    rts = value & 2;
}

void rsuser_write_txd(uint8_t bit)
{
    if (fd < 0 || setting_baud > 2400) {
        frame_start = 0;
        txd_level = bit;
        return;
    }
    sample_tx();
    txd_level = bit;
    if (frame_start == 0 && bit == 0) {
        frame_start = next_sample = maincpu_clk + bit_time / 2;
    }
}

uint8_t rsuser_read_ctrl(void)
{
    return static_cast<uint8_t>(rxd_level() | (setting_baud <= 2400 ? 0x10 : 0) | 0x40);
}

void rsuser_send_sdr_byte(uint8_t value)
{
    // bit 7 leaves the shift register first
    tx_bits = (tx_bits << 8) | value;
    tx_count += 8;
    process_frames();
}

void rsuser_lines(RsUserLines *lines)
{
    lines->dtr = dtr;
    lines->rts = rts;
    lines->txd = txd_level;
    lines->fd = fd;
    lines->tx_bits = tx_bits;
    lines->tx_count = tx_count;
    lines->char_time = static_cast<int>(char_time);
    lines->bit_time = static_cast<int>(bit_time);
}

// --- settings

static int set_enabled(int value, void *param)
{
    (void)param;
    if (value) {
        dtr = 4;
        rts = 2;
        device_close();
    } else {
        device_close();
        if (rsuser_alarm) {
            alarm_unset(rsuser_alarm);
        }
    }
    rsuser_enabled = value;
    recompute_timing();
    return 0;
}

// A rate of 0 or less, or one above the machine's clock, leaves no cycle
// for a bit: refused.
static int set_baud(int value, void *param)
{
    (void)param;
    if (value <= 0 || value > cycles_per_second) {
        log_error(rsuser_log, "Baud rate %d refused: it must be 1 to %ld.", value, cycles_per_second);
        return -1;
    }
    setting_baud = value;
    recompute_timing();
    return 0;
}

static int set_device(int value, void *param)
{
    (void)param;
    setting_device = value;
    if (fd >= 0) {
        device_close();
        fd = rs232drv_open(setting_device);
    }
    return 0;
}

static const ResourceIntDecl rsuser_settings[] = {
    {"RsUserEnable", 0, RES_EVENT_STRICT, 0, &rsuser_enabled, set_enabled, nullptr},
    {"RsUserBaud", 300, RES_EVENT_NONE, 0, &setting_baud, set_baud, nullptr},
    {"RsUserDev", 0, RES_EVENT_NONE, 0, &setting_device, set_device, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int rsuser_resources_init(void) { return resources_register_int(rsuser_settings); }

// --- options

static const CmdlineOption rsuser_options[] = {
    {"-rsuser", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "RsUserEnable", resource_value_int(1), 0,
     TEXT_ENABLE_RSUSER},
    {"+rsuser", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "RsUserEnable", resource_value_int(0), 0,
     TEXT_DISABLE_RSUSER},
    {"-rsuserbaud", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "RsUserBaud", 0, TEXT_BAUD_PARAM, TEXT_RSUSER_BAUD},
    {"-rsuserdev", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "RsUserDev", 0, TEXT_RS232_DEVICE_PARAM,
     TEXT_RSUSER_DEVICE},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int rsuser_cmdline_options_init(void) { return cmdline_register_options(rsuser_options); }

// --- life cycle

void rsuser_init(long cycles, void (*set_flag)(void), void (*set_sdr)(uint8_t value))
{
    rsuser_alarm = main_alarm_context ? alarm_new(main_alarm_context, "RSUser", rsuser_alarm_fire, nullptr) : nullptr;
    if (main_clock_guard) {
        clock_guard_add_callback(main_clock_guard, clk_overflow, nullptr);
    }
    cycles_per_second = cycles > 0 ? cycles : 985248;
    recompute_timing();
    start_bit_callback = set_flag;
    byte_callback = set_sdr;
    for (int i = 0; i < 256; i++) {
        uint8_t r = 0;
        for (int b = 0; b < 8; b++) {
            if (i & (1 << b)) {
                r = static_cast<uint8_t>(r | (0x80 >> b));
            }
        }
        reversed[i] = r;
    }
    dtr = 4;
    rts = 2;
    fd = -1;
    tx_bits = 0xffffffff;
    tx_count = 0;
    rsuser_log = log_open("RsUser");
}

void rsuser_reset(void)
{
    rx_state = 0;
    start_bit_clk = 0;
    frame_start = 0;
    next_sample = 0;
    // the bits of a frame half sent went with the device closed here
    tx_bits = 0xffffffff;
    tx_count = 0;
    device_close();
    if (rsuser_alarm) {
        alarm_unset(rsuser_alarm);
    }
}

void rsuser_shutdown(void)
{
    device_close();
    rsuser_alarm = nullptr;
    tx_bits = 0xffffffff;
    tx_count = 0;
    rx_state = 0;
    start_bit_clk = 0;
    frame_start = 0;
    next_sample = 0;
}
