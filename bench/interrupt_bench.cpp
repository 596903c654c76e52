// Speed of the interrupt line operations: a few chips asserting and
// releasing IRQ and NMI on one CPU's record, as on every interrupt edge.

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "core/interrupt.h"

namespace {

// Each call stands for a separate chip access: keep the compiler from
// merging an assertion with the release that follows it.
inline void barrier(void *p) { asm volatile("" : : "r"(p) : "memory"); }

constexpr int SOURCES = 4;

struct Result {
    double seconds;
    uint64_t pairs;
};

Result run_irq(InterruptStatus *status, const int *sources, uint64_t pairs, uint32_t *sink)
{
    uint32_t clock = 0;
    auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < pairs; i++) {
        int a = sources[i & (SOURCES - 1)];
        int b = sources[(i + 1) & (SOURCES - 1)];
        // two sources overlap, as CIA1 and the VIC-II do
        interrupt_set_irq(status, a, 1, clock);
        barrier(status);
        interrupt_set_irq(status, b, 1, clock + 3);
        barrier(status);
        interrupt_set_irq(status, a, 0, clock + 7);
        barrier(status);
        interrupt_set_irq(status, b, 0, clock + 9);
        barrier(status);
        clock += 11;
        *sink += status->irq_clk + status->pending;
    }
    auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(end - start).count(), pairs * 2};
}

Result run_nmi(InterruptStatus *status, const int *sources, uint64_t pairs, uint32_t *sink)
{
    uint32_t clock = 0;
    auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < pairs; i++) {
        int a = sources[i & (SOURCES - 1)];
        interrupt_set_nmi(status, a, 1, clock);
        barrier(status);
        interrupt_set_nmi(status, a, 0, clock + 5);
        barrier(status);
        status->pending &= ~static_cast<uint32_t>(IK_NMI); // the CPU takes it
        clock += 7;
        *sink += status->nmi_clk;
    }
    auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(end - start).count(), pairs};
}

void report(const char *what, const Result &r)
{
    double ops = static_cast<double>(r.pairs) * 2.0; // a set and a clear per pair
    printf("%-4s %10llu set/clear pairs in %.3f s: %7.1f M pairs/s, %5.2f ns per operation\n",
           what, static_cast<unsigned long long>(r.pairs), r.seconds,
           static_cast<double>(r.pairs) / r.seconds / 1e6, r.seconds * 1e9 / ops);
}

} // namespace

int main()
{
    uint32_t opinfo = 0;
    InterruptStatus *status = interrupt_status_init(interrupt_status_new(), &opinfo);
    int sources[SOURCES];
    const char *names[SOURCES] = {"CIA1", "VICII", "CIA2", "RestoreKEY"};
    for (int i = 0; i < SOURCES; i++) {
        sources[i] = interrupt_register_source(status, names[i]);
    }

    constexpr uint64_t IRQ_LOOPS = 120'000'000; // two pairs each
    constexpr uint64_t NMI_LOOPS = 180'000'000;
    uint32_t sink = 0;
    run_irq(status, sources, IRQ_LOOPS / 20, &sink); // warm-up
    Result irq = run_irq(status, sources, IRQ_LOOPS, &sink);
    Result nmi = run_nmi(status, sources, NMI_LOOPS, &sink);

    report("IRQ", irq);
    report("NMI", nmi);
    printf("wall time %.3f s (check %u, nirq %d, nnmi %d)\n", irq.seconds + nmi.seconds, sink,
           status->nirq, status->nnmi);
    interrupt_status_destroy(status);
    return 0;
}
