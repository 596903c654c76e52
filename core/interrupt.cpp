#include "core/interrupt.h"

#include <cstdint>

#include "core/lib.h"

// --- interrupt status

InterruptStatus *interrupt_status_new(void)
{
    return static_cast<InterruptStatus *>(mem_alloc_zeroed(1, sizeof(InterruptStatus)));
}

void interrupt_status_destroy(InterruptStatus *status) { mem_free(status); }

void interrupt_trigger_reset(InterruptStatus *status, uint32_t clock)
{
    (void)clock;
    if (status) {
        status->global_pending |= IK_RESET;
    }
}

void interrupt_clock_warp(InterruptStatus *status, uint32_t amount, int direction)
{
    // no line clocks are kept yet
    (void)status;
    (void)amount;
    (void)direction;
}

