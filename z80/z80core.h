/*
 * The Z80 instruction set, written once and instantiated with a traits type
 * that gives the clock, memory and ports: the machine's Z80 (page tables,
 * the main clock) and flat-RAM runners for test programs.
 *
 * One call of z80core_step runs one instruction: the four bytes at PC are
 * read first (all at the instruction's start clock), then the handler adds
 * the instruction's T-states in pieces, so that every access is made when
 * the clock stands at its offset into the instruction.
 *
 * Flags of 8-bit results come from z80_szp_flags, which leaves bits 3 and 5
 * clear; R is never changed; HALT leaves PC on itself and repeats.
 *
 * The traits type T provides:
 *   void clk_add(uint32_t n)                  advance the clock
 *   uint8_t clk_low()                         low byte of the clock (LD A,R)
 *   uint32_t &opinfo()                        the last-opcode word
 *   uint8_t read(uint32_t addr)               addr 0-$FFFF
 *   void store(uint32_t addr, uint8_t value)
 *   uint8_t in(uint32_t port)                 the whole 16-bit port
 *   void out(uint32_t port, uint8_t value)
 * and may provide, where memory has no side effects:
 *   uint32_t fetch4(uint32_t pc)              the bytes at PC to PC + 3 (wrapping
 *                                             at $FFFF), the first in bits 0-7
 */
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes and executes Z80 instructions on a register block and a traits object that both belong
// to the caller. step() takes the instruction bytes and dispatches on the first one; the prefix
// bytes lead on to the CB, index and ED groups, which share the arithmetic, stack and register
// helpers with the plain opcodes. Each handler moves PC and the clock itself, since nothing after
// the dispatch does it. Flags come largely from tables computed at compile time. irq() belongs
// between two calls of step(), because it pushes the PC that the last instruction left.
#define Z80_INLINE inline __attribute__((always_inline))

// The flag code depends on these bit positions, not only on the names: overflow is worked out in
// bit 7 and shifted right by 5 to land on Z80_P, CCF moves Z80_C to Z80_H with a shift by 4, and
// daa() shifts C, H and N into index bits. Changing a value means changing those shifts too.
constexpr uint8_t Z80_C = 0x01;
constexpr uint8_t Z80_N = 0x02;
constexpr uint8_t Z80_P = 0x04;
constexpr uint8_t Z80_H = 0x10;
constexpr uint8_t Z80_Z = 0x40;
constexpr uint8_t Z80_S = 0x80;

// Bit of the last-opcode word set by DI and EI: the next pass takes no IRQ.
constexpr uint32_t Z80_OPINFO_NO_IRQ = 0x200;

// The live registers.
struct Z80State {
    // The order of the bytes is free, because reg() finds them with offsetof; their offsets must
    // only stay small enough for its 8-bit table.
    uint8_t a, f, b, c, d, e, h, l;
    uint8_t ixh, ixl, iyh, iyl;
    uint16_t sp;
    uint16_t pc;
    uint8_t i, r;
    uint8_t iff1, iff2, im;
    // The alternate set. ex_af() and exx() swap it with the main registers by value, so the main
    // names refer to the active set at all times.
    uint8_t a2, f2, b2, c2, d2, e2, h2, l2;
    // Length of the HALT that PC stands on (1, or 2 with a prefix) while
    // it repeats; 0 otherwise. An accepted interrupt returns past it.
    uint8_t halt_len;
};

// Each DAA table has 2048 entries: 256 values of A times the two states of C, H and N.
struct Z80Tables {
    uint8_t szp[256];
    uint8_t daa_result[2048];
    uint8_t daa_flags[2048];
};

// Fills the parity table first, because the DAA flags are looked up in it.
constexpr Z80Tables z80_make_tables()
{
    Z80Tables t{};
    for (int v = 0; v < 256; v++) {
        int ones = 0;
        for (int b = 0; b < 8; b++) {
            ones += (v >> b) & 1;
        }
        // Bit 0 of the count of ones decides parity: 0x03 has two ones, so P is set and the entry
        // is 0x04. Zero has none, which is even too, so its entry is 0x44, Z and P.
        t.szp[v] = static_cast<uint8_t>((v & 0x80) | (v == 0 ? 0x40 : 0) | ((ones & 1) ? 0 : 0x04));
    }
    // Each index is taken apart into A and the three flags, so the loop covers every state DAA can
    // meet, including those that no addition or subtraction leaves behind.
    for (int index = 0; index < 2048; index++) {
        int a = index & 0xff;
        int c = (index >> 8) & 1;
        int h = (index >> 9) & 1;
        int n = (index >> 10) & 1;
        int lo = a & 0x0f;
        int corr = 0;
        // The two digits are corrected independently, the upper one judged on the whole of A. With
        // A = 0x9A and no flags set, both tests hold and corr is 0x66; 0x9A + 0x66 is 0x100,
        // stored as 0x00 with carry set and flags 0x55.
        if (h || lo > 9) {
            corr |= 0x06;
        }
        if (c || a > 0x99) {
            corr |= 0x60;
        }
        // N selects the direction: after a subtraction the correction is taken away. The mask
        // drops the carry out of the sum, which is why the new carry is worked out separately from
        // the input.
        int res = (n ? a - corr : a + corr) & 0xff;
        int nc = (c || a > 0x99) ? 1 : 0;
        // After a subtraction H stays set only if taking 6 from the low digit borrows again, so
        // only for digits below 6. After an addition it tells whether the low digit had to be
        // corrected.
        int nh = n ? (h && lo < 6) : (lo > 9);
        t.daa_result[index] = static_cast<uint8_t>(res);
        // Unlike the plain parity table, DAA passes bits 3 and 5 of the result into F, hence the
        // 0x28.
        t.daa_flags[index] = static_cast<uint8_t>(t.szp[res] | (res & 0x28) | (nh ? 0x10 : 0) | (n ? 0x02 : 0) | nc);
    }
    return t;
}

// Being inline and constexpr, the tables are computed at compile time and are one object for all
// the sources that include this header.
inline constexpr Z80Tables z80_tables = z80_make_tables();

// S, Z and even parity of a byte; bits 3 and 5 always 0.
inline constexpr const uint8_t (&z80_szp_flags)[256] = z80_tables.szp;
// A second name bound to the same array, not a copy.
inline constexpr const uint8_t (&z80_szp_table)[256] = z80_tables.szp;
// DAA, indexed by A + 256 C + 512 H + 1024 N.
inline constexpr const uint8_t (&z80_daa_result)[2048] = z80_tables.daa_result;
inline constexpr const uint8_t (&z80_daa_flags)[2048] = z80_tables.daa_flags;
// These two are again further names for the DAA arrays above.
inline constexpr const uint8_t (&z80_daa_result_table)[2048] = z80_tables.daa_result;
inline constexpr const uint8_t (&z80_daa_flag_table)[2048] = z80_tables.daa_flags;

// Holds references only, so the state and the traits must outlive it. Whatever the caller writes
// to the state between two steps, such as a reset that sets PC to 0, takes effect at the next
// fetch. The member order matters, as callers initialise it with the state first and the traits
// second.
template <class T> struct Z80Core {
    Z80State &s;
    T &t;

    Z80_INLINE void clk(uint32_t n) { t.clk_add(n); }
    // Addresses are cut to 16 bits here, so callers may pass PC + 3 or SP + 1 as they are: 0xFFFF
    // + 1 reads address 0.
    Z80_INLINE uint8_t rd(uint32_t a) { return t.read(a & 0xffff); }
    Z80_INLINE void wr(uint32_t a, uint8_t v) { t.store(a & 0xffff, v); }

    Z80_INLINE uint32_t bc() const { return (s.b << 8) | s.c; }
    Z80_INLINE uint32_t de() const { return (s.d << 8) | s.e; }
    Z80_INLINE uint32_t hl() const { return (s.h << 8) | s.l; }
    // The casts keep 16 bits in all, so INC BC from 0xFFFF hands in 0x10000 and stores 0.
    Z80_INLINE void set_bc(uint32_t v) { s.b = static_cast<uint8_t>(v >> 8); s.c = static_cast<uint8_t>(v); }
    Z80_INLINE void set_de(uint32_t v) { s.d = static_cast<uint8_t>(v >> 8); s.e = static_cast<uint8_t>(v); }
    Z80_INLINE void set_hl(uint32_t v) { s.h = static_cast<uint8_t>(v >> 8); s.l = static_cast<uint8_t>(v); }
    Z80_INLINE void adv(uint32_t n) { s.pc = static_cast<uint16_t>(s.pc + n); }

    // --- 8-bit arithmetic
    Z80_INLINE void add8(uint32_t v, uint32_t carry)
    {
        // The sum is made in 32 bits, so bit 8 is the carry out. The table's parity is masked off
        // because P means signed overflow here: operands of equal sign with a result of the other
        // sign. 0x7F + 0x01 gives 0x80 with S, H and P, so F = 0x94.
        uint32_t a = s.a;
        uint32_t r = a + v + carry;
        s.f = static_cast<uint8_t>((z80_szp_flags[r & 0xff] & ~Z80_P) | ((a ^ v ^ r) & Z80_H)
                                   | (((~(a ^ v)) & (a ^ r) & 0x80) >> 5) | ((r >> 8) & 1));
        s.a = static_cast<uint8_t>(r);
    }
    // Returns the difference instead of storing it, so that CP can use it for the flags alone. SUB
    // and SBC assign the result to A themselves.
    Z80_INLINE uint8_t sub8(uint32_t v, uint32_t carry)
    {
        uint32_t a = s.a;
        // A borrow wraps the 32-bit value and so sets bit 8: 0x10 - 0x20 is 0xFFFFFFF0, giving the
        // result 0xF0 and F = 0x83, which is S, N and C.
        uint32_t r = a - v - carry;
        s.f = static_cast<uint8_t>((z80_szp_flags[r & 0xff] & ~Z80_P) | Z80_N | ((a ^ v ^ r) & Z80_H)
                                   | (((a ^ v) & (a ^ r) & 0x80) >> 5) | ((r >> 8) & 1));
        return static_cast<uint8_t>(r);
    }
    Z80_INLINE void alu(uint32_t op, uint32_t v)
    {
        // Bits 3 to 5 of the opcode select ADD, ADC, SUB, SBC, AND, XOR, OR and CP in that order.
        // Callers pass op >> 3 unmasked, and the mask here removes the upper bits.
        switch (op & 7) {
        case 0: add8(v, 0); break;
        case 1: add8(v, s.f & Z80_C); break;
        case 2: s.a = sub8(v, 0); break;
        case 3: s.a = sub8(v, s.f & Z80_C); break;
        // The logical operations take P as parity straight from the table and clear C and N. Only
        // AND sets H.
        case 4: s.a = static_cast<uint8_t>(s.a & v); s.f = z80_szp_flags[s.a] | Z80_H; break;
        case 5: s.a = static_cast<uint8_t>(s.a ^ v); s.f = z80_szp_flags[s.a]; break;
        case 6: s.a = static_cast<uint8_t>(s.a | v); s.f = z80_szp_flags[s.a]; break;
        // CP: the flags of a subtraction, with the difference dropped and A kept.
        default: sub8(v, 0); break;
        }
    }
    Z80_INLINE uint8_t inc8(uint8_t v)
    {
        uint8_t r = static_cast<uint8_t>(v + 1);
        // C is carried over, as INC does not touch it. Overflow can occur only on the step from
        // 0x7F to 0x80, and a low digit that has become 0 means it carried.
        s.f = static_cast<uint8_t>((s.f & Z80_C) | (z80_szp_flags[r] & ~Z80_P) | (r == 0x80 ? Z80_P : 0)
                                   | ((r & 0x0f) == 0 ? Z80_H : 0));
        return r;
    }
    Z80_INLINE uint8_t dec8(uint8_t v)
    {
        uint8_t r = static_cast<uint8_t>(v - 1);
        // The mirror of inc8: overflow only from 0x80 to 0x7F, and a low digit of 0x0F means a
        // borrow. 0x10 becomes 0x0F with H and N set and C as it was.
        s.f = static_cast<uint8_t>((s.f & Z80_C) | (z80_szp_flags[r] & ~Z80_P) | (r == 0x7f ? Z80_P : 0)
                                   | ((r & 0x0f) == 0x0f ? Z80_H : 0) | Z80_N);
        return r;
    }
    // S, Z and P survive a 16-bit ADD, so F is edited rather than rebuilt. H is the carry out of
    // bit 11: it shows up as a difference in bit 12, which the shift by 8 brings to the place of
    // H. For 0x0FFF + 0x0001 that is 0x10 ^ 0x00 ^ 0x0F = 0x1F, so H is set.
    Z80_INLINE uint32_t add16(uint32_t x, uint32_t rr)
    {
        uint32_t r = x + rr;
        s.f = static_cast<uint8_t>((s.f & ~(Z80_C | Z80_N | Z80_H)) | ((r >> 16) & 1)
                                   | (((r >> 8) ^ (rr >> 8) ^ (x >> 8)) & Z80_H));
        return r & 0xffff;
    }

    // --- rotates and shifts of the CB forms; F rebuilt from the result
    Z80_INLINE uint8_t rot(uint32_t y, uint32_t v)
    {
        uint32_t r;
        uint32_t c;
        // In order RLC, RRC, RL, RR, SLA, SRA, SLL and SRL. c is the bit that falls out. RL and RR
        // need the old carry, so F must not be written before the switch is done.
        switch (y & 7) {
        case 0: c = v >> 7; r = (v << 1) | c; break;
        case 1: c = v & 1; r = (v >> 1) | (c << 7); break;
        case 2: c = v >> 7; r = (v << 1) | (s.f & Z80_C); break;
        case 3: c = v & 1; r = (v >> 1) | ((s.f & Z80_C) << 7); break;
        case 4: c = v >> 7; r = v << 1; break;
        // SRA copies bit 7 back in, so the sign is kept: 0x82 becomes 0xC1.
        case 5: c = v & 1; r = (v >> 1) | (v & 0x80); break;
        // SLL, which is not among the documented instructions: a left shift that brings in a 1.
        case 6: c = v >> 7; r = (v << 1) | 1; break;
        default: c = v & 1; r = v >> 1; break;
        }
        // Left shifts leave the old bit 7 in bit 8, which would index past the 256-entry flag
        // table. RL of 0x80 with C set makes 0x101, cut to 0x01, and F = 0x01.
        r &= 0xff;
        s.f = static_cast<uint8_t>(z80_szp_flags[r] | c);
        return static_cast<uint8_t>(r);
    }
    Z80_INLINE void bit(uint32_t y, uint32_t v)
    {
        // Only Z, H and N change; C, S and P keep what an earlier instruction left in them.
        s.f = static_cast<uint8_t>((s.f & ~(Z80_Z | Z80_N)) | Z80_H | ((v & (1u << y)) ? 0 : Z80_Z));
    }

    // --- register access by the 3-bit field (6 is not a register)
    // B C D E H L at their offsets in the state, A for 6 and 7: one look-up
    // instead of a branch per register.
    Z80_INLINE uint8_t &reg(uint32_t z)
    {
        // Callers handle field 6 before they come here, because in the opcodes it stands for the
        // byte at HL or at IX + d or IY + d. Field 7 is A.
        static constexpr uint8_t offsets[8] = {
            offsetof(Z80State, b), offsetof(Z80State, c), offsetof(Z80State, d), offsetof(Z80State, e),
            offsetof(Z80State, h), offsetof(Z80State, l), offsetof(Z80State, a), offsetof(Z80State, a),
        };
        return reinterpret_cast<uint8_t *>(&s)[offsets[z & 7]];
    }
    // The same with H and L as the halves of an index register.
    Z80_INLINE uint8_t &xreg(uint32_t z, uint8_t &xh, uint8_t &xl)
    {
        // For operands without a displacement. Instructions that also address memory through the
        // index register use reg() for the other operand, since there H and L keep their plain
        // meaning.
        switch (z & 7) {
        case 4: return xh;
        case 5: return xl;
        default: return reg(z);
        }
    }

    // --- stack
    Z80_INLINE void push_timed(uint32_t v, uint32_t first, uint32_t second)
    {
        // The high byte goes to SP - 1 and then the low byte to SP - 2, each after its own piece
        // of the clock. Nothing is added after the second write, so the caller supplies the rest:
        // PUSH BC is 4 + 4 + 3 = 11 T-states. SP wraps from 0 to 0xFFFF.
        clk(first);
        s.sp = static_cast<uint16_t>(s.sp - 1);
        wr(s.sp, static_cast<uint8_t>(v >> 8));
        clk(second);
        s.sp = static_cast<uint16_t>(s.sp - 1);
        wr(s.sp, static_cast<uint8_t>(v));
    }
    // Low byte at +4, high byte at +8.
    Z80_INLINE uint32_t pop_timed()
    {
        // Leaves the clock at +8, and the callers add the last 2 T-states of the 10.
        clk(4);
        uint32_t lo = rd(s.sp);
        clk(4);
        uint32_t hi = rd(s.sp + 1u);
        s.sp = static_cast<uint16_t>(s.sp + 2);
        return lo | (hi << 8);
    }

    Z80_INLINE bool cond(uint32_t cc) const
    {
        // The conditions come in pairs on one flag, the even code for clear and the odd one for
        // set: NZ, Z, NC, C, PO, PE, P and M. The relative jumps encode only the first four.
        switch (cc & 7) {
        case 0: return !(s.f & Z80_Z);
        case 1: return (s.f & Z80_Z) != 0;
        case 2: return !(s.f & Z80_C);
        case 3: return (s.f & Z80_C) != 0;
        case 4: return !(s.f & Z80_P);
        case 5: return (s.f & Z80_P) != 0;
        case 6: return !(s.f & Z80_S);
        default: return (s.f & Z80_S) != 0;
        }
    }

    // --- interrupt acceptance (modes 0 and 2 read the vector at I*256)
    void irq()
    {
        // Does not test iff1; that is up to the caller. A HALT at 0x1000 has kept PC there with
        // halt_len 1, so 0x1001 is pushed and the program goes on behind the HALT once the handler
        // returns. With halt_len 0 PC itself is pushed.
        uint32_t ret = static_cast<uint16_t>(s.pc + s.halt_len);
        s.halt_len = 0;
        push_timed(ret, 4, 4);
        // Both are cleared so that the handler is not interrupted before it runs EI.
        s.iff1 = 0;
        s.iff2 = 0;
        // Either branch brings the acceptance to 15 T-states, 8 of them for the push.
        if (s.im == 1) {
            clk(4);
            s.pc = 0x0038;
            clk(3);
        } else {
            // With I = 0x3E the handler's address is read from 0x3E00, low byte first, and 0x3E01.
            uint32_t v = static_cast<uint32_t>(s.i) << 8;
            uint32_t lo = rd(v);
            clk(4);
            uint32_t hi = rd(v + 1);
            s.pc = static_cast<uint16_t>(lo | (hi << 8));
            clk(3);
        }
    }

    // --- one instruction
    Z80_INLINE void step()
    {
        uint32_t pc = s.pc;
        // Decided at compile time: traits with a fetch4 member get the single load, and for the
        // others the four reads below are compiled instead.
        if constexpr (requires(T &x) { x.fetch4(0u); }) {
            const uint32_t w = t.fetch4(pc);
            // A plain assignment, so it also drops the Z80_OPINFO_NO_IRQ bit of the instruction
            // before. It must come ahead of the dispatch, where DI and EI add that bit again.
            t.opinfo() = w & 0xff;
            // Cleared on each step, so the length stands only as long as HALT itself keeps setting
            // it.
            s.halt_len = 0;
            opcode_main(w & 0xff, (w >> 8) & 0xff, (w >> 8) & 0xffff, w >> 24);
        } else {
            // All four bytes are read even for a one-byte instruction, in ascending order, so a
            // page function behind PC sees the same reads as with the byte-by-byte path of fetch4.
            uint32_t b0 = rd(pc);
            uint32_t b1 = rd(pc + 1);
            uint32_t b2 = rd(pc + 2);
            uint32_t b3 = rd(pc + 3);
            t.opinfo() = b0;
            s.halt_len = 0;
            opcode_main(b0, b1, b1 | (b2 << 8), b3);
        }
    }

    // The prefixes are cases of the one dispatch; b3 is the fourth byte.
    Z80_INLINE void opcode_main(uint32_t op, uint32_t n, uint32_t nn, uint32_t b3 = 0)
    {
        // n is the second byte and nn the second and third, low byte first. Every case returns on
        // its own after it has advanced both the clock and PC.
        switch (op) {
        case 0xcb: opcode_cb(n); return;
        case 0xdd: opcode_dd(n, nn >> 8, b3); return;
        // The operand of an ED instruction starts one byte later, so it is put together from the
        // third and fourth bytes. For ED 43 34 12, nn is 0x3443 and b3 is 0x12, which gives
        // 0x1234.
        case 0xed: opcode_ed(n, (nn >> 8) | (b3 << 8)); return;
        case 0xfd: opcode_fd(n, nn >> 8, b3); return;
        case 0x00: clk(4); adv(1); return;
        case 0x01: set_bc(nn); clk(10); adv(3); return;
        case 0x11: set_de(nn); clk(10); adv(3); return;
        case 0x21: set_hl(nn); clk(10); adv(3); return;
        case 0x31: s.sp = static_cast<uint16_t>(nn); clk(10); adv(3); return;
        // The clock is split around the access so that the write happens at +4 of 7 T-states. The
        // other memory cases follow the same pattern, and merging the pieces would move the access
        // in time.
        case 0x02: clk(4); wr(bc(), s.a); clk(3); adv(1); return;
        case 0x12: clk(4); wr(de(), s.a); clk(3); adv(1); return;
        case 0x0a: clk(4); s.a = rd(bc()); clk(3); adv(1); return;
        case 0x1a: clk(4); s.a = rd(de()); clk(3); adv(1); return;
        // L goes out at +4 and H at +13 of 16 T-states. The second address wraps to 0 after
        // 0xFFFF, because wr() masks it.
        case 0x22: clk(4); wr(nn, s.l); clk(9); wr(nn + 1, s.h); clk(3); adv(3); return;
        case 0x2a: clk(4); s.l = rd(nn); clk(4); s.h = rd(nn + 1); clk(8); adv(3); return;
        case 0x32: clk(10); wr(nn, s.a); clk(3); adv(3); return;
        case 0x3a: clk(10); s.a = rd(nn); clk(3); adv(3); return;
        case 0x03: set_bc(bc() + 1); clk(6); adv(1); return;
        case 0x13: set_de(de() + 1); clk(6); adv(1); return;
        case 0x23: set_hl(hl() + 1); clk(6); adv(1); return;
        case 0x33: s.sp = static_cast<uint16_t>(s.sp + 1); clk(6); adv(1); return;
        case 0x0b: set_bc(bc() - 1); clk(6); adv(1); return;
        case 0x1b: set_de(de() - 1); clk(6); adv(1); return;
        case 0x2b: set_hl(hl() - 1); clk(6); adv(1); return;
        case 0x3b: s.sp = static_cast<uint16_t>(s.sp - 1); clk(6); adv(1); return;
        case 0x09: set_hl(add16(hl(), bc())); clk(11); adv(1); return;
        case 0x19: set_hl(add16(hl(), de())); clk(11); adv(1); return;
        case 0x29: set_hl(add16(hl(), hl())); clk(11); adv(1); return;
        case 0x39: set_hl(add16(hl(), s.sp)); clk(11); adv(1); return;
        case 0x04: case 0x0c: case 0x14: case 0x1c: case 0x24: case 0x2c: case 0x3c: {
            // reg() ignores the bits above the field: 0x3C >> 3 is 7, which is A.
            uint8_t &r = reg(op >> 3);
            r = inc8(r);
            clk(4);
            adv(1);
            return;
        }
        case 0x05: case 0x0d: case 0x15: case 0x1d: case 0x25: case 0x2d: case 0x3d: {
            uint8_t &r = reg(op >> 3);
            r = dec8(r);
            clk(4);
            adv(1);
            return;
        }
        // Reads at +4 and writes the result back at +8 of 11 T-states.
        case 0x34: { clk(4); uint32_t a = hl(); uint8_t v = inc8(rd(a)); clk(4); wr(a, v); clk(3); adv(1); return; }
        case 0x35: { clk(4); uint32_t a = hl(); uint8_t v = dec8(rd(a)); clk(4); wr(a, v); clk(3); adv(1); return; }
        case 0x06: case 0x0e: case 0x16: case 0x1e: case 0x26: case 0x2e: case 0x3e:
            reg(op >> 3) = static_cast<uint8_t>(n);
            clk(7);
            adv(2);
            return;
        case 0x36: clk(8); wr(hl(), static_cast<uint8_t>(n)); clk(2); adv(2); return;
        // The four one-byte rotates of A keep S, Z and P and clear H and N, so they cannot go
        // through rot(), which rebuilds all of F.
        case 0x07: { uint32_t c = s.a >> 7; s.a = static_cast<uint8_t>((s.a << 1) | c); s.f = static_cast<uint8_t>((s.f & ~(Z80_C | Z80_N | Z80_H)) | c); clk(4); adv(1); return; }
        case 0x0f: { uint32_t c = s.a & 1; s.a = static_cast<uint8_t>((s.a >> 1) | (c << 7)); s.f = static_cast<uint8_t>((s.f & ~(Z80_C | Z80_N | Z80_H)) | c); clk(4); adv(1); return; }
        case 0x17: { uint32_t c = s.a >> 7; s.a = static_cast<uint8_t>((s.a << 1) | (s.f & Z80_C)); s.f = static_cast<uint8_t>((s.f & ~(Z80_C | Z80_N | Z80_H)) | c); clk(4); adv(1); return; }
        case 0x1f: { uint32_t c = s.a & 1; s.a = static_cast<uint8_t>((s.a >> 1) | ((s.f & Z80_C) << 7)); s.f = static_cast<uint8_t>((s.f & ~(Z80_C | Z80_N | Z80_H)) | c); clk(4); adv(1); return; }
        case 0x08: ex_af(); clk(8); adv(1); return;
        case 0xd9: exx(); clk(8); adv(1); return;
        case 0x10:
            // DJNZ leaves F alone. A count of 0 wraps to 255 and jumps, so it gives 256 rounds.
            s.b = static_cast<uint8_t>(s.b - 1);
            clk(7);
            // The displacement is signed and counts from the following instruction: 0xFE is -2 and
            // jumps back to the DJNZ itself.
            s.pc = static_cast<uint16_t>(s.pc + 2 + (s.b ? static_cast<int8_t>(n) : 0));
            return;
        case 0x18: clk(7); s.pc = static_cast<uint16_t>(s.pc + 2 + static_cast<int8_t>(n)); return;
        case 0x20: case 0x28: case 0x30: case 0x38:
            clk(7);
            s.pc = static_cast<uint16_t>(s.pc + 2 + (cond((op >> 3) & 3) ? static_cast<int8_t>(n) : 0));
            return;
        case 0x27: daa(); clk(4); adv(1); return;
        case 0x2f: s.a = static_cast<uint8_t>(~s.a); s.f |= Z80_H | Z80_N; clk(4); adv(1); return;
        case 0x37: s.f = static_cast<uint8_t>((s.f & ~(Z80_N | Z80_H)) | Z80_C); clk(4); adv(1); return;
        // The old carry is copied into H before the XOR flips C: with C set the result is H set
        // and C clear.
        case 0x3f: s.f = static_cast<uint8_t>(((s.f & ~(Z80_N | Z80_H)) | ((s.f & Z80_C) << 4)) ^ Z80_C); clk(4); adv(1); return;
        // PC stays where it is, so the next step fetches the HALT again and time goes on in pieces
        // of 4 T-states until an interrupt is accepted.
        case 0x76: s.halt_len = 1; clk(4); return;
        case 0x46: case 0x4e: case 0x56: case 0x5e: case 0x66: case 0x6e: case 0x7e:
            clk(4);
            reg(op >> 3) = rd(hl());
            clk(3);
            adv(1);
            return;
        case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x77:
            clk(4);
            wr(hl(), reg(op));
            clk(3);
            adv(1);
            return;
        case 0x86: case 0x8e: case 0x96: case 0x9e: case 0xa6: case 0xae: case 0xb6: case 0xbe:
            clk(4);
            alu(op >> 3, rd(hl()));
            clk(3);
            adv(1);
            return;
        case 0xc6: case 0xce: case 0xd6: case 0xde: case 0xe6: case 0xee: case 0xf6: case 0xfe:
            alu(op >> 3, n);
            clk(7);
            adv(2);
            return;
        case 0xc0: case 0xc8: case 0xd0: case 0xd8: case 0xe0: case 0xe8: case 0xf0: case 0xf8:
            // The stack is read and SP moved only when the condition holds.
            if (cond(op >> 3)) {
                s.pc = static_cast<uint16_t>(pop_timed());
                clk(2);
            } else {
                clk(5);
                adv(1);
            }
            return;
        case 0xc9: s.pc = static_cast<uint16_t>(pop_timed()); clk(2); return;
        case 0xc1: set_bc(pop_timed()); clk(2); adv(1); return;
        case 0xd1: set_de(pop_timed()); clk(2); adv(1); return;
        case 0xe1: set_hl(pop_timed()); clk(2); adv(1); return;
        // F is taken whole from the stack, bits 3 and 5 included, so a value stored by PUSH AF
        // comes back unchanged.
        case 0xf1: { uint32_t v = pop_timed(); s.a = static_cast<uint8_t>(v >> 8); s.f = static_cast<uint8_t>(v); clk(2); adv(1); return; }
        case 0xc5: push_timed(bc(), 4, 4); clk(3); adv(1); return;
        case 0xd5: push_timed(de(), 4, 4); clk(3); adv(1); return;
        case 0xe5: push_timed(hl(), 4, 4); clk(3); adv(1); return;
        case 0xf5: push_timed((s.a << 8) | s.f, 4, 4); clk(3); adv(1); return;
        case 0xc2: case 0xca: case 0xd2: case 0xda: case 0xe2: case 0xea: case 0xf2: case 0xfa:
            clk(10);
            if (cond(op >> 3)) {
                s.pc = static_cast<uint16_t>(nn);
            } else {
                adv(3);
            }
            return;
        case 0xc3: clk(10); s.pc = static_cast<uint16_t>(nn); return;
        case 0xc4: case 0xcc: case 0xd4: case 0xdc: case 0xe4: case 0xec: case 0xf4: case 0xfc:
            // PC moves on first, because what is pushed is the address behind the three bytes;
            // with the condition false that is already the next instruction.
            adv(3);
            if (cond(op >> 3)) {
                push_timed(s.pc, 3, 3);
                clk(4);
                s.pc = static_cast<uint16_t>(nn);
            } else {
                clk(10);
            }
            return;
        // A CALL at 0x2000 pushes 0x2003, and the three pieces add up to 17 T-states.
        case 0xcd: adv(3); push_timed(s.pc, 3, 3); clk(11); s.pc = static_cast<uint16_t>(nn); return;
        case 0xc7: case 0xcf: case 0xd7: case 0xdf: case 0xe7: case 0xef: case 0xf7: case 0xff:
            adv(1);
            push_timed(s.pc, 3, 3);
            clk(5);
            // The target is encoded in the opcode: 0xDF & 0x38 is 0x18.
            s.pc = static_cast<uint16_t>(op & 0x38);
            return;
        // Both stack bytes are read before either is written, and HL is loaded only after its old
        // halves have gone out. The order of accesses is high, low, high, low, and SP does not
        // move.
        case 0xe3: {
            clk(4);
            uint8_t nh = rd(s.sp + 1u);
            clk(4);
            uint8_t nl = rd(s.sp);
            clk(4);
            wr(s.sp + 1u, s.h);
            clk(4);
            wr(s.sp, s.l);
            s.h = nh;
            s.l = nl;
            clk(3);
            adv(1);
            return;
        }
        case 0xe9: s.pc = static_cast<uint16_t>(hl()); clk(4); return;
        case 0xeb: { uint8_t x = s.d; s.d = s.h; s.h = x; x = s.e; s.e = s.l; s.l = x; clk(4); adv(1); return; }
        case 0xf9: s.sp = static_cast<uint16_t>(hl()); clk(6); adv(1); return;
        // A also supplies the upper half of the port address: with A = 0x12 and n = 0x34 the port
        // is 0x1234.
        case 0xd3: clk(4); t.out((s.a << 8) | n, s.a); clk(7); adv(2); return;
        // The port is formed from the old A, before the value read replaces it.
        case 0xdb: clk(4); s.a = t.in((s.a << 8) | n); clk(7); adv(2); return;
        case 0xf3: s.iff1 = s.iff2 = 0; t.opinfo() |= Z80_OPINFO_NO_IRQ; clk(4); adv(1); return;
        // IRQs are enabled at once, but the bit added here makes the next pass skip them. The
        // instruction behind EI, typically the RET of a handler, therefore completes before
        // another IRQ is taken.
        case 0xfb: s.iff1 = s.iff2 = 1; t.opinfo() |= Z80_OPINFO_NO_IRQ; clk(4); adv(1); return;
        default:
            // The cases above have taken the forms that use the byte at HL as well as HALT, so
            // only register operands arrive here.
            if (op >= 0x40 && op < 0x80) {
                reg(op >> 3) = reg(op);
                clk(4);
                adv(1);
            } else { // 0x80-0xbf with a register
                alu(op >> 3, reg(op));
                clk(4);
                adv(1);
            }
            return;
        }
    }

    Z80_INLINE void ex_af()
    {
        uint8_t x = s.a; s.a = s.a2; s.a2 = x;
        x = s.f; s.f = s.f2; s.f2 = x;
    }
    // Swaps BC, DE and HL only; A and F have ex_af() and the index registers have no alternates.
    Z80_INLINE void exx()
    {
        uint8_t x;
        x = s.b; s.b = s.b2; s.b2 = x;
        x = s.c; s.c = s.c2; s.c2 = x;
        x = s.d; s.d = s.d2; s.d2 = x;
        x = s.e; s.e = s.e2; s.e2 = x;
        x = s.h; s.h = s.h2; s.h2 = x;
        x = s.l; s.l = s.l2; s.l2 = x;
    }
    Z80_INLINE void daa()
    {
        // The shifts take C from bit 0 to bit 8, H from bit 4 to bit 9 and N from bit 1 to bit 10.
        // After 0x15 + 0x27 = 0x3C with no flags set, index 0x03C yields 0x42, the decimal sum.
        uint32_t index = s.a | ((s.f & Z80_C) << 8) | ((s.f & Z80_H) << 5) | ((s.f & Z80_N) << 9);
        s.a = z80_daa_result[index];
        s.f = z80_daa_flags[index];
    }

    // --- CB group
    void opcode_cb(uint32_t op)
    {
        // The byte splits into group, bit number or shift kind, and operand: 0xDE is 3, 3 and 6,
        // so SET 3 on the byte at HL.
        uint32_t x = op >> 6;
        uint32_t y = (op >> 3) & 7;
        uint32_t z = op & 7;
        if (z != 6) {
            uint8_t &r = reg(z);
            switch (x) {
            case 0: r = rot(y, r); break;
            case 1: bit(y, r); break;
            case 2: r = static_cast<uint8_t>(r & ~(1u << y)); break;
            default: r = static_cast<uint8_t>(r | (1u << y)); break;
            }
            clk(8);
        } else if (x == 1) {
            // BIT only reads, so it is kept apart from the forms below that write their result
            // back.
            clk(4);
            bit(y, rd(hl()));
            clk(8);
        } else {
            clk(4);
            uint32_t a = hl();
            uint32_t v = rd(a);
            uint8_t res;
            // Group 1 was handled above, which leaves the shifts, RES and, as the default, SET.
            switch (x) {
            case 0: res = rot(y, v); break;
            case 2: res = static_cast<uint8_t>(v & ~(1u << y)); break;
            default: res = static_cast<uint8_t>(v | (1u << y)); break;
            }
            clk(4);
            wr(a, res);
            clk(7);
        }
        adv(2);
    }

    // --- DD and FD groups: one body, xh and xl the index register's halves
    Z80_INLINE void opcode_dd(uint32_t b1, uint32_t b2, uint32_t b3) { op_index(b1, b2, b3, s.ixh, s.ixl); }
    Z80_INLINE void opcode_fd(uint32_t b1, uint32_t b2, uint32_t b3) { op_index(b1, b2, b3, s.iyh, s.iyl); }

    // b2 and b3 are the third and fourth bytes. This stays an ordinary function while its callers
    // are forced inline: it calls opcode_main back, and a closed ring of always_inline functions
    // could not be inlined.
    void op_index(uint32_t op, uint32_t b2, uint32_t b3, uint8_t &xh, uint8_t &xl)
    {
        uint32_t nn = b2 | (b3 << 8);
        // A copy of the pair. Cases that change the index register must write both halves back
        // through xh and xl.
        uint32_t ix = (xh << 8) | xl;
        // The displacement is sign-extended and the sum wraps in 16 bits: 0x0005 with 0xFE gives
        // 0x0003, and 0x0000 with 0xFF gives 0xFFFF. It is computed ahead for all cases, though b2
        // is a displacement only in some of them.
        uint32_t ea = (ix + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b2)))) & 0xffff;
        switch (op) {
        case 0x00: clk(8); adv(2); return;
        case 0x07: case 0x0f: case 0x17: case 0x1f: case 0x27: case 0x2f: case 0x37: case 0x3f:
        case 0xeb: case 0xf3: case 0xfb:
            // Passing zeros is possible only because none of these opcodes has operand bytes. One
            // that needs n or nn must not be added to this list.
            opcode_main(op, 0, 0); // 4 T-states, PC + 1
            clk(4);
            adv(1);
            return;
        case 0xe9: s.pc = static_cast<uint16_t>(ix); clk(8); return;
        case 0x04: case 0x0c: case 0x14: case 0x1c: case 0x24: case 0x2c: case 0x3c: {
            // Only fields 4 and 5 turn into the index halves: DD 24 increments IXH, while DD 04
            // still increments B.
            uint8_t &r = xreg(op >> 3, xh, xl);
            r = inc8(r);
            clk(7);
            adv(2);
            return;
        }
        case 0x05: case 0x0d: case 0x15: case 0x1d: case 0x25: case 0x2d: case 0x3d: {
            uint8_t &r = xreg(op >> 3, xh, xl);
            r = dec8(r);
            clk(7);
            adv(2);
            return;
        }
        case 0x06: case 0x0e: case 0x16: case 0x1e: case 0x26: case 0x2e: case 0x3e:
            xreg(op >> 3, xh, xl) = static_cast<uint8_t>(b2);
            clk(9);
            adv(3);
            return;
        case 0x03: set_bc(bc() + 1); clk(10); adv(2); return;
        case 0x13: set_de(de() + 1); clk(10); adv(2); return;
        case 0x33: s.sp = static_cast<uint16_t>(s.sp + 1); clk(10); adv(2); return;
        case 0x0b: set_bc(bc() - 1); clk(10); adv(2); return;
        case 0x1b: set_de(de() - 1); clk(10); adv(2); return;
        case 0x3b: s.sp = static_cast<uint16_t>(s.sp - 1); clk(10); adv(2); return;
        case 0x23: ix = (ix + 1) & 0xffff; xh = static_cast<uint8_t>(ix >> 8); xl = static_cast<uint8_t>(ix); clk(10); adv(2); return;
        case 0x2b: ix = (ix - 1) & 0xffff; xh = static_cast<uint8_t>(ix >> 8); xl = static_cast<uint8_t>(ix); clk(10); adv(2); return;
        case 0xf9: s.sp = static_cast<uint16_t>(ix); clk(10); adv(2); return;
        case 0x01: set_bc(nn); clk(10); adv(4); return;
        case 0x11: set_de(nn); clk(10); adv(4); return;
        case 0x31: s.sp = static_cast<uint16_t>(nn); clk(10); adv(4); return;
        case 0x21: xh = static_cast<uint8_t>(b3); xl = static_cast<uint8_t>(b2); clk(14); adv(4); return;
        case 0x08: ex_af(); clk(12); adv(2); return;
        case 0xd9: exx(); clk(12); adv(2); return;
        case 0x09: case 0x19: case 0x29: case 0x39: {
            // The place of HL in the encoding is taken by the index register itself, so DD 29
            // doubles IX.
            uint32_t rr = op == 0x09 ? bc() : op == 0x19 ? de() : op == 0x29 ? ix : s.sp;
            ix = add16(ix, rr);
            xh = static_cast<uint8_t>(ix >> 8);
            xl = static_cast<uint8_t>(ix);
            clk(15);
            adv(2);
            return;
        }
        case 0x10:
            s.b = static_cast<uint8_t>(s.b - 1);
            clk(7);
            // With the prefix the instruction is three bytes long, so the displacement counts from
            // PC + 3.
            s.pc = static_cast<uint16_t>(s.pc + 3 + (s.b ? static_cast<int8_t>(b2) : 0));
            return;
        case 0x20: case 0x28: case 0x30: case 0x38:
            clk(7);
            s.pc = static_cast<uint16_t>(s.pc + 3 + (cond((op >> 3) & 3) ? static_cast<int8_t>(b2) : 0));
            return;
        case 0x02: clk(8); wr(bc(), s.a); clk(3); adv(2); return;
        case 0x12: clk(8); wr(de(), s.a); clk(3); adv(2); return;
        case 0x0a: clk(8); s.a = rd(bc()); clk(3); adv(2); return;
        case 0x1a: clk(8); s.a = rd(de()); clk(3); adv(2); return;
        case 0x32: clk(10); wr(nn, s.a); clk(7); adv(4); return;
        case 0x3a: clk(10); s.a = rd(nn); clk(7); adv(4); return;
        case 0x22: clk(4); wr(nn, xl); clk(9); wr(nn + 1, xh); clk(7); adv(4); return;
        case 0x2a: clk(4); xl = rd(nn); clk(4); xh = rd(nn + 1); clk(12); adv(4); return;
        case 0x46: case 0x4e: case 0x56: case 0x5e: case 0x66: case 0x6e: case 0x7e:
            clk(8);
            // The plain register on purpose: DD 66 d loads H from IX + d, not IXH.
            reg(op >> 3) = rd(ea);
            clk(11);
            adv(3);
            return;
        case 0x86: case 0x8e: case 0x96: case 0x9e: case 0xa6: case 0xae: case 0xb6: case 0xbe:
            clk(8);
            alu(op >> 3, rd(ea));
            clk(11);
            adv(3);
            return;
        case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x77:
            clk(8);
            wr(ea, reg(op));
            clk(11);
            adv(3);
            return;
        // The displacement comes before the value: DD 36 05 7F stores 0x7F at IX + 5.
        case 0x36: clk(8); wr(ea, static_cast<uint8_t>(b3)); clk(11); adv(4); return;
        case 0x34: case 0x35: {
            clk(4);
            // The read is at +4 and the write at +11 of 23 T-states.
            uint8_t v = rd(ea);
            v = op == 0x34 ? inc8(v) : dec8(v);
            clk(7);
            wr(ea, v);
            clk(12);
            adv(3);
            return;
        }
        case 0xc1: set_bc(pop_timed()); clk(2); adv(2); return;
        case 0xd1: set_de(pop_timed()); clk(2); adv(2); return;
        case 0xe1: { uint32_t v = pop_timed(); xh = static_cast<uint8_t>(v >> 8); xl = static_cast<uint8_t>(v); clk(2); adv(2); return; }
        case 0xf1: { uint32_t v = pop_timed(); s.a = static_cast<uint8_t>(v >> 8); s.f = static_cast<uint8_t>(v); clk(2); adv(2); return; }
        case 0xc5: push_timed(bc(), 4, 4); clk(3); adv(2); return;
        case 0xd5: push_timed(de(), 4, 4); clk(3); adv(2); return;
        case 0xe5: push_timed(ix, 4, 4); clk(3); adv(2); return;
        case 0xf5: push_timed((s.a << 8) | s.f, 4, 4); clk(3); adv(2); return;
        // The same order of accesses as EX (SP),HL, with the index halves overwritten only after
        // both have been stored.
        case 0xe3: {
            clk(4);
            uint8_t nh = rd(s.sp + 1u);
            clk(4);
            uint8_t nl = rd(s.sp);
            clk(4);
            wr(s.sp + 1u, xh);
            clk(4);
            wr(s.sp, xl);
            xh = nh;
            xl = nl;
            clk(7);
            adv(2);
            return;
        }
        case 0xdb: clk(8); s.a = t.in((s.a << 8) | b2); clk(7); adv(3); return;
        case 0xd3: clk(8); t.out((s.a << 8) | b2, s.a); clk(7); adv(3); return;
        // PC stays on the prefix, so both bytes repeat, and irq() has to skip two to get past
        // them.
        case 0x76: s.halt_len = 2; clk(4); return;
        case 0xcb: opcode_index_cb(ea, b3); return;
        // A prefix in front of another prefix has no effect: PC moves to the second one, which
        // starts afresh on the next step, so the last of a row decides.
        case 0xdd: case 0xed: case 0xfd: clk(4); adv(1); return;
        default:
            if (op >= 0x40 && op < 0x80) {
                // Both operands can be halves of the index register: DD 65 copies IXL to IXH.
                xreg(op >> 3, xh, xl) = xreg(op, xh, xl);
                clk(4);
                adv(2);
            } else if (op >= 0x80 && op < 0xc0) {
                alu(op >> 3, xreg(op, xh, xl));
                clk(4);
                adv(2);
            } else {
                // no indexed form: the prefix alone is dropped, and the
                // plain instruction runs on the next pass
                clk(4);
                adv(1);
            }
            return;
        }
    }

    // DD CB d op and FD CB d op, on the byte at ea (IX + d or IY + d).
    void opcode_index_cb(uint32_t ea, uint32_t op)
    {
        uint32_t x = op >> 6;
        uint32_t y = (op >> 3) & 7;
        uint32_t z = op & 7;
        // The operand field plays no part in BIT, so all eight values of z test the byte at ea.
        if (x == 1) {
            clk(8);
            bit(y, rd(ea));
            clk(12);
        } else {
            clk(4);
            uint32_t v = rd(ea);
            uint8_t res;
            switch (x) {
            case 0: res = rot(y, v); break;
            case 2: res = static_cast<uint8_t>(v & ~(1u << y)); break;
            default: res = static_cast<uint8_t>(v | (1u << y)); break;
            }
            clk(4);
            wr(ea, res);
            // With an operand field other than 6 the result goes to memory and also into that
            // register. DD CB d 00 rotates the byte at IX + d and leaves it in B too; fields 4 and
            // 5 are H and L here, not the index halves.
            if (z != 6) {
                reg(z) = res;
            }
            clk(15);
        }
        adv(4);
    }

    // --- ED group
    Z80_INLINE uint32_t rr_of(uint32_t op) const
    {
        // Bits 4 and 5 select the pair, and 3 stands for SP. set_rr() must keep the same order,
        // since the loads and stores of pairs use the two as counterparts.
        switch ((op >> 4) & 3) {
        case 0: return bc();
        case 1: return de();
        case 2: return hl();
        default: return s.sp;
        }
    }
    Z80_INLINE void set_rr(uint32_t op, uint32_t v)
    {
        switch ((op >> 4) & 3) {
        case 0: set_bc(v); break;
        case 1: set_de(v); break;
        case 2: set_hl(v); break;
        default: s.sp = static_cast<uint16_t>(v); break;
        }
    }

    void opcode_ed(uint32_t op, uint32_t nn)
    {
        switch (op) {
        case 0x40: case 0x48: case 0x50: case 0x58: case 0x60: case 0x68: case 0x70: case 0x78: {
            clk(4);
            uint8_t v = t.in(bc());
            // The flags describe the value read, with parity in P and only C kept. Opcode 0x70
            // sets them without storing the value anywhere.
            s.f = static_cast<uint8_t>(z80_szp_flags[v] | (s.f & Z80_C));
            if (op != 0x70) {
                reg(op >> 3) = v;
            }
            clk(8);
            adv(2);
            return;
        }
        case 0x41: case 0x49: case 0x51: case 0x59: case 0x61: case 0x69: case 0x71: case 0x79:
            clk(4);
            // Field 6 has no register, so 0x71 puts out 0.
            t.out(bc(), op == 0x71 ? 0 : reg(op >> 3));
            clk(8);
            adv(2);
            return;
        case 0x42: case 0x52: case 0x62: case 0x72: {
            uint32_t x = hl();
            uint32_t rr = rr_of(op);
            // The difference is made in 32 bits, so a borrow shows in bit 16.
            uint32_t r = x - rr - (s.f & Z80_C);
            // H, overflow and S are judged on the high bytes, where the carry from the low bytes
            // is already part of hres; Z needs all 16 bits. For 0x8000 - 0x0001 the result is
            // 0x7FFF with H, P and N set, so F = 0x16.
            uint32_t hx = x >> 8, hr = rr >> 8, hres = (r >> 8) & 0xff;
            s.f = static_cast<uint8_t>(Z80_N | ((r >> 16) & 1) | ((hx ^ hr ^ hres) & Z80_H)
                                       | (((hx ^ hres) & (hx ^ hr) & 0x80) >> 5) | ((r & 0xffff) == 0 ? Z80_Z : 0)
                                       | (hres & 0x80));
            set_hl(r & 0xffff);
            clk(15);
            adv(2);
            return;
        }
        case 0x4a: case 0x5a: case 0x6a: case 0x7a: {
            uint32_t x = hl();
            uint32_t rr = rr_of(op);
            uint32_t r = x + rr + (s.f & Z80_C);
            uint32_t hx = x >> 8, hr = rr >> 8, hres = (r >> 8) & 0xff;
            // Unlike the subtraction above, bits 3 and 5 of F are kept. 0x7FFF plus 0 with C set
            // gives 0x8000 with S, H and P.
            s.f = static_cast<uint8_t>((s.f & 0x28) | ((r >> 16) & 1) | ((hx ^ hr ^ hres) & Z80_H)
                                       | (((~(hx ^ hr)) & (hr ^ hres) & 0x80) >> 5)
                                       | ((r & 0xffff) == 0 ? Z80_Z : 0) | (hres & 0x80));
            set_hl(r & 0xffff);
            clk(15);
            adv(2);
            return;
        }
        case 0x43: case 0x53: case 0x63: case 0x73: {
            // The pair is stored low byte first, at +4 and +17 of 20 T-states.
            uint32_t v = rr_of(op);
            clk(4);
            wr(nn, static_cast<uint8_t>(v));
            clk(13);
            wr(nn + 1, static_cast<uint8_t>(v >> 8));
            clk(3);
            adv(4);
            return;
        }
        case 0x4b: case 0x5b: case 0x6b: case 0x7b: {
            clk(4);
            uint32_t lo = rd(nn);
            clk(4);
            uint32_t hi = rd(nn + 1);
            set_rr(op, lo | (hi << 8));
            clk(12);
            adv(4);
            return;
        }
        case 0x44: {
            uint32_t a = s.a;
            uint32_t r = (0 - a) & 0xff;
            // Overflow needs both the operand and the result to be negative, which happens only
            // for 0x80, whose negation is itself. C is clear only when A was 0.
            s.f = static_cast<uint8_t>((z80_szp_flags[r] & ~Z80_P) | Z80_N | ((a ^ r) & Z80_H)
                                       | ((a & r & 0x80) >> 5) | (a != 0 ? Z80_C : 0));
            s.a = static_cast<uint8_t>(r);
            clk(8);
            adv(2);
            return;
        }
        case 0x45: case 0x4d:
            s.pc = static_cast<uint16_t>(pop_timed());
            // RETN and RETI act alike. irq() clears both flip-flops, so returning from an IRQ this
            // way does not enable interrupts again; the handler has to run EI.
            s.iff1 = s.iff2;
            clk(2);
            return;
        case 0x46: s.im = 0; clk(8); adv(2); return;
        case 0x56: s.im = 1; clk(8); adv(2); return;
        case 0x5e: s.im = 2; clk(8); adv(2); return;
        case 0x47: s.i = s.a; clk(9); adv(2); return;
        case 0x4f: clk(8); adv(2); return;
        case 0x57:
            s.a = s.i;
            // P reports iff2 in place of parity, which lets a program find out whether interrupts
            // were enabled.
            s.f = static_cast<uint8_t>((z80_szp_flags[s.a] & ~Z80_P) | (s.f & Z80_C) | (s.iff2 ? Z80_P : 0));
            clk(9);
            adv(2);
            return;
        case 0x5f:
            clk(6);
            // The clock is sampled at +6 of the 9 T-states, so moving this line between the two
            // pieces changes the value a program sees.
            s.a = t.clk_low();
            s.f = static_cast<uint8_t>((z80_szp_flags[s.a] & ~Z80_P) | (s.f & Z80_C) | (s.iff2 ? Z80_P : 0));
            clk(3);
            adv(2);
            return;
        case 0x67: case 0x6f: {
            uint32_t a = hl();
            // The byte is read before any time is added. A digit rotates through the low half of A
            // and the byte: with A = 0x12 and memory 0x34, RRD leaves A = 0x14 and 0x23 in memory,
            // and RLD leaves A = 0x13 and 0x42.
            uint32_t m = rd(a);
            uint8_t v;
            if (op == 0x67) {
                v = static_cast<uint8_t>((s.a << 4) | (m >> 4));
                s.a = static_cast<uint8_t>((s.a & 0xf0) | (m & 0x0f));
            } else {
                v = static_cast<uint8_t>((m << 4) | (s.a & 0x0f));
                s.a = static_cast<uint8_t>((s.a & 0xf0) | (m >> 4));
            }
            clk(8);
            wr(a, v);
            s.f = static_cast<uint8_t>(z80_szp_flags[s.a] | (s.f & Z80_C));
            clk(10);
            adv(2);
            return;
        }
        case 0xa0: case 0xa8: case 0xb0: case 0xb8: {
            // Bit 3 of the opcode selects the downward direction and bit 4 the repeating form.
            int step = (op & 0x08) ? -1 : 1;
            clk(4);
            uint8_t m = rd(hl());
            clk(4);
            wr(de(), m);
            set_bc((bc() - 1) & 0xffff);
            set_de((de() + step) & 0xffff);
            set_hl((hl() + step) & 0xffff);
            if (op & 0x10) {
                clk(13);
                // One call moves one byte. Returning without moving PC makes the next step fetch
                // the instruction again, so alarms and IRQs can be served between bytes. BC has
                // already been counted down, so a start value of 0 wraps to 0xFFFF and copies
                // 65536 bytes. F is left alone until the last byte.
                if (bc() != 0) {
                    return;
                }
                s.f = static_cast<uint8_t>(s.f & ~(Z80_H | Z80_N | Z80_P));
                clk(5);
            } else {
                // In the single forms P tells that BC has not reached 0 yet.
                s.f = static_cast<uint8_t>((s.f & ~(Z80_H | Z80_N | Z80_P)) | (bc() ? Z80_P : 0));
                clk(12);
            }
            adv(2);
            return;
        }
        case 0xa1: case 0xa9: case 0xb1: case 0xb9: {
            int step = (op & 0x08) ? -1 : 1;
            clk(4);
            uint32_t m = rd(hl());
            // Only the flags use the difference; A is not changed.
            uint32_t res = (s.a - m) & 0xff;
            set_hl((hl() + step) & 0xffff);
            set_bc((bc() - 1) & 0xffff);
            if (op & 0x10) {
                clk(17);
                // Repeats until BC runs out or a byte matches. HL has already moved, so after a
                // match it points one place beyond the byte found, in the direction of the search.
                if (bc() != 0 && res != 0) {
                    return;
                }
            }
            // Z tells of a match and P that BC is not yet 0; the two are independent, so a match
            // on the very last byte gives Z set and P clear. C survives.
            s.f = static_cast<uint8_t>((z80_szp_flags[res] & (Z80_S | Z80_Z)) | Z80_N | (s.f & Z80_C)
                                       | ((s.a ^ m ^ res) & Z80_H) | (bc() ? Z80_P : 0));
            clk((op & 0x10) ? 5 : 1);
            adv(2);
            return;
        }
        case 0xa2: case 0xaa: case 0xb2: case 0xba: {
            int step = (op & 0x08) ? -1 : 1;
            clk(4);
            // Input puts B on the bus before it is counted down, output after. With BC = 0x0305
            // INI reads port 0x0305, while OUTI writes port 0x0205.
            uint8_t v = t.in(bc());
            clk(4);
            wr(hl(), v);
            set_hl((hl() + step) & 0xffff);
            s.b = static_cast<uint8_t>(s.b - 1);
            finish_block_io(op);
            return;
        }
        case 0xa3: case 0xab: case 0xb3: case 0xbb: {
            int step = (op & 0x08) ? -1 : 1;
            clk(4);
            uint8_t v = rd(hl());
            // as on the chip: B counts down before it goes onto the bus
            s.b = static_cast<uint8_t>(s.b - 1);
            clk(4);
            t.out(bc(), v);
            set_hl((hl() + step) & 0xffff);
            finish_block_io(op);
            return;
        }
        default:
            // CB, DD, ED, FD and the opcodes the group does not define:
            // a two-byte no-operation
            clk(8);
            adv(2);
            return;
        }
    }

    Z80_INLINE void finish_block_io(uint32_t op)
    {
        // Expects B already counted down. In the repeating forms a B that is not 0 leaves PC on
        // the instruction for another round, so a start value of 0 transfers 256 bytes. F is
        // replaced whole, C included, and on every round, unlike in the block copies.
        if (op & 0x10) {
            if (s.b == 0) {
                s.f = Z80_N | Z80_Z;
                clk(8);
                adv(2);
            } else {
                s.f = Z80_N;
                clk(4);
            }
        } else {
            s.f = s.b ? Z80_N : (Z80_N | Z80_Z);
            clk(4);
            adv(2);
        }
    }
};
