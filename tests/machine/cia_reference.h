/*
 * A cycle-by-cycle model of the CIA's timers, interrupt control and serial
 * output, for the tests only. It steps both timers every single cycle and
 * does each underflow's work in the cycle it happens, with none of the
 * core's laziness (no alarms, no shortcuts, no re-arm rules), so that the
 * core's results can be checked against it. The time of day is not
 * modelled.
 *
 * Clocks follow the core: a store at owner clock C acts at C - 1, a read at
 * C (successive reads at one owner clock count as successive cycles).
 */
#pragma once

#include <cstdint>
#include <vector>

namespace ciaref {

struct Timer {
    uint16_t state = 0;
    uint16_t latch = 0xffff;
    uint16_t counter = 0xffff;
    uint32_t underflows = 0;
};

// A change of the interrupt line: 1 asserted, 0 released, from clock on.
struct LineChange {
    int value;
    uint32_t clock;
    bool operator==(const LineChange &o) const { return value == o.value && clock == o.clock; }
};

struct PortStore {
    uint32_t clock;
    uint8_t value;
    bool operator==(const PortStore &o) const { return value == o.value && clock == o.clock; }
};

// The pipeline step, from the rules (not the core's table).
uint16_t next_state(uint16_t s);
// One cycle of a timer; true on an underflow.
bool step_timer(Timer &t);

class Reference {
public:
    // The state after a reset at reset_clock, driving a line of irq_kind.
    Reference(int irq_kind, uint32_t reset_clock);

    uint8_t read(int reg, uint32_t owner_clock);
    uint8_t peek(int reg, uint32_t owner_clock);
    // rmw: the read-modify-write double write (last_read one cycle earlier)
    void store(int reg, uint8_t value, uint32_t owner_clock, bool rmw = false);
    void set_flag(uint32_t owner_clock);
    void set_sdr(uint8_t value, uint32_t owner_clock);
    // Runs every cycle up to and including clock.
    void advance(uint32_t clock);

    int irq_kind;
    uint32_t now; // the last cycle run
    uint8_t regs[16] = {};
    Timer ta;
    Timer tb;
    int icr_flags = 0;
    int irq_line = 0;
    uint32_t icr_read_clk = 0;
    int ta_toggle = 0;
    int tb_toggle = 0;
    int sr_count = 0;
    int sdr_pending = 0;
    uint8_t sr_shifter = 0;
    uint8_t last_pa = 0xff;
    uint8_t last_pb = 0xff;
    uint32_t read_clk = 0;
    uint32_t read_offset = 0;
    uint8_t last_read = 0;

    // what the owner's port reads return
    uint8_t pa_input = 0xff;
    uint8_t pb_input = 0xff;

    // outputs, in the order they happen
    std::vector<LineChange> lines;
    std::vector<uint8_t> sdr_out;
    std::vector<PortStore> pa_stores;
    std::vector<PortStore> pb_stores;
    std::vector<uint32_t> pulses;

private:
    void cycle();
    void set_line(int value, uint32_t clock);
    void check_irq(uint32_t clock);
    uint8_t outputs(uint8_t value, uint32_t clock);
    uint8_t read_at(int reg, uint32_t clock, bool peek);
    void store_at(int reg, uint8_t value, uint32_t owner_clock);
};

} // namespace ciaref
