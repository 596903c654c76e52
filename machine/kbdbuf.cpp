/*
 * The keyboard buffer. The KERNAL's interrupt routine takes keys from a
 * small queue in RAM and its length byte; writing both while the queue is
 * empty types text without going through the key matrix. In C64 mode the
 * C64 KERNAL's queue is used: $0277, its length at $C6 and the most keys it
 * takes (XMAX) at $0289.
 */
#include "machine/kbdbuf.h"

#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/translate-texts.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"

static constexpr int KBDBUF_RING_SIZE = 16384;

static uint8_t ring[KBDBUF_RING_SIZE];
static int ring_head;
static int ring_count;

static int queue_address;
static int length_address;
static int queue_size;
static uint32_t earliest_clock;
static int enabled;

static char *option_text;

// The C64 KERNAL's keyboard queue, in C64 mode (MCR bit 6).
static constexpr uint16_t C64_QUEUE = 0x0277;
static constexpr uint16_t C64_LENGTH = 0x00c6;
static constexpr uint16_t C64_XMAX = 0x0289;
static constexpr int C64_QUEUE_SIZE = 10; // $0277-$0280

static bool c64_mode(void) { return (mmu_register(MMU_MCR) & 0x40) != 0; }

static uint16_t current_length_address(void)
{
    return c64_mode() ? C64_LENGTH : static_cast<uint16_t>(length_address);
}

int kbdbuf_init(int queue, int length, int size, uint32_t clock)
{
    queue_address = queue;
    length_address = length;
    queue_size = size;
    earliest_clock = clock;
    enabled = clock != 0;
    if (option_text) {
        kbdbuf_feed(option_text);
    }
    return 0;
}

int kbdbuf_feed(const char *text)
{
    if (!enabled || !text) {
        return -1;
    }
    size_t length = strlen(text);
    if (length > static_cast<size_t>(KBDBUF_RING_SIZE - ring_count)) {
        return -1;
    }
    int tail = (ring_head + ring_count) % KBDBUF_RING_SIZE;
    for (size_t i = 0; i < length; i++) {
        ring[tail] = static_cast<uint8_t>(text[i]);
        tail = (tail + 1) % KBDBUF_RING_SIZE;
    }
    ring_count += static_cast<int>(length);
    kbdbuf_flush();
    return 0;
}

int kbdbuf_is_empty(void)
{
    return c128mem_read(current_length_address()) == 0 ? 1 : 0;
}

void kbdbuf_flush(void)
{
    if (!enabled || ring_count == 0 || maincpu_clk < earliest_clock || !kbdbuf_is_empty()) {
        return;
    }
    int queue = queue_address;
    int size = queue_size;
    if (c64_mode()) {
        // the queue ends where the KERNAL's other variables begin, whatever
        // XMAX says
        queue = C64_QUEUE;
        size = c128mem_read(C64_XMAX);
        size = size < C64_QUEUE_SIZE ? size : C64_QUEUE_SIZE;
    }
    int n = ring_count < size ? ring_count : size;
    if (n <= 0) {
        return;
    }
    for (int i = 0; i < n; i++) {
        c128mem_store(static_cast<uint16_t>(queue + i), ring[ring_head]);
        ring_head = (ring_head + 1) % KBDBUF_RING_SIZE;
    }
    c128mem_store(current_length_address(), static_cast<uint8_t>(n));
    ring_count -= n;
}

int kbdbuf_pending(void) { return ring_count; }

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void kbdbuf_parse_string(const char *text)
{
    if (!text) {
        return;
    }
    size_t length = strnlen(text, KBDBUF_RING_SIZE);
    mem_free(option_text);
    option_text = static_cast<char *>(mem_alloc_zeroed(length + 1, 1));
    size_t out = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\\' && i + 2 < length) {
            int high = hex_digit(text[i + 1]);
            int low = hex_digit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                option_text[out++] = static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        // the keys a CBM keyboard types unshifted: a-z reach the machine
        // as PETSCII $41-$5A, as they would from the key matrix
        char c = text[i];
        option_text[out++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
}

int kbdbuf_option_keybuf(const char *text, void *param)
{
    (void)param;
    kbdbuf_parse_string(text);
    return 0;
}

void kbdbuf_feed_cmdline(const char *text)
{
    kbdbuf_parse_string(text);
    if (option_text) {
        kbdbuf_feed(option_text);
    }
}

static const CmdlineOption kbdbuf_cmdline_options[] = {
    {"-keybuf", CMDLINE_CALL_FUNCTION, 1, kbdbuf_option_keybuf, nullptr, nullptr, 0,
     TEXT_KBDBUF_STRING_PARAM, TEXT_KBDBUF_PUT_STRING},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int kbdbuf_cmdline_options_register(void) { return cmdline_register_options(kbdbuf_cmdline_options); }

// Also forgets pending bytes: nothing may reach a machine that is gone.
void kbdbuf_shutdown(void)
{
    mem_free(option_text);
    option_text = nullptr;
    ring_head = 0;
    ring_count = 0;
    enabled = 0;
}
