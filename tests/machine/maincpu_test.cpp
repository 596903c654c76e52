// The 8502 loop: fetch, interrupts, the KERNAL trap BRK, reset, JAM, the
// guard page and the "MAINCPU" snapshot, run pass by pass over the memory
// map with RAM everywhere (CR $3F), with a recording layer over its page
// tables that logs every access with the clock it was made at. A reset maps
// the ROMs, so the vectors are also in the KERNAL image, and the Z80 hook
// maps RAM again before the 8502 reads its vector, as the Z80 BIOS sets the
// configuration up before it hands the bus back.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/traps.h"
#include "machine/6502core.h"
#include "machine/c128mem.h"
#include "machine/c128rom.h"
#include "machine/c64pport.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "machine/ram.h"
#include "monitor/monitor.h"
#include "tests/support/testsupport.h"
#include "video/vicii.h"
#include "z80/z80.h"

namespace {

// --- recording page tables

struct Rec {
    // The clock at the moment of the call, so that subtracting the pass's start gives the cycle
    // within the instruction.
    uint32_t clk;
    char kind; // 'R' read, 'W' store
    uint32_t page; // the table entry used
    uint16_t addr;
    // maincpu_rmw_flag as the access saw it: 1 for the store of a read-modify-write instruction,
    // else 0.
    int rmw;
};

// Grows with each recorded access until a test clears it; the tests clear it between passes so
// that index 0 is the pass's first access.
std::vector<Rec> rec_log;
// The functions that were active under CR $3F, copied once in SetUp. Because the recording
// functions forward to this copy and not to the active table, record_accesses can be called again
// without a wrapper calling itself.
MemReadFunc plain_read[C128MEM_TABLE_ENTRIES];
MemStoreFunc plain_store[C128MEM_TABLE_ENTRIES];
MemReadFunc rec_read_tab[C128MEM_TABLE_ENTRIES];
MemStoreFunc rec_store_tab[C128MEM_TABLE_ENTRIES];
uint8_t *no_base_tab[C128MEM_TABLE_ENTRIES];
int32_t no_limit_tab[C128MEM_TABLE_ENTRIES];

// A read function gets only the address, so the table entry it sits in has to be part of its type.
// That is what tells $0000 read through entry $00 from $0000 read through the guard entry $100.
template <size_t PAGE> uint8_t rec_read(uint16_t addr)
{
    rec_log.push_back({maincpu_clk, 'R', PAGE, addr, maincpu_rmw_flag});
    return plain_read[PAGE](addr);
}

// The record is made before the store is passed on, so it holds the clock and the flag as the CPU
// left them, whatever the store function changes.
template <size_t PAGE> void rec_store(uint16_t addr, uint8_t value)
{
    rec_log.push_back({maincpu_clk, 'W', PAGE, addr, maincpu_rmw_flag});
    plain_store[PAGE](addr, value);
}

// The folds over the comma operator make one instance of each template per index and put its
// address in the entry of that number.
template <size_t... P> void fill_recording_tables(std::index_sequence<P...>)
{
    ((rec_read_tab[P] = rec_read<P>), ...);
    ((rec_store_tab[P] = rec_store<P>), ...);
}

// Puts the recording tables in place of the active ones; without direct
// fetch every opcode fetch goes through them too.
void record_accesses(bool direct_fetch)
{
    fill_recording_tables(std::make_index_sequence<C128MEM_TABLE_ENTRIES>());
    for (int i = 0; i < C128MEM_TABLE_ENTRIES; i++) {
        no_base_tab[i] = nullptr;
        no_limit_tab[i] = -1;
    }
    c128mem_read_tab_ptr = rec_read_tab;
    c128mem_store_tab_ptr = rec_store_tab;
    // With direct fetch the real base and limit tables stay active, so opcode bytes come straight
    // from memory and the log holds just the data accesses that use the tables.
    if (!direct_fetch) {
        c128mem_base_tab_ptr = no_base_tab;
        c128mem_limit_tab_ptr = no_limit_tab;
    }
    // Cleared last, so index 0 is the first access after the switch.
    rec_log.clear();
}

// Stores through the saved functions, so a poke is not logged even while recording is on. The
// entry is masked to eight bits and so is never the guard entry; a poke at $0000 or $0001 reaches
// the processor port, not RAM.
void poke(uint32_t addr, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes) {
        plain_store[(addr >> 8) & 0xff](static_cast<uint16_t>(addr), b);
        addr++;
    }
}

// Reads through the saved functions too: checking a byte after a pass adds nothing to the log.
uint8_t peek(uint32_t addr) { return plain_read[(addr >> 8) & 0xff](static_cast<uint16_t>(addr)); }

// CR values: RAM everywhere in bank 0, and the KERNAL and editor at the top
// with RAM below.
constexpr uint8_t CR_ALL_RAM = 0x3f;
constexpr uint8_t CR_KERNAL_TOP = 0x0f;

void map_cr(uint8_t cr) { mmu_store(0xd500, cr); }

// Into the loaded KERNAL image and its trap copy.
void kernal_poke(uint32_t addr, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes) {
        // The mask turns a CPU address into an offset in the 8 KB image: $FFFA becomes $1FFA,
        // $E100 becomes $0100.
        c128mem_kernal[addr & 0x1fff] = b;
        addr++;
    }
    // The bytes above went into the image directly; this call brings the copy with the traps up to
    // date, once, after the last byte.
    c128mem_kernal_changed();
}

// The end is exclusive: $2000 to $2010 fills the sixteen bytes up to $200F.
void poke_fill(uint32_t from, uint32_t to, uint8_t value)
{
    for (uint32_t a = from; a < to; a++) {
        poke(a, {value});
    }
}

// Text for failure messages. A read of $1234 three cycles into the pass comes out as "
// R@+3:$1234(p12)". The difference is cast to int, so an access before t0 shows as a negative
// cycle.
std::string describe(const std::vector<Rec> &log, uint32_t t0)
{
    std::string out;
    char buffer[64];
    for (const Rec &r : log) {
        snprintf(buffer, sizeof buffer, " %c@+%d:$%04X(p%X%s)", r.kind, static_cast<int>(r.clk - t0), r.addr,
                 r.page, r.rmw ? ",rmw" : "");
        out += buffer;
    }
    return out;
}

// --- hooks

int z80_runs;
// The clock at the hook's last call; together with z80_seen_pc it shows what the loop had written
// back to the globals before it gave up the bus.
uint32_t z80_seen_clk;
uint32_t z80_seen_pc;
// If not 0, the hook puts this address into the RAM reset vector; 0 leaves the vector alone, so
// $0000 can't be asked for this way.
uint16_t z80_new_reset_vector;

// Takes the place of the Z80's run, both at a reset and at a requested hand-over, and returns at
// once, which gives the bus back to the 8502.
void z80_hook(void)
{
    map_cr(CR_ALL_RAM);
    z80_runs++;
    z80_seen_clk = maincpu_clk;
    z80_seen_pc = maincpu_regs.pc;
    if (z80_new_reset_vector) {
        // Low byte first: $5000 puts $00 at $FFFC and $50 at $FFFD.
        poke(0xfffc,
             {static_cast<uint8_t>(z80_new_reset_vector), static_cast<uint8_t>(z80_new_reset_vector >> 8)});
    }
    maincpu_regs.y = 0x5e; // registers the Z80 side leaves are taken back
}

// The answer the fake query gives; a test sets it before the JAM opcode runs.
int jam_answer;
int jam_asked;
std::string jam_text;

// Takes the place of the question to the user: it formats the message so that a test can compare
// the text, counts the call and gives the prepared answer.
int fake_jam_query(const char *format, ...)
{
    char buffer[128];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    jam_text = buffer;
    jam_asked++;
    return jam_answer;
}

int nmi_hook_calls;
void nmi_hook(void) { nmi_hook_calls++; }

class MainCpu : public ::testing::Test {
protected:
    void SetUp() override
    {
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        c128mem_initialize_memory();
        c128mem_powerup();
        // The image is a global, so bytes that an earlier test put there have to go before this
        // one sets its own.
        memset(c128mem_kernal, 0, sizeof c128mem_kernal);
        c128mem_kernal_changed();
        // Must come before the copy below, which takes its functions from the tables active at
        // that moment.
        map_cr(CR_ALL_RAM);
        for (int i = 0; i < C128MEM_TABLE_ENTRIES; i++) {
            plain_read[i] = c128mem_read_tab_ptr[i];
            plain_store[i] = c128mem_store_tab_ptr[i];
        }
        source = interrupt_register_source(main_interrupt_status, "Test");
        maincpu_regs = CpuRegs6502{};
        maincpu_regs.pc = 0x1000;
        maincpu_regs.sp = 0xff;
        // Z counts as set when z_source is 0, so a zeroed register set would start with Z on. The
        // 1 makes the BNE of the branch cases a taken branch.
        maincpu_regs.z_source = 1;
        // Above 0, so that a test can assert a line a cycle or two before the current clock
        // without the unsigned value wrapping.
        maincpu_clk = 100;
        maincpu_last_opcode_info = 0;
        maincpu_rmw_flag = 0;
        z80_runs = 0;
        z80_new_reset_vector = 0;
        z80_set_run_hook(z80_hook);
        jam_asked = 0;
        jam_text.clear();
        nmi_hook_calls = 0;
        rec_log.clear();
        // the vectors: NMI $3000, reset $4000, IRQ/BRK $2000; NOPs there
        poke(0xfffa, {0x00, 0x30, 0x00, 0x40, 0x00, 0x20});
        kernal_poke(0xfffa, {0x00, 0x30, 0x00, 0x40, 0x00, 0x20});
        poke_fill(0x2000, 0x2010, 0xea);
        poke_fill(0x3000, 0x3010, 0xea);
        poke_fill(0x4000, 0x4010, 0xea);
        poke_fill(0x5000, 0x5010, 0xea);
    }

    void TearDown() override
    {
        // The hooks and the VIC-II and monitor variables are globals that SetUp doesn't set back
        // in full, so a value left here would reach the next test.
        z80_set_run_hook(nullptr);
        maincpu_set_jam_query(nullptr);
        vicii_fast_mode = 0;
        vicii_clock_stretch = 1;
        vicii_scale_remainder = 0;
        for (int &m : mon_mask) {
            m = 0;
        }
        machine_main_alarms_shutdown();
        c128mem_initialize_memory();
    }

    // One pass; the clock at its start.
    uint32_t pass()
    {
        uint32_t start = maincpu_clk;
        // A pass first serves what is due and then runs an instruction, so a pass that takes an
        // IRQ ends at $2001, after the seven cycles of the sequence and the two of the handler's
        // first NOP.
        maincpu_run_passes(1);
        return start;
    }

    int source = -1;
};

// True for $2000 to $200F, the sixteen NOPs that SetUp puts at the IRQ and BRK vector's target.
bool in_irq_handler(void) { return (maincpu_regs.pc & 0xfff0) == 0x2000; }

// --- fetch

TEST_F(MainCpu, FetchThroughTheReadTableReadsEachByteAtItsCycle)
{
    // LDA $1234, NOP, JSR $2000. The NOP's second read is the byte after it, $20 at $1004, which
    // the JSR pass then fetches again as its opcode.
    poke(0x1000, {0xad, 0x34, 0x12, 0xea, 0x20, 0x00, 0x20, 0xa9});
    record_accesses(false);

    uint32_t t0 = pass(); // LDA $1234
    std::vector<Rec> expected = {{t0, 'R', 0x10, 0x1000, 0}, {t0 + 1, 'R', 0x10, 0x1001, 0},
                                 {t0 + 2, 'R', 0x10, 0x1002, 0}, {t0 + 3, 'R', 0x12, 0x1234, 0}};
    // Compares clock, kind, address and entry; the flag is left out. As the lengths must match
    // too, an extra access fails the test.
    auto same = [](const std::vector<Rec> &a, const std::vector<Rec> &b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); i++) {
            if (a[i].clk != b[i].clk || a[i].kind != b[i].kind || a[i].addr != b[i].addr
                || a[i].page != b[i].page) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(same(expected, rec_log)) << describe(rec_log, t0);
    EXPECT_EQ(maincpu_clk, t0 + 4);

    rec_log.clear();
    t0 = pass(); // NOP: the opcode and one byte
    expected = {{t0, 'R', 0x10, 0x1003, 0}, {t0 + 1, 'R', 0x10, 0x1004, 0}};
    EXPECT_TRUE(same(expected, rec_log)) << describe(rec_log, t0);
    EXPECT_EQ(maincpu_clk, t0 + 2);

    rec_log.clear();
    t0 = pass(); // JSR $2000: its high byte comes last, from the handler
    // The JSR's two pushes are not in the list, and the comparison is exact: the loop writes the
    // stack without the store table. The high byte follows at cycle 5, after the pushes.
    expected = {{t0, 'R', 0x10, 0x1004, 0}, {t0 + 1, 'R', 0x10, 0x1005, 0}, {t0 + 5, 'R', 0x10, 0x1006, 0}};
    EXPECT_TRUE(same(expected, rec_log)) << describe(rec_log, t0);
    EXPECT_EQ(maincpu_regs.pc, 0x2000u);
}

TEST_F(MainCpu, DirectFetchCallsNoReadFunction)
{
    poke(0x1000, {0xad, 0x34, 0x12});
    record_accesses(true);
    uint32_t t0 = pass();
    // Of the four reads of the LDA just the data read is left, still at cycle 3: fetching directly
    // doesn't move the cycle at which the operand is read.
    ASSERT_EQ(rec_log.size(), 1u) << describe(rec_log, t0);
    EXPECT_EQ(rec_log[0].addr, 0x1234);
    EXPECT_EQ(rec_log[0].clk, t0 + 3);
}

TEST_F(MainCpu, PageBaseIsNullWithoutDirectMemory)
{
    // The pointer is meant to be indexed with the whole address, not with the offset in the page,
    // hence base[0x1234] below.
    uint8_t *base = maincpu_page_base(0x1234);
    ASSERT_NE(base, nullptr);
    poke(0x1234, {0x6b});
    EXPECT_EQ(base[0x1234], 0x6b);
    record_accesses(false);
    EXPECT_EQ(maincpu_page_base(0x1234), nullptr);
}

// The loop reads and writes RAM pages and the zero page itself: each case
// stores $5A and loads it back into X, and the byte must land where the
// page functions would have put it.
TEST_F(MainCpu, DataAccessesLandInTheMemoryTheConfigurationMaps)
{
    struct Case {
        const char *name;
        uint8_t cr;
        uint8_t rcr;     // $D506
        uint8_t p0l;     // zero page pointer, $D507
        uint16_t addr;   // $00xx: STA/LDX zero page, else absolute
        uint32_t ram;    // offset into the 128 KB the store must reach
        uint8_t x;       // what LDX reads back
    };
    // CR $7F selects bank 1, so $6000 lands at $16000 in the 128 KB; with $D506 at $07 the bottom
    // 16 KB are common and $3000 stays at $03000. In the $4000 case the store goes to the RAM
    // below the ROM, but the load reads the ROM's $C3.
    const Case cases[] = {
        {"bank 0 page", CR_ALL_RAM, 0x00, 0x00, 0x6000, 0x06000, 0x5a},
        {"bank 1 page", 0x7f, 0x00, 0x00, 0x6000, 0x16000, 0x5a},
        {"bank 1, bottom 16 KB common", 0x7f, 0x07, 0x00, 0x3000, 0x03000, 0x5a},
        {"RAM under BASIC low", 0x3d, 0x00, 0x00, 0x4000, 0x04000, 0xc3},
        {"zero page", CR_ALL_RAM, 0x00, 0x00, 0x0010, 0x00010, 0x5a},
        {"zero page moved to $2000", CR_ALL_RAM, 0x00, 0x20, 0x0010, 0x02010, 0x5a},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's SetUp has already run before the first case, so each round takes that
        // machine down first.
        TearDown();
        SetUp();
        bool zp = c.addr < 0x100;
        const uint8_t lo = static_cast<uint8_t>(c.addr);
        const uint8_t hi = static_cast<uint8_t>(c.addr >> 8);
        const uint8_t program[] = {0xa9, 0x5a,                                        // LDA #$5A
                                   zp ? uint8_t{0x85} : uint8_t{0x8d}, lo, hi,      // STA
                                   zp ? uint8_t{0xa6} : uint8_t{0xae}, lo, hi};     // LDX
        // the program in both banks; zero-page forms take two bytes
        uint32_t at = 0x1000;
        for (size_t i = 0; i < sizeof program; i++) {
            // Indexes 4 and 7 are the high address bytes of STA and LDX; without them the
            // zero-page program is six bytes long.
            if (zp && (i == 4 || i == 7)) {
                continue;
            }
            // CR may select either bank for the code at $1000, so both must hold the same program.
            c128mem_ram[at] = c128mem_ram[at + C128MEM_BANK_SIZE] = program[i];
            at++;
        }
        c128mem_ram[c.ram] = 0x11;
        // The exclusive or flips the bank: $16000 gives $06000 and $06000 gives $16000. Different
        // fill values show which bank a wrong store has hit.
        c128mem_ram[c.ram ^ C128MEM_BANK_SIZE] = 0x22;
        c128mem_rom128[0x4000] = 0xc3;
        mmu_store(0xd506, c.rcr);
        // The MMU holds a page pointer's high byte back until the low byte is written, so $D508
        // has to come before $D507.
        mmu_store(0xd508, 0x00);
        mmu_store(0xd507, c.p0l);
        map_cr(c.cr);
        // One pass each for LDA, STA and LDX.
        maincpu_run_passes(3);
        EXPECT_EQ(c128mem_ram[c.ram], 0x5a);
        EXPECT_EQ(c128mem_ram[c.ram ^ C128MEM_BANK_SIZE], 0x22) << "the other bank";
        EXPECT_EQ(maincpu_regs.x, c.x);
        // The ROM image outlives the fixture, so its byte is put back for the next case.
        c128mem_rom128[0x4000] = 0;
    }
}

// The processor port at $00 and $01 is not RAM: the store sets the port.
TEST_F(MainCpu, ZeroPageStoresToThePortReachThePort)
{
    // LDA #$2F, STA $00, LDA #$35, STA $01, LDX $00: one pass each, and the last one reads the
    // port's direction back.
    poke(0x1000, {0xa9, 0x2f, 0x85, 0x00, 0xa9, 0x35, 0x85, 0x01, 0xa6, 0x00});
    maincpu_run_passes(5);
    EXPECT_EQ(c64pport.direction, 0x2f);
    EXPECT_EQ(c64pport.data, 0x35);
    EXPECT_EQ(maincpu_regs.x, c64pport.dir_read);
}

// --- read-modify-write

TEST_F(MainCpu, IncOfAnIoRegisterStoresOnceWithTheFlagSet)
{
    // INC $D019, then STA $D019. With CR $3F the address is RAM, so the INC simply makes $10 out
    // of $0F.
    poke(0x1000, {0xee, 0x19, 0xd0, 0x8d, 0x19, 0xd0});
    poke(0xd019, {0x0f});
    record_accesses(true);
    uint32_t t0 = pass();
    ASSERT_EQ(rec_log.size(), 2u) << describe(rec_log, t0);
    EXPECT_EQ(rec_log[0].kind, 'R');
    EXPECT_EQ(rec_log[0].clk, t0 + 3);
    EXPECT_EQ(rec_log[0].rmw, 0);
    EXPECT_EQ(rec_log[1].kind, 'W');
    // A read is logged at its own cycle, but a store with the clock already at the instruction's
    // end: 6 for this INC, 4 for the STA below.
    EXPECT_EQ(rec_log[1].clk, t0 + 6);
    EXPECT_EQ(rec_log[1].rmw, 1);
    // The flag must not outlast the instruction, or the next plain store would look like the
    // second half of an INC.
    EXPECT_EQ(maincpu_rmw_flag, 0);
    EXPECT_EQ(peek(0xd019), 0x10);

    rec_log.clear();
    t0 = pass(); // a plain store has the flag clear
    ASSERT_EQ(rec_log.size(), 1u);
    EXPECT_EQ(rec_log[0].rmw, 0);
    EXPECT_EQ(rec_log[0].clk, t0 + 4);
}

// --- the guard page

TEST_F(MainCpu, CodeRunsAcrossFfffIntoZeroPageThroughTheGuardEntry)
{
    poke(0xfffe, {0xea, 0xea});
    poke(0x0000, {0xa9, 0x77}); // LDA #$77
    maincpu_regs.pc = 0xfffe;
    record_accesses(true);
    maincpu_run_passes(3);
    EXPECT_EQ(maincpu_regs.a, 0x77);
    EXPECT_EQ(maincpu_regs.pc, 0x10002u) << "PC is not wrapped by straight-line code";
    bool guard_used = false;
    for (const Rec &r : rec_log) {
        // The address alone would also fit an ordinary zero-page read; entry $100 shows that the
        // fetch went on past $FFFF.
        guard_used |= r.page == 0x100 && r.addr == 0x0000;
    }
    EXPECT_TRUE(guard_used) << describe(rec_log, 0);
}

// $00 and $01 are the processor port: $00 reads back the direction stored
// there, $01 the port's lines. NOP #$xx ($80 as the direction) steps over
// both.
void put_port_nop(void) { poke(0x0000, {0x80, 0x00}); }

// From $FFFE: NOPs up to $00FD, LDA $1234 at $00FE with its high byte at
// $0100 (where the real CPU's PC is after $00FF), then LDX #$33 at $0101.
void put_code_across_the_guard_page(void)
{
    poke(0xfffe, {0xea, 0xea});
    // Filled up to $00FD only, as the LDA's opcode goes to $00FE and its low address byte to
    // $00FF.
    poke_fill(0x0002, 0x00fe, 0xea);
    put_port_nop();
    poke(0x00fe, {0xad, 0x34});
    poke(0x0100, {0x12, 0xa2, 0x33});
    poke(0x1234, {0x5a});
}

// two NOPs, the port's NOP #, the NOPs $0002-$00FD, the LDA
constexpr uint32_t PASSES_TO_LDA_ACROSS = 2 + 1 + (0xfe - 2) + 1;

TEST_F(MainCpu, PcWrapsToSixteenBitsOncePastTheGuardPage)
{
    // Once with each byte fetched through the read table and once with direct fetch, since the two
    // find the byte after $100FF in different ways.
    for (bool direct_fetch : {false, true}) {
        // LDA $1234 at $100FE: its high byte is read through page 1
        put_code_across_the_guard_page();
        maincpu_regs.pc = 0xfffe;
        maincpu_regs.x = 0;
        record_accesses(direct_fetch);
        // 256 passes: two NOPs, the port's NOP, 252 NOPs from $0002 to $00FD, and the LDA.
        maincpu_run_passes(PASSES_TO_LDA_ACROSS);
        EXPECT_EQ(maincpu_regs.a, 0x5a);
        // The LDA sits at $100FE and is three bytes long. PC is still above sixteen bits here,
        // because it wraps at the next fetch and not at the end of this instruction.
        EXPECT_EQ(maincpu_regs.pc, 0x10101u);
        // one run: the loop's own fetch wraps, not the import of a new run
        put_code_across_the_guard_page();
        maincpu_regs.pc = 0xfffe;
        record_accesses(direct_fetch);
        // The same 256 passes and the LDX in a single call: PC goes from $10101 to $0101 inside
        // the run and ends two bytes on.
        maincpu_run_passes(PASSES_TO_LDA_ACROSS + 1);
        EXPECT_EQ(maincpu_regs.a, 0x5a);
        EXPECT_EQ(maincpu_regs.x, 0x33);
        EXPECT_EQ(maincpu_regs.pc, 0x0103u);
        bool high_byte_read = false;
        bool ldx_fetched = false;
        for (const Rec &r : rec_log) {
            // Entry $100 is the highest that may be used. PC $10100 has to go through entry $01;
            // taken unmasked it would ask for $101.
            EXPECT_LE(r.page, 0x100u);
            EXPECT_EQ(r.kind, 'R');
            high_byte_read |= r.page == 0x01 && r.addr == 0x0100;
            ldx_fetched |= r.page == 0x01 && r.addr == 0x0101;
        }
        EXPECT_TRUE(high_byte_read) << "the byte after $100FF is $0100, as on the real CPU";
        EXPECT_TRUE(ldx_fetched) << "the wrapping fetch goes through page 1";
        c128mem_initialize_memory();
        map_cr(CR_ALL_RAM);

        // LDY #$44 at $100FF: its operand byte is at $0100
        poke(0xfffe, {0xea, 0xea});
        poke_fill(0x0002, 0x00ff, 0xea);
        put_port_nop();
        poke(0x00ff, {0xa0});
        poke(0x0100, {0x44, 0xea});
        maincpu_regs.pc = 0xfffe;
        record_accesses(direct_fetch);
        // 258 passes: two NOPs, the port's NOP, 253 NOPs from $0002 to $00FE, the LDY at $00FF and
        // the NOP at $0101.
        maincpu_run_passes(2 + 1 + (0xff - 2) + 1 + 1);
        EXPECT_EQ(maincpu_regs.y, 0x44);
        EXPECT_EQ(maincpu_regs.pc, 0x0102u);
        for (const Rec &r : rec_log) {
            EXPECT_LE(r.page, 0x100u);
        }
        c128mem_initialize_memory();
        map_cr(CR_ALL_RAM);
    }
}

// A direct-fetch region at $FF00-$FFFD that is not the RAM: after the wrap
// its window must not be used for PC $0101.
uint8_t fake_rom[0x20000];

TEST_F(MainCpu, WrapPastTheGuardPageRefreshesTheFetchWindow)
{
    put_code_across_the_guard_page();
    // The entry for page $FF points at offset $10000, so its window, indexed by address, starts at
    // offset $100. Using it still for PC $0101 would read offset $201, and for $10101 offset
    // $10201: both lie in the array and hold a JAM.
    memset(fake_rom, 0x02, sizeof fake_rom); // JAMs around the region
    memset(fake_rom + 0x10000, 0xea, 0xfe);  // NOPs at $FF00-$FFFD
    // Static, because the memory code's pointers still refer to these tables after the test body
    // has returned, until TearDown.
    static uint8_t *base_tab[C128MEM_TABLE_ENTRIES];
    static int32_t limit_tab[C128MEM_TABLE_ENTRIES];
    // A copy of the active tables, so that pages other than $FF are fetched as before.
    for (int i = 0; i < C128MEM_TABLE_ENTRIES; i++) {
        base_tab[i] = c128mem_base_tab_ptr[i];
        limit_tab[i] = c128mem_limit_tab_ptr[i];
    }
    base_tab[0xff] = fake_rom + 0x10000;
    // The window ends before $FFFE: the two bytes there come from RAM, where the NOPs are, and not
    // from the JAMs in the array.
    limit_tab[0xff] = 0xfffe;
    c128mem_base_tab_ptr = base_tab;
    c128mem_limit_tab_ptr = limit_tab;
    // A JAM answered with none is counted and the run goes on, so a wrong fetch shows up in
    // jam_asked instead of as a hard reset.
    jam_answer = JAM_NONE;
    maincpu_set_jam_query(fake_jam_query);

    poke(0x0103, {0xc8}); // INY, fetched directly after the wrap

    maincpu_regs.pc = 0xff00;
    // 254 NOPs in the region, 256 passes up to and with the LDA, then LDX and INY: 512 in all.
    maincpu_run_passes(0xfe + PASSES_TO_LDA_ACROSS + 2);
    EXPECT_EQ(jam_asked, 0);
    EXPECT_EQ(maincpu_regs.a, 0x5a);
    EXPECT_EQ(maincpu_regs.x, 0x33);
    EXPECT_EQ(maincpu_regs.y, 0x01);
    EXPECT_EQ(maincpu_regs.pc, 0x0104u);
}

// --- interrupts

struct TimingCase {
    const char *name;
    std::vector<uint8_t> code; // repeated from $1000
    uint32_t start_clk;
    uint32_t assert_clk;
    uint32_t taken_at; // clock at the start of the pass that takes it
};

// An IRQ is due two cycles after the line's clock, or three after a branch taken within its page,
// and is taken at the start of the first pass from then on. Asserted at 1001, it is due at 1003
// and the NOPs reach 1004. The branches start at 999, 1002 and 1005: asserted at 1000 it waits for
// 1005, asserted at 999 it is taken at 1002.
TEST_F(MainCpu, IrqIsTakenAtThePassTheLineClockAllows)
{
    const TimingCase cases[] = {
        {"NOPs, asserted at an even clock", {0xea}, 990, 1000, 1002},
        {"NOPs, asserted at an odd clock", {0xea}, 990, 1001, 1004},
        {"3-cycle reads", {0xa5, 0x40}, 990, 1000, 1002},
        {"branch taken in the page delays a cycle", {0xd0, 0x00}, 990, 1000, 1005},
        {"branch taken in the page, enough time", {0xd0, 0x00}, 990, 999, 1002},
    };
    bool first = true;
    for (const TimingCase &k : cases) {
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        for (uint32_t a = 0x1000; a < 0x1100; a += static_cast<uint32_t>(k.code.size())) {
            for (size_t i = 0; i < k.code.size(); i++) {
                poke(a + static_cast<uint32_t>(i), {k.code[i]});
            }
        }
        maincpu_clk = k.start_clk;
        // Asserted before the run but with a clock still ahead, so the loop has to wait for the
        // line's clock although the request is already pending.
        interrupt_set_irq(main_interrupt_status, source, 1, k.assert_clk);
        uint32_t taken = 0;
        // The limit ends the search if the IRQ is not taken; taken is then still 0 and the check
        // after the loop fails.
        for (int i = 0; i < 40 && !taken; i++) {
            uint32_t start = pass();
            if (in_irq_handler()) {
                taken = start;
                // The pass that takes the IRQ runs on into the handler, hence nine cycles and not
                // seven.
                EXPECT_EQ(maincpu_clk, start + 7 + 2) << k.name << ": the sequence and the handler's NOP";
            }
        }
        EXPECT_EQ(taken, k.taken_at) << k.name;
        // pushed: PC high, PC low, status with B clear and bit 5 set
        EXPECT_EQ(peek(0x1fd) & 0x30, 0x20) << k.name;
        EXPECT_TRUE(maincpu_regs.p & CPU6502_P_I) << k.name;
        EXPECT_NE(main_interrupt_status->pending & IK_IRQ, 0u) << k.name << ": IRQ follows the line";
    }
}

TEST_F(MainCpu, InterruptSequenceReadsTheVectorHighByteFirstBeforeItsCycles)
{
    poke_fill(0x1000, 0x1010, 0xea);
    // Line clock 0 against a CPU clock of 100: the IRQ is due at the start of the first pass.
    interrupt_set_irq(main_interrupt_status, source, 1, 0);
    record_accesses(true);
    uint32_t t0 = pass();
    ASSERT_GE(rec_log.size(), 2u);
    EXPECT_EQ(rec_log[0].addr, 0xffff);
    EXPECT_EQ(rec_log[0].page, 0xffu);
    // Both vector bytes are read with the clock still at the start of the pass; the sequence's
    // seven cycles are counted after that.
    EXPECT_EQ(rec_log[0].clk, t0);
    EXPECT_EQ(rec_log[1].addr, 0xfffe);
    EXPECT_EQ(rec_log[1].clk, t0);
    // The stacked address is $1000, so the entry came before the first NOP.
    EXPECT_EQ(peek(0x1ff), 0x10);
    EXPECT_EQ(peek(0x1fe), 0x00);
}

TEST_F(MainCpu, CliHoldsAPendingIrqForOneMoreInstruction)
{
    poke(0x1000, {0x58, 0xea, 0xea, 0xea});
    maincpu_regs.p = CPU6502_P_I;
    interrupt_set_irq(main_interrupt_status, source, 1, 0);
    pass(); // CLI
    EXPECT_EQ(maincpu_regs.pc, 0x1001u);
    pass(); // the NOP after it still runs
    EXPECT_EQ(maincpu_regs.pc, 0x1002u);
    pass();
    EXPECT_TRUE(in_irq_handler());
    EXPECT_EQ(peek(0x1fe), 0x02) << "returns to the second NOP";
}

TEST_F(MainCpu, SeiWithTheIrqDueStillTakesItWithIPushed)
{
    poke(0x1000, {0x78, 0xea});
    // The line's clock is 99. At the start of the SEI, at 100, only one cycle has passed, so the
    // SEI runs; at its end, at 102, the IRQ is due. As the SEI has only just set I, the next pass
    // takes it all the same.
    interrupt_set_irq(main_interrupt_status, source, 1, maincpu_clk - 1); // due in the SEI
    pass(); // SEI
    EXPECT_EQ(maincpu_regs.pc, 0x1001u);
    pass();
    EXPECT_TRUE(in_irq_handler());
    EXPECT_EQ(peek(0x1fd) & CPU6502_P_I, CPU6502_P_I);
    EXPECT_EQ(peek(0x1fd) & CPU6502_P_B, 0);
}

TEST_F(MainCpu, SeiWithIAlreadySetKeepsTheIrqOut)
{
    poke(0x1000, {0x78, 0xea});
    maincpu_regs.p = CPU6502_P_I;
    interrupt_set_irq(main_interrupt_status, source, 1, maincpu_clk - 1);
    pass();
    pass();
    EXPECT_EQ(maincpu_regs.pc, 0x1002u);
}

TEST_F(MainCpu, NmiBeatsIrqAndTheIrqWaitsForCli)
{
    poke_fill(0x1000, 0x1010, 0xea);
    // NOP, CLI, NOP, NOP. The NMI entry sets I, so the waiting IRQ can't come in before the CLI
    // and the one instruction after it.
    poke(0x3000, {0xea, 0x58, 0xea, 0xea});
    interrupt_set_nmi_hook(main_interrupt_status, nmi_hook);
    interrupt_set_irq(main_interrupt_status, source, 1, 0);
    interrupt_set_nmi(main_interrupt_status, source, 1, 0);
    pass();
    EXPECT_EQ(maincpu_regs.pc, 0x3001u) << "NMI taken, its first NOP run";
    EXPECT_EQ(main_interrupt_status->pending & IK_NMI, 0u);
    EXPECT_EQ(nmi_hook_calls, 1);
    pass(); // CLI in the handler
    pass(); // the instruction after CLI
    EXPECT_EQ(maincpu_regs.pc, 0x3003u);
    pass();
    EXPECT_TRUE(in_irq_handler());
}

TEST_F(MainCpu, HeldNmiIsTakenOncePerEdge)
{
    poke_fill(0x1000, 0x1040, 0xea);
    poke(0x3000, {0x40}); // RTI
    interrupt_set_nmi_hook(main_interrupt_status, nmi_hook);
    // Two cycles back, so the NMI is due in the very next pass. That pass also runs the RTI, which
    // is why PC is at $1000 again.
    interrupt_set_nmi(main_interrupt_status, source, 1, maincpu_clk - 2);
    pass();
    EXPECT_EQ(nmi_hook_calls, 1);
    EXPECT_EQ(maincpu_regs.pc, 0x1000u) << "taken, and its RTI came back";
    // The line stays asserted all the while: ten NOPs run from $1000 to $100A with no second
    // entry.
    maincpu_run_passes(10);
    EXPECT_EQ(nmi_hook_calls, 1) << "the held line makes no second NMI";
    EXPECT_EQ(maincpu_regs.pc, 0x100au);

    // A new NMI needs the line to fall first. The new edge is at the current clock and so due two
    // cycles later: the first pass runs the NOP at $100A, the second takes the NMI and comes back
    // to $100B.
    interrupt_set_nmi(main_interrupt_status, source, 0, maincpu_clk);
    interrupt_set_nmi(main_interrupt_status, source, 1, maincpu_clk);
    maincpu_run_passes(2);
    EXPECT_EQ(nmi_hook_calls, 2);
    EXPECT_EQ(maincpu_regs.pc, 0x100bu) << "one NOP before the new edge is due";
}

TEST_F(MainCpu, InterruptDueTestsCountFromTheLineClock)
{
    InterruptStatus *s = main_interrupt_status;
    // The clocks are set without asserting a line, as these functions answer the question of time
    // and not whether a request is pending.
    s->irq_clk = 1000;
    s->nmi_clk = 1000;
    struct Case {
        uint32_t opinfo, clock;
        int irq, nmi;
    };
    const Case cases[] = {
        {0xea, 1001, 0, 0},
        {0xea, 1002, 1, 1},
        {0xd0 | OPINFO_DELAYS_INTERRUPT, 1002, 0, 0},
        {0xd0 | OPINFO_DELAYS_INTERRUPT, 1003, 1, 1},
        {0x58 | OPINFO_CLEARS_I, 5000, 0, 1},
        {0x78 | OPINFO_SETS_I, 1002, 1, 1},
    };
    for (const Case &k : cases) {
        maincpu_last_opcode_info = k.opinfo;
        EXPECT_EQ(maincpu_irq_due(s, k.clock), k.irq)
            << std::hex << k.opinfo << " at " << std::dec << k.clock;
        EXPECT_EQ(maincpu_nmi_due(s, k.clock), k.nmi)
            << std::hex << k.opinfo << " at " << std::dec << k.clock;
    }
}

// --- alarms, scaling, DMA bookkeeping

uint32_t alarm_offset;
uint32_t alarm_clk;
int alarm_calls;

void record_alarm(uint32_t offset, void *data)
{
    alarm_offset = offset;
    alarm_clk = maincpu_clk;
    alarm_calls++;
    // Unset by itself so that it fires once; data holds the alarm's own address.
    alarm_unset(static_cast<Alarm *>(data));
}

TEST_F(MainCpu, DueAlarmsRunBeforeTheNextInstructionWithTheirLateness)
{
    poke_fill(0x1000, 0x1010, 0xea);
    Alarm *alarm = alarm_new(main_alarm_context, "Test", record_alarm, nullptr);
    // The alarm doesn't exist yet when alarm_new takes its data argument, so the pointer to itself
    // is put in afterwards.
    alarm->data = alarm;
    alarm_calls = 0;
    maincpu_clk = 1000;
    // The first pass starts at 1000, before the alarm's time, and its NOP ends at 1002. The second
    // pass serves the alarm there, one cycle late, and then runs its own NOP up to 1004.
    alarm_set(alarm, 1001);
    pass();
    EXPECT_EQ(alarm_calls, 0);
    pass();
    EXPECT_EQ(alarm_calls, 1);
    EXPECT_EQ(alarm_offset, 1u);
    EXPECT_EQ(alarm_clk, 1002u);
    EXPECT_EQ(maincpu_clk, 1004u);
}

void end_loop_alarm(uint32_t offset, void *data)
{
    (void)offset;
    alarm_unset(static_cast<Alarm *>(data));
    // maincpu_loop_continue returns on a request like this one; the tests that run the own loop
    // set the alarm first.
    maincpu_request_loop_end();
}

// The program's own loop, ended by an alarm, leaves the machine where
// bounded passes up to the same clock do: same-page jumps keep the fetch
// window, jumps to other pages move it.
TEST_F(MainCpu, ProgramLoopEndsOnRequestWhereBoundedPassesEnd)
{
    struct Case {
        const char *name;
        // The program as blocks, each a start address with its bytes.
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> code;
    };
    const Case cases[] = {
        {"branch and JMP within the page",
         {{0x1000, {0xe6, 0x30, 0xe8, 0xd0, 0xfb, 0xe6, 0x31, 0x4c, 0x00, 0x10}}}},
        {"JSR, JMP and RTS across pages",
         {{0x1000, {0x20, 0xf0, 0x20, 0xe6, 0x31, 0x4c, 0x00, 0x10}},
          {0x20f0, {0xe6, 0x32, 0x4c, 0x00, 0x21}},
          {0x2100, {0xe8, 0x60}}}},
        {"straight on over a page end",
         {{0x1000, {0x4c, 0xfc, 0x10}},
          {0x10fc, {0xe6, 0x30, 0xea, 0xea, 0xe6, 0x31, 0xc8, 0x4c, 0xfc, 0x10}}}},
    };
    // 5000 cycles after the start clock. In the first case 256 turns of the inner loop take about
    // 2560 cycles, so $31 has been counted up by then.
    constexpr uint32_t END = 5100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct Result {
            CpuRegs6502 regs;
            uint32_t clk;
            uint8_t counters[3];
        } results[2];
        // Round 0 makes the bounded passes and round 1 the own loop, each in a new machine; the
        // index is also the place in results.
        for (int loop = 0; loop < 2; loop++) {
            TearDown();
            SetUp();
            for (const auto &block : c.code) {
                for (size_t i = 0; i < block.second.size(); i++) {
                    poke(block.first + static_cast<uint32_t>(i), {block.second[i]});
                }
            }
            poke(0x30, {0, 0, 0});
            if (loop) {
                Alarm *alarm = alarm_new(main_alarm_context, "LoopEnd", end_loop_alarm, nullptr);
                alarm->data = alarm;
                alarm_set(alarm, END);
                maincpu_loop_continue();
                EXPECT_EQ(main_interrupt_status->pending & IK_LOOP_END, 0u) << "the request is served";
            } else {
                // Ends at the first instruction boundary at or after END, the same point at which
                // the loop serves the alarm.
                while (maincpu_clk < END) {
                    maincpu_run_passes(1);
                }
            }
            results[loop] = {maincpu_regs, maincpu_clk, {peek(0x30), peek(0x31), peek(0x32)}};
        }
        const Result &passes = results[0];
        const Result &own = results[1];
        EXPECT_EQ(own.clk, passes.clk);
        EXPECT_EQ(own.regs.pc, passes.regs.pc);
        EXPECT_EQ(own.regs.x, passes.regs.x);
        EXPECT_EQ(own.regs.y, passes.regs.y);
        EXPECT_EQ(own.regs.sp, passes.regs.sp);
        EXPECT_EQ(own.regs.p, passes.regs.p);
        EXPECT_EQ(own.regs.z_source, passes.regs.z_source);
        EXPECT_EQ(0, memcmp(own.counters, passes.counters, sizeof own.counters));
        EXPECT_NE(passes.counters[1], 0) << "the program went round";
    }
}

TEST_F(MainCpu, FastModeDividesTheCyclesOfEachPassByTheStretch)
{
    poke_fill(0x1000, 0x1010, 0xea);
    maincpu_clk = 1000;
    vicii_last_scaled_clk = 1000;
    vicii_scale_remainder = 0;
    vicii_fast_mode = 1;
    vicii_clock_stretch = 2;
    // A pass first scales the cycles of the instruction before it. From 1000 the first NOP ends at
    // 1002, scaled to 1001; the next ends at 1003, scaled to 1002, and the third at 1004, scaled
    // to 1003. The fourth ends at 1005, its cycles still unscaled.
    maincpu_run_passes(4);
    EXPECT_EQ(maincpu_clk, 1005u) << "three scaled NOPs and the last one's 2 cycles";
}

// At 1 MHz each pass notes its clock, so that the pass after a switch to
// 2 MHz divides only the cycles of the instruction that switched.
TEST_F(MainCpu, OneMhzPassesNoteTheClockTheSwitchToTwoMhzScalesFrom)
{
    poke_fill(0x1000, 0x1010, 0xea);
    maincpu_clk = 1000;
    // A value far off, so the check shows that the passes themselves noted the clock. Left at 0,
    // the first fast pass would scale over a thousand cycles instead of two.
    vicii_last_scaled_clk = 0;
    vicii_scale_remainder = 0;
    vicii_fast_mode = 0;
    maincpu_run_passes(2);
    EXPECT_EQ(vicii_last_scaled_clk, 1002u) << "the start of the second NOP";
    EXPECT_EQ(maincpu_clk, 1004u);
    vicii_fast_mode = 1;
    vicii_clock_stretch = 2;
    // The clock is 1004 and the noted one 1002: the two cycles between them count as one, giving
    // 1003, and this pass's NOP adds its two.
    maincpu_run_passes(1);
    EXPECT_EQ(vicii_last_scaled_clk, 1003u) << "the second NOP's 2 cycles count 1";
    EXPECT_EQ(maincpu_clk, 1005u);
}

TEST_F(MainCpu, StolenCycleEntriesAreEmptiedAfterEachInstruction)
{
    poke(0x1000, {0xea});
    main_interrupt_status->num_dma_entries = 3;
    pass();
    EXPECT_EQ(main_interrupt_status->num_dma_entries, 0u);
}

std::vector<uint32_t> entries_seen;
// A read function that notes the number of entries in the middle of an instruction, when its
// operand is read.
uint8_t note_dma_entries(uint16_t)
{
    entries_seen.push_back(main_interrupt_status->num_dma_entries);
    return 0;
}

// The own loop empties the table at the full pass after an instruction;
// entries there when it starts (left by the alarms before a loop end) are
// the next instruction's, as in the bounded passes.
TEST_F(MainCpu, OwnLoopKeepsTheStolenCycleEntriesItStartsWithForOneInstruction)
{
    poke(0x1000, {0xad, 0x00, 0x50, 0xad, 0x00, 0x50}); // LDA $5000, LDA $5000
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "own loop" : "bounded passes");
        record_accesses(true);
        // Set after record_accesses, which fills the table anew in each round. Fetches are direct,
        // so just the two data reads at $5000 get here.
        rec_read_tab[0x50] = note_dma_entries;
        entries_seen.clear();
        maincpu_regs.pc = 0x1000;
        maincpu_clk = 100;
        main_interrupt_status->num_dma_entries = 3;
        if (own) {
            Alarm *alarm = alarm_new(main_alarm_context, "LoopEnd", end_loop_alarm, nullptr);
            alarm->data = alarm;
            // Two LDAs of four cycles from 100 end at 108, so the loop stops after the second, as
            // the two bounded passes do.
            alarm_set(alarm, 108);
            maincpu_loop_continue();
        } else {
            maincpu_run_passes(2);
        }
        EXPECT_EQ(maincpu_clk, 108u);
        EXPECT_EQ(maincpu_regs.pc, 0x1006u);
        ASSERT_EQ(entries_seen.size(), 2u);
        EXPECT_EQ(entries_seen[0], 3u) << "the first instruction sees them";
        EXPECT_EQ(entries_seen[1], 0u) << "the second does not";
        EXPECT_EQ(main_interrupt_status->num_dma_entries, 0u);
    }
}

// --- queued traps, hand-over, monitor

uint16_t trap_pc;
// Changes the global registers; the loop has to take them back after the call or the new A would
// be lost.
void trap_sets_a(uint16_t pc, void *data)
{
    trap_pc = pc;
    maincpu_regs.a = *static_cast<uint8_t *>(data);
}

void trap_resets(uint16_t pc, void *)
{
    trap_pc = pc;
    interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
}

TEST_F(MainCpu, QueuedTrapSeesThePcAndItsRegisterChangesStay)
{
    poke(0x1000, {0xea});
    // The trap gets only a pointer, so the value has to live until the pass has run it.
    uint8_t value = 0x42;
    interrupt_maincpu_trigger_trap(trap_sets_a, &value);
    pass();
    EXPECT_EQ(trap_pc, 0x1000);
    EXPECT_EQ(maincpu_regs.a, 0x42);
    // The trap saw $1000 and the NOP there still ran: serving a trap doesn't use up the pass.
    EXPECT_EQ(maincpu_regs.pc, 0x1001u);
    EXPECT_EQ(main_interrupt_status->pending & IK_TRAP, 0u);
}

TEST_F(MainCpu, ResetAskedByATrapIsServedInTheSamePass)
{
    poke(0x1000, {0xea});
    interrupt_maincpu_trigger_trap(trap_resets, nullptr);
    pass();
    EXPECT_EQ(maincpu_regs.pc, 0x4001u);
    // The reset leaves the clock at 6, and the NOP at $4000 runs in the same pass.
    EXPECT_EQ(maincpu_clk, 8u);
}

TEST_F(MainCpu, HandOverRunsTheZ80WithTheRegistersExported)
{
    poke(0x1000, {0xea});
    interrupt_request_cpu_switch(main_interrupt_status);
    pass();
    EXPECT_EQ(z80_runs, 1);
    EXPECT_EQ(z80_seen_pc, 0x1000u);
    EXPECT_EQ(maincpu_regs.y, 0x5e);
    EXPECT_EQ(main_interrupt_status->pending & IK_CPU_SWITCH, 0u);
    EXPECT_EQ(maincpu_regs.pc, 0x1001u);
}

TEST_F(MainCpu, MonitorRequestStaysPendingAndSetsTheTrapMemspace)
{
    poke(0x1000, {0xea, 0xea});
    // Set to 0 so that the value checked after the passes is one that the loop has written.
    mon_trap_memspace = 0;
    interrupt_request_monitor(main_interrupt_status);
    mon_mask[MON_MEMSPACE_COMPUTER] = MON_MASK_BREAKPOINTS | MON_MASK_STEP | MON_MASK_WATCHPOINTS;
    maincpu_run_passes(2);
    EXPECT_EQ(mon_trap_memspace, MON_MEMSPACE_COMPUTER);
    EXPECT_NE(main_interrupt_status->pending & IK_MONITOR, 0u);
    // Both NOPs ran with the request pending: here serving it neither clears it nor stops the
    // program.
    EXPECT_EQ(maincpu_regs.pc, 0x1002u);
}

// --- BRK and the KERNAL traps

int trap_handler_answer;
int trap_handler_calls;
uint32_t trap_handler_pc;

// The answer decides the rest of the pass: not 0 goes on at the trap's resume address, 0 runs the
// instruction that the trap covers.
int test_trap_handler(void)
{
    trap_handler_calls++;
    trap_handler_pc = maincpu_regs.pc;
    return trap_handler_answer;
}

// Sits at $E100 and resumes at $E200. The three bytes are the covered LDA $1234, the same that
// SetUp writes into the KERNAL.
const KernalTrap test_trap = {"Test", 0xe100, 0xe200, {0xad, 0x34, 0x12}, test_trap_handler,
                              c128mem_kernal_trap_read, c128mem_kernal_trap_store};
// Covers an instruction that is itself a BRK, so declining it must not lead to the trap again.
const KernalTrap brk_covering_trap = {"TestBrk", 0xe180, 0xe200, {0x00, 0x01, 0x02}, test_trap_handler,
                                      c128mem_kernal_trap_read, c128mem_kernal_trap_store};

class MainCpuTraps : public MainCpu {
protected:
    void SetUp() override
    {
        // The base class comes first, as it clears the KERNAL image that the next lines fill. The
        // covered bytes then have to be in place before traps_add.
        MainCpu::SetUp();
        kernal_poke(0xe100, {0xad, 0x34, 0x12, 0xea});
        kernal_poke(0xe180, {0x00, 0x01, 0x02});
        kernal_poke(0xe300, {0x00});
        poke(0x1234, {0x5a});
        map_cr(CR_KERNAL_TOP);
        traps_set_enabled(1, nullptr);
        ASSERT_EQ(traps_add(&test_trap), 0);
        ASSERT_EQ(traps_add(&brk_covering_trap), 0);
        // Two views of one address: the fetch meets a BRK opcode where a data read finds the $AD
        // of the loaded KERNAL.
        ASSERT_EQ(c128mem_kernal_trap_read(0xe100), 0x00) << "the trap is patched in";
        ASSERT_EQ(c128mem_read(0xe100), 0xad) << "data reads see the KERNAL as loaded";
        trap_handler_calls = 0;
    }

    void TearDown() override
    {
        // The traps come out while the machine still stands, and the base class takes it down
        // last.
        traps_remove(&test_trap);
        traps_remove(&brk_covering_trap);
        traps_set_enabled(0, nullptr);
        MainCpu::TearDown();
    }
};

TEST_F(MainCpuTraps, HandledTrapResumesAtItsAddressAfterSevenCycles)
{
    maincpu_regs.pc = 0xe100;
    trap_handler_answer = 1;
    uint32_t t0 = pass();
    EXPECT_EQ(trap_handler_calls, 1);
    EXPECT_EQ(trap_handler_pc, 0xe100u);
    EXPECT_EQ(maincpu_regs.pc, 0xe200u);
    EXPECT_EQ(maincpu_clk, t0 + 7);
    EXPECT_EQ(maincpu_regs.sp, 0xff) << "nothing pushed";
}

TEST_F(MainCpuTraps, DeclinedTrapRunsTheCoveredInstructionWithItsOwnCycles)
{
    maincpu_regs.pc = 0xe100;
    trap_handler_answer = 0;
    uint32_t t0 = pass();
    EXPECT_EQ(trap_handler_calls, 1);
    EXPECT_EQ(maincpu_regs.a, 0x5a);
    EXPECT_EQ(maincpu_regs.pc, 0xe103u);
    // Four cycles are those of LDA $1234 alone; the BRK in its place costs nothing when the
    // handler declines.
    EXPECT_EQ(maincpu_clk, t0 + 4);
    // The covered opcode and not the BRK's is noted, since the interrupt timing of the next pass
    // depends on it.
    EXPECT_EQ(maincpu_last_opcode_info, 0xadu);
}

TEST_F(MainCpuTraps, BrkWithoutATrapIsARealBrk)
{
    maincpu_regs.pc = 0xe300;
    uint32_t t0 = pass();
    EXPECT_EQ(trap_handler_calls, 0);
    // Exactly $2000: the BRK is the pass's own instruction, so no NOP of the handler has run yet,
    // unlike after an IRQ.
    EXPECT_EQ(maincpu_regs.pc, 0x2000u);
    EXPECT_EQ(maincpu_clk, t0 + 7);
    EXPECT_EQ(peek(0x1ff), 0xe3);
    // The return address is the BRK's plus two, $E302, so the byte after the opcode is skipped.
    EXPECT_EQ(peek(0x1fe), 0x02);
    EXPECT_EQ(peek(0x1fd) & CPU6502_P_B, CPU6502_P_B);
}

TEST_F(MainCpuTraps, BrkOutsideAMappedKernalIsARealBrk)
{
    // RAM at the top, a BRK of the program's own at the trapped address
    map_cr(CR_ALL_RAM);
    poke(0xe100, {0x00});
    maincpu_regs.pc = 0xe100;
    trap_handler_answer = 1;
    pass();
    EXPECT_EQ(trap_handler_calls, 0);
    EXPECT_EQ(maincpu_regs.pc, 0x2000u);
}

TEST_F(MainCpuTraps, DeclinedTrapOverABrkRunsThatBrkOnce)
{
    maincpu_regs.pc = 0xe180;
    trap_handler_answer = 0;
    uint32_t t0 = pass();
    EXPECT_EQ(trap_handler_calls, 1);
    EXPECT_EQ(maincpu_regs.pc, 0x2000u);
    // Seven cycles for one BRK: the trap's own opcode is not counted as a second one.
    EXPECT_EQ(maincpu_clk, t0 + 7);
}

// An NMI whose edge comes one cycle into the opcode: a real BRK hands it its
// vector fetch, a trap leaves it to the next pass.
TEST_F(MainCpuTraps, NmiDuringATrapIsTakenAfterItAndOnlyARealBrkHandsItsVectorOver)
{
    struct Row {
        const char *what;
        uint16_t pc;
        int answer;
        uint16_t pc_after;    // after the pass of the BRK opcode
        uint16_t nmi_return;  // stacked by the NMI entry
        bool b_set;
    };
    const Row rows[] = {
        {"handled trap", 0xe100, 1, 0xe200, 0xe200, false},
        {"declined trap", 0xe100, 0, 0xe103, 0xe103, false},
        {"real BRK", 0xe300, 1, 0x3000, 0xe302, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        maincpu_regs.pc = row.pc;
        // The rows share one machine, so the registers and the pending requests are set back by
        // hand.
        maincpu_regs.sp = 0xff;
        maincpu_regs.p = 0;
        trap_handler_answer = row.answer;
        main_interrupt_status->pending = 0;
        // One cycle into the opcode. The handled trap ends at $E200 with the NMI waiting, and the
        // next pass stacks $E200. The real BRK has stacked $E302 with B set when it fetches its
        // vector, and goes on at $3000.
        interrupt_set_nmi(main_interrupt_status, source, 1, maincpu_clk + 1);
        pass();
        EXPECT_EQ(maincpu_regs.pc, row.pc_after);
        if (row.b_set) {
            EXPECT_EQ(main_interrupt_status->pending & IK_NMI, 0u) << "taken over by BRK";
        } else {
            EXPECT_TRUE(main_interrupt_status->pending & IK_NMI);
            pass();
            EXPECT_EQ(maincpu_regs.pc, 0x3001u) << "the NMI entry and its first NOP";
        }
        // Three bytes stacked in each row: for the BRK that the NMI took over too, there is a
        // single entry and not two.
        EXPECT_EQ(maincpu_regs.sp, 0xfc);
        EXPECT_EQ(peek(0x1ff), row.nmi_return >> 8);
        EXPECT_EQ(peek(0x1fe), row.nmi_return & 0xff);
        EXPECT_EQ((peek(0x1fd) & CPU6502_P_B) != 0, row.b_set);
        // Released so that the next row's assertion is a new edge.
        interrupt_set_nmi(main_interrupt_status, source, 0, maincpu_clk);
    }
}

// --- reset

TEST_F(MainCpu, ResetRunsTheZ80BetweenTheTwoVectorReadsAndKeepsTheRegisters)
{
    test::DebugCapture capture;
    maincpu_regs.a = 0x11;
    maincpu_regs.x = 0x22;
    maincpu_regs.sp = 0x80;
    maincpu_regs.p = CPU6502_P_D | CPU6502_P_C;
    maincpu_clk = 123456;
    // The hook will put $5000 in the RAM vector while the KERNAL's still says $4000, so the two
    // vector reads can be told apart.
    z80_new_reset_vector = 0x5000;
    interrupt_request_monitor(main_interrupt_status);
    interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
    pass();
    EXPECT_EQ(z80_runs, 1);
    EXPECT_EQ(z80_seen_clk, 6u);
    EXPECT_EQ(z80_seen_pc, 0x4000u) << "the first vector, exported for the Z80";
    EXPECT_EQ(maincpu_regs.pc, 0x5001u) << "the 8502 starts at the vector read after the Z80";
    // Six cycles for the reset and two for the NOP at $5000.
    EXPECT_EQ(maincpu_clk, 8u);
    EXPECT_EQ(maincpu_regs.a, 0x11);
    EXPECT_EQ(maincpu_regs.x, 0x22);
    EXPECT_EQ(maincpu_regs.y, 0x5e) << "what the Z80 side left is imported";
    EXPECT_EQ(maincpu_regs.sp, 0x80);
    EXPECT_EQ(maincpu_regs.p, CPU6502_P_D | CPU6502_P_C);
    EXPECT_EQ(main_interrupt_status->pending, static_cast<uint32_t>(IK_MONITOR)) << "only MONITOR kept";
    EXPECT_NE(capture.joined().find("Main CPU: RESET."), std::string::npos);
}

TEST_F(MainCpu, CpuResetDropsEverythingButTheMonitorRequest)
{
    uint8_t value = 0;
    interrupt_maincpu_trigger_trap(trap_sets_a, &value);
    interrupt_set_irq(main_interrupt_status, source, 1, 50);
    // The first round drops the queued trap and the asserted IRQ, the second shows that a monitor
    // request alone outlives the reset.
    for (int monitor = 0; monitor < 2; monitor++) {
        if (monitor) {
            interrupt_request_monitor(main_interrupt_status);
        }
        maincpu_clk = 999;
        maincpu_do_reset();
        EXPECT_EQ(maincpu_clk, 6u);
        EXPECT_EQ(main_interrupt_status->pending, monitor ? static_cast<uint32_t>(IK_MONITOR) : 0u);
        EXPECT_EQ(main_interrupt_status->trap_func, nullptr);
        EXPECT_EQ(main_interrupt_status->nirq, 0);
    }
}

// --- JAM

TEST_F(MainCpu, JamAnsweredNoneAdvancesOneCycleAndAsksEveryPass)
{
    poke(0x1000, {0x02});
    jam_answer = JAM_NONE;
    maincpu_set_jam_query(fake_jam_query);
    uint32_t t0 = maincpu_clk;
    maincpu_run_passes(3);
    EXPECT_EQ(jam_asked, 3);
    EXPECT_EQ(jam_text, "   Main CPU: JAM at $1000   ");
    // One cycle per unanswered JAM lets the clock move on while PC stays on the opcode.
    EXPECT_EQ(maincpu_clk, t0 + 3);
    EXPECT_EQ(maincpu_regs.pc, 0x1000u);
}

TEST_F(MainCpu, JamAnsweredResetResetsOnTheSpot)
{
    poke(0x1000, {0xf2});
    jam_answer = JAM_RESET;
    maincpu_set_jam_query(fake_jam_query);
    pass();
    EXPECT_EQ(jam_asked, 1);
    EXPECT_EQ(maincpu_clk, 6u) << "no cycle added before the reset";
    // PC is at the vector itself: this pass ends with the reset, and the first NOP runs in the
    // next one.
    EXPECT_EQ(maincpu_regs.pc, 0x4000u);
    EXPECT_EQ(z80_runs, 1);
    EXPECT_EQ(main_interrupt_status->pending & IK_RESET, 0u) << "not requested through the machine";
    pass();
    EXPECT_EQ(maincpu_regs.pc, 0x4001u);
}

// A power-up pattern of zeros for the hard reset's RAM, whatever pattern
// the settings of an earlier case left behind.
struct ZeroRamPattern {
    ZeroRamPattern()
    {
        // The resources must exist before the RAM module can register its own and the values can
        // be set. EXPECT is used because the ASSERT macros return from the function and so can't
        // stand in a constructor.
        EXPECT_EQ(resources_init("C128"), 0);
        EXPECT_EQ(ram_resources_register(), 0);
        EXPECT_EQ(resources_set_int("RAMInitStartValue", 0), 0);
        EXPECT_EQ(resources_set_int("RAMInitValueInvert", 0), 0);
        EXPECT_EQ(resources_set_int("RAMInitPatternInvert", 0), 0);
    }
    ~ZeroRamPattern() { resources_shutdown(); }
};

TEST_F(MainCpu, JamAnsweredHardResetClearsRamFirst)
{
    // Has to live through the pass, since the pattern is read when the RAM is cleared.
    ZeroRamPattern zeros;
    poke(0x1000, {0x02});
    poke(0x8000, {0x99});
    jam_answer = JAM_HARD_RESET;
    maincpu_set_jam_query(fake_jam_query);
    pass();
    EXPECT_EQ(peek(0x8000), 0x00);
    // The reset takes its final vector after the hook has mapped RAM, and the vector there has
    // just been cleared with the rest.
    EXPECT_EQ(maincpu_regs.pc, 0x0000u) << "the cleared reset vector";
    EXPECT_EQ(maincpu_clk, 6u);
}

TEST_F(MainCpu, JamAnsweredMonitorEntersItAndStays)
{
    poke(0x1000, {0x02});
    jam_answer = JAM_MONITOR;
    mon_trap_memspace = 0;
    maincpu_set_jam_query(fake_jam_query);
    uint32_t t0 = pass();
    EXPECT_EQ(mon_trap_memspace, MON_MEMSPACE_COMPUTER);
    EXPECT_EQ(maincpu_regs.pc, 0x1000u);
    // No cycle is added and PC stays on the JAM opcode, so entering the monitor leaves the machine
    // as it was.
    EXPECT_EQ(maincpu_clk, t0);
}

TEST_F(MainCpu, JamAsksTheMachineByDefault)
{
    ZeroRamPattern zeros;
    // without a window the JAM answer is a hard reset
    poke(0x1000, {0x02});
    poke(0x8000, {0x99});
    // SetUp installs no query, so the question goes to the machine's own handler.
    pass();
    EXPECT_EQ(peek(0x8000), 0x00);
    EXPECT_EQ(maincpu_clk, 6u);
}

// --- snapshot

class MainCpuSnapshot : public MainCpu {
protected:
    std::string path() const { return dir.file("cpu.vsf"); }

    int read_back(void)
    {
        uint8_t major;
        uint8_t minor;
        Snapshot *s = snapshot_open(path().c_str(), &major, &minor, "C128");
        if (!s) {
            // A file that can't be opened gives -2, so it is not taken for the -1 of a failed
            // module read.
            return -2;
        }
        int result = maincpu_snapshot_read_module(s);
        snapshot_close(s);
        return result;
    }

    // A "MAINCPU" module of the given version written item by item, up to
    // (and including) item last.
    void write_raw(uint8_t major, uint8_t minor, uint8_t status, int last)
    {
        Snapshot *s = snapshot_create(path().c_str(), 1, 0, "C128");
        ASSERT_NE(s, nullptr);
        SnapshotModule *m = snapshot_module_create(s, "MAINCPU", major, minor);
        ASSERT_NE(m, nullptr);
        // Items 9 to 15, the interrupt state; the first is the IRQ line's clock, which a test
        // reads back as $1000.
        const uint32_t dwords[] = {0x1000, 0x2000, 3, 0x3000, 1, 0, IK_IRQ};
        // Items 1 to 8 are the clock, A, X, Y, SP, PC, the status byte and the last opcode's info.
        // A smaller last cuts the module short after that item.
        if (last >= 1) snapshot_module_write_dword(m, 0xcafe);
        if (last >= 2) snapshot_module_write_byte(m, 0xa1);
        if (last >= 3) snapshot_module_write_byte(m, 0xb2);
        if (last >= 4) snapshot_module_write_byte(m, 0xc3);
        if (last >= 5) snapshot_module_write_byte(m, 0xd4);
        if (last >= 6) snapshot_module_write_word(m, 0x8765);
        if (last >= 7) snapshot_module_write_byte(m, status);
        if (last >= 8) snapshot_module_write_dword(m, 0x4ea);
        for (int i = 9; i <= last && i <= 15; i++) {
            snapshot_module_write_dword(m, dwords[i - 9]);
        }
        ASSERT_EQ(snapshot_module_close(m), 0);
        ASSERT_EQ(snapshot_close(s), 0);
    }

    test::TempDir dir;
};

TEST_F(MainCpuSnapshot, RoundTripRestoresClockRegistersAndInterruptState)
{
    maincpu_clk = 0x12345678;
    // In order PC, A, X, Y, SP, P and the two flag sources: $80 makes N set and 0 makes Z set.
    maincpu_regs = {0xabcd, 0x01, 0x02, 0x03, 0xfd, CPU6502_P_V | CPU6502_P_I | CPU6502_P_C, 0x80, 0};
    maincpu_last_opcode_info = 0x1ab;
    interrupt_set_irq(main_interrupt_status, source, 1, 0x1111);
    main_interrupt_status->nmi_clk = 0x2222;

    Snapshot *s = snapshot_create(path().c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(maincpu_snapshot_write_module(s), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    std::string data = test::read_file(path());
    // 43 bytes of data: the clock 4, A, X, Y and SP 4, PC 2, the status 1, the opcode info 4, and
    // seven interrupt values of 4 each.
    ASSERT_EQ(data.size(), SNAPSHOT_HEADER_SIZE + SNAPSHOT_MODULE_HEADER_SIZE + 43u);
    const auto *d
        = reinterpret_cast<const uint8_t *>(data.data()) + SNAPSHOT_HEADER_SIZE + SNAPSHOT_MODULE_HEADER_SIZE;
    // Values are stored low byte first, and PC comes after SP. The status byte is put together
    // from P, both flag sources and bit 5, which gives $E7.
    const uint8_t expected_start[] = {0x78, 0x56, 0x34, 0x12, 0x01, 0x02, 0x03, 0xfd, 0xcd, 0xab,
                                      0x40 | 0x04 | 0x01 | 0x80 | 0x20 | 0x02, 0xab, 0x01, 0x00, 0x00,
                                      0x11, 0x11, 0x00, 0x00, 0x22, 0x22, 0x00, 0x00};
    for (size_t i = 0; i < sizeof expected_start; i++) {
        EXPECT_EQ(d[i], expected_start[i]) << "byte " << i;
    }

    maincpu_clk = 0;
    maincpu_regs = CpuRegs6502{};
    maincpu_last_opcode_info = 0;
    // Set to 1 to see that reading the module clears it; the flag is not one of the stored items.
    maincpu_rmw_flag = 1;
    interrupt_status_reset(main_interrupt_status);
    ASSERT_EQ(read_back(), 0);
    EXPECT_EQ(maincpu_clk, 0x12345678u);
    EXPECT_EQ(maincpu_regs.pc, 0xabcdu);
    EXPECT_EQ(maincpu_regs.a, 0x01);
    EXPECT_EQ(maincpu_regs.x, 0x02);
    EXPECT_EQ(maincpu_regs.y, 0x03);
    EXPECT_EQ(maincpu_regs.sp, 0xfd);
    // Bit 5 was not set before the save; it comes from the stored status byte and stays in P,
    // while N and Z go back to their sources.
    EXPECT_EQ(maincpu_regs.p, CPU6502_P_V | CPU6502_P_I | CPU6502_P_C | CPU6502_P_5);
    EXPECT_TRUE(maincpu_regs.n_source & 0x80);
    EXPECT_EQ(maincpu_regs.z_source, 0);
    EXPECT_EQ(maincpu_last_opcode_info, 0x1abu);
    EXPECT_EQ(maincpu_rmw_flag, 0);
    EXPECT_EQ(main_interrupt_status->irq_clk, 0x1111u);
    EXPECT_EQ(main_interrupt_status->nmi_clk, 0x2222u);
    EXPECT_NE(main_interrupt_status->pending & IK_IRQ, 0u);
}

TEST_F(MainCpuSnapshot, StatusByteDecomposesIntoPAndTheFlagSources)
{
    struct Case {
        uint8_t status, p;
        bool n, z;
    };
    // $FF loses $80 for N and $02 for Z, which leaves $7D in P.
    for (Case k : {Case{0xff, 0x7d, true, true}, Case{0x00, 0x00, false, false}}) {
        write_raw(1, 1, k.status, 15);
        ASSERT_EQ(read_back(), 0);
        EXPECT_EQ(maincpu_regs.p, k.p) << int(k.status);
        EXPECT_EQ((maincpu_regs.n_source & 0x80) != 0, k.n) << int(k.status);
        EXPECT_EQ(maincpu_regs.z_source == 0, k.z) << int(k.status);
        EXPECT_EQ(maincpu_regs.pc, 0x8765u);
        EXPECT_EQ(main_interrupt_status->irq_clk, 0x1000u);
    }
}

TEST_F(MainCpuSnapshot, OtherVersionsAreReadWithTheSameLayout)
{
    for (auto [major, minor] : {std::pair<uint8_t, uint8_t>{0, 0}, {2, 7}}) {
        write_raw(major, minor, 0x24, 15);
        maincpu_clk = 0;
        ASSERT_EQ(read_back(), 0) << int(major) << "." << int(minor);
        EXPECT_EQ(maincpu_clk, 0xcafeu);
        EXPECT_EQ(maincpu_regs.a, 0xa1);
    }
}

TEST_F(MainCpuSnapshot, ModuleEndingAfterItemEightFailsWithWhatWasReadReplaced)
{
    // Items 1 to 8 are there and the interrupt state is missing: the read fails, yet the clock,
    // opcode info and registers are already replaced. A caller that gets -1 can't count on the old
    // state.
    write_raw(1, 1, 0x81, 8);
    maincpu_clk = 1;
    maincpu_last_opcode_info = 2;
    maincpu_regs = CpuRegs6502{};
    EXPECT_EQ(read_back(), -1);
    EXPECT_EQ(maincpu_clk, 0xcafeu);
    EXPECT_EQ(maincpu_last_opcode_info, 0x4eau);
    EXPECT_EQ(maincpu_regs.a, 0xa1);
    EXPECT_EQ(maincpu_regs.x, 0xb2);
    EXPECT_EQ(maincpu_regs.y, 0xc3);
    EXPECT_EQ(maincpu_regs.sp, 0xd4);
    EXPECT_EQ(maincpu_regs.pc, 0x8765u);
    EXPECT_EQ(maincpu_regs.p, 0x01);
}

TEST_F(MainCpuSnapshot, ModuleEndingEarlierFailsAndLeavesTheRegisters)
{
    // The module ends after SP. A was in the file as $A1 but is not taken over, so the registers
    // are set together, once the items up to 8 are read.
    write_raw(1, 1, 0x81, 5);
    maincpu_regs = CpuRegs6502{};
    maincpu_regs.a = 0x77;
    EXPECT_EQ(read_back(), -1);
    EXPECT_EQ(maincpu_regs.a, 0x77);
    EXPECT_EQ(maincpu_clk, 0xcafeu) << "the clock was read first";
}

TEST_F(MainCpuSnapshot, MissingModuleFails)
{
    Snapshot *s = snapshot_create(path().c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    SnapshotModule *m = snapshot_module_create(s, "OTHER", 1, 0);
    ASSERT_NE(m, nullptr);
    snapshot_module_write_byte(m, 1);
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);
    // The file opens, as its header is good, so the result is the module's -1 and not the -2 of
    // read_back.
    EXPECT_EQ(read_back(), -1);
}

} // namespace
