// Checkpoints and stepping on the real 8502 loop and the Z80 loop, over the
// memory map with RAM in bank 0 and the I/O chips at $D000.
#include <gtest/gtest.h>

#include <string>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/machine.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "monitor/mon-checkpoint.h"
#include "monitor/mon-output.h"
#include "monitor/mon-state.h"
#include "monitor/monitor.h"
#include "z80/z80.h"
#include "z80/z80mem.h"

namespace {

// Runs the monitor against the real 8502 loop. A test writes machine code with poke(), sets
// checkpoints with type(), queues the lines that later visits will read with input(), and then
// lets run() execute the program and return the transcript. The tests rely on their first
// checkpoint being number 1.
class CpuCheckpoints : public ::testing::Test {
protected:
    MonitorCpuType cpu6502{};
    MonitorCpuType cpuz80{};
    MonitorCpuType *types[3] = {&cpu6502, &cpuz80, nullptr};
    int source = -1;

    void SetUp() override
    {
        maincpu_int_status_create();
        machine_main_alarms_init();
        c128mem_initialize_memory();
        c128mem_powerup();
        ASSERT_EQ(z80mem_init(), 0);
        mmu_store(0xd500, 0x3e); // RAM in bank 0, I/O at $D000
        MonitorInterface *mi = maincpu_monitor_interface_new();
        mi->get_line_cycle = nullptr; // no raster position in the transcripts
        mon_cputype_6502_setup(&cpu6502);
        mon_cputype_z80_setup(&cpuz80);
        mon_init(mi, nullptr, types);
        mon_capture_start(80, 25);
        source = interrupt_register_source(main_interrupt_status, "Test");
        // Every program starts at $1000. z_source holds the value the Z flag is derived from, so a
        // nonzero 1 starts the program with Z clear.
        maincpu_regs = CpuRegs6502{};
        maincpu_regs.pc = 0x1000;
        maincpu_regs.sp = 0xff;
        maincpu_regs.z_source = 1;
        maincpu_clk = 100;
        maincpu_last_opcode_info = 0;
        // NMI at $3000: INC $2100; RTI
        poke(0xfffa, {0x00, 0x30});
        poke(0x3000, {0xee, 0x00, 0x21, 0x40});
    }

    // The monitor, its masks and the interrupt status are globals, so whatever stays behind here
    // would show up in the next test. Checkpoints go first, while the monitor that owns them is
    // still running; -1 stands for all of them.
    void TearDown() override
    {
        mon_checkpoint_delete(-1);
        mon_capture_stop();
        mon_shutdown();
        for (int &m : mon_mask) {
            m = 0;
        }
        c128mem_toggle_watchpoints(0);
        machine_main_alarms_shutdown();
        mem_free(maincpu_monitor_interface);
        // The next SetUp() makes a new interface, and until then no pointer to the freed one may
        // remain.
        maincpu_monitor_interface = nullptr;
        maincpu_int_status_free();
        c128mem_initialize_memory();
    }

    // Writes straight into the RAM array, past the memory map, so bytes under ROM or I/O addresses
    // land in RAM too. The address wraps from $FFFF to $0000.
    void poke(uint16_t address, std::initializer_list<int> bytes)
    {
        for (int b : bytes) {
            c128mem_ram[address++] = static_cast<uint8_t>(b);
        }
    }

    // A line typed outside a visit, as a checkpoint's creation from a
    // visit would; its output.
    std::string type(const char *line)
    {
        mon_capture_clear_output();
        mon_process_line(str_dup(line));
        // A command that leaves the monitor sets this flag. No visit is open here to end, so it is
        // cleared before the program runs.
        mon_exit_flag = 0;
        return mon_capture_output();
    }

    // Queues lines for visits still to come. The visits take them in order, so a line that leaves
    // the monitor marks where the next visit's lines begin.
    void input(std::initializer_list<const char *> lines)
    {
        for (const char *line : lines) {
            mon_capture_add_input(line);
        }
    }

    // Goes on from the registers the last call left, and returns only what was printed during
    // these passes.
    std::string run(uint32_t passes)
    {
        mon_capture_clear_output();
        maincpu_run_passes(passes);
        return mon_capture_output();
    }
};

// LDX #0; loop: INX; CPX #5; BNE loop; then JMP * at $1007
void counting_loop(CpuCheckpoints *t)
{
    (void)t;
    // BNE at $1005 has offset $FB, which is -5 from $1007, so it goes back to $1002. $1002, $1003
    // and $1005 are each reached five times, with X going from 0 to 5, and JMP * follows after 16
    // instructions.
    const uint8_t code[] = {0xa2, 0x00, 0xe8, 0xe0, 0x05, 0xd0, 0xfb, 0x4c, 0x07, 0x10};
    memcpy(&c128mem_ram[0x1000], code, sizeof code);
}

size_t count_of(const std::string &text, const std::string &what)
{
    // The search resumes one character after each match, so overlapping matches count too.
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

TEST_F(CpuCheckpoints, AnIgnoreCountOfTwoFiresOnTheThirdCrossing)
{
    counting_loop(this);
    EXPECT_EQ(type("break 1002"), "BREAK: 1 C:$1002   enabled\n");
    EXPECT_EQ(type("ignore 1 2"), "Ignoring the next 2 crossings of breakpoint #1\n");
    // The CPU loop calls the monitor only while this bit is pending, so setting a checkpoint has
    // to raise it.
    EXPECT_NE(main_interrupt_status->pending & IK_MONITOR, 0u);
    input({"r", "x"});
    std::string out = run(40);
    // Everything up to the first prompt is the report of the first stop.
    EXPECT_EQ(out.substr(0, out.find("(C:")),
              "#1 (Break) .C:1002   E8         INX\n\n** Monitor\n");
    // X is 2 on the third arrival at $1002: INX has run twice and is about to run again. Only this
    // visit has lines queued; the stops at crossings 4 and 5 find none, and the program still goes
    // on.
    EXPECT_NE(out.find(".;1002 00 02 00 ff"), std::string::npos) << out;
    EXPECT_EQ(count_of(out, "#1 (Break)"), 3u) << "fires on crossings 3, 4 and 5";
    // Five crossings less the two ignored ones: an ignored crossing is not a hit.
    EXPECT_EQ(mon_checkpoint_find(1)->hit_count, 3);
}

TEST_F(CpuCheckpoints, ATraceAndABreakAtOneAddressPrintBothAndStop)
{
    counting_loop(this);
    type("trace 1003");
    type("break 1003");
    // "del" removes both checkpoints at the first of five crossings, so the other four print
    // nothing and a single visit is left to count.
    input({"del", "x"});
    std::string out = run(20);
    EXPECT_EQ(out.substr(0, out.find("\n** Monitor")),
              "#1 (Trace) .C:1003   E0 05      CPX #$05\n#2 (Break) .C:1003   E0 05      CPX #$05\n");
    EXPECT_EQ(count_of(out, "** Monitor"), 1u);
}

TEST_F(CpuCheckpoints, ConditionsAndCommandsOnABreakpoint)
{
    counting_loop(this);
    EXPECT_EQ(type("break 1003 if .X == 4"),
              "BREAK: 1 C:$1003   enabled\nSetting breakpoint 1 condition to: .X == 4\n");
    EXPECT_EQ(type("command 1 \"m 1000 1000\""), "Setting breakpoint 1 command to: m 1000 1000\n");
    EXPECT_EQ(type("break"), "BREAK: 1 C:$1003   enabled\n\tCondition: .X == 4\n\tCommand: m 1000 1000\n");
    input({"x"});
    std::string out = run(40);
    // rfind with position 0 finds the text only at the very start, so this pattern means "begins
    // with" here and in the tests below.
    EXPECT_EQ(out.rfind("#1 (Break) .C:1003   E0 05      CPX #$05\nExecuting: m 1000 1000\n>C:1000  a2", 0), 0u)
        << out;
    EXPECT_EQ(maincpu_regs.x, 5);
    // The checkpoint is crossed with X at 1, 2, 3, 4 and 5, but only X = 4 meets the condition,
    // and the other crossings are not counted as hits.
    EXPECT_EQ(mon_checkpoint_find(1)->hit_count, 1);
}

// "x" as a checkpoint's command leaves the monitor at once at every hit:
// the program goes on without a prompt
TEST_F(CpuCheckpoints, AnExitCommandGoesOnWithoutThePrompt)
{
    counting_loop(this);
    type("break 1003");
    type("command 1 \"x\"");
    std::string out = run(40);
    EXPECT_EQ(out.rfind("#1 (Break) .C:1003   E0 05      CPX #$05\nExecuting: x\n\n** Monitor\n#1 (Break)", 0), 0u)
        << out;
    EXPECT_EQ(out.find("(C:$"), std::string::npos) << "no prompt: " << out;
    EXPECT_EQ(count_of(out, "Executing: x\n"), 5u) << out;
    EXPECT_EQ(mon_checkpoint_find(1)->hit_count, 5);
}

TEST_F(CpuCheckpoints, ACommandThatDeletesCheckpointsIsSafe)
{
    counting_loop(this);
    type("break 1003");
    type("trace 1003");
    // The command belongs to checkpoint 1 and deletes it while its own hit is still being handled,
    // along with tracepoint 2, which is due at the same address. The handling must not touch
    // either of them afterwards.
    type("command 1 \"del\"");
    input({"x"});
    std::string out = run(40);
    EXPECT_EQ(out.rfind("#1 (Break) .C:1003   E0 05      CPX #$05\nExecuting: del\nDeleting all breakpoints\n\n** Monitor\n", 0),
              0u)
        << out;
    EXPECT_EQ(count_of(out, "(Trace)"), 0u) << "the tracepoint went with the others";
    EXPECT_EQ(mon_mask[MON_MEMSPACE_COMPUTER], 0);
}

TEST_F(CpuCheckpoints, UntilLeavesTheMonitorAndGoesAwayWhenItFires)
{
    counting_loop(this);
    input({"until 1007"});
    mon_capture_clear_output();
    // Opens a visit without the CPU loop. "until" ends it by itself, so no "x" is queued.
    mon_enter();
    std::string created = mon_capture_output();
    EXPECT_NE(created.find("UNTIL: 1 C:$1007   enabled\n"), std::string::npos) << created;
    // The listing typed at the stop already finds no checkpoint: the temporary one is deleted
    // before the prompt opens.
    input({"break", "x"});
    std::string out = run(40);
    EXPECT_EQ(out.rfind("#1 (Break) .C:1007   4C 07 10   JMP $1007\n\n** Monitor\n", 0), 0u) << out;
    EXPECT_NE(out.find("No breakpoints are set\n"), std::string::npos);
    EXPECT_EQ(mon_checkpoint_find(1), nullptr);
    EXPECT_EQ(mon_mask[MON_MEMSPACE_COMPUTER], 0);
    EXPECT_EQ(main_interrupt_status->pending & IK_MONITOR, 0u) << "nothing left to call the monitor for";
    EXPECT_EQ(maincpu_regs.x, 5);
}

TEST_F(CpuCheckpoints, StepCountsInstructionsAndShowsThePc)
{
    counting_loop(this);
    type("break 1000");
    // From $1000 the three steps run LDX, INX and CPX, so the next stop is at BNE. "del" first
    // makes sure that only the stepping can cause it.
    input({"del", "step 3", "x"});
    std::string out = run(20);
    EXPECT_NE(out.find("Stepping through the next 3 instruction(s).\n\n** Monitor\n.C:1005   D0 FB      BNE $1002\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(mon_mask[MON_MEMSPACE_COMPUTER], 0);
}

TEST_F(CpuCheckpoints, NextRunsAnInterruptThroughWithTheSubroutine)
{
    // JSR $1100; NOP; JMP *; the subroutine: INX; INX; RTS
    poke(0x1000, {0x20, 0x00, 0x11, 0xea, 0x4c, 0x04, 0x10});
    poke(0x1100, {0xe8, 0xe8, 0x60});
    type("break 1000");
    input({"del", "next", "x"});
    mon_capture_clear_output();
    maincpu_run_passes(1); // stops at the JSR; next; the JSR runs
    ASSERT_EQ(maincpu_regs.pc, 0x1100u);
    // NMI is triggered by an edge, so raising and dropping the line at the same clock is enough.
    // It arrives inside the subroutine, and the handler's RTI must not be taken for the RTS that
    // "next" waits for.
    interrupt_set_nmi(main_interrupt_status, source, 1, maincpu_clk);
    interrupt_set_nmi(main_interrupt_status, source, 0, maincpu_clk);
    maincpu_run_passes(20);
    std::string out = mon_capture_output();
    EXPECT_EQ(c128mem_ram[0x2100], 1) << "the NMI handler ran";
    EXPECT_EQ(count_of(out, "** Monitor"), 2u) << out;
    EXPECT_NE(out.find("** Monitor\n.C:1003   EA         NOP\n"), std::string::npos) << out;
    // Both INX ran before the stop, so it came after the subroutine's return and not after the
    // handler's.
    EXPECT_EQ(maincpu_regs.x, 2);
}

TEST_F(CpuCheckpoints, AWatchOnAStoreStopsAfterTheStore)
{
    // LDA #$42; STA $2000; LDA $2000; JMP *
    poke(0x1000, {0xa9, 0x42, 0x8d, 0x00, 0x20, 0xad, 0x00, 0x20, 0x4c, 0x08, 0x10});
    EXPECT_EQ(type("watch store 2000"), "WATCH: 1 C:$2000 store   enabled\n");
    input({"r", "x"});
    std::string out = run(10);
    // The stop shows $1005, the instruction after STA: a watch reports once the instruction that
    // touched the address is done.
    EXPECT_EQ(out.rfind("#1 (Watch-store) .C:1005   AD 00 20   LDA $2000\n\n** Monitor\n", 0), 0u) << out;
    EXPECT_EQ(count_of(out, "Watch"), 1u) << "the load is not watched";
    EXPECT_EQ(c128mem_ram[0x2000], 0x42);
    type("delete 1");
    EXPECT_EQ(mon_mask[MON_MEMSPACE_COMPUTER], 0);
}

TEST_F(CpuCheckpoints, ATenthLoadOfOneInstructionIsNotNoted)
{
    type("watch load 2009");
    type("watch load 3000");
    // the monitor stops once per memory space that reports a hit
    input({"x", "x"});
    mon_capture_clear_output();
    // Ten loads are noted before one check, but only nine are kept, so the watched $2009 is lost.
    for (uint16_t a = 0x2000; a <= 0x2009; a++) {
        mon_watch_note_load(a, MON_MEMSPACE_COMPUTER);
    }
    mon_watch_check(0x1000);
    EXPECT_EQ(std::string(mon_capture_output()), "") << "$2009 was the tenth";
    // Starting at $2001 makes $2009 the ninth load, which is kept. It also shows that the check
    // before emptied the notes, or there would be no room.
    for (uint16_t a = 0x2001; a <= 0x2009; a++) {
        mon_watch_note_load(a, MON_MEMSPACE_COMPUTER);
    }
    mon_watch_check(0x1000);
    EXPECT_EQ(count_of(mon_capture_output(), "#1 (Watch-load)"), 1u);
}

TEST_F(CpuCheckpoints, AnEntryAskedForOpensAtTheNextInstruction)
{
    counting_loop(this);
    input({"r", "x"});
    // No checkpoint is set, so the visit opens with the banner alone and no hit line before it.
    mon_request_entry();
    std::string out = run(1);
    EXPECT_EQ(out.rfind("\n** Monitor\n(C:$1000) r\n", 0), 0u) << out;
    EXPECT_EQ(maincpu_regs.pc, 0x1002u) << "the instruction ran after the visit";
}

TEST_F(CpuCheckpoints, IoListsTheComputersChips)
{
    std::string out = type("io");
    size_t at = 0;
    for (const char *name : {"VIC-IIe:\n>C:d000 ", "SID:\n>C:d400 ", "MMU:\n>C:d500 ", "CIA1:\n>C:dc00 ", "CIA2:\n>C:dd00 "}) {
        size_t found = out.find(name, at);
        EXPECT_NE(found, std::string::npos) << name << " in\n" << out;
        // Each search starts at the last name found, which checks the order as well. After a miss
        // the position stays, so the remaining names are still looked for.
        at = found == std::string::npos ? at : found;
    }
    // $3E is the value SetUp() stored at $D500.
    EXPECT_NE(out.find(">C:d500  3e "), std::string::npos) << "the MMU's configuration register";
}

TEST_F(CpuCheckpoints, StepGoesIntoTheZ80AfterTheHandOver)
{
    // 8502: LDA #$B0; STA $D505 (select the Z80); JMP *
    poke(0x1000, {0xa9, 0xb0, 0x8d, 0x05, 0xd5, 0x4c, 0x05, 0x10});
    // Z80 at $2000: NOP; NOP; LD BC,$D505; LD A,$B1; OUT (C),A; then JR *
    poke(0x2000, {0x00, 0x00, 0x01, 0x05, 0xd5, 0x3e, 0xb1, 0xed, 0x79, 0x18, 0xfe});
    z80_regs = CpuRegsZ80{};
    z80_regs.pc = 0x2000;
    z80_regs.sp = 0x3000;
    z80_regs_import();
    type("break 1002");
    // These lines serve three visits: "del" and "step" at $1002, "cpu z80" and "step" at $1005,
    // and the rest at the Z80's $2000. The 8502 still shows the instruction after its store before
    // the Z80 takes over.
    input({"del", "step", "cpu z80", "step", "r", "cpu 6502", "x"});
    std::string out = run(6);
    EXPECT_NE(out.find("** Monitor\n.C:1005   4C 05 10   JMP $1005\n"), std::string::npos) << out;
    EXPECT_NE(out.find("** Monitor\n.C:2000   00         NOP\n"), std::string::npos) << out;
    EXPECT_NE(out.find(".;2000 "), std::string::npos) << out;
    EXPECT_EQ(mon_mask[MON_MEMSPACE_COMPUTER], 0);
}

} // namespace
