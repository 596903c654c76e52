/*
 * The NMOS 6502 instruction set as the 6510, the 8502 and the drive CPUs run
 * it, undocumented opcodes included, written once for every 6502-family CPU
 * of the system. Each CPU instantiates it with a traits type that gives the
 * CPU's clock, memory and hooks; everything is inlined into the CPU's own
 * loop, so the only calls an instruction makes are its memory accesses
 * through the page tables and the rare hooks (BRK, JAM).
 *
 * Register model: PC is 32 bits and is not wrapped by straight-line code or
 * indexing; the page tables' guard entry (page $100) acts as page $00. N and
 * Z live as their sources (N is bit 7 of n_source, Z is set when z_source is
 * 0); P holds C, I, D, B, bit 5 and V.
 *
 * The clock rule: with T the clock when the handler starts (the opcode fetch
 * being cycle 0), a read in cycle k happens with the clock at T + k and a
 * store in cycle k at T + k + 1, so every chip sees its access at its exact
 * cycle (a store's cycle is clock - 1). Handlers add their cycles in steps
 * around the accesses and end at T + the instruction's cycle count.
 * Zero-page reads have no side effects, so they are made wherever it is
 * cheapest; zero-page stores keep their cycle.
 *
 * A read-modify-write instruction reads once and stores once, with the RMW
 * flag set during the store; the chips make the real CPU's extra write of
 * the unchanged value themselves.
 *
 * The traits type T (an object passed by reference, usually empty or a
 * context pointer) provides:
 *   void clk_add(uint32_t n)                  advance the CPU's clock
 *   uint32_t &opinfo()                        the last-opcode word
 *   void set_rmw(int on)                      the read-modify-write flag
 *   uint8_t read(uint32_t addr)               through the page tables
 *   void store(uint32_t addr, uint8_t value)  (addr up to $100FF)
 *   uint8_t zero_read(uint32_t addr)          zero page, addr 0-255
 *   void zero_store(uint32_t addr, uint8_t value)
 *   uint8_t *stack_page()                     page $01 in host memory
 *   void jump(CpuRegs6502 &r, uint32_t pc)    pc < $10000: set PC and the
 *                                             fetch window
 *   int brk(CpuRegs6502 &r, uint32_t *repl)   opcode $00 after adding its 7
 *                                             cycles: CPU6502_BRK_REAL,
 *                                             _DONE, or _REPLACE with the
 *                                             three bytes to run in *repl
 *   void jam(CpuRegs6502 &r)                  a JAM opcode
 *   uint32_t brk_vector()                     optional, for a CPU with
 *                                             interrupt inputs: after a
 *                                             real BRK's pushes, the vector
 *                                             it fetches (cpu6502_brk_vector);
 *                                             without it BRK fetches $FFFE
 *   static constexpr bool HAS_V_HOOKS         V tied to an input pin:
 *   void v_test(CpuRegs6502 &r)               before V is tested
 *   void v_clear(CpuRegs6502 &r)              before V is written as 0
 */
#pragma once

#include <cstdint>

#include "core/interrupt.h"
#include "machine/maincpu.h"

#define CPU6502_INLINE inline __attribute__((always_inline))

// Bits of P (N and Z are never kept in it).
constexpr uint8_t CPU6502_P_C = 0x01;
constexpr uint8_t CPU6502_P_Z = 0x02;
constexpr uint8_t CPU6502_P_I = 0x04;
constexpr uint8_t CPU6502_P_D = 0x08;
constexpr uint8_t CPU6502_P_B = 0x10;
constexpr uint8_t CPU6502_P_5 = 0x20;
constexpr uint8_t CPU6502_P_V = 0x40;
constexpr uint8_t CPU6502_P_N = 0x80;

// Interrupt-timing bits of the last-opcode word (the same for every CPU).
constexpr uint32_t CPU6502_OPINFO_DELAYS_INTERRUPT = 0x100;
constexpr uint32_t CPU6502_OPINFO_SETS_I = 0x200;
constexpr uint32_t CPU6502_OPINFO_CLEARS_I = 0x400;

// What the BRK hook decided.
enum { CPU6502_BRK_REAL = 0, CPU6502_BRK_DONE = 1, CPU6502_BRK_REPLACE = 2 };

// The highest address the page tables take: page $100 is the guard page.
constexpr uint32_t CPU6502_GUARD_END = 0x100ff;

// --- status byte

CPU6502_INLINE uint8_t cpu6502_compose_status(const CpuRegs6502 &r)
{
    return static_cast<uint8_t>(r.p | (r.n_source & 0x80) | CPU6502_P_5 | (r.z_source ? 0 : CPU6502_P_Z));
}

CPU6502_INLINE void cpu6502_decompose_status(CpuRegs6502 &r, uint8_t s)
{
    r.p = s & 0x7d;
    r.n_source = s;
    r.z_source = (s & CPU6502_P_Z) ? 0 : 1;
}

// Opcodes with a two-byte address operand: a fetch through the page tables
// reads their third byte too. JSR reads its high byte itself, last.
constexpr bool cpu6502_has_abs_operand(uint32_t opcode)
{
    return (opcode & 0x0c) == 0x0c || (opcode & 0x1d) == 0x19;
}

// Addresses formed from PC may pass the guard page when straight-line code
// runs on past $100FF; the real CPU's 16-bit PC is at the same byte then.
CPU6502_INLINE uint32_t cpu6502_wrap_past_guard(uint32_t addr)
{
    return addr <= CPU6502_GUARD_END ? addr : (addr & 0xffff);
}

// --- stack: direct host memory, SP wrapping within the page

template <class T> CPU6502_INLINE void cpu6502_push(T &t, CpuRegs6502 &r, uint8_t value)
{
    t.stack_page()[r.sp] = value;
    r.sp = static_cast<uint8_t>(r.sp - 1);
}

template <class T> CPU6502_INLINE uint8_t cpu6502_pull(T &t, CpuRegs6502 &r)
{
    r.sp = static_cast<uint8_t>(r.sp + 1);
    return t.stack_page()[r.sp];
}

// The IRQ/NMI entry: pushes PC and the status with B clear, sets I, reads
// the vector through the page tables high byte first, then counts 7 cycles.
template <class T> CPU6502_INLINE void cpu6502_take_interrupt(T &t, CpuRegs6502 &r, uint32_t vector)
{
    r.p &= static_cast<uint8_t>(~CPU6502_P_B);
    cpu6502_push(t, r, static_cast<uint8_t>(r.pc >> 8));
    cpu6502_push(t, r, static_cast<uint8_t>(r.pc));
    cpu6502_push(t, r, cpu6502_compose_status(r));
    r.p |= CPU6502_P_I;
    uint32_t hi = t.read(vector + 1);
    uint32_t lo = t.read(vector);
    t.jump(r, lo | (hi << 8));
    t.opinfo() = 0;
    t.clk_add(7);
}

// --- interrupts during BRK
//
// BRK runs the interrupt sequence with B set, and the NMOS 6502 chooses the
// vector as it goes: an NMI due by the cycle of the low vector byte fetch
// (its edge two cycles before that or earlier, so from the cycle before BRK
// to BRK's fourth cycle; an earlier one is taken before BRK) takes the fetch
// over.
// BRK's pushes stand (PC + 2, the status with B set), the NMI vector is
// read, the NMI is used up, and BRK's own handler does not run. An IRQ in
// that window lands on $FFFE, BRK's own vector, and its level is taken once
// I is clear again. An NMI seen later than that but by the end of BRK waits
// for the handler's first instruction: the sequence does not poll at its
// end. fetch_clk is the clock of the low vector byte fetch, the status the
// CPU's own.
CPU6502_INLINE uint32_t cpu6502_brk_vector(InterruptStatus *status, uint32_t fetch_clk)
{
    if (!(status->pending & IK_NMI)) {
        return 0xfffe;
    }
    if (fetch_clk >= status->nmi_clk + 2) {
        status->pending &= ~static_cast<uint32_t>(IK_NMI);
        if (status->nmi_hook) {
            status->nmi_hook();
        }
        return 0xfffa;
    }
    // due at the high vector byte or at the end of BRK: now one cycle after
    // the end, so the first instruction of the handler runs before it
    if (fetch_clk >= status->nmi_clk) {
        status->nmi_clk = fetch_clk + 1;
    }
    return 0xfffe;
}

// --- flags

template <class T> CPU6502_INLINE void cpu6502_set_v(T &t, CpuRegs6502 &r, bool v)
{
    if (v) {
        r.p |= CPU6502_P_V;
    } else {
        if constexpr (T::HAS_V_HOOKS) {
            t.v_clear(r);
        }
        r.p &= static_cast<uint8_t>(~CPU6502_P_V);
    }
}

CPU6502_INLINE void cpu6502_set_c(CpuRegs6502 &r, bool c)
{
    r.p = static_cast<uint8_t>((r.p & ~CPU6502_P_C) | (c ? CPU6502_P_C : 0));
}

CPU6502_INLINE void cpu6502_set_nz(CpuRegs6502 &r, uint8_t value)
{
    r.n_source = value;
    r.z_source = value;
}

// --- arithmetic

template <class T> CPU6502_INLINE void cpu6502_adc(T &t, CpuRegs6502 &r, uint8_t m)
{
    uint32_t a = r.a;
    uint32_t c = r.p & CPU6502_P_C;
    if (!(r.p & CPU6502_P_D)) {
        uint32_t sum = a + m + c;
        cpu6502_set_v(t, r, (~(a ^ m) & (a ^ sum) & 0x80) != 0);
        cpu6502_set_c(r, sum > 0xff);
        r.a = static_cast<uint8_t>(sum);
        cpu6502_set_nz(r, r.a);
        return;
    }
    // NMOS decimal mode: N and V come from the sum before the high-nibble
    // correction, Z from the plain binary sum
    uint32_t lo = (a & 0x0f) + (m & 0x0f) + c;
    if (lo > 9) {
        lo += 6;
    }
    uint32_t sum = (lo & 0x0f) + (a & 0xf0) + (m & 0xf0) + (lo > 0x0f ? 0x10 : 0);
    r.z_source = ((a + m + c) & 0xff) ? 1 : 0;
    r.n_source = static_cast<uint8_t>(sum & 0x80);
    cpu6502_set_v(t, r, ((a ^ sum) & ~(a ^ m) & 0x80) != 0);
    if ((sum & 0x1f0) > 0x90) {
        sum += 0x60;
    }
    cpu6502_set_c(r, (sum & 0xff0) > 0xf0);
    r.a = static_cast<uint8_t>(sum);
}

template <class T> CPU6502_INLINE void cpu6502_sbc(T &t, CpuRegs6502 &r, uint8_t m)
{
    uint32_t a = r.a;
    uint32_t borrow = (r.p & CPU6502_P_C) ? 0 : 1;
    uint32_t d = (a - m - borrow) & 0xffff;
    cpu6502_set_v(t, r, ((a ^ d) & (a ^ m) & 0x80) != 0);
    cpu6502_set_c(r, d < 0x100);
    cpu6502_set_nz(r, static_cast<uint8_t>(d));
    if (!(r.p & CPU6502_P_D)) {
        r.a = static_cast<uint8_t>(d);
        return;
    }
    // NMOS decimal mode: the flags are those of the binary difference
    int32_t lo
        = static_cast<int32_t>(a & 0x0f) - static_cast<int32_t>(m & 0x0f) - static_cast<int32_t>(borrow);
    int32_t hi = static_cast<int32_t>(a & 0xf0) - static_cast<int32_t>(m & 0xf0);
    int32_t result;
    if (lo & 0x10) {
        result = ((lo - 6) & 0x0f) | (hi - 0x10);
    } else {
        result = (lo & 0x0f) | hi;
    }
    if (result & 0x100) {
        result -= 0x60;
    }
    r.a = static_cast<uint8_t>(result);
}

CPU6502_INLINE void cpu6502_compare(CpuRegs6502 &r, uint8_t reg, uint8_t m)
{
    cpu6502_set_c(r, reg >= m);
    cpu6502_set_nz(r, static_cast<uint8_t>(reg - m));
}

template <class T> CPU6502_INLINE void cpu6502_bit(T &t, CpuRegs6502 &r, uint8_t m)
{
    r.n_source = m & 0x80;
    cpu6502_set_v(t, r, (m & 0x40) != 0);
    r.z_source = (r.a & m) ? 1 : 0;
}

CPU6502_INLINE void cpu6502_ora(CpuRegs6502 &r, uint8_t m)
{
    r.a |= m;
    cpu6502_set_nz(r, r.a);
}

CPU6502_INLINE void cpu6502_and(CpuRegs6502 &r, uint8_t m)
{
    r.a &= m;
    cpu6502_set_nz(r, r.a);
}

CPU6502_INLINE void cpu6502_eor(CpuRegs6502 &r, uint8_t m)
{
    r.a ^= m;
    cpu6502_set_nz(r, r.a);
}

CPU6502_INLINE uint8_t cpu6502_asl(CpuRegs6502 &r, uint8_t v)
{
    cpu6502_set_c(r, (v & 0x80) != 0);
    v = static_cast<uint8_t>(v << 1);
    cpu6502_set_nz(r, v);
    return v;
}

CPU6502_INLINE uint8_t cpu6502_lsr(CpuRegs6502 &r, uint8_t v)
{
    cpu6502_set_c(r, (v & 0x01) != 0);
    v = static_cast<uint8_t>(v >> 1);
    cpu6502_set_nz(r, v);
    return v;
}

CPU6502_INLINE uint8_t cpu6502_rol(CpuRegs6502 &r, uint8_t v)
{
    uint8_t out = static_cast<uint8_t>((v << 1) | (r.p & CPU6502_P_C));
    cpu6502_set_c(r, (v & 0x80) != 0);
    cpu6502_set_nz(r, out);
    return out;
}

CPU6502_INLINE uint8_t cpu6502_ror(CpuRegs6502 &r, uint8_t v)
{
    uint8_t out = static_cast<uint8_t>((v >> 1) | ((r.p & CPU6502_P_C) << 7));
    cpu6502_set_c(r, (v & 0x01) != 0);
    cpu6502_set_nz(r, out);
    return out;
}

CPU6502_INLINE uint8_t cpu6502_inc(CpuRegs6502 &r, uint8_t v)
{
    v = static_cast<uint8_t>(v + 1);
    cpu6502_set_nz(r, v);
    return v;
}

CPU6502_INLINE uint8_t cpu6502_dec(CpuRegs6502 &r, uint8_t v)
{
    v = static_cast<uint8_t>(v - 1);
    cpu6502_set_nz(r, v);
    return v;
}

template <class T> CPU6502_INLINE void cpu6502_arr(T &t, CpuRegs6502 &r, uint8_t m)
{
    uint32_t v = r.a & m;
    uint32_t c = r.p & CPU6502_P_C;
    if (!(r.p & CPU6502_P_D)) {
        v = (v | (c << 8)) >> 1;
        cpu6502_set_nz(r, static_cast<uint8_t>(v));
        cpu6502_set_c(r, (v & 0x40) != 0);
        cpu6502_set_v(t, r, ((v >> 6) ^ (v >> 5)) & 1);
        r.a = static_cast<uint8_t>(v);
        return;
    }
    uint32_t u = (v | (c << 8)) >> 1;
    r.n_source = c ? 0x80 : 0;
    r.z_source = u ? 1 : 0;
    cpu6502_set_v(t, r, ((u ^ v) & 0x40) != 0);
    if ((v & 0x0f) + (v & 0x01) > 5) {
        u = (u & 0xf0) | ((u + 6) & 0x0f);
    }
    if ((v & 0xf0) + (v & 0x10) > 0x50) {
        u = (u & 0x0f) | ((u + 0x60) & 0xf0);
        cpu6502_set_c(r, true);
    } else {
        cpu6502_set_c(r, false);
    }
    r.a = static_cast<uint8_t>(u);
}

// The operations of the read-modify-write instructions. They are function
// objects that get the registers as an argument: a lambda capturing them by
// reference would keep the compiler from holding them in host registers.
struct Cpu6502Asl {
    template <class T> CPU6502_INLINE uint8_t operator()(T &, CpuRegs6502 &r, uint8_t v) const
    {
        return cpu6502_asl(r, v);
    }
};
struct Cpu6502Lsr {
    template <class T> CPU6502_INLINE uint8_t operator()(T &, CpuRegs6502 &r, uint8_t v) const
    {
        return cpu6502_lsr(r, v);
    }
};
struct Cpu6502Rol {
    template <class T> CPU6502_INLINE uint8_t operator()(T &, CpuRegs6502 &r, uint8_t v) const
    {
        return cpu6502_rol(r, v);
    }
};
struct Cpu6502Ror {
    template <class T> CPU6502_INLINE uint8_t operator()(T &, CpuRegs6502 &r, uint8_t v) const
    {
        return cpu6502_ror(r, v);
    }
};
struct Cpu6502Inc {
    template <class T> CPU6502_INLINE uint8_t operator()(T &, CpuRegs6502 &r, uint8_t v) const
    {
        return cpu6502_inc(r, v);
    }
};
struct Cpu6502Dec {
    template <class T> CPU6502_INLINE uint8_t operator()(T &, CpuRegs6502 &r, uint8_t v) const
    {
        return cpu6502_dec(r, v);
    }
};
struct Cpu6502Slo {
    template <class T> CPU6502_INLINE uint8_t operator()(T &, CpuRegs6502 &r, uint8_t v) const
    {
        v = cpu6502_asl(r, v);
        cpu6502_ora(r, v);
        return v;
    }
};
struct Cpu6502Rla {
    template <class T> CPU6502_INLINE uint8_t operator()(T &, CpuRegs6502 &r, uint8_t v) const
    {
        v = cpu6502_rol(r, v);
        cpu6502_and(r, v);
        return v;
    }
};
struct Cpu6502Sre {
    template <class T> CPU6502_INLINE uint8_t operator()(T &, CpuRegs6502 &r, uint8_t v) const
    {
        v = cpu6502_lsr(r, v);
        cpu6502_eor(r, v);
        return v;
    }
};
struct Cpu6502Rra {
    template <class T> CPU6502_INLINE uint8_t operator()(T &t, CpuRegs6502 &r, uint8_t v) const
    {
        v = cpu6502_ror(r, v);
        cpu6502_adc(t, r, v);
        return v;
    }
};
struct Cpu6502Dcp {
    template <class T> CPU6502_INLINE uint8_t operator()(T &, CpuRegs6502 &r, uint8_t v) const
    {
        v = static_cast<uint8_t>(v - 1);
        cpu6502_compare(r, r.a, v);
        return v;
    }
};
struct Cpu6502Isb {
    template <class T> CPU6502_INLINE uint8_t operator()(T &t, CpuRegs6502 &r, uint8_t v) const
    {
        v = static_cast<uint8_t>(v + 1);
        cpu6502_sbc(t, r, v);
        return v;
    }
};

// --- addressing modes
//
// Each helper makes the accesses of its row at their cycles and leaves the
// clock at the end of the instruction.

// Absolute indexed: the unfixed address is what the CPU puts on the bus
// before the carry reaches the high byte.
CPU6502_INLINE uint32_t cpu6502_unfixed(uint32_t base, uint32_t index)
{
    return (base & 0xff00) | ((base + index) & 0xff);
}

CPU6502_INLINE bool cpu6502_crosses(uint32_t base, uint32_t index)
{
    return (base & 0xff) + index > 0xff;
}

template <class T> CPU6502_INLINE uint8_t cpu6502_rd_imm(T &t, uint32_t op1)
{
    t.clk_add(2);
    return static_cast<uint8_t>(op1);
}

template <class T> CPU6502_INLINE uint8_t cpu6502_rd_zp(T &t, uint32_t op1)
{
    uint8_t v = t.zero_read(op1);
    t.clk_add(3);
    return v;
}

template <class T> CPU6502_INLINE uint8_t cpu6502_rd_zpi(T &t, uint32_t op1, uint8_t index)
{
    uint8_t v = t.zero_read((op1 + index) & 0xff);
    t.clk_add(4);
    return v;
}

template <class T> CPU6502_INLINE uint8_t cpu6502_rd_abs(T &t, uint32_t addr)
{
    t.clk_add(3);
    uint8_t v = t.read(addr);
    t.clk_add(1);
    return v;
}

// Indexed read whose first access comes at +k (3 for abs,X/Y, 4 for (zp),Y).
template <class T> CPU6502_INLINE uint8_t cpu6502_rd_indexed(T &t, uint32_t base, uint8_t index, uint32_t k)
{
    uint32_t addr = base + index;
    t.clk_add(k);
    if (cpu6502_crosses(base, index)) {
        t.read(cpu6502_unfixed(base, index));
        t.clk_add(1);
    }
    uint8_t v = t.read(addr);
    t.clk_add(1);
    return v;
}

template <class T> CPU6502_INLINE uint32_t cpu6502_ptr_izx(T &t, uint32_t op1, uint8_t x)
{
    uint32_t lo = t.zero_read((op1 + x) & 0xff);
    uint32_t hi = t.zero_read((op1 + x + 1) & 0xff);
    return lo | (hi << 8);
}

template <class T> CPU6502_INLINE uint32_t cpu6502_ptr_izy(T &t, uint32_t op1)
{
    uint32_t lo = t.zero_read(op1);
    uint32_t hi = t.zero_read((op1 + 1) & 0xff);
    return lo | (hi << 8);
}

template <class T> CPU6502_INLINE uint8_t cpu6502_rd_izx(T &t, uint32_t op1, uint8_t x)
{
    uint32_t addr = cpu6502_ptr_izx(t, op1, x);
    t.clk_add(5);
    uint8_t v = t.read(addr);
    t.clk_add(1);
    return v;
}

template <class T> CPU6502_INLINE uint8_t cpu6502_rd_izy(T &t, uint32_t op1, uint8_t y)
{
    return cpu6502_rd_indexed(t, cpu6502_ptr_izy(t, op1), y, 4);
}

template <class T> CPU6502_INLINE void cpu6502_st_zp(T &t, uint32_t addr, uint8_t v)
{
    t.clk_add(3);
    t.zero_store(addr, v);
}

template <class T> CPU6502_INLINE void cpu6502_st_zpi(T &t, uint32_t op1, uint8_t index, uint8_t v)
{
    t.clk_add(4);
    t.zero_store((op1 + index) & 0xff, v);
}

template <class T> CPU6502_INLINE void cpu6502_st_abs(T &t, uint32_t addr, uint8_t v)
{
    t.clk_add(4);
    t.store(addr, v);
}

// Indexed store: the unfixed address is always read first, crossing or not.
template <class T>
CPU6502_INLINE void cpu6502_st_indexed(T &t, uint32_t base, uint8_t index, uint32_t k, uint8_t v)
{
    t.clk_add(k);
    t.read(cpu6502_unfixed(base, index));
    t.clk_add(2);
    t.store(base + index, v);
}

template <class T> CPU6502_INLINE void cpu6502_st_izx(T &t, uint32_t op1, uint8_t x, uint8_t v)
{
    uint32_t addr = cpu6502_ptr_izx(t, op1, x);
    t.clk_add(6);
    t.store(addr, v);
}

template <class T> CPU6502_INLINE void cpu6502_rmw_store(T &t, uint32_t addr, uint8_t v)
{
    t.set_rmw(1);
    t.store(addr, v);
    t.set_rmw(0);
}

template <class T> CPU6502_INLINE void cpu6502_rmw_zero_store(T &t, uint32_t addr, uint8_t v)
{
    t.set_rmw(1);
    t.zero_store(addr, v);
    t.set_rmw(0);
}

template <class T, class F> CPU6502_INLINE void cpu6502_rmw_zp(T &t, CpuRegs6502 &r, uint32_t addr, F f)
{
    uint8_t v = f(t, r, t.zero_read(addr));
    t.clk_add(5);
    cpu6502_rmw_zero_store(t, addr, v);
}

template <class T, class F>
CPU6502_INLINE void cpu6502_rmw_zpx(T &t, CpuRegs6502 &r, uint32_t op1, uint8_t x, F f)
{
    uint32_t addr = (op1 + x) & 0xff;
    uint8_t v = f(t, r, t.zero_read(addr));
    t.clk_add(6);
    cpu6502_rmw_zero_store(t, addr, v);
}

template <class T, class F> CPU6502_INLINE void cpu6502_rmw_abs(T &t, CpuRegs6502 &r, uint32_t addr, F f)
{
    t.clk_add(3);
    uint8_t v = f(t, r, t.read(addr));
    t.clk_add(3);
    cpu6502_rmw_store(t, addr, v);
}

// Indexed read-modify-write: dummy read at +k, read at +k+1, store at +k+4.
template <class T, class F>
CPU6502_INLINE void cpu6502_rmw_indexed(T &t, CpuRegs6502 &r, uint32_t base, uint8_t index, uint32_t k, F f)
{
    uint32_t addr = base + index;
    t.clk_add(k);
    t.read(cpu6502_unfixed(base, index));
    t.clk_add(1);
    uint8_t v = f(t, r, t.read(addr));
    t.clk_add(3);
    cpu6502_rmw_store(t, addr, v);
}

template <class T, class F>
CPU6502_INLINE void cpu6502_rmw_izx(T &t, CpuRegs6502 &r, uint32_t op1, uint8_t x, F f)
{
    uint32_t addr = cpu6502_ptr_izx(t, op1, x);
    t.clk_add(5);
    uint8_t v = f(t, r, t.read(addr));
    t.clk_add(3);
    cpu6502_rmw_store(t, addr, v);
}

// SHA, SHS, SHX, SHY: value AND (high + 1); a page crossing puts the value
// into the high byte of the address.
template <class T>
CPU6502_INLINE void cpu6502_sh_store(T &t, uint32_t base, uint8_t index, uint32_t k, uint8_t reg,
                                     uint32_t high)
{
    uint32_t addr = base + index;
    uint8_t v = static_cast<uint8_t>(reg & (high + 1));
    if (cpu6502_crosses(base, index)) {
        addr = (static_cast<uint32_t>(v) << 8) | (addr & 0xff);
    }
    t.clk_add(k);
    t.read(cpu6502_unfixed(base, index));
    t.clk_add(2);
    t.store(addr, v);
}

// --- control flow

template <class T> CPU6502_INLINE void cpu6502_branch(T &t, CpuRegs6502 &r, bool taken, uint32_t op1)
{
    r.pc += 2;
    t.clk_add(2);
    if (!taken) {
        return;
    }
    uint32_t target = r.pc + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(op1)));
    t.read(cpu6502_wrap_past_guard(r.pc));
    t.clk_add(1);
    if ((r.pc ^ target) >> 8) {
        t.read((r.pc & 0xff00) | (target & 0xff));
        t.clk_add(1);
    } else {
        t.opinfo() |= CPU6502_OPINFO_DELAYS_INTERRUPT;
    }
    t.jump(r, target & 0xffff);
}

// --- the instruction set

// Runs one instruction whose opcode and following two bytes were fetched.
template <class T>
CPU6502_INLINE void cpu6502_execute(T &t, CpuRegs6502 &r, uint32_t opcode, uint32_t op1, uint32_t op2)
{
redispatch:
    const uint32_t abs = op1 | (op2 << 8);

    switch (opcode) {

    // --- BRK and the JAM opcodes

    case 0x00: {
        uint32_t replacement = 0;
        int how = t.brk(r, &replacement);
        if (how == CPU6502_BRK_REPLACE) {
            opcode = replacement & 0xff;
            op1 = (replacement >> 8) & 0xff;
            op2 = (replacement >> 16) & 0xff;
            goto redispatch;
        }
        if (how == CPU6502_BRK_DONE) {
            break;
        }
        uint32_t ret = r.pc + 2;
        r.p |= CPU6502_P_B;
        cpu6502_push(t, r, static_cast<uint8_t>(ret >> 8));
        cpu6502_push(t, r, static_cast<uint8_t>(ret));
        cpu6502_push(t, r, cpu6502_compose_status(r));
        r.p |= CPU6502_P_I;
        uint32_t vector = 0xfffe;
        if constexpr (requires { t.brk_vector(); }) {
            vector = t.brk_vector();
        }
        uint32_t hi = t.read(vector + 1);
        uint32_t lo = t.read(vector);
        t.jump(r, lo | (hi << 8));
        break;
    }

    case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52:
    case 0x62: case 0x72: case 0x92: case 0xb2: case 0xd2: case 0xf2:
        t.jam(r);
        break;

    // --- ORA, AND, EOR, ADC, LDA, CMP, SBC

    case 0x01: cpu6502_ora(r, cpu6502_rd_izx(t, op1, r.x)); r.pc += 2; break;
    case 0x05: cpu6502_ora(r, cpu6502_rd_zp(t, op1)); r.pc += 2; break;
    case 0x09: cpu6502_ora(r, cpu6502_rd_imm(t, op1)); r.pc += 2; break;
    case 0x0d: cpu6502_ora(r, cpu6502_rd_abs(t, abs)); r.pc += 3; break;
    case 0x11: cpu6502_ora(r, cpu6502_rd_izy(t, op1, r.y)); r.pc += 2; break;
    case 0x15: cpu6502_ora(r, cpu6502_rd_zpi(t, op1, r.x)); r.pc += 2; break;
    case 0x19: cpu6502_ora(r, cpu6502_rd_indexed(t, abs, r.y, 3)); r.pc += 3; break;
    case 0x1d: cpu6502_ora(r, cpu6502_rd_indexed(t, abs, r.x, 3)); r.pc += 3; break;

    case 0x21: cpu6502_and(r, cpu6502_rd_izx(t, op1, r.x)); r.pc += 2; break;
    case 0x25: cpu6502_and(r, cpu6502_rd_zp(t, op1)); r.pc += 2; break;
    case 0x29: cpu6502_and(r, cpu6502_rd_imm(t, op1)); r.pc += 2; break;
    case 0x2d: cpu6502_and(r, cpu6502_rd_abs(t, abs)); r.pc += 3; break;
    case 0x31: cpu6502_and(r, cpu6502_rd_izy(t, op1, r.y)); r.pc += 2; break;
    case 0x35: cpu6502_and(r, cpu6502_rd_zpi(t, op1, r.x)); r.pc += 2; break;
    case 0x39: cpu6502_and(r, cpu6502_rd_indexed(t, abs, r.y, 3)); r.pc += 3; break;
    case 0x3d: cpu6502_and(r, cpu6502_rd_indexed(t, abs, r.x, 3)); r.pc += 3; break;

    case 0x41: cpu6502_eor(r, cpu6502_rd_izx(t, op1, r.x)); r.pc += 2; break;
    case 0x45: cpu6502_eor(r, cpu6502_rd_zp(t, op1)); r.pc += 2; break;
    case 0x49: cpu6502_eor(r, cpu6502_rd_imm(t, op1)); r.pc += 2; break;
    case 0x4d: cpu6502_eor(r, cpu6502_rd_abs(t, abs)); r.pc += 3; break;
    case 0x51: cpu6502_eor(r, cpu6502_rd_izy(t, op1, r.y)); r.pc += 2; break;
    case 0x55: cpu6502_eor(r, cpu6502_rd_zpi(t, op1, r.x)); r.pc += 2; break;
    case 0x59: cpu6502_eor(r, cpu6502_rd_indexed(t, abs, r.y, 3)); r.pc += 3; break;
    case 0x5d: cpu6502_eor(r, cpu6502_rd_indexed(t, abs, r.x, 3)); r.pc += 3; break;

    case 0x61: cpu6502_adc(t, r, cpu6502_rd_izx(t, op1, r.x)); r.pc += 2; break;
    case 0x65: cpu6502_adc(t, r, cpu6502_rd_zp(t, op1)); r.pc += 2; break;
    case 0x69: cpu6502_adc(t, r, cpu6502_rd_imm(t, op1)); r.pc += 2; break;
    case 0x6d: cpu6502_adc(t, r, cpu6502_rd_abs(t, abs)); r.pc += 3; break;
    case 0x71: cpu6502_adc(t, r, cpu6502_rd_izy(t, op1, r.y)); r.pc += 2; break;
    case 0x75: cpu6502_adc(t, r, cpu6502_rd_zpi(t, op1, r.x)); r.pc += 2; break;
    case 0x79: cpu6502_adc(t, r, cpu6502_rd_indexed(t, abs, r.y, 3)); r.pc += 3; break;
    case 0x7d: cpu6502_adc(t, r, cpu6502_rd_indexed(t, abs, r.x, 3)); r.pc += 3; break;

    case 0xa1: r.a = cpu6502_rd_izx(t, op1, r.x); cpu6502_set_nz(r, r.a); r.pc += 2; break;
    case 0xa5: r.a = cpu6502_rd_zp(t, op1); cpu6502_set_nz(r, r.a); r.pc += 2; break;
    case 0xa9: r.a = cpu6502_rd_imm(t, op1); cpu6502_set_nz(r, r.a); r.pc += 2; break;
    case 0xad: r.a = cpu6502_rd_abs(t, abs); cpu6502_set_nz(r, r.a); r.pc += 3; break;
    case 0xb1: r.a = cpu6502_rd_izy(t, op1, r.y); cpu6502_set_nz(r, r.a); r.pc += 2; break;
    case 0xb5: r.a = cpu6502_rd_zpi(t, op1, r.x); cpu6502_set_nz(r, r.a); r.pc += 2; break;
    case 0xb9: r.a = cpu6502_rd_indexed(t, abs, r.y, 3); cpu6502_set_nz(r, r.a); r.pc += 3; break;
    case 0xbd: r.a = cpu6502_rd_indexed(t, abs, r.x, 3); cpu6502_set_nz(r, r.a); r.pc += 3; break;

    case 0xc1: cpu6502_compare(r, r.a, cpu6502_rd_izx(t, op1, r.x)); r.pc += 2; break;
    case 0xc5: cpu6502_compare(r, r.a, cpu6502_rd_zp(t, op1)); r.pc += 2; break;
    case 0xc9: cpu6502_compare(r, r.a, cpu6502_rd_imm(t, op1)); r.pc += 2; break;
    case 0xcd: cpu6502_compare(r, r.a, cpu6502_rd_abs(t, abs)); r.pc += 3; break;
    case 0xd1: cpu6502_compare(r, r.a, cpu6502_rd_izy(t, op1, r.y)); r.pc += 2; break;
    case 0xd5: cpu6502_compare(r, r.a, cpu6502_rd_zpi(t, op1, r.x)); r.pc += 2; break;
    case 0xd9: cpu6502_compare(r, r.a, cpu6502_rd_indexed(t, abs, r.y, 3)); r.pc += 3; break;
    case 0xdd: cpu6502_compare(r, r.a, cpu6502_rd_indexed(t, abs, r.x, 3)); r.pc += 3; break;

    case 0xe1: cpu6502_sbc(t, r, cpu6502_rd_izx(t, op1, r.x)); r.pc += 2; break;
    case 0xe5: cpu6502_sbc(t, r, cpu6502_rd_zp(t, op1)); r.pc += 2; break;
    case 0xe9: // SBC #
    case 0xeb: // USBC #
        cpu6502_sbc(t, r, cpu6502_rd_imm(t, op1)); r.pc += 2; break;
    case 0xed: cpu6502_sbc(t, r, cpu6502_rd_abs(t, abs)); r.pc += 3; break;
    case 0xf1: cpu6502_sbc(t, r, cpu6502_rd_izy(t, op1, r.y)); r.pc += 2; break;
    case 0xf5: cpu6502_sbc(t, r, cpu6502_rd_zpi(t, op1, r.x)); r.pc += 2; break;
    case 0xf9: cpu6502_sbc(t, r, cpu6502_rd_indexed(t, abs, r.y, 3)); r.pc += 3; break;
    case 0xfd: cpu6502_sbc(t, r, cpu6502_rd_indexed(t, abs, r.x, 3)); r.pc += 3; break;

    // --- STA, STX, STY, SAX

    case 0x81: cpu6502_st_izx(t, op1, r.x, r.a); r.pc += 2; break;
    case 0x85: cpu6502_st_zp(t, op1, r.a); r.pc += 2; break;
    case 0x8d: cpu6502_st_abs(t, abs, r.a); r.pc += 3; break;
    case 0x91: cpu6502_st_indexed(t, cpu6502_ptr_izy(t, op1), r.y, 4, r.a); r.pc += 2; break;
    case 0x95: cpu6502_st_zpi(t, op1, r.x, r.a); r.pc += 2; break;
    case 0x99: cpu6502_st_indexed(t, abs, r.y, 3, r.a); r.pc += 3; break;
    case 0x9d: cpu6502_st_indexed(t, abs, r.x, 3, r.a); r.pc += 3; break;

    case 0x86: cpu6502_st_zp(t, op1, r.x); r.pc += 2; break;
    case 0x8e: cpu6502_st_abs(t, abs, r.x); r.pc += 3; break;
    case 0x96: cpu6502_st_zpi(t, op1, r.y, r.x); r.pc += 2; break;

    case 0x84: cpu6502_st_zp(t, op1, r.y); r.pc += 2; break;
    case 0x8c: cpu6502_st_abs(t, abs, r.y); r.pc += 3; break;
    case 0x94: cpu6502_st_zpi(t, op1, r.x, r.y); r.pc += 2; break;

    case 0x83: cpu6502_st_izx(t, op1, r.x, static_cast<uint8_t>(r.a & r.x)); r.pc += 2; break;
    case 0x87: cpu6502_st_zp(t, op1, static_cast<uint8_t>(r.a & r.x)); r.pc += 2; break;
    case 0x8f: cpu6502_st_abs(t, abs, static_cast<uint8_t>(r.a & r.x)); r.pc += 3; break;
    case 0x97: cpu6502_st_zpi(t, op1, r.y, static_cast<uint8_t>(r.a & r.x)); r.pc += 2; break;

    // --- LDX, LDY, LAX, LAS

    case 0xa2: r.x = cpu6502_rd_imm(t, op1); cpu6502_set_nz(r, r.x); r.pc += 2; break;
    case 0xa6: r.x = cpu6502_rd_zp(t, op1); cpu6502_set_nz(r, r.x); r.pc += 2; break;
    case 0xae: r.x = cpu6502_rd_abs(t, abs); cpu6502_set_nz(r, r.x); r.pc += 3; break;
    case 0xb6: r.x = cpu6502_rd_zpi(t, op1, r.y); cpu6502_set_nz(r, r.x); r.pc += 2; break;
    case 0xbe: r.x = cpu6502_rd_indexed(t, abs, r.y, 3); cpu6502_set_nz(r, r.x); r.pc += 3; break;

    case 0xa0: r.y = cpu6502_rd_imm(t, op1); cpu6502_set_nz(r, r.y); r.pc += 2; break;
    case 0xa4: r.y = cpu6502_rd_zp(t, op1); cpu6502_set_nz(r, r.y); r.pc += 2; break;
    case 0xac: r.y = cpu6502_rd_abs(t, abs); cpu6502_set_nz(r, r.y); r.pc += 3; break;
    case 0xb4: r.y = cpu6502_rd_zpi(t, op1, r.x); cpu6502_set_nz(r, r.y); r.pc += 2; break;
    case 0xbc: r.y = cpu6502_rd_indexed(t, abs, r.x, 3); cpu6502_set_nz(r, r.y); r.pc += 3; break;

    case 0xa3: r.a = r.x = cpu6502_rd_izx(t, op1, r.x); cpu6502_set_nz(r, r.a); r.pc += 2; break;
    case 0xa7: r.a = r.x = cpu6502_rd_zp(t, op1); cpu6502_set_nz(r, r.a); r.pc += 2; break;
    case 0xaf: r.a = r.x = cpu6502_rd_abs(t, abs); cpu6502_set_nz(r, r.a); r.pc += 3; break;
    case 0xb3: r.a = r.x = cpu6502_rd_izy(t, op1, r.y); cpu6502_set_nz(r, r.a); r.pc += 2; break;
    case 0xb7: r.a = r.x = cpu6502_rd_zpi(t, op1, r.y); cpu6502_set_nz(r, r.a); r.pc += 2; break;
    case 0xbf: r.a = r.x = cpu6502_rd_indexed(t, abs, r.y, 3); cpu6502_set_nz(r, r.a); r.pc += 3; break;

    case 0xbb: {
        uint8_t v = static_cast<uint8_t>(r.sp & cpu6502_rd_indexed(t, abs, r.y, 3));
        r.a = r.x = r.sp = v;
        cpu6502_set_nz(r, v);
        r.pc += 3;
        break;
    }

    // --- compares with X and Y, BIT

    case 0xe0: cpu6502_compare(r, r.x, cpu6502_rd_imm(t, op1)); r.pc += 2; break;
    case 0xe4: cpu6502_compare(r, r.x, cpu6502_rd_zp(t, op1)); r.pc += 2; break;
    case 0xec: cpu6502_compare(r, r.x, cpu6502_rd_abs(t, abs)); r.pc += 3; break;
    case 0xc0: cpu6502_compare(r, r.y, cpu6502_rd_imm(t, op1)); r.pc += 2; break;
    case 0xc4: cpu6502_compare(r, r.y, cpu6502_rd_zp(t, op1)); r.pc += 2; break;
    case 0xcc: cpu6502_compare(r, r.y, cpu6502_rd_abs(t, abs)); r.pc += 3; break;

    case 0x24: cpu6502_bit(t, r, cpu6502_rd_zp(t, op1)); r.pc += 2; break;
    case 0x2c: cpu6502_bit(t, r, cpu6502_rd_abs(t, abs)); r.pc += 3; break;

    // --- shifts, rotates, INC, DEC and their undocumented combinations

    case 0x0a: t.clk_add(2); r.a = cpu6502_asl(r, r.a); r.pc += 1; break;
    case 0x06: cpu6502_rmw_zp(t, r, op1, Cpu6502Asl{}); r.pc += 2; break;
    case 0x16: cpu6502_rmw_zpx(t, r, op1, r.x, Cpu6502Asl{}); r.pc += 2; break;
    case 0x0e: cpu6502_rmw_abs(t, r, abs, Cpu6502Asl{}); r.pc += 3; break;
    case 0x1e: cpu6502_rmw_indexed(t, r, abs, r.x, 3, Cpu6502Asl{}); r.pc += 3; break;

    case 0x2a: t.clk_add(2); r.a = cpu6502_rol(r, r.a); r.pc += 1; break;
    case 0x26: cpu6502_rmw_zp(t, r, op1, Cpu6502Rol{}); r.pc += 2; break;
    case 0x36: cpu6502_rmw_zpx(t, r, op1, r.x, Cpu6502Rol{}); r.pc += 2; break;
    case 0x2e: cpu6502_rmw_abs(t, r, abs, Cpu6502Rol{}); r.pc += 3; break;
    case 0x3e: cpu6502_rmw_indexed(t, r, abs, r.x, 3, Cpu6502Rol{}); r.pc += 3; break;

    case 0x4a: t.clk_add(2); r.a = cpu6502_lsr(r, r.a); r.pc += 1; break;
    case 0x46: cpu6502_rmw_zp(t, r, op1, Cpu6502Lsr{}); r.pc += 2; break;
    case 0x56: cpu6502_rmw_zpx(t, r, op1, r.x, Cpu6502Lsr{}); r.pc += 2; break;
    case 0x4e: cpu6502_rmw_abs(t, r, abs, Cpu6502Lsr{}); r.pc += 3; break;
    case 0x5e: cpu6502_rmw_indexed(t, r, abs, r.x, 3, Cpu6502Lsr{}); r.pc += 3; break;

    case 0x6a: t.clk_add(2); r.a = cpu6502_ror(r, r.a); r.pc += 1; break;
    case 0x66: cpu6502_rmw_zp(t, r, op1, Cpu6502Ror{}); r.pc += 2; break;
    case 0x76: cpu6502_rmw_zpx(t, r, op1, r.x, Cpu6502Ror{}); r.pc += 2; break;
    case 0x6e: cpu6502_rmw_abs(t, r, abs, Cpu6502Ror{}); r.pc += 3; break;
    case 0x7e: cpu6502_rmw_indexed(t, r, abs, r.x, 3, Cpu6502Ror{}); r.pc += 3; break;

    case 0xe6: cpu6502_rmw_zp(t, r, op1, Cpu6502Inc{}); r.pc += 2; break;
    case 0xf6: cpu6502_rmw_zpx(t, r, op1, r.x, Cpu6502Inc{}); r.pc += 2; break;
    case 0xee: cpu6502_rmw_abs(t, r, abs, Cpu6502Inc{}); r.pc += 3; break;
    case 0xfe: cpu6502_rmw_indexed(t, r, abs, r.x, 3, Cpu6502Inc{}); r.pc += 3; break;

    case 0xc6: cpu6502_rmw_zp(t, r, op1, Cpu6502Dec{}); r.pc += 2; break;
    case 0xd6: cpu6502_rmw_zpx(t, r, op1, r.x, Cpu6502Dec{}); r.pc += 2; break;
    case 0xce: cpu6502_rmw_abs(t, r, abs, Cpu6502Dec{}); r.pc += 3; break;
    case 0xde: cpu6502_rmw_indexed(t, r, abs, r.x, 3, Cpu6502Dec{}); r.pc += 3; break;

    case 0x07: cpu6502_rmw_zp(t, r, op1, Cpu6502Slo{}); r.pc += 2; break;
    case 0x17: cpu6502_rmw_zpx(t, r, op1, r.x, Cpu6502Slo{}); r.pc += 2; break;
    case 0x0f: cpu6502_rmw_abs(t, r, abs, Cpu6502Slo{}); r.pc += 3; break;
    case 0x1f: cpu6502_rmw_indexed(t, r, abs, r.x, 3, Cpu6502Slo{}); r.pc += 3; break;
    case 0x1b: cpu6502_rmw_indexed(t, r, abs, r.y, 3, Cpu6502Slo{}); r.pc += 3; break;
    case 0x03: cpu6502_rmw_izx(t, r, op1, r.x, Cpu6502Slo{}); r.pc += 2; break;
    case 0x13: cpu6502_rmw_indexed(t, r, cpu6502_ptr_izy(t, op1), r.y, 4, Cpu6502Slo{}); r.pc += 2; break;

    case 0x27: cpu6502_rmw_zp(t, r, op1, Cpu6502Rla{}); r.pc += 2; break;
    case 0x37: cpu6502_rmw_zpx(t, r, op1, r.x, Cpu6502Rla{}); r.pc += 2; break;
    case 0x2f: cpu6502_rmw_abs(t, r, abs, Cpu6502Rla{}); r.pc += 3; break;
    case 0x3f: cpu6502_rmw_indexed(t, r, abs, r.x, 3, Cpu6502Rla{}); r.pc += 3; break;
    case 0x3b: cpu6502_rmw_indexed(t, r, abs, r.y, 3, Cpu6502Rla{}); r.pc += 3; break;
    case 0x23: cpu6502_rmw_izx(t, r, op1, r.x, Cpu6502Rla{}); r.pc += 2; break;
    case 0x33: cpu6502_rmw_indexed(t, r, cpu6502_ptr_izy(t, op1), r.y, 4, Cpu6502Rla{}); r.pc += 2; break;

    case 0x47: cpu6502_rmw_zp(t, r, op1, Cpu6502Sre{}); r.pc += 2; break;
    case 0x57: cpu6502_rmw_zpx(t, r, op1, r.x, Cpu6502Sre{}); r.pc += 2; break;
    case 0x4f: cpu6502_rmw_abs(t, r, abs, Cpu6502Sre{}); r.pc += 3; break;
    case 0x5f: cpu6502_rmw_indexed(t, r, abs, r.x, 3, Cpu6502Sre{}); r.pc += 3; break;
    case 0x5b: cpu6502_rmw_indexed(t, r, abs, r.y, 3, Cpu6502Sre{}); r.pc += 3; break;
    case 0x43: cpu6502_rmw_izx(t, r, op1, r.x, Cpu6502Sre{}); r.pc += 2; break;
    case 0x53: cpu6502_rmw_indexed(t, r, cpu6502_ptr_izy(t, op1), r.y, 4, Cpu6502Sre{}); r.pc += 2; break;

    case 0x67: cpu6502_rmw_zp(t, r, op1, Cpu6502Rra{}); r.pc += 2; break;
    case 0x77: cpu6502_rmw_zpx(t, r, op1, r.x, Cpu6502Rra{}); r.pc += 2; break;
    case 0x6f: cpu6502_rmw_abs(t, r, abs, Cpu6502Rra{}); r.pc += 3; break;
    case 0x7f: cpu6502_rmw_indexed(t, r, abs, r.x, 3, Cpu6502Rra{}); r.pc += 3; break;
    case 0x7b: cpu6502_rmw_indexed(t, r, abs, r.y, 3, Cpu6502Rra{}); r.pc += 3; break;
    case 0x63: cpu6502_rmw_izx(t, r, op1, r.x, Cpu6502Rra{}); r.pc += 2; break;
    case 0x73: cpu6502_rmw_indexed(t, r, cpu6502_ptr_izy(t, op1), r.y, 4, Cpu6502Rra{}); r.pc += 2; break;

    case 0xc7: cpu6502_rmw_zp(t, r, op1, Cpu6502Dcp{}); r.pc += 2; break;
    case 0xd7: cpu6502_rmw_zpx(t, r, op1, r.x, Cpu6502Dcp{}); r.pc += 2; break;
    case 0xcf: cpu6502_rmw_abs(t, r, abs, Cpu6502Dcp{}); r.pc += 3; break;
    case 0xdf: cpu6502_rmw_indexed(t, r, abs, r.x, 3, Cpu6502Dcp{}); r.pc += 3; break;
    case 0xdb: cpu6502_rmw_indexed(t, r, abs, r.y, 3, Cpu6502Dcp{}); r.pc += 3; break;
    case 0xc3: cpu6502_rmw_izx(t, r, op1, r.x, Cpu6502Dcp{}); r.pc += 2; break;
    case 0xd3: cpu6502_rmw_indexed(t, r, cpu6502_ptr_izy(t, op1), r.y, 4, Cpu6502Dcp{}); r.pc += 2; break;

    case 0xe7: cpu6502_rmw_zp(t, r, op1, Cpu6502Isb{}); r.pc += 2; break;
    case 0xf7: cpu6502_rmw_zpx(t, r, op1, r.x, Cpu6502Isb{}); r.pc += 2; break;
    case 0xef: cpu6502_rmw_abs(t, r, abs, Cpu6502Isb{}); r.pc += 3; break;
    case 0xff: cpu6502_rmw_indexed(t, r, abs, r.x, 3, Cpu6502Isb{}); r.pc += 3; break;
    case 0xfb: cpu6502_rmw_indexed(t, r, abs, r.y, 3, Cpu6502Isb{}); r.pc += 3; break;
    case 0xe3: cpu6502_rmw_izx(t, r, op1, r.x, Cpu6502Isb{}); r.pc += 2; break;
    case 0xf3: cpu6502_rmw_indexed(t, r, cpu6502_ptr_izy(t, op1), r.y, 4, Cpu6502Isb{}); r.pc += 2; break;

    // --- undocumented immediate opcodes

    case 0x0b:
    case 0x2b: // ANC
        cpu6502_and(r, cpu6502_rd_imm(t, op1));
        cpu6502_set_c(r, (r.a & 0x80) != 0);
        r.pc += 2;
        break;
    case 0x4b: { // ASR
        uint8_t v = static_cast<uint8_t>(r.a & cpu6502_rd_imm(t, op1));
        r.a = cpu6502_lsr(r, v);
        r.pc += 2;
        break;
    }
    case 0x6b: cpu6502_arr(t, r, cpu6502_rd_imm(t, op1)); r.pc += 2; break;
    case 0x8b: // ANE
        r.a = static_cast<uint8_t>((r.a | 0xee) & r.x & cpu6502_rd_imm(t, op1));
        cpu6502_set_nz(r, r.a);
        r.pc += 2;
        break;
    case 0xab: // LXA
        r.a = r.x = static_cast<uint8_t>((r.a | 0xee) & cpu6502_rd_imm(t, op1));
        cpu6502_set_nz(r, r.a);
        r.pc += 2;
        break;
    case 0xcb: { // SBX
        uint32_t ax = r.a & r.x;
        uint32_t m = cpu6502_rd_imm(t, op1);
        cpu6502_set_c(r, ax >= m);
        r.x = static_cast<uint8_t>(ax - m);
        cpu6502_set_nz(r, r.x);
        r.pc += 2;
        break;
    }

    // --- SHA, SHS, SHX, SHY

    case 0x93: { // SHA (zp),Y
        uint32_t ptr = cpu6502_ptr_izy(t, op1);
        cpu6502_sh_store(t, ptr, r.y, 4, static_cast<uint8_t>(r.a & r.x), ptr >> 8);
        r.pc += 2;
        break;
    }
    case 0x9f: // SHA abs,Y
        cpu6502_sh_store(t, abs, r.y, 3, static_cast<uint8_t>(r.a & r.x), (abs + r.y) >> 8);
        r.pc += 3;
        break;
    case 0x9b: // SHS abs,Y
        cpu6502_sh_store(t, abs, r.y, 3, static_cast<uint8_t>(r.a & r.x), (abs + r.y) >> 8);
        r.sp = static_cast<uint8_t>(r.a & r.x);
        r.pc += 3;
        break;
    case 0x9c: // SHY abs,X
        cpu6502_sh_store(t, abs, r.x, 3, r.y, (abs + r.x) >> 8);
        r.pc += 3;
        break;
    case 0x9e: // SHX abs,Y
        cpu6502_sh_store(t, abs, r.y, 3, r.x, (abs + r.y) >> 8);
        r.pc += 3;
        break;

    // --- NOOPs

    case 0x1a: case 0x3a: case 0x5a: case 0x7a: case 0xda: case 0xfa: case 0xea:
        t.clk_add(2);
        r.pc += 1;
        break;
    case 0x80: case 0x82: case 0x89: case 0xc2: case 0xe2:
        t.clk_add(2);
        r.pc += 2;
        break;
    case 0x04: case 0x44: case 0x64:
        t.clk_add(3);
        r.pc += 2;
        break;
    case 0x14: case 0x34: case 0x54: case 0x74: case 0xd4: case 0xf4:
        t.clk_add(4);
        r.pc += 2;
        break;
    case 0x0c:
        cpu6502_rd_abs(t, abs);
        r.pc += 3;
        break;
    case 0x1c: case 0x3c: case 0x5c: case 0x7c: case 0xdc: case 0xfc:
        cpu6502_rd_indexed(t, abs, r.x, 3);
        r.pc += 3;
        break;

    // --- transfers, register increments, flags

    case 0xaa: t.clk_add(2); r.x = r.a; cpu6502_set_nz(r, r.x); r.pc += 1; break;
    case 0x8a: t.clk_add(2); r.a = r.x; cpu6502_set_nz(r, r.a); r.pc += 1; break;
    case 0xa8: t.clk_add(2); r.y = r.a; cpu6502_set_nz(r, r.y); r.pc += 1; break;
    case 0x98: t.clk_add(2); r.a = r.y; cpu6502_set_nz(r, r.a); r.pc += 1; break;
    case 0xba: t.clk_add(2); r.x = r.sp; cpu6502_set_nz(r, r.x); r.pc += 1; break;
    case 0x9a: t.clk_add(2); r.sp = r.x; r.pc += 1; break;

    case 0xe8: t.clk_add(2); r.x = cpu6502_inc(r, r.x); r.pc += 1; break;
    case 0xc8: t.clk_add(2); r.y = cpu6502_inc(r, r.y); r.pc += 1; break;
    case 0xca: t.clk_add(2); r.x = cpu6502_dec(r, r.x); r.pc += 1; break;
    case 0x88: t.clk_add(2); r.y = cpu6502_dec(r, r.y); r.pc += 1; break;

    case 0x18: t.clk_add(2); r.p &= static_cast<uint8_t>(~CPU6502_P_C); r.pc += 1; break;
    case 0x38: t.clk_add(2); r.p |= CPU6502_P_C; r.pc += 1; break;
    case 0xd8: t.clk_add(2); r.p &= static_cast<uint8_t>(~CPU6502_P_D); r.pc += 1; break;
    case 0xf8: t.clk_add(2); r.p |= CPU6502_P_D; r.pc += 1; break;
    case 0xb8: t.clk_add(2); cpu6502_set_v(t, r, false); r.pc += 1; break;
    case 0x58: // CLI
        t.clk_add(2);
        if (r.p & CPU6502_P_I) {
            t.opinfo() |= CPU6502_OPINFO_CLEARS_I;
        }
        r.p &= static_cast<uint8_t>(~CPU6502_P_I);
        r.pc += 1;
        break;
    case 0x78: // SEI
        t.clk_add(2);
        if (!(r.p & CPU6502_P_I)) {
            t.opinfo() |= CPU6502_OPINFO_SETS_I;
        }
        r.p |= CPU6502_P_I;
        r.pc += 1;
        break;

    // --- stack

    case 0x48: t.clk_add(3); cpu6502_push(t, r, r.a); r.pc += 1; break;
    case 0x08:
        if constexpr (T::HAS_V_HOOKS) {
            t.v_test(r);
        }
        t.clk_add(3);
        cpu6502_push(t, r, static_cast<uint8_t>(cpu6502_compose_status(r) | CPU6502_P_B));
        r.pc += 1;
        break;
    case 0x68:
        t.clk_add(4);
        r.a = cpu6502_pull(t, r);
        cpu6502_set_nz(r, r.a);
        r.pc += 1;
        break;
    case 0x28: { // PLP
        uint8_t s = cpu6502_pull(t, r);
        if ((r.p & CPU6502_P_I) && !(s & CPU6502_P_I)) {
            t.opinfo() |= CPU6502_OPINFO_CLEARS_I;
        } else if (!(r.p & CPU6502_P_I) && (s & CPU6502_P_I)) {
            t.opinfo() |= CPU6502_OPINFO_SETS_I;
        }
        t.clk_add(4);
        cpu6502_decompose_status(r, s);
        r.pc += 1;
        break;
    }

    // --- jumps, subroutines, returns

    case 0x4c:
        t.clk_add(3);
        t.jump(r, abs);
        break;
    case 0x6c: { // the NMOS page wrap of the pointer's high byte
        t.clk_add(3);
        uint32_t lo = t.read(abs);
        t.clk_add(1);
        uint32_t hi = t.read((abs & 0xff00) | ((abs + 1) & 0xff));
        t.clk_add(1);
        t.jump(r, lo | (hi << 8));
        break;
    }
    case 0x20: { // JSR pushes the address of its own last byte
        t.clk_add(5);
        uint32_t last = r.pc + 2;
        cpu6502_push(t, r, static_cast<uint8_t>(last >> 8));
        cpu6502_push(t, r, static_cast<uint8_t>(last));
        uint32_t hi = t.read(cpu6502_wrap_past_guard(last));
        t.clk_add(1);
        t.jump(r, op1 | (hi << 8));
        break;
    }
    case 0x60: { // RTS
        t.clk_add(5);
        uint32_t lo = cpu6502_pull(t, r);
        uint32_t hi = cpu6502_pull(t, r);
        uint32_t addr = lo | (hi << 8);
        t.read(addr);
        t.clk_add(1);
        t.jump(r, (addr + 1) & 0xffff);
        break;
    }
    case 0x40: { // RTI
        t.clk_add(6);
        cpu6502_decompose_status(r, cpu6502_pull(t, r));
        uint32_t lo = cpu6502_pull(t, r);
        uint32_t hi = cpu6502_pull(t, r);
        t.jump(r, lo | (hi << 8));
        break;
    }

    // --- branches

    case 0x10: cpu6502_branch(t, r, !(r.n_source & 0x80), op1); break;
    case 0x30: cpu6502_branch(t, r, (r.n_source & 0x80) != 0, op1); break;
    case 0x50:
        if constexpr (T::HAS_V_HOOKS) {
            t.v_test(r);
        }
        cpu6502_branch(t, r, !(r.p & CPU6502_P_V), op1);
        break;
    case 0x70:
        if constexpr (T::HAS_V_HOOKS) {
            t.v_test(r);
        }
        cpu6502_branch(t, r, (r.p & CPU6502_P_V) != 0, op1);
        break;
    case 0x90: cpu6502_branch(t, r, !(r.p & CPU6502_P_C), op1); break;
    case 0xb0: cpu6502_branch(t, r, (r.p & CPU6502_P_C) != 0, op1); break;
    case 0xd0: cpu6502_branch(t, r, r.z_source != 0, op1); break;
    case 0xf0: cpu6502_branch(t, r, r.z_source == 0, op1); break;

    default:
        // every one of the 256 opcodes has its case above
        __builtin_unreachable();
    }
}
