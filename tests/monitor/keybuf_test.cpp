// "keybuf" through the capture front end over the computer's real memory:
// the text reaches the keyboard queue of the KERNAL and its length byte, in
// C64 mode the C64 KERNAL's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/machine.h"
#include "machine/c128mem.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "monitor/mon-output.h"
#include "monitor/mon-state.h"
#include "monitor/monitor.h"
#include "z80/z80mem.h"

namespace {

constexpr uint16_t queue = 0x034a;
constexpr uint16_t length = 0x00d0;

class MonKeybuf : public ::testing::Test {
protected:
    MonitorCpuType cpu6502{};
    MonitorCpuType cpuz80{};
    MonitorCpuType *types[3] = {&cpu6502, &cpuz80, nullptr};

    void SetUp() override
    {
        maincpu_int_status_create();
        machine_main_alarms_init();
        c128mem_initialize_memory();
        c128mem_powerup();
        ASSERT_EQ(z80mem_init(), 0);
        mmu_store(0xd500, 0x3e); // RAM in bank 0, I/O at $D000
        MonitorInterface *mi = maincpu_monitor_interface_new();
        mi->get_line_cycle = nullptr;
        mon_cputype_6502_setup(&cpu6502);
        mon_cputype_z80_setup(&cpuz80);
        mon_init(mi, nullptr, types);
        mon_capture_start(80, 25);
        maincpu_clk = 100;
        kbdbuf_init(queue, length, 10, 50);
    }

    void TearDown() override
    {
        kbdbuf_shutdown();
        mon_capture_stop();
        mon_shutdown();
        machine_main_alarms_shutdown();
        mem_free(maincpu_monitor_interface);
        maincpu_monitor_interface = nullptr;
        maincpu_int_status_free();
        c128mem_initialize_memory();
    }

    std::string run(const char *line)
    {
        mon_capture_clear_output();
        mon_process_line(str_dup(line));
        return mon_capture_output();
    }

    std::string queued(int n)
    {
        std::string text;
        for (int i = 0; i < n; i++) {
            text += static_cast<char>(c128mem_ram[queue + i]);
        }
        return text;
    }
};

TEST_F(MonKeybuf, TheTextWithItsEscapesReachesTheQueue)
{
    EXPECT_EQ(run("keybuf load\"x\",8\\0d"), "");
    EXPECT_EQ(c128mem_ram[length], 10);
    EXPECT_EQ(queued(10), "LOAD\"X\",8\r");
    EXPECT_EQ(kbdbuf_pending(), 0);
}

TEST_F(MonKeybuf, MoreThanTheQueueHoldsWaitsForTheNextFlush)
{
    EXPECT_EQ(run("keybuf print 12345678"), "");
    EXPECT_EQ(c128mem_ram[length], 10);
    EXPECT_EQ(queued(10), "PRINT 1234");
    EXPECT_EQ(kbdbuf_pending(), 4);
    c128mem_ram[length] = 0; // the KERNAL took the keys
    kbdbuf_flush();
    EXPECT_EQ(c128mem_ram[length], 4);
    EXPECT_EQ(queued(4), "5678");
}

TEST_F(MonKeybuf, TooEarlyTheTextWaits)
{
    maincpu_clk = 10; // before the KERNAL's start-up is done
    EXPECT_EQ(run("keybuf run"), "");
    EXPECT_EQ(c128mem_ram[length], 0);
    EXPECT_EQ(kbdbuf_pending(), 3);
}

// Quotes delimit the text; quotes inside it are typed.
TEST_F(MonKeybuf, QuotesDelimitTheText)
{
    EXPECT_EQ(run("keybuf \"run\\0d\""), "");
    EXPECT_EQ(c128mem_ram[length], 4);
    EXPECT_EQ(queued(4), "RUN\r");
    c128mem_ram[length] = 0;
    EXPECT_EQ(run("keybuf \"load\"x\",8\\0d\"  "), "");
    EXPECT_EQ(c128mem_ram[length], 10);
    EXPECT_EQ(queued(10), "LOAD\"X\",8\r");
}

// In C64 mode (MCR bit 6) the C64 KERNAL's queue at $0277 with its count at
// $C6 takes the text, as many keys at once as XMAX ($0289) allows; the
// C128's queue and its count (a variable of the C64 KERNAL's zero page) are
// left alone.
TEST_F(MonKeybuf, InC64ModeTheC64QueueTakesTheText)
{
    struct Case {
        uint8_t xmax;
        const char *line;
        int typed;
        const char *text;
        int pending;
    };
    const Case cases[] = {
        // a-z typed as PETSCII $41-$5A, what BASIC reads as its keywords
        {10, "keybuf \"run\\0d\"", 4, "RUN\r", 0},
        {10, "keybuf list 1000-2000", 10, "LIST 1000-", 4},
        {4, "keybuf \"run\\0d\"", 4, "RUN\r", 0},
        {3, "keybuf \"run\\0d\"", 3, "RUN", 1},
        {40, "keybuf load\"a long name\",8", 10, "LOAD\"A LON", 9}, // the queue holds 10
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        kbdbuf_shutdown();
        kbdbuf_init(queue, length, 10, 50);
        mmu_store(0xd505, 0xb7 | 0x40); // GO64
        std::fill(c128mem_ram, c128mem_ram + 0x0400, static_cast<uint8_t>(0xee));
        c128mem_ram[0xc6] = 0;
        c128mem_ram[0x0289] = c.xmax;
        EXPECT_EQ(run(c.line), "");
        EXPECT_EQ(c128mem_ram[0xc6], c.typed);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(c128mem_ram + 0x0277), static_cast<size_t>(c.typed)),
                  c.text);
        EXPECT_EQ(c128mem_ram[0x0277 + c.typed], 0xee) << "nothing past the keys typed";
        EXPECT_EQ(c128mem_ram[0x0281], 0xee) << "the KERNAL's variables after the queue";
        EXPECT_EQ(c128mem_ram[length], 0xee) << "$D0 is the C64 KERNAL's";
        EXPECT_EQ(c128mem_ram[queue], 0xee);
        EXPECT_EQ(kbdbuf_pending(), c.pending);
        mmu_store(0xd505, 0xb7);
    }
}

TEST_F(MonKeybuf, WithoutTextIsAnError)
{
    std::string out = run("keybuf");
    EXPECT_EQ(out.substr(0, 9), "ERROR -- ") << out;
    EXPECT_EQ(kbdbuf_pending(), 0);
    EXPECT_EQ(c128mem_ram[length], 0);
}

} // namespace
