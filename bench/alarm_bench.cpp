// Alarm scheduler speed over a fixed workload shaped like a CPU loop: eight
// periodic alarms in one context, a clock advanced by 2 to 7 cycles per
// instruction, the one-compare due check before every instruction and a
// dispatch whenever an alarm is due. Also times alarm_set on an alarm that
// is not next and the rescan. An optional argument scales the workload.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/alarm.h"

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the compiler from dropping or merging work on memory it cannot see used.
inline void clobber(void *p) { asm volatile("" : : "g"(p) : "memory"); }

uint32_t cpu_clk;
uint64_t dispatches;
uint64_t offset_sum;

struct Periodic {
    Alarm *alarm;
    uint32_t period;
};

// re-arms from the cycle it was due at, as a chip timer does
void periodic_callback(uint32_t offset, void *data)
{
    auto *p = static_cast<Periodic *>(data);
    dispatches++;
    offset_sum += offset;
    alarm_set(p->alarm, cpu_clk - offset + p->period);
}

void no_callback(uint32_t, void *) {}

// Cycles per instruction, 2 to 7, in an order with no short period.
uint8_t cycle_table[256];

void fill_cycle_table()
{
    uint32_t x = 12345;
    for (uint8_t &c : cycle_table) {
        x = x * 1103515245u + 12345u;
        c = static_cast<uint8_t>(2 + (x >> 16) % 6);
    }
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The CPU loop: advance, then the due check and dispatch.
double run_instructions(AlarmContext *context, uint64_t instructions, uint64_t *cycles)
{
    cpu_clk = 0;
    auto start = Clock::now();
    uint32_t k = 0;
    for (uint64_t i = 0; i < instructions; i++) {
        alarm_context_run_due(context, &cpu_clk);
        cpu_clk += cycle_table[k++ & 0xff];
    }
    double t = seconds_since(start);
    *cycles = cpu_clk;
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    double scale = argc > 1 ? atof(argv[1]) : 1.0;
    if (!(scale > 0.0)) {
        scale = 1.0;
    }
    if (scale > 20.0) {
        scale = 20.0; // the emulated clock must not wrap
    }
    const uint64_t instructions = static_cast<uint64_t>(30e6 * scale);
    const uint64_t set_calls = static_cast<uint64_t>(30e6 * scale);
    const uint64_t rescans_8 = static_cast<uint64_t>(10e6 * scale);
    const uint64_t rescans_256 = static_cast<uint64_t>(0.5e6 * scale);

    fill_cycle_table();

    // the same loop with nothing pending: what the due check alone costs
    AlarmContext *empty = alarm_context_new("Empty");
    uint64_t base_cycles = 0;
    double t_base = run_instructions(empty, instructions, &base_cycles);

    // typical chips: raster line, CIA timers, frame, keyboard, sound, a fast timer
    static const uint32_t periods[8] = {63, 65, 19656, 1000, 312, 4096, 17, 40};
    AlarmContext *context = alarm_context_new("MainCPU");
    Periodic periodic[8];
    for (int i = 0; i < 8; i++) {
        periodic[i].period = periods[i];
        periodic[i].alarm = alarm_new(context, "Periodic", periodic_callback, &periodic[i]);
        alarm_set(periodic[i].alarm, periods[i]);
    }
    uint64_t cycles = 0;
    double t_loop = run_instructions(context, instructions, &cycles);

    // alarm_set moving an alarm that is not next: a few stores
    Alarm *mover = alarm_new(context, "Mover", no_callback, nullptr);
    uint32_t far = context->next_clk + 0x100000;
    alarm_set(mover, far);
    auto start = Clock::now();
    for (uint64_t i = 0; i < set_calls; i++) {
        alarm_set(mover, far + static_cast<uint32_t>(i & 1023));
        clobber(context);
    }
    double t_set = seconds_since(start);
    alarm_unset(mover);

    // the rescan over the 8 pending alarms
    start = Clock::now();
    for (uint64_t i = 0; i < rescans_8; i++) {
        alarm_context_recompute_next(context);
        clobber(context);
    }
    double t_rescan_8 = seconds_since(start);
    int32_t next_8 = context->next_index;

    // and over a full array, the worst case
    AlarmContext *full = alarm_context_new("Full");
    for (uint32_t i = 0; i < ALARM_CONTEXT_MAX_PENDING; i++) {
        Alarm *a = alarm_new(full, "Full", no_callback, nullptr);
        alarm_set(a, 100000 + (i * 7919u) % 4093u);
    }
    start = Clock::now();
    for (uint64_t i = 0; i < rescans_256; i++) {
        alarm_context_recompute_next(full);
        clobber(full);
    }
    double t_rescan_256 = seconds_since(start);

    double dispatch_ns = dispatches ? (t_loop - t_base) * 1e9 / static_cast<double>(dispatches) : 0.0;
    printf("alarm_bench: %llu instructions, %llu emulated cycles, 8 periodic alarms\n",
           static_cast<unsigned long long>(instructions), static_cast<unsigned long long>(cycles));
    printf("  loop with alarms:    %.3f s, %.1f M instructions/s, %.1f emulated MHz\n", t_loop,
           static_cast<double>(instructions) / t_loop / 1e6,
           static_cast<double>(cycles) / t_loop / 1e6);
    printf("  due check only:      %.3f s, %.1f M instructions/s\n", t_base,
           static_cast<double>(instructions) / t_base / 1e6);
    printf("  dispatches:          %llu, %.1f M/s, %.2f ns each (beyond the check)\n",
           static_cast<unsigned long long>(dispatches),
           static_cast<double>(dispatches) / t_loop / 1e6, dispatch_ns);
    printf("  alarm_set, not next: %.2f ns\n", t_set * 1e9 / static_cast<double>(set_calls));
    printf("  rescan of 8:         %.2f ns\n", t_rescan_8 * 1e9 / static_cast<double>(rescans_8));
    printf("  rescan of 256:       %.2f ns\n",
           t_rescan_256 * 1e9 / static_cast<double>(rescans_256));
    printf("  total:               %.3f s (check %llu %llu %d %u)\n",
           t_base + t_loop + t_set + t_rescan_8 + t_rescan_256,
           static_cast<unsigned long long>(offset_sum),
           static_cast<unsigned long long>(base_cycles), next_8, full->next_clk);

    alarm_context_destroy(full);
    alarm_context_destroy(context);
    alarm_context_destroy(empty);
    return 0;
}
