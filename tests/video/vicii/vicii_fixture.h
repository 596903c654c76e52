/*
 * The VIC-IIe on its own: the settings it reads, the main alarms and
 * interrupt status, the memory map with RAM everywhere but the I/O pages,
 * frame pacing without a speed limit on a fake timer, every frame drawn
 * (the pictures are looked at), and the chip created for the
 * chosen video standard. Helpers drive it by clock (a fake CPU that only
 * spends cycles) or run 8502 code from RAM through the real CPU loop.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/vsync.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "video/vicii.h"
#include "video/vicii/vicii-internal.h"
#include "video/video.h"

namespace vicii_test {

constexpr int PAL = -1;
constexpr int NTSC = -2;
constexpr int NTSC_OLD = -3;

inline int fake_ticks;
inline int32_t fake_now(void) { return fake_ticks++; }
inline void fake_sleep(int32_t ticks) { fake_ticks += ticks; }

class ViciiChip : public ::testing::Test {
protected:
    static inline int video_standard = PAL;
    static int set_standard(int value, void *param)
    {
        (void)param;
        video_standard = value;
        return 0;
    }

    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        static const ResourceIntDecl machine_settings[] = {
            {"MachineVideoStandard", PAL, RES_EVENT_NONE, 0, &video_standard, set_standard, nullptr},
            {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
        };
        ASSERT_EQ(resources_register_int(machine_settings), 0);
        ASSERT_EQ(video_color_resources_init(), 0);
        ASSERT_EQ(vicii_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);

        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        c128mem_initialize_memory();
        c128mem_powerup();
        memset(c128mem_ram, 0, C128MEM_RAM_SIZE);
        memset(c128mem_colorram, 0, sizeof c128mem_colorram);
        mmu_store(0xd500, 0x3e); // RAM everywhere, I/O at $D000
        vsync_set_timer_hooks(fake_now, fake_sleep, 1000000);
        vsync_init(nullptr);
        // as fast as warp, but a warp frame is skipped and not drawn
        vsync_set_speed(0, nullptr);
        vsync_set_refresh_rate(1, nullptr);
        vsync_set_warp_mode(0, nullptr);
        maincpu_regs = CpuRegs6502{};
        maincpu_regs.sp = 0xff;
        maincpu_regs.z_source = 1;
        maincpu_last_opcode_info = 0xea;
        maincpu_rmw_flag = 0;
    }

    void TearDown() override
    {
        vicii_shutdown();
        vsync_set_speed(100, nullptr);
        vsync_set_refresh_rate(0, nullptr);
        vsync_set_warp_mode(0, nullptr);
        vsync_set_timer_hooks(nullptr, nullptr, 0);
        machine_main_alarms_shutdown();
        c128mem_initialize_memory();
        resources_shutdown();
        log_close_all();
    }

    // Creates the chip for a standard with line 0 of the first frame at
    // clock 0. A chip already up is set up again on its canvas: the alarms
    // of the earlier set-up go first, none of them may run any more.
    void start(int standard = PAL, int kind = 1)
    {
        if (vicii.initialized) {
            alarm_destroy(vicii.raster_fetch_alarm);
            alarm_destroy(vicii.raster_draw_alarm);
            alarm_destroy(vicii.raster_irq_alarm);
            vicii.raster_fetch_alarm = nullptr;
            vicii.raster_draw_alarm = nullptr;
            vicii.raster_irq_alarm = nullptr;
        }
        ASSERT_EQ(resources_set_int("MachineVideoStandard", standard), 0);
        maincpu_clk = 0;
        ASSERT_NE(vicii_init(kind), nullptr);
    }

    uint32_t frame_cycles() const
    {
        return static_cast<uint32_t>(vicii.cycles_per_line) * static_cast<uint32_t>(vicii.screen_height);
    }
    uint32_t clock_at(uint32_t frame, uint32_t line, uint32_t cycle) const
    {
        return frame * frame_cycles() + line * static_cast<uint32_t>(vicii.cycles_per_line) + cycle;
    }

    // Runs every alarm due at the current clock.
    static void run_due(void)
    {
        while (maincpu_clk >= main_alarm_context->next_clk) {
            alarm_context_dispatch(main_alarm_context, maincpu_clk);
        }
    }

    // A CPU that spends one cycle at a time and never writes, until the
    // clock reaches target; the cycles the chip took on the way.
    static uint32_t spend_until(uint32_t target)
    {
        uint32_t spent = 0;
        uint32_t start = maincpu_clk;
        while (maincpu_clk < target) {
            run_due();
            if (maincpu_clk >= target) {
                break;
            }
            maincpu_clk++;
            spent++;
            interrupt_clear_dma_entries(main_interrupt_status); // as after every opcode
        }
        run_due();
        return maincpu_clk - start - spent;
    }

    // A register write by the CPU at exactly clock (the store cycle).
    static void store_at(uint32_t clock, uint16_t reg, uint8_t value)
    {
        spend_until(clock);
        ASSERT_EQ(maincpu_clk, clock) << "the chip stole the cycle of the write";
        vicii_store(static_cast<uint16_t>(0xd000 + reg), value);
    }

    static uint8_t read_at(uint32_t clock, uint16_t reg)
    {
        spend_until(clock);
        return vicii_read(static_cast<uint16_t>(0xd000 + reg));
    }

    // The draw-buffer pixel x of a frame line (x 0: the first visible pixel).
    static uint8_t pixel(unsigned int line, int x)
    {
        const VideoDrawBuffer *db = vicii.raster.canvas->draw_buffer;
        return db->buffer[static_cast<size_t>(line) * db->buffer_pitch + VICII_EXTRA_LEFT + x];
    }

    // The first x in [from, to) whose pixel differs from the one at from;
    // to when there is none.
    static int first_change(unsigned int line, int from, int to)
    {
        uint8_t p = pixel(line, from);
        for (int x = from; x < to; x++) {
            if (pixel(line, x) != p) {
                return x;
            }
        }
        return to;
    }

    static void poke(uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes) {
            c128mem_ram[address++] = b;
        }
    }

    // Runs the 8502 from pc until the clock reaches target.
    static void cpu_run_until(uint32_t target)
    {
        while (maincpu_clk < target) {
            maincpu_run_passes(1);
        }
    }
};

} // namespace vicii_test
